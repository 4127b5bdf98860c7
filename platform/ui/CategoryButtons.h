#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QAction;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quorvel::ui {

// A column of full-width buttons, one per command, showing the command's
// icon and, while captions are on, its caption.
class CategoryButtons : public QWidget
{
    Q_OBJECT
public:
    explicit CategoryButtons(QWidget *parent = nullptr);

    int ButtonHeight = 40;

    QPushButton *addButton(QAction *action, const QString &hint);
    // Starts a group of the buttons added next: a header with the caption
    // (shown while captions are on) under a thin line; without a caption,
    // only the line, which ends the group above it.
    QLabel *addGroup(const QString &caption);
    QList<QPushButton *> buttons() const { return m_buttons; }

    void setShowCaptions(bool on);
    bool showCaptions() const { return m_showCaptions; }

    void setColors(const QColor &background, const QColor &hot, const QColor &text);

private:
    void restyle();
    void refreshButton(int index);
    void refreshGroups();

    QVBoxLayout *m_layout;
    QList<QPushButton *> m_buttons;
    QList<QAction *> m_actions;
    QList<QLabel *> m_groups;
    bool m_showCaptions = true;
    QColor m_background;
    QColor m_hot;
    QColor m_text;
};

} // namespace quorvel::ui
