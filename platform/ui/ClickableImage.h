#pragma once

#include <QLabel>

namespace quorvel::ui {

// A picture that reports clicks, with the hand pointer over it.
class ClickableImage : public QLabel
{
    Q_OBJECT
public:
    explicit ClickableImage(QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace quorvel::ui
