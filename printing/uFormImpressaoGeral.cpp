/*
 * Runs the batch print window. Each FormShow reopens the marked-cards query, takes the codes it
 * read, shows the preview, and adds those codes to a store kept in this file, which batchPrinted
 * reads and forgetBatchPrinted clears.
 */
#include "printing/uFormImpressaoGeral.h"

#include "app/core/ClassAuxiliar.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/uDM.h"
#include "printing/BadgeReports.h"
#include "printing/CardPipeline.h"
#include "printing/PrintPaths.h"

#include <QCloseEvent>
#include <QSet>

QPointer<TFormImpressaoGeral> FormImpressaoGeral;

using namespace quorvel;

namespace {

// Stays empty until the first run, so callers can tell no run apart from a run that read no
// records.
std::optional<QList<qint64>> &printedCodes()
{
    static std::optional<QList<qint64>> codes;
    return codes;
}

} // namespace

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
    // Codes are taken before the preview, from the same rows the preview is given.
    QList<qint64> codes;
    codes.reserve(qryImpressaoGeral->rowCount());
    for (int i = 0; i < qryImpressaoGeral->rowCount(); ++i)
        codes.append(qryImpressaoGeral->row(i).integer(QStringLiteral("ID")));

    printing::previewCards(ppReportGeral, *qryImpressaoGeral, this, true);

    // Desmarcar todos then unmarks these and not what another desk marked
    // while this run was out, which would otherwise never be printed.
    QSet<qint64> all(codes.cbegin(), codes.cend());
    // Codes of earlier runs are kept until forgetBatchPrinted; the set drops duplicates, and the
    // list built from it has no fixed order.
    if (printedCodes())
        all.unite(QSet<qint64>(printedCodes()->cbegin(), printedCodes()->cend()));
    printedCodes() = all.values();
}

void TFormImpressaoGeral::closeEvent(QCloseEvent *event)
{
    // Closing the query releases the rows; the next FormShow opens it again.
    qryImpressaoGeral->close();
    PrintWindow::closeEvent(event);
}

namespace quorvel::printing {

void openBatch()
{
    TAcoes::OpcaoClick(FormImpressaoGeral, [](TFormImpressaoGeral *window) { window->FormShow(); });
}

const std::optional<QList<qint64>> &batchPrinted()
{
    return printedCodes();
}

void forgetBatchPrinted()
{
    printedCodes().reset();
}

} // namespace quorvel::printing
