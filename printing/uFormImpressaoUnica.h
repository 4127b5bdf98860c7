#pragma once

#include "platform/report/Report.h"
#include "printing/PrintWindow.h"

#include <QPointer>
#include <functional>

namespace quorvel::data {
class Query;
}

// The single-badge print window: a frame with "Fechar"; each print run shows
// the badge of the code the registration window holds in the modal preview.
class TFormImpressaoUnica : public quorvel::printing::PrintWindow
{
    Q_OBJECT
public:
    explicit TFormImpressaoUnica(QWidget *parent = nullptr);
    ~TFormImpressaoUnica() override;

    quorvel::data::Query *qryImpressaoUnica = nullptr;
    quorvel::report::Report ppReportUnico;

    // How the window reads the code of the badge to print (the registration
    // window's code field); asked at every print run.
    std::function<QString()> codeReader;

    // The print run: the record, the template, the preview. Throws on a
    // template or database failure; the caller's guard reports it.
    void FormShow();

protected:
    void closeEvent(QCloseEvent *event) override;
};

extern QPointer<TFormImpressaoUnica> FormImpressaoUnica;
