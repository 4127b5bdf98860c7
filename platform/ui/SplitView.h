/*
 * A panel widget whose width is a property, so that a QPropertyAnimation can move it between two
 * public widths.
 */
#pragma once

#include <QPropertyAnimation>
#include <QWidget>

namespace quorvel::ui {

// A side panel that animates between its opened width and a compact width.
class SplitView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int panelWidth READ panelWidth WRITE setPanelWidth)
public:
    explicit SplitView(QWidget *parent = nullptr);

    // Widths are in pixels and the duration in milliseconds. They are read at each open() or
    // close(), and OpenedPaneWidth also at construction.
    int OpenedPaneWidth = 194;
    int CompactWidth = 70;
    int AnimationMs = 150;

    bool isOpened() const { return m_opened; }
    void open();
    void close();
    void setColor(const QColor &color);
    QColor color() const;

    int panelWidth() const { return width(); }
    void setPanelWidth(int w);

Q_SIGNALS:
    void opening();
    void opened();
    void closing();
    void closed();

private:
    void animateTo(int target);

    // Starts true to match the opened width set at construction.
    bool m_opened = true;
    QPropertyAnimation m_animation;
};

} // namespace quorvel::ui
