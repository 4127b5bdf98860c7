#include "printing/SingleBadge.h"

#include "app/core/ClassAuxiliar.h"
#include "platform/ui/EvMsgDlg.h"
#include "printing/PrintPaths.h"
#include "printing/uFormImpressaoUnica.h"

namespace quorvel::printing {

void openSingleBadge(std::function<QString()> readCode)
{
    // Every request with a valid code gets its preview, also while the
    // window is already shown.
    if (!readCode || !isBadgeCode(readCode())) {
        ui::TEvMsgDlg dialog;
        dialog.MsgInformation(QString::fromUtf8(kValidCodeMessage));
        return;
    }
    TAcoes::OpcaoClick(FormImpressaoUnica, [&readCode](TFormImpressaoUnica *window) {
        window->codeReader = std::move(readCode);
        window->FormShow();
    });
}

} // namespace quorvel::printing
