#pragma once

#include <QListView>

namespace quorvel::report {

class PageSource;
class ThumbnailModel;

// The side list of small pages. A thumbnail is painted the first time its row
// comes into sight, and only a budget of bytes of them is kept.
class TPreviewThumbnails : public QListView
{
    Q_OBJECT
public:
    explicit TPreviewThumbnails(const PageSource &pages, QWidget *parent = nullptr);

    void setCurrentPage(int index);
    // Thumbnails painted so far and held now (for tests and benchmarks).
    int renderedCount() const;
    int cachedCount() const;
    qsizetype cachedBytes() const;

    // The bytes of thumbnails held at most: many screenfuls of them.
    static constexpr qsizetype kCachedBytes = 16 * 1024 * 1024;

Q_SIGNALS:
    void pageChosen(int index);
    // A thumbnail was painted without something its source could not read.
    // Sent while painting: a receiver that opens a window queues the call.
    void pagePaintFailed(const QString &message);

private:
    ThumbnailModel *m_model;
};

} // namespace quorvel::report
