/*
 * Serves report fields for each record of an open query. The copy field comes from the run's
 * history, and the photo from a separate query for each record with a one-entry cache. Date fields
 * come back as dates, and nulls or empty strings as a null value. previewCards builds a whole run
 * on the stack: template, history, pipeline, warnings and the modal preview, all alive until
 * exec() returns.
 */
#include "printing/CardPipeline.h"

#include "app/core/Messages.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/uDM.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/Report.h"
#include "printing/BadgeReports.h"
#include "printing/CardHistory.h"
#include "printing/CardWarnings.h"
#include "printing/PrintPaths.h"

#include <QDate>
#include <utility>

namespace quorvel::printing {

namespace {

bool isDateField(const QString &field)
{
    // Matched without case, as the copy and photo fields are.
    return field.compare(QLatin1String("DATA_ADMISSAO"), Qt::CaseInsensitive) == 0
           || field.compare(QLatin1String("DATA_NASC"), Qt::CaseInsensitive) == 0
           || field.compare(QLatin1String("VALIDADE"), Qt::CaseInsensitive) == 0;
}

} // namespace

CardPipeline::CardPipeline(const data::Query &rows, data::Connection &connection)
    : m_rows(rows), m_connection(connection)
{
}

int CardPipeline::recordCount() const
{
    return m_rows.isActive() ? m_rows.rowCount() : 0;
}

QVariant CardPipeline::value(int record, const QString &field) const
{
    if (record < 0 || record >= recordCount())
        return {};
    // Checked before the query's columns, since neither VIA nor FOTO needs to be one of them.
    if (field.compare(QLatin1String(CardHistory::kCopyField), Qt::CaseInsensitive) == 0) {
        const QString copy = m_history ? m_history->copyText(record) : QString();
        return copy.isEmpty() ? QVariant() : QVariant(copy);
    }
    if (field.compare(QLatin1String("FOTO"), Qt::CaseInsensitive) == 0) {
        const QByteArray bytes = photo(record);
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    const data::QueryRow &row = m_rows.row(record);
    // A field the query lacks gives a null value before the row is read.
    if (!m_rows.fieldNames().contains(field, Qt::CaseInsensitive))
        return {};
    if (row.isNull(field))
        return {};
    if (isDateField(field)) {
        const QDate date = row.date(field);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    const QVariant v = row.value(field);
    // An empty string reads as null, so it comes back the same as a missing value.
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
        return {};
    return v;
}

QByteArray CardPipeline::photo(int record) const
{
    // Repeated paints of one record run the query once; alternating between two records runs it
    // every time.
    if (record != m_photoRecord) {
        const data::QueryRow &row = m_rows.row(record);
        try {
            data::Query query(&m_connection);
            query.setSql(QString::fromLatin1(data::statements::kPhotoByRow));
            query.setInteger(QStringLiteral("ROW_ID"), row.integer(QStringLiteral("ROW_ID")));
            query.open();
            m_photo = query.rowCount() > 0 ? query.row(0).blob(QStringLiteral("FOTO")) : QByteArray();
            // Set only after a successful read, so a failure never leaves a record marked as
            // cached.
            m_photoRecord = record;
        } catch (const data::DatabaseError &failure) {
            // Painting goes on without the photo; whoever painted tells the
            // operator. Not kept: the next paint asks the register again.
            m_photo.clear();
            m_photoRecord = -1;
            // A later failure overwrites a message not yet taken, so only the latest one is told.
            m_readFailure = QStringLiteral("A foto de %1 (código %2) não pôde ser lida do cadastro: %3")
                                .arg(row.string(QStringLiteral("NOME")).trimmed(),
                                     row.string(QStringLiteral("ID")), failure.message());
        }
    }
    return m_photo;
}

QString CardPipeline::takeReadFailure() const
{
    // Hands the message over once and clears it; mutable makes this possible from a const method.
    return std::exchange(m_readFailure, QString());
}

void previewCards(report::Report &report, const data::Query &rows, QWidget *parent, bool batch)
{
    // If the template fails to load, the Failure leaves before any history or pipeline is made.
    loadBadgeTemplate(report, chosenTemplatePath(batch ? data::PrintUse::Batch : data::PrintUse::Single));
    // Declared first, so it is destroyed after the warnings and preview, which point to it.
    CardHistory history(rows, DM->FDConn, report, batch);
    auto cards = std::make_shared<CardPipeline>(rows, DM->FDConn);
    cards->setHistory(&history);
    const auto pages = report.pages(cards);
    pages->setCaptionField(QStringLiteral("NOME"));
    CardWarnings warnings(report.definition(), rows, DM->FDConn);
    warnings.setHistory(&history);
    report::TPrintPreview preview(*pages, previewSettingsPath(), parent, &warnings);
    preview.setJobObserver(&history);
    QObject::connect(&preview, &report::TPrintPreview::paintFailed, &preview,
                     [](const QString &message) { messages::showStandardError(message); });
    preview.exec();
}

} // namespace quorvel::printing
