#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QAction;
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
    QList<QPushButton *> buttons() const { return m_buttons; }

    // Starts a group of buttons under a caption (a line and the caption; the
    // line alone while captions are off). endGroup() closes it with a line,
    // so the buttons added after it are apart from the group.
    QWidget *addGroup(const QString &caption);
    void endGroup();
    int GroupHeaderHeight = 28;
    int GroupEndHeight = 9;

    void setShowCaptions(bool on);
    bool showCaptions() const { return m_showCaptions; }

    void setColors(const QColor &background, const QColor &hot, const QColor &text);

private:
    void restyle();
    void refreshButton(int index);

    QVBoxLayout *m_layout;
    QList<QPushButton *> m_buttons;
    QList<QAction *> m_actions;
    QList<QWidget *> m_groupCaptions;
    bool m_showCaptions = true;
    QColor m_background;
    QColor m_hot;
    QColor m_text;
};

} // namespace quorvel::ui
