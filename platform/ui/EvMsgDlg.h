#pragma once

#include <QFont>
#include <QObject>
#include <QString>

namespace quorvel::ui {

// Result codes the callers test.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// The message dialog placed on a window: it keeps only its fonts and builds a
// fresh dialog for every call. Esc and the title bar's close give mrCancel,
// never mrNo.
class TEvMsgDlg : public QObject
{
    Q_OBJECT
public:
    explicit TEvMsgDlg(QObject *parent = nullptr);

    QFont messageFont;
    QFont buttonFont;

    // Sim / Não, titled "Confirmação"; Sim has the focus.
    int MsgConfirmation(const QString &text);
    // OK, titled "Informação".
    int MsgInformation(const QString &text);
    // Salvar (mrYes) / Descartar (mrNo) / Cancelar (mrCancel), titled
    // "Confirmação"; Salvar has the focus. For a window closing with unsaved work.
    int MsgSaveChanges(const QString &text);

    // Spacing of the dialog, in pixels.
    static constexpr int kMargin = 14;
    static constexpr int kButtonWidth = 75;
    static constexpr int kButtonHeight = 25;
    static constexpr int kButtonSpacing = 15;
    static constexpr int kIconSize = 32;

private:
    enum class Kind { Confirmation, Information, SaveChanges };
    int run(Kind kind, const QString &text);
};

} // namespace quorvel::ui
