/*
 * Runs a private cupsd on a local socket inside a temporary folder, gives it PDF print queues
 * backed by cups-pdf, and reads back what the server received. The constructor saves CUPS_SERVER,
 * and start() overwrites it. start() checks the prerequisites, writes the two configuration files,
 * launches cupsd, polls lpstat until the server answers, and then creates the default queue with
 * lpadmin. Every later tool call goes through run(), whose children inherit CUPS_SERVER and so
 * talk to this server. The lastJob readers rely on the spool files that PreserveJobFiles keeps.
 * The destructor stops cupsd and restores the environment.
 */
#include "CupsServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>
#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Replaces the file's contents with the text as UTF-8, and returns false only when the file cannot
// be opened for writing.
bool writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(text.toUtf8());
    return true;
}

// This driver description is the one every queue here is built from. start() refuses to run
// without it, and addQueue and addCardQueue read it to write their derived copies.
const char *kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
// The two-sided choice a queue may offer.
const QString kDuplexOption = QStringLiteral(
    "*OpenUI *Duplex/Double-Sided Printing: PickOne\n"
    "*OrderDependency: 50 AnySetup *Duplex\n"
    "*DefaultDuplex: None\n"
    "*Duplex None/Off: \"<</Duplex false>>setpagedevice\"\n"
    "*Duplex DuplexNoTumble/Long Edge: \"<</Duplex true/Tumble false>>setpagedevice\"\n"
    "*Duplex DuplexTumble/Short Edge: \"<</Duplex true/Tumble true>>setpagedevice\"\n"
    "*CloseUI: *Duplex\n");

} // namespace

// On failure m_running stays false and m_whyNot holds the reason. A cupsd that was launched but
// never answered, or whose queue could not be made, is stopped here so it does not outlive the
// object.
CupsServer::CupsServer(const QString &queue) : m_queue(queue)
{
    // The flag is kept apart from the value because qgetenv gives an empty array both when the
    // variable is unset and when it is set empty.
    m_hadOldServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_oldServer = qgetenv("CUPS_SERVER");
    m_running = start();
    if (!m_running && m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        m_cupsd.waitForFinished(5000);
    }
}

// cupsd gets SIGTERM and 10 s to finish, and is killed only after that. CUPS_SERVER is restored
// last, once the server is gone.
CupsServer::~CupsServer()
{
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate(); // cupsd ends on SIGTERM
        if (!m_cupsd.waitForFinished(10000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(5000);
        }
    }
    // Restores the exact earlier state: the variable is unset again if it was unset before
    // construction.
    if (m_hadOldServer)
        qputenv("CUPS_SERVER", m_oldServer);
    else
        qunsetenv("CUPS_SERVER");
}

// The same path is written into cupsd.conf's Listen line and into CUPS_SERVER.
QString CupsServer::socketPath() const
{
    return m_dir.filePath(QStringLiteral("cups.sock"));
}

QStringList CupsServer::lastJobDocuments() const
{
    // A job's documents are the spool's d<job>-<n> files; the newest job's are the last by name.
    const QDir spool(m_dir.filePath(QStringLiteral("spool")));
    const QStringList files = spool.entryList({QStringLiteral("d*-*")}, QDir::Files, QDir::Name);
    QStringList out;
    if (files.isEmpty())
        return out;
    // For example, with d00001-001, d00002-001 and d00002-002 in the spool, the last name gives
    // the job "d00002", and both d00002 files are returned.
    const QString job = files.last().section(u'-', 0, 0);
    for (const QString &f : files)
        if (f.section(u'-', 0, 0) == job)
            out << spool.filePath(f);
    return out;
}

// Returns -1 when there are no documents, so "no job" can be told from a job whose files total 0
// bytes.
qint64 CupsServer::lastJobBytes() const
{
    const QStringList files = lastJobDocuments();
    // Starting at 0 only when files exist keeps the -1 result for "no job" out of the sum.
    qint64 bytes = files.isEmpty() ? -1 : 0;
    for (const QString &f : files)
        bytes += QFileInfo(f).size();
    return bytes;
}

QString CupsServer::lastJobAttribute(const QString &name) const
{
    // The job file c<job> is the job's attributes in IPP's own encoding: a
    // header of 8 bytes, then group tags (below 0x10) and attributes, each a
    // value tag, a 16-bit name length, the name, a 16-bit value length, the value.
    const QDir spool(m_dir.filePath(QStringLiteral("spool")));
    // The pattern needs at least five characters after the "c", and the last name in sort order is
    // taken as the newest job.
    const QStringList jobs = spool.entryList({QStringLiteral("c?????*")}, QDir::Files, QDir::Name);
    if (jobs.isEmpty())
        return {};
    QFile file(spool.filePath(jobs.last()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = file.readAll();
    const auto word = [&b](qsizetype at) { return (quint8(b.at(at)) << 8) | quint8(b.at(at + 1)); };
    // The 8-byte header is skipped as a whole: the version (2 bytes), the operation or status (2)
    // and the request id (4).
    qsizetype at = 8;
    while (at < b.size()) {
        const quint8 tag = quint8(b.at(at++));
        if (tag == 0x03) // end of the attributes
            break;
        // Group delimiter tags are a single byte, so parsing goes straight on to the next tag.
        if (tag < 0x10)
            continue;
        // These bounds checks end the scan on a truncated file instead of reading past its end.
        if (at + 2 > b.size())
            break;
        const int nameLength = word(at);
        at += 2;
        const QByteArray attribute = b.mid(at, nameLength);
        at += nameLength;
        if (at + 2 > b.size())
            break;
        const int valueLength = word(at);
        at += 2;
        // The first attribute with this name in any group wins. Its value bytes are decoded as
        // UTF-8 whatever value tag they carry, so "sides" with a value length of 19 yields
        // "two-sided-long-edge".
        if (attribute == name.toLatin1())
            return QString::fromUtf8(b.mid(at, valueLength));
        at += valueLength;
    }
    return {};
}

// stdout and stderr are merged into `output`, which is filled only when the tool finishes within
// 30 s. A tool that cannot start also returns false, because waitForFinished fails for it. Success
// needs a normal exit with code 0.
bool CupsServer::run(const QString &program, const QStringList &args, QString *output) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Each failure sets m_whyNot and returns false. The cheap checks for the installed tools, the
// driver and root come before any folder or process is created.
bool CupsServer::start()
{
#ifndef Q_OS_UNIX
    m_whyNot = QStringLiteral("there is no CUPS on this system");
    return false;
#else
    const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/usr/local/sbin"});
    const QString lpadmin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"), {"/usr/sbin", "/usr/bin"});
    if (cupsd.isEmpty() || lpadmin.isEmpty()) {
        m_whyNot = QStringLiteral("cupsd or lpadmin is not installed (packages cups, cups-client)");
        return false;
    }
    if (!QFileInfo::exists(QString::fromLatin1(kPpd)) || !QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf"))) {
        m_whyNot = QStringLiteral("the cups-pdf queue is not installed (package printer-driver-cups-pdf)");
        return false;
    }
    if (geteuid() != 0) {
        // cups-pdf's backend is installed for root only: a server run by anyone
        // else does not offer it ("Bad device-uri scheme").
        m_whyNot = QStringLiteral("the cups-pdf queue works only in a print server run as root");
        return false;
    }
    // The temporary folder is created when the object is built, and this reports whether that
    // worked.
    if (!m_dir.isValid()) {
        m_whyNot = QStringLiteral("no temporary folder");
        return false;
    }
    // The filters run as the server's unprivileged user and must reach the folders.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    const QDir dir(m_dir.path());
    // These subfolders are the roots that cups-files.conf names below.
    for (const char *sub : {"root", "spool", "cache", "state", "tmp", "log"})
        dir.mkpath(QString::fromLatin1(sub));
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("tmp"))).constData(), 01777);

    const QString sock = socketPath();
    // The server listens only on the socket, with no authentication and every operation allowed,
    // so lpadmin and job queries need no credentials.
    const QString conf = QStringLiteral(
                             "LogLevel warn\n"
                             "Listen %1\n"
                             "Browsing No\n"
                             "WebInterface No\n"
                             // The jobs' files stay in the spool folder, to be weighed.
                             "PreserveJobFiles Yes\n"
                             // and their attributes written at once, to be read back.
                             "DirtyCleanInterval 0\n"
                             "DefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n"
                             "  JobPrivateAccess all\n  JobPrivateValues none\n"
                             "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
                             "  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n"
                             "</Policy>\n")
                             .arg(sock);
    // Every path the server writes to lies inside the temporary folder, so a test leaves nothing
    // behind. FileDevice No keeps file: device URIs refused.
    const QString files = QStringLiteral("ServerRoot %1/root\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                         "StateDir %1/state\nTempDir %1/tmp\nErrorLog %1/log/error_log\n"
                                         "AccessLog %1/log/access_log\nPageLog %1/log/page_log\nFileDevice No\n")
                              .arg(m_dir.path());
    const QString confPath = dir.filePath(QStringLiteral("root/cupsd.conf"));
    const QString filesPath = dir.filePath(QStringLiteral("root/cups-files.conf"));
    if (!writeFile(confPath, conf) || !writeFile(filesPath, files)) {
        m_whyNot = QStringLiteral("cannot write the server's configuration");
        return false;
    }

    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps cupsd in the foreground as this QProcess's child, so the destructor can stop it. -c
    // and -s name the two files just written.
    m_cupsd.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), confPath, QStringLiteral("-s"), filesPath});
    if (!m_cupsd.waitForStarted(10000)) {
        m_whyNot = QStringLiteral("cupsd did not start: %1").arg(m_cupsd.errorString());
        return false;
    }
    // Wait for the socket to answer.
    qputenv("CUPS_SERVER", QFile::encodeName(sock));
    const QString lpstat = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
    QDeadlineTimer deadline(15000);
    bool up = false;
    // The loop also stops if cupsd exits, for example on a rejected configuration. The message
    // then carries its output and the tail of the error log.
    while (!deadline.hasExpired() && m_cupsd.state() == QProcess::Running) {
        // The socket file existing is not enough: the loop waits until lpstat -r exits 0, checking
        // every 100 ms for up to 15 s.
        if (QFileInfo::exists(sock) && run(lpstat, {QStringLiteral("-r")})) {
            up = true;
            break;
        }
        QThread::msleep(100);
    }
    if (!up) {
        m_whyNot = QStringLiteral("cupsd did not answer on %1: %2 %3")
                       .arg(sock, QString::fromLocal8Bit(m_cupsd.readAll()), errorLog());
        return false;
    }
    QString out;
    // -E enables the queue and lets it accept jobs, and the second call makes it the default.
    // Because of short-circuiting, `out` holds the output of whichever call failed.
    if (!run(lpadmin, {QStringLiteral("-p"), m_queue, QStringLiteral("-E"), QStringLiteral("-v"),
                       QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), QString::fromLatin1(kPpd)},
             &out)
        || !run(lpadmin, {QStringLiteral("-d"), m_queue}, &out)) {
        m_whyNot = QStringLiteral("lpadmin could not set up the PDF queue: %1").arg(out);
        return false;
    }
    return true;
#endif
}

// With `duplex`, the driver text with kDuplexOption appended is written to duplex.ppd in the
// temporary folder. No lpadmin call is made when the server is not running.
bool CupsServer::addQueue(const QString &name, bool duplex)
{
    QString ppd = QString::fromLatin1(kPpd);
    if (duplex) {
        // The PDF queue's description with a two-sided choice, as a card printer with a flipper has.
        QFile plain(ppd);
        if (!plain.open(QIODevice::ReadOnly))
            return false;
        ppd = m_dir.filePath(QStringLiteral("duplex.ppd"));
        if (!writeFile(ppd, QString::fromLatin1(plain.readAll()) + kDuplexOption))
            return false;
    }
    // lpadmin is looked up again because start() kept its path only in a local.
    const QString lpadmin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"), {"/usr/sbin", "/usr/bin"});
    return m_running
           && run(lpadmin, {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                            QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), ppd});
}

// Paper entries under the four keys are dropped, and each "*Default<key>:" line is replaced by a
// Card default plus a single Card entry. The trailing space in "*PageSize " leaves lines such as
// "*OpenUI *PageSize" in place.
bool CupsServer::addCardQueue(const QString &name, bool duplex)
{
    QFile plain(QString::fromLatin1(kPpd));
    if (!m_running || !plain.open(QIODevice::ReadOnly))
        return false;
    // The PDF queue's description with every paper but the card taken out.
    static const QStringList paperKeys{QStringLiteral("PageSize"), QStringLiteral("PageRegion"),
                                       QStringLiteral("ImageableArea"), QStringLiteral("PaperDimension")};
    // 54 mm is 153.07 pt and 85 mm is 240.94 pt, rounded to whole points. The short side comes
    // first, so the sheet is portrait.
    const QString box = QStringLiteral("153 241"); // 54 x 85 mm in points
    QStringList lines;
    for (const QString &line : QString::fromLatin1(plain.readAll()).split(u'\n')) {
        bool paper = false;
        for (const QString &key : paperKeys) {
            if (line.startsWith(u'*' + key + u' ')) {
                paper = true;
            } else if (line.startsWith(QStringLiteral("*Default") + key + u':')) {
                paper = true;
                lines << QStringLiteral("*Default%1: Card").arg(key);
                // ImageableArea becomes "0 0 153 241", the whole sheet with no margin, while
                // PageSize and PageRegion get a setpagedevice command.
                if (key == QLatin1String("ImageableArea"))
                    lines << QStringLiteral("*ImageableArea Card/Card 85 x 54 mm: \"0 0 %1\"").arg(box);
                else if (key == QLatin1String("PaperDimension"))
                    lines << QStringLiteral("*PaperDimension Card/Card 85 x 54 mm: \"%1\"").arg(box);
                else
                    lines << QStringLiteral("*%1 Card/Card 85 x 54 mm: \"<</PageSize[%2]/ImagingBBox null>>setpagedevice\"")
                                 .arg(key, box);
            }
        }
        if (!paper)
            lines << line;
    }
    const QString ppd = m_dir.filePath(QStringLiteral("card.ppd"));
    const QString lpadmin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"), {"/usr/sbin", "/usr/bin"});
    // The joined lines get a final newline so that the appended duplex option starts on its own
    // line.
    return writeFile(ppd, lines.join(u'\n') + u'\n' + (duplex ? kDuplexOption : QString()))
           && run(lpadmin, {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                            QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), ppd});
}

// Starts from ${HOME}/PDF, and the last "Out " line of cups-pdf.conf overrides it. Commented lines
// such as "#Out" do not match. Needs no server, so it is static.
QString CupsServer::outputFolder()
{
    QString out = QStringLiteral("${HOME}/PDF");
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        QTextStream in(&conf);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith(QLatin1String("Out ")))
                out = line.mid(4).trimmed();
        }
    }
    // cups-pdf reads the home folder from the account, not from $HOME.
    QString home = QDir::homePath();
    // These values are used only when no account entry is found for the effective user, and on
    // systems without getpwuid.
    QString user = qEnvironmentVariable("USER");
#ifdef Q_OS_UNIX
    // Under root the account's home is root's, whatever $HOME says.
    if (const passwd *pw = getpwuid(geteuid())) {
        home = QFile::decodeName(pw->pw_dir);
        user = QFile::decodeName(pw->pw_name);
    }
#endif
    out.replace(QLatin1String("${HOME}"), home);
    out.replace(QLatin1String("${USER}"), user);
    return out;
}

QString CupsServer::errorLog() const
{
    QFile f(QDir(m_dir.path()).filePath(QStringLiteral("log/error_log")));
    // Keeps only the last 4000 bytes, and gives an empty string when there is no log.
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(4000)) : QString();
}

// Polls every 200 ms. The folder is searched only while lpstat -o lists no jobs on the default
// queue named at construction. When pdfinfo exists, the file must also pass it, so a half-written
// PDF is not returned; without pdfinfo the first name found is returned as it is.
QString CupsServer::waitForPdf(const QString &token, int timeoutMs) const
{
    const QString lpstat = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    const QDir folder(outputFolder());
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QString jobs;
        const bool idle = run(lpstat, {QStringLiteral("-o"), m_queue}, &jobs) && jobs.trimmed().isEmpty();
        if (idle) {
            const QStringList found = folder.entryList({QStringLiteral("*%1*.pdf").arg(token)}, QDir::Files);
            if (!found.isEmpty()) {
                const QString path = folder.filePath(found.first());
                if (pdfinfo.isEmpty() || run(pdfinfo, {path}))
                    return path;
            }
        }
        QThread::msleep(200);
    }
    return {};
}
