/*
 * Supplies the values a template's fields show in the designer: a drawn sample holder, a
 * name-prefix search of the register, one holder's record, and each field's longest stored value
 * for the proof checks. Record reads upper-case column names and drop nulls, empty strings,
 * invalid dates and empty photos, so a missing value is always an absent key. Dates arrive as
 * QDate and the photo as raw bytes. HolderPipeline serves that map as a single record, treating an
 * empty string the same as an absent key.
 */
#include "designer/ProofHolder.h"

#include "data/PrintHistory.h"
#include "data/Query.h"
#include "data/Statements.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quorvel::designer {

namespace {

bool isDateField(const QString &field)
{
    // Only these columns are read as dates: QDate in holderRecord, dd/MM/yyyy text in
    // longestValues; every other column takes the generic path.
    return field == QLatin1String("DATA_ADMISSAO") || field == QLatin1String("DATA_NASC")
           || field == QLatin1String("VALIDADE");
}

// A head and shoulders in grey on a light background: a photo's place, not a person.
QByteArray drawnPhoto()
{
    // 300 × 400 gives the 3:4 photo shape; the coordinates below are in these pixels, with the
    // head centred at (150, 160) and the shoulders running from y 262 to the bottom edge.
    QImage image(300, 400, QImage::Format_RGB32);
    image.fill(QColor(0xE4, 0xE8, 0xEC));
    {
        // The painter lives in its own block so its painting is finished before the image is
        // encoded below.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x9A, 0xA3, 0xAD));
        QPainterPath shoulders;
        shoulders.moveTo(30, 400);
        shoulders.cubicTo(30, 300, 90, 262, 150, 262);
        shoulders.cubicTo(210, 262, 270, 300, 270, 400);
        shoulders.closeSubpath();
        p.drawPath(shoulders);
        p.drawRect(QRectF(128, 215, 44, 60)); // the neck
        p.drawEllipse(QPointF(150, 160), 62, 76);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace

QVariantMap sampleHolder()
{
    // Static, so the photo is drawn and encoded once and every later call shares the same bytes.
    static const QByteArray photo = drawnPhoto();
    return {
        {QStringLiteral("ID"), qint64(48213)},
        {QStringLiteral("NOME"), QStringLiteral("MARIA APARECIDA DE FÁTIMA DOS SANTOS OLIVEIRA")},
        {QStringLiteral("PRIMEIRO_NOME"), QStringLiteral("MARIA APARECIDA")},
        {QStringLiteral("CARGO_FUNCAO"), QStringLiteral("ANALISTA DE RECURSOS HUMANOS")},
        {QStringLiteral("SETOR"), QStringLiteral("DEPARTAMENTO DE GESTÃO DE PESSOAS")},
        {QStringLiteral("DATA_ADMISSAO"), QDate(2015, 3, 2)},
        {QStringLiteral("DATA_NASC"), QDate(1984, 9, 17)},
        {QStringLiteral("CPF"), QStringLiteral("123.456.789-09")},
        {QStringLiteral("RG"), QStringLiteral("12.345.678-9")},
        {QStringLiteral("PAI"), QStringLiteral("JOSÉ CARLOS DOS SANTOS OLIVEIRA")},
        {QStringLiteral("MAE"), QStringLiteral("ANTÔNIA FRANCISCA DE SOUZA SANTOS")},
        {QStringLiteral("VALIDADE"), QDate::currentDate().addYears(1)},
        {QStringLiteral("FOTO"), photo},
        {QStringLiteral("IMPRIME"), 1},
        {QStringLiteral("VIA"), data::PrintHistory::ordinal(2) + QStringLiteral(" VIA")},
    };
}

QList<HolderChoice> holdersNamed(data::Connection &connection, const QString &beginning, int limit)
{
    data::Query query(&connection);
    query.setSql(QString::fromUtf8(data::statements::kHolderNames));
    query.setString(QStringLiteral("NOME"), beginning);
    // A negative limit is clamped to 0 rather than passed on.
    query.setInteger(QStringLiteral("LIMITE"), std::max(limit, 0));
    query.open();
    QList<HolderChoice> out;
    out.reserve(query.rowCount());
    for (const data::QueryRow &row : query.rows())
        out.append({row.integer(QStringLiteral("ID")), row.string(QStringLiteral("NOME"))});
    return out;
}

QVariantMap holderRecord(data::Connection &connection, qint64 code)
{
    // The single badge's read: the lookup's own would replace the version the
    // registration window holds for this holder.
    data::Query query(&connection);
    query.setSql(QString::fromUtf8(data::statements::kSingleBadge));
    query.setInteger(QStringLiteral("ID"), code);
    query.open();
    if (query.rowCount() == 0)
        return {};
    const data::QueryRow &row = query.row(0);
    QVariantMap record;
    for (const QString &name : query.fieldNames()) {
        // Keys are upper-cased so lookups do not depend on how the database cases its column
        // names; the row itself is still read by the original name.
        const QString field = name.toUpper();
        // A null column leaves no key at all, so HolderPipeline::value gives an invalid QVariant
        // for it.
        if (row.isNull(name))
            continue;
        QVariant value;
        if (field == QLatin1String("FOTO")) {
            const QByteArray bytes = row.blob(name);
            if (!bytes.isEmpty())
                value = bytes;
        } else if (isDateField(field)) {
            const QDate date = row.date(name);
            if (date.isValid())
                value = date;
        } else {
            value = row.value(name);
            // An empty string counts as no value, the same as a null.
            if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
                value = QVariant();
        }
        if (value.isValid())
            record.insert(field, value);
    }
    // The copy this holder's card would be if printed now.
    if (data::PrintHistory::available(connection)) {
        // The next copy is the recorded copies plus one: a holder issued twice gets copy 3 and the
        // line ordinal(3) + " VIA"; copy 1 adds no VIA.
        const int copy = data::PrintHistory::lastIssues(connection, {code}).value(code).copies + 1;
        if (copy > 1)
            record.insert(QStringLiteral("VIA"), data::PrintHistory::ordinal(copy) + QStringLiteral(" VIA"));
    }
    return record;
}

QMap<QString, QString> longestValues(data::Connection &connection)
{
    data::Query query(&connection);
    query.setSql(QString::fromUtf8(data::statements::kLongestValues));
    query.open();
    QMap<QString, QString> out;
    // With no row, the map is empty and the proof checks have no lengths to measure.
    if (query.rowCount() == 0)
        return out;
    const data::QueryRow &row = query.row(0);
    for (const QString &name : query.fieldNames()) {
        const QString field = name.toUpper();
        if (row.isNull(name))
            continue;
        // Dates are formatted as a card prints them, so the measured width is the printed width.
        const QString text = isDateField(field) ? row.date(name).toString(QStringLiteral("dd/MM/yyyy"))
                                                : row.string(name);
        if (!text.isEmpty())
            out.insert(field, text);
    }
    return out;
}

QVariant HolderPipeline::value(int record, const QString &field) const
{
    // Only record 0 exists, matching recordCount of 1.
    if (record != 0)
        return {};
    auto it = m_record.constFind(field);
    // The exact key is tried first, then the upper-case one, so a template naming "nome" still
    // finds the stored "NOME".
    if (it == m_record.cend())
        it = m_record.constFind(field.toUpper());
    if (it == m_record.cend())
        return {};
    if (it->typeId() == QMetaType::QString && it->toString().isEmpty())
        return {};
    return *it;
}

} // namespace quorvel::designer
