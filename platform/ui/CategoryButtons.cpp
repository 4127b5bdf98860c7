/*
 * Builds a vertical panel of flat buttons that mirror QActions, optionally split into captioned
 * groups. Buttons, group headers and end lines are all inserted just before a trailing stretch, so
 * they stack at the top in the order added. Each button keeps the index of its action in two
 * parallel lists, and the action's changed signal copies its icon, text, enabled and visible state
 * back onto the button. setShowCaptions blanks or restores every caption, and setColors rebuilds
 * one style sheet for the whole panel.
 */
#include "platform/ui/CategoryButtons.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel::ui {

CategoryButtons::CategoryButtons(QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_background(Qt::white), m_hot(0x14, 0x64, 0xBE),
      m_text(Qt::white)
{
    // Needed for the style sheet's background colour to paint on this plain QWidget subclass.
    setAttribute(Qt::WA_StyledBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The stretch stays last: every add inserts at count() - 1, above it, keeping the items packed
    // at the top.
    m_layout->addStretch(1);
    restyle();
}

QPushButton *CategoryButtons::addButton(QAction *action, const QString &hint)
{
    auto *button = new QPushButton(this);
    // Drops the action name's first three characters: an action named actClients gives btnClients.
    button->setObjectName(QStringLiteral("btn") + action->objectName().mid(3));
    button->setToolTip(hint); // the hint belongs to the button, not the command
    button->setFlat(true);
    button->setIconSize(QSize(32, 32));
    button->setFixedHeight(ButtonHeight);
    // An Ignored width lets the button take the panel's width, so the caption's length does not
    // drive the panel's width.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_layout->insertWidget(m_layout->count() - 1, button);
    m_buttons.append(button);
    m_actions.append(action);
    // Buttons are only appended and never removed, so this index into m_buttons and m_actions
    // stays valid for the lambda below.
    const int index = int(m_buttons.size()) - 1;
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, this, [this, index] { refreshButton(index); });
    refreshButton(index);
    return button;
}

QWidget *CategoryButtons::addGroup(const QString &caption)
{
    auto *header = new QLabel(caption, this);
    header->setObjectName(QStringLiteral("grp") + QString(caption).remove(u' '));
    header->setProperty("groupHeader", true);
    header->setFixedHeight(GroupHeaderHeight);
    header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    header->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    QFont small = font();
    // One pixel smaller, at least 9; a font sized in points reports pixelSize() as -1, which also
    // gives 9.
    small.setPixelSize(std::max(9, font().pixelSize() - 1));
    small.setBold(true);
    header->setFont(small);
    m_layout->insertWidget(m_layout->count() - 1, header);
    m_groupCaptions.append(header);
    header->setText(m_showCaptions ? caption : QString());
    // Kept so setShowCaptions can restore the caption after blanking it.
    header->setProperty("caption", caption);
    return header;
}

void CategoryButtons::endGroup()
{
    auto *line = new QWidget(this);
    line->setProperty("groupEnd", true);
    // Needed for the style sheet's bottom border to paint on a plain QWidget.
    line->setAttribute(Qt::WA_StyledBackground);
    line->setFixedHeight(GroupEndHeight);
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_layout->insertWidget(m_layout->count() - 1, line);
}

void CategoryButtons::refreshButton(int index)
{
    QPushButton *button = m_buttons.at(index);
    const QAction *action = m_actions.at(index);
    button->setIcon(action->icon());
    button->setText(m_showCaptions ? action->text() : QString());
    button->setEnabled(action->isEnabled());
    button->setVisible(action->isVisible());
}

void CategoryButtons::setShowCaptions(bool on)
{
    m_showCaptions = on;
    for (int i = 0; i < m_buttons.size(); ++i)
        refreshButton(i);
    for (QWidget *header : std::as_const(m_groupCaptions))
        static_cast<QLabel *>(header)->setText(on ? header->property("caption").toString() : QString());
}

void CategoryButtons::setColors(const QColor &background, const QColor &hot, const QColor &text)
{
    m_background = background;
    m_hot = hot;
    m_text = text;
    restyle();
}

// %4 is the text colour at alpha 150 of 255, used for the group lines and captions; the type
// selector spells the namespace's :: as --, as Qt style sheets require.
void CategoryButtons::restyle()
{
    // Only the pointed-at button stands out; the keyboard focus does not
    // paint a button, or the first one would look selected at every start.
    // The icon keeps its place whether captions are shown or not, so nothing
    // jumps when the panel opens or closes; in the compact width it is centred.
    setStyleSheet(QStringLiteral("quorvel--ui--CategoryButtons { background-color: %1; }"
                                 "QPushButton { color: %3; background-color: transparent; border: none;"
                                 " padding-left: 19px; text-align: left; outline: none; }"
                                 "QPushButton:focus { background-color: transparent; }"
                                 "QPushButton:hover { background-color: %2; }"
                                 "QPushButton:pressed { background-color: %2; }"
                                 // A group's caption sits on a thin line in the captions' colour.
                                 "QLabel[groupHeader=\"true\"] { color: %4; border-top: 1px solid %4;"
                                 " margin: 0 12px 0 12px; padding: 0 0 3px 7px; }"
                                 "QWidget[groupEnd=\"true\"] { border-bottom: 1px solid %4;"
                                 " margin: 0 12px 4px 12px; }")
                      .arg(m_background.name(), m_hot.name(), m_text.name(),
                           QStringLiteral("rgba(%1, %2, %3, 150)").arg(m_text.red()).arg(m_text.green()).arg(m_text.blue())));
}

} // namespace quorvel::ui
