#pragma once

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QToolBar;

namespace quorvel::report {

class PageSource;
class TPreviewPageView;
class TPreviewWarnings;
class WarningSource;
class TPreviewThumbnails;

// Told of the print jobs a preview sends. aboutToPrint: the pages (0-based)
// a job will carry, after the print dialog and before anything is painted, so
// their contents can be brought up to date. handedOver: the same pages, once
// the whole job went to the printer; never for a job cancelled, failed or cut
// short. Either may throw quorvel::Failure: the preview shows it, and a
// failure before the job stops it.
class PrintJobObserver
{
public:
    virtual ~PrintJobObserver() = default;
    virtual void aboutToPrint(const QList<int> &pages) { Q_UNUSED(pages); }
    virtual void handedOver(const QList<int> &pages, const QString &printerName) = 0;
};

// The modal print preview: pages, zoom, paging, thumbnails, an outline with a
// node per page, text search, and printing through the print dialog. Knows
// nothing of what the pages hold.
class TPrintPreview : public QDialog
{
    Q_OBJECT
public:
    // `iniPath` keeps the window's placement (section "PreviewForm"); a file
    // that is missing, damaged or read-only is passed over.
    // `warnings`, when given, fills a side list beside the pages while the
    // preview is open; it must outlive the preview.
    TPrintPreview(const PageSource &pages, const QString &iniPath, QWidget *parent = nullptr,
                  const WarningSource *warnings = nullptr);
    ~TPrintPreview() override;

    int currentPage() const; // 0-based
    // Null when the run came without warnings.
    TPreviewWarnings *warningsPanel() const { return m_warnings; }
    void goToPage(int index);
    // Told of each job; must outlive the preview. None by default.
    void setJobObserver(PrintJobObserver *observer) { m_jobObserver = observer; }

    // The search box's text until the operator types one.
    static QString defaultSearchText();
    // Shown when printing is asked for and no printer is installed.
    static QString noPrinterText();

    // Values of "ShowCmd": the window shown normally or maximised.
    static constexpr int kShowNormal = 1;
    static constexpr int kShowMaximized = 3;

    void done(int result) override;

Q_SIGNALS:
    // A page or thumbnail was painted without something its source could not
    // read (PageSource::paintFailure()). Sent once per preview, after the
    // painting, for the owner to show in its error box.
    void paintFailed(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    void actImprimirExecute();
    void findNext();
    void findPrevious();

private:
    void buildUi();
    QAction *addCommand(QToolBar *bar, const char *name, const QString &caption, const QIcon &icon,
                        const QList<QKeySequence> &keys);
    void pageChanged();
    void zoomChanged(int percent);
    void find(bool forward);
    void showHighlights(int current);
    void restorePlacement();
    void savePlacement();
    void reportPaintFailure(const QString &message);
    void showSidesNote(const QString &printerName);

    const PageSource &m_pages;
    QString m_iniPath;
    TPreviewPageView *m_view = nullptr;
    TPreviewThumbnails *m_thumbnails = nullptr;
    TPreviewWarnings *m_warnings = nullptr;
    QTreeWidget *m_outline = nullptr;
    QLineEdit *m_pageField = nullptr;
    QLabel *m_pageCount = nullptr;
    QLineEdit *m_searchField = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QLabel *m_sidesNote = nullptr; // a card's back on a printer of one side
    QString m_searchText;
    int m_hitPage = -1;
    int m_hitIndex = -1;
    bool m_paintFailureReported = false;
    PrintJobObserver *m_jobObserver = nullptr;
};

// Shows the run in the modal preview; returns when the operator closes it.
// `iniPath` is the program's Quorvel.ini under the data root.
void showPreview(const PageSource &pages, const QString &iniPath, QWidget *parent = nullptr,
                 const WarningSource *warnings = nullptr);

} // namespace quorvel::report
