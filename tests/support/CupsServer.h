#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A print server of the test's own: cupsd run as a plain process on a local
// socket in a temporary folder, with one PDF queue (Debian's cups-pdf) set as
// the default printer. While it runs, CUPS_SERVER points this process (and
// the programs it starts) at it. cups-pdf writes where /etc/cups/cups-pdf.conf
// says, by default $HOME/PDF of the user who prints.
class CupsServer
{
public:
    explicit CupsServer(const QString &queue = QStringLiteral("QuorvelPDF"));
    ~CupsServer();
    CupsServer(const CupsServer &) = delete;
    CupsServer &operator=(const CupsServer &) = delete;

    // False when the server could not be started; whyNot() says why.
    bool isRunning() const { return m_running; }
    QString whyNot() const { return m_whyNot; }
    QString queue() const { return m_queue; }
    QString socketPath() const;

    // The newest job's documents as the server received them (kept in its
    // spool folder), and their size in bytes (-1 when there is no job).
    QStringList lastJobDocuments() const;
    qint64 lastJobBytes() const;
    // A text attribute of the newest job as the server keeps it ("sides":
    // "two-sided-long-edge"), read from its job file; empty when it has none.
    QString lastJobAttribute(const QString &name) const;

    // One more PDF queue, not the default; with `duplex`, one that offers
    // two-sided printing.
    bool addQueue(const QString &name, bool duplex = false);

    // One more PDF queue, not the default, whose only paper is the card
    // (54 x 85 mm, "Card"), as a card printer's driver offers it; with
    // `duplex`, one that offers two-sided printing too.
    bool addCardQueue(const QString &name, bool duplex = false);

    // The folder the PDF queue writes its files to.
    static QString outputFolder();

    // Waits until the queue is idle and a finished PDF whose name contains
    // `token` is in the output folder; returns its path, or an empty string
    // after `timeoutMs`.
    QString waitForPdf(const QString &token, int timeoutMs = 60000) const;

    // The server's error log, for failure messages.
    QString errorLog() const;

private:
    bool start();
    bool run(const QString &program, const QStringList &args, QString *output = nullptr) const;

    QString m_queue;
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    bool m_running = false;
    QString m_whyNot;
    QByteArray m_oldServer;
    bool m_hadOldServer = false;
};
