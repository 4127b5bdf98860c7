/*
 * Runs the single-badge print window: FormShow reads the code through codeReader, opens the
 * one-record query with it and shows the preview.
 */
#include "printing/uFormImpressaoUnica.h"

#include "data/Query.h"
#include "data/Statements.h"
#include "data/uDM.h"
#include "printing/BadgeReports.h"
#include "printing/CardPipeline.h"
#include "printing/PrintPaths.h"

#include <QCloseEvent>

QPointer<TFormImpressaoUnica> FormImpressaoUnica;

using namespace quorvel;

TFormImpressaoUnica::TFormImpressaoUnica(QWidget *parent)
    : printing::PrintWindow("FormImpressaoUnica", QSize(1071, 749), {57, 0, QSize(116, 55)}, parent),
      ppReportUnico(printing::ppReportUnicoDefinition())
{
    qryImpressaoUnica = new data::Query(&DM->FDConn, QStringLiteral("qryImpressaoUnica"), this);
    qryImpressaoUnica->setSql(QString::fromLatin1(data::statements::kSingleBadgeCards));
}

TFormImpressaoUnica::~TFormImpressaoUnica() = default;

void TFormImpressaoUnica::FormShow()
{
    // The code is converted before the query is touched, so a text badgeCode refuses throws the
    // known message and leaves the query as it was.
    const qint32 code = printing::badgeCode(codeReader ? codeReader() : QString());

    qryImpressaoUnica->close();
    qryImpressaoUnica->setInteger(QStringLiteral("ID"), code);
    qryImpressaoUnica->open();

    printing::previewCards(ppReportUnico, *qryImpressaoUnica, this, false);
}

void TFormImpressaoUnica::closeEvent(QCloseEvent *event)
{
    // Closing the query releases the record; the next run opens it again.
    qryImpressaoUnica->close();
    PrintWindow::closeEvent(event);
}
