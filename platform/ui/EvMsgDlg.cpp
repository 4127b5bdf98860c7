/*
 * Builds a fresh modal message dialog on every call and lays out its icon, plain-text message and
 * row of buttons by hand, in pixels. The three public calls differ only in the Kind they pass to
 * run, which picks the title, icon, sound and buttons. Each button ends the dialog with its own
 * result code. Esc and the close button end it with mrCancel through MessageDialog::reject.
 */
#include "platform/ui/EvMsgDlg.h"

#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/SystemIntegration.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <vector>

namespace quorvel::ui {

namespace {

// Esc and the close button end the dialog with mrCancel; no button is the
// cancel button, so Esc can never answer Não.
class MessageDialog : public QDialog
{
public:
    using QDialog::QDialog;
    // QDialog's own reject would end with Rejected (0, mrNone). Routing it through done(mrCancel)
    // makes exec return the same code as the Cancelar button.
    void reject() override { done(mrCancel); }
};

// One button of the row: its caption, its standard icon, the code handed to done when it is
// clicked, and its object name.
struct ButtonDef
{
    QString caption;
    QStyle::StandardPixmap glyph;
    int result;
    const char *objectName;
};

} // namespace

TEvMsgDlg::TEvMsgDlg(QObject *parent) : QObject(parent)
{
    messageFont = fonts::tahoma(11);
    buttonFont = fonts::tahoma(11);
}

int TEvMsgDlg::MsgConfirmation(const QString &text)
{
    return run(Kind::Confirmation, text);
}

int TEvMsgDlg::MsgInformation(const QString &text)
{
    return run(Kind::Information, text);
}

int TEvMsgDlg::MsgSaveChanges(const QString &text)
{
    return run(Kind::SaveChanges, text);
}

int TEvMsgDlg::run(Kind kind, const QString &text)
{
    // SaveChanges counts as a confirmation too, so it gets the question icon, the "Confirmação"
    // title and the Question sound.
    const bool confirm = kind != Kind::Information;

    // The dialog lives on the stack and takes its labels and buttons with it when run returns.
    MessageDialog dlg(nullptr);
    dlg.setObjectName(QStringLiteral("EvMsgDlg"));
    dlg.setWindowTitle(confirm ? QStringLiteral("Confirmação") : QStringLiteral("Informação"));
    dlg.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                       | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    dlg.setModal(true);
    dlg.setAutoFillBackground(true);
    setColor(&dlg, QPalette::Window, dlg.palette().color(QPalette::Button));

    QStyle *style = dlg.style();
    auto *icon = new QLabel(&dlg);
    icon->setObjectName(QStringLiteral("imgIcon"));
    icon->setPixmap(style->standardIcon(confirm ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxInformation)
                        .pixmap(kIconSize, kIconSize));
    icon->setGeometry(kMargin, kMargin, kIconSize, kIconSize);

    // Plain text, no wrapping: user data such as "<b>" or "|" is shown as typed,
    // and the dialog grows to the longest line.
    auto *message = new QLabel(&dlg);
    message->setObjectName(QStringLiteral("lblMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(false);
    message->setFont(messageFont);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    message->setText(shown);
    const QSize textSize = message->sizeHint();
    const int textLeft = kMargin + kIconSize + kMargin;
    // Short text is centred on the icon. A 16-pixel-high message starts at 14 + (32 − 16) / 2 =
    // 22; taller text starts at the margin.
    const int textTop = textSize.height() < kIconSize ? kMargin + (kIconSize - textSize.height()) / 2 : kMargin;
    message->setGeometry(textLeft, textTop, textSize.width(), textSize.height());

    std::vector<ButtonDef> defs;
    if (kind == Kind::SaveChanges) {
        defs.push_back({QStringLiteral("&Salvar"), QStyle::SP_DialogSaveButton, mrYes, "btnSalvar"});
        defs.push_back({QStringLiteral("&Descartar"), QStyle::SP_DialogDiscardButton, mrNo, "btnDescartar"});
        defs.push_back({QStringLiteral("&Cancelar"), QStyle::SP_DialogCancelButton, mrCancel, "btnCancelar"});
    } else if (confirm) {
        defs.push_back({QStringLiteral("&Sim"), QStyle::SP_DialogYesButton, mrYes, "btnSim"});
        defs.push_back({QStringLiteral("&Não"), QStyle::SP_DialogNoButton, mrNo, "btnNao"});
    } else {
        defs.push_back({QStringLiteral("&OK"), QStyle::SP_DialogOkButton, mrOk, "btnOK"});
    }

    const int count = int(defs.size());
    // For example, three buttons give 3·75 + 2·15 = 255 pixels.
    const int rowWidth = count * kButtonWidth + (count - 1) * kButtonSpacing;
    const int contentBottom = std::max(kMargin + kIconSize, textTop + textSize.height());
    const int buttonsTop = contentBottom + kMargin;
    // The wider of the message row and the button row sets the width. A 100-pixel message gives
    // 14+32+14+100+14 = 174 against 255 + 28 = 283, so the width is 283 and rowLeft is (283 − 255)
    // / 2 = 14.
    const int width = std::max(textLeft + textSize.width() + kMargin, rowWidth + 2 * kMargin);
    // For one short line, contentBottom is 46, buttonsTop is 60, and the height is 60 + 25 + 14 =
    // 99.
    const int height = buttonsTop + kButtonHeight + kMargin;
    const int rowLeft = std::max(kMargin, (width - rowWidth) / 2);

    QPushButton *first = nullptr;
    for (int i = 0; i < count; ++i) {
        const ButtonDef &def = defs[size_t(i)];
        auto *button = new QPushButton(style->standardIcon(def.glyph), def.caption, &dlg);
        button->setObjectName(QLatin1String(def.objectName));
        button->setFont(buttonFont);
        button->setAutoDefault(true); // Enter presses the button that has the focus
        button->setGeometry(rowLeft + i * (kButtonWidth + kButtonSpacing), buttonsTop, kButtonWidth, kButtonHeight);
        const int result = def.result;
        // The result is copied into each lambda, so every button answers its own code. Capturing
        // dlg by reference holds because the buttons die with it.
        QObject::connect(button, &QPushButton::clicked, &dlg, [&dlg, result] { dlg.done(result); });
        if (!first)
            first = button;
    }
    first->setFocus(Qt::OtherFocusReason);

    dlg.setFixedSize(width, height);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dlg.move(screen->availableGeometry().center() - QPoint(width / 2, height / 2));

    system::playSound(confirm ? system::Sound::Question : system::Sound::Default);
    // exec returns the code given to done: a button's result, or mrCancel from Esc or the close
    // button.
    return dlg.exec();
}

} // namespace quorvel::ui
