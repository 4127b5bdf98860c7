#pragma once

#include "platform/report/Report.h"
#include "printing/PrintWindow.h"

#include <QList>
#include <QPointer>

#include <optional>

namespace quorvel::data {
class Query;
}

// The batch print window: a frame with "Fechar"; each print run shows one
// card per marked holder, in name order, in the modal preview.
class TFormImpressaoGeral : public quorvel::printing::PrintWindow
{
    Q_OBJECT
public:
    explicit TFormImpressaoGeral(QWidget *parent = nullptr);
    ~TFormImpressaoGeral() override;

    quorvel::data::Query *qryImpressaoGeral = nullptr;
    quorvel::report::Report ppReportGeral;

    // The print run: the marked records as they stand now, the template, the
    // preview. Throws on a template or database failure.
    void FormShow();

protected:
    void closeEvent(QCloseEvent *event) override;
};

extern QPointer<TFormImpressaoGeral> FormImpressaoGeral;

namespace quorvel::printing {

// "Impressão Geral": opens or shows the batch window and runs a print run.
void openBatch();

// The codes of the holders this desk's print runs read since they were last
// forgotten; nothing when no run has been made since.
const std::optional<QList<qint64>> &batchPrinted();
void forgetBatchPrinted();

} // namespace quorvel::printing
