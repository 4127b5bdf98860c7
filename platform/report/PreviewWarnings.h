#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QTimer;

namespace quorvel::report {

// One problem found on a page of a run (0-based page).
struct PreviewWarning
{
    int page = 0;
    QString text;

    bool operator==(const PreviewWarning &) const = default;
};

// The problems of a run's pages, asked for one page at a time, so that the
// preview can look for them while its first page is already on the screen.
class WarningSource
{
public:
    virtual ~WarningSource() = default;

    virtual int pageCount() const = 0;
    // The problems of page `index`, each as one line of text; none when all is well.
    virtual QStringList warnings(int index) const = 0;
};

// The preview's side list of warnings: filled a few pages at a time from the
// event loop, hidden while it holds none. A click on a warning asks for its
// page. It only informs: printing goes on as ever.
class TPreviewWarnings : public QWidget
{
    Q_OBJECT
public:
    explicit TPreviewWarnings(const WarningSource &source, QWidget *parent = nullptr);

    bool isFinished() const { return m_next >= m_count; }
    const QList<PreviewWarning> &warnings() const { return m_warnings; }
    QListWidget *list() const { return m_list; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void pageChosen(int page);
    void finished();

private:
    void step();
    void choose(QListWidgetItem *item);
    void updateTitle();

    const WarningSource &m_source;
    int m_count = 0;
    int m_next = 0;
    QList<PreviewWarning> m_warnings;
    QLabel *m_title = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_progress = nullptr;
    QTimer *m_timer = nullptr;
};

} // namespace quorvel::report
