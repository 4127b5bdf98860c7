#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace quorvel::ui {
class ClickableImage;
}

// The notice window: a large borderless window for notices about the
// register. Enter or "Ok" closes it; Esc does nothing.
class TMsgForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMsgForm(QWidget *parent = nullptr);

    QLabel *PnlTop;
    quorvel::ui::ClickableImage *ImgClose;
    QWidget *Panel2;
    QWidget *PnlLeft;
    quorvel::ui::ClickableImage *Image1;
    QPlainTextEdit *MemoMessagem;
    QWidget *PnlBottom;
    QWidget *PnlRight;
    QPushButton *BTOK;

public Q_SLOTS:
    void reject() override {} // Esc does nothing

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

extern QPointer<TMsgForm> MsgForm;
