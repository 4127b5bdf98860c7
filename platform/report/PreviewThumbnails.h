#pragma once

#include <QListView>

namespace quorvel::report {

class PageSource;
class ThumbnailModel;

// The side list of small pages. A thumbnail is painted the first time its row
// comes into sight, and only a screenful or two of them is kept.
class TPreviewThumbnails : public QListView
{
    Q_OBJECT
public:
    explicit TPreviewThumbnails(const PageSource &pages, QWidget *parent = nullptr);

    void setCurrentPage(int index);
    // Thumbnails painted so far and held now (for tests and benchmarks).
    int renderedCount() const;
    int cachedCount() const;

    static constexpr int kCachedThumbnails = 48;

Q_SIGNALS:
    void pageChosen(int index);

private:
    ThumbnailModel *m_model;
};

} // namespace quorvel::report
