#include "printing/uFormImpressaoGeral.h"

#include "app/core/ClassAuxiliar.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/uDM.h"
#include "printing/BadgeReports.h"
#include "printing/CardPipeline.h"
#include "printing/PrintPaths.h"

#include <QCloseEvent>

QPointer<TFormImpressaoGeral> FormImpressaoGeral;

using namespace quorvel;

TFormImpressaoGeral::TFormImpressaoGeral(QWidget *parent)
    : printing::PrintWindow("FormImpressaoGeral", QSize(1065, 802), {49, 51, QSize(116, 49)}, parent),
      ppReportGeral(printing::ppReportGeralDefinition())
{
    qryImpressaoGeral = new data::Query(&DM->FDConn, QStringLiteral("qryImpressaoGeral"), this);
    qryImpressaoGeral->setSql(QString::fromLatin1(data::statements::kMarkedBadgeCards));
}

TFormImpressaoGeral::~TFormImpressaoGeral() = default;

void TFormImpressaoGeral::FormShow()
{
    // Read afresh at every run: marks, names and photos print as they stand now.
    qryImpressaoGeral->close();
    qryImpressaoGeral->open();

    printing::previewCards(ppReportGeral, printing::kBatchTemplate, *qryImpressaoGeral, this);
}

void TFormImpressaoGeral::closeEvent(QCloseEvent *event)
{
    qryImpressaoGeral->close();
    PrintWindow::closeEvent(event);
}

namespace quorvel::printing {

void openBatch()
{
    TAcoes::OpcaoClick(FormImpressaoGeral, [](TFormImpressaoGeral *window) { window->FormShow(); });
}

} // namespace quorvel::printing
