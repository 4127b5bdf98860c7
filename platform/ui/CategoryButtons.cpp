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
    setAttribute(Qt::WA_StyledBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    restyle();
}

QPushButton *CategoryButtons::addButton(QAction *action, const QString &hint)
{
    auto *button = new QPushButton(this);
    button->setObjectName(QStringLiteral("btn") + action->objectName().mid(3));
    button->setToolTip(hint); // the hint belongs to the button, not the command
    button->setFlat(true);
    button->setIconSize(QSize(32, 32));
    button->setFixedHeight(ButtonHeight);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_layout->insertWidget(m_layout->count() - 1, button);
    m_buttons.append(button);
    m_actions.append(action);
    const int index = int(m_buttons.size()) - 1;
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, this, [this, index] { refreshButton(index); });
    refreshButton(index);
    return button;
}

QLabel *CategoryButtons::addGroup(const QString &caption)
{
    auto *header = new QLabel(this);
    header->setObjectName(QStringLiteral("grp") + QString(caption).remove(u' '));
    header->setProperty("caption", caption);
    header->setFixedHeight(caption.isEmpty() ? 9 : 28);
    header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    header->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_layout->insertWidget(m_layout->count() - 1, header);
    m_groups.append(header);
    refreshGroups();
    return header;
}

void CategoryButtons::refreshGroups()
{
    for (QLabel *header : std::as_const(m_groups))
        header->setText(m_showCaptions ? header->property("caption").toString() : QString());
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
    refreshGroups();
}

void CategoryButtons::setColors(const QColor &background, const QColor &hot, const QColor &text)
{
    m_background = background;
    m_hot = hot;
    m_text = text;
    restyle();
}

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
                                 "QLabel { color: %3; background-color: transparent; font-weight: bold;"
                                 " padding: 0 0 4px 12px; margin: 4px 8px 0 8px;"
                                 " border-top: 1px solid rgba(255, 255, 255, 110); }")
                      .arg(m_background.name(), m_hot.name(), m_text.name()));
}

} // namespace quorvel::ui
