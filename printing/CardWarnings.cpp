/*
 * Works out, card by card, the warnings a print run shows before printing, each prefixed with the
 * holder's name. The constructor makes one pass over the run's rows through m_data and keeps in
 * m_cardsByCpf only the valid CPF digits that two or more records share. warnings then combines
 * that map, the optional history set by setHistory, a read of the start of the card's photo
 * through fresh queries on m_connection, the validity date, and each data text measured against
 * its box.
 */
#include "printing/CardWarnings.h"

#include "data/Query.h"
#include "data/Statements.h"
#include "printing/CardHistory.h"
#include "platform/Failure.h"
#include "platform/report/CardRenderer.h"
#include "platform/report/PhotoLimits.h"
#include "platform/report/UprightPhoto.h"
#include "platform/ui/Fonts.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>

#include <cmath>

namespace quorvel::printing {

namespace {

// As the renderer measures: lengths in micrometres, a point is 25.4 / 72 mm.
constexpr double kMicrometresPerPoint = 25400.0 / 72.0;

// Field names are compared upper-cased; CPF and RG keep their name after "o", and an unknown field
// becomes "o campo" with its upper-cased name.
QString fieldWords(const QString &field)
{
    const QString f = field.toUpper();
    if (f == QLatin1String("NOME"))
        return QStringLiteral("o nome");
    if (f == QLatin1String("PRIMEIRO_NOME"))
        return QStringLiteral("o primeiro nome");
    if (f == QLatin1String("CARGO_FUNCAO"))
        return QStringLiteral("o cargo");
    if (f == QLatin1String("SETOR"))
        return QStringLiteral("o setor");
    if (f == QLatin1String("VALIDADE"))
        return QStringLiteral("a validade");
    if (f == QLatin1String("CPF") || f == QLatin1String("RG"))
        return QStringLiteral("o ") + f;
    return QStringLiteral("o campo ") + f;
}

// The first part of a photo read for its header.
constexpr qint64 kPhotoStartBytes = 64 * 1024;

// The pages a warning names: a placeholder CPF shared by a whole run would
// otherwise make every line as long as the run.
constexpr int kPagesNamed = 5;

// Names the first kPagesNamed records as 1-based pages and counts the rest: records {2, 4, 6, 8,
// 10, 12, 14} give "3, 5, 7, 9, 11 e mais 2 páginas"; one left over takes the singular, none
// leaves the plain list.
QString pageList(const QList<int> &records)
{
    QStringList pages;
    for (const int r : records.first(std::min<qsizetype>(records.size(), kPagesNamed)))
        pages << QString::number(r + 1);
    const qsizetype more = records.size() - pages.size();
    if (more > 0)
        return pages.join(QStringLiteral(", "))
               + (more == 1 ? QStringLiteral(" e mais 1 página") : QStringLiteral(" e mais %1 páginas").arg(more));
    return pages.join(QStringLiteral(", "));
}

} // namespace

CardWarnings::CardWarnings(report::ReportDefinition definition, const data::Query &rows,
                           data::Connection &connection, QDate today)
    : m_definition(std::move(definition)), m_rows(rows), m_connection(connection), m_data(rows, connection),
      m_today(today)
{
    // The run's rows are in memory already: the shared CPFs cost one pass.
    // A CPF that is no CPF (a placeholder) has its own warning; it is not
    // compared.
    QHash<QString, QList<int>> byCpf;
    for (int record = 0; record < m_data.recordCount(); ++record) {
        const QString digits = cpfDigits(m_data.value(record, QStringLiteral("CPF")).toString());
        if (cpfValid(digits))
            byCpf[digits].append(record);
    }
    // Records whose CPF fails cpfValid never entered the map and single-record groups are dropped
    // here, so a lookup hits only CPFs that at least two cards share.
    for (auto it = byCpf.cbegin(); it != byCpf.cend(); ++it)
        if (it.value().size() > 1)
            m_cardsByCpf.insert(it.key(), it.value());
}

void CardWarnings::setHistory(const CardHistory *history)
{
    // The same pointer goes to m_data; passing nullptr turns the reprint warning off.
    m_history = history;
    m_data.setHistory(history);
}

int CardWarnings::pageCount() const
{
    return m_data.recordCount();
}

// Keeps only ASCII 0 to 9, so a punctuated and a bare CPF give the same key.
QString CardWarnings::cpfDigits(const QString &cpf)
{
    QString digits;
    for (const QChar c : cpf)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    return digits;
}

bool CardWarnings::cpfValid(const QString &cpf)
{
    const QString d = cpfDigits(cpf);
    // Too few or too many digits, or one digit repeated eleven times, fail before any sum is made.
    if (d.size() != 11 || d.count(d.at(0)) == 11)
        return false;
    // Pass 9 weights digits 0 to 8 by 10 down to 2 and checks the tenth digit; pass 10 weights
    // digits 0 to 9 by 11 down to 2 and checks the eleventh.
    for (int check = 9; check <= 10; ++check) {
        int sum = 0;
        for (int i = 0; i < check; ++i)
            sum += (d.at(i).unicode() - u'0') * (check + 1 - i);
        // A sum of 295 gives 2950 % 11 = 2, so the digit must be 2; a remainder of 10 is folded to
        // 0 by the last % 10.
        const int digit = (sum * 10) % 11 % 10;
        if (digit != d.at(check).unicode() - u'0')
            return false;
    }
    return true;
}

// Returns an empty string for a usable photo, otherwise one of two warning texts, reading only as
// much of the stored photo as its header needs: 64 KiB, then 512 KiB, 4 MiB and so on.
QString CardWarnings::photoProblem(int record) const
{
    const data::QueryRow &row = m_rows.row(record);
    // A JPEG's size comes after its other segments (a camera's EXIF and
    // thumbnail): most headers fit in the first chunk, the rest is asked for
    // only when the picture needs it.
    for (qint64 bytes = kPhotoStartBytes;; bytes *= 8) {
        data::Query start(&m_connection, QStringLiteral("qryAvisoFoto"));
        QByteArray head;
        qint64 whole = 0;
        try {
            start.setSql(QString::fromLatin1(data::statements::kPhotoStartByRow));
            start.setInteger(QStringLiteral("ROW_ID"), row.integer(QStringLiteral("ROW_ID")));
            start.setInteger(QStringLiteral("BYTES"), bytes);
            start.open();
            if (start.rowCount() > 0) {
                head = start.row(0).blob(QStringLiteral("FOTO_INICIO"));
                // A null FOTO_TAMANHO counts as 0, which is reported below as no photo.
                whole = start.row(0).isNull(QStringLiteral("FOTO_TAMANHO"))
                            ? 0
                            : start.row(0).integer(QStringLiteral("FOTO_TAMANHO"));
            }
        } catch (const data::DatabaseError &failure) {
            // A photo the register did not give is no missing photo: the checking stops and says why.
            throw Failure(QStringLiteral("A foto de %1 (código %2) não pôde ser lida do cadastro: %3")
                              .arg(row.string(QStringLiteral("NOME")).trimmed(), row.string(QStringLiteral("ID")),
                                   failure.message()));
        }
        if (head.isEmpty() || whole <= 0)
            return QStringLiteral("sem foto");
        QBuffer buffer;
        buffer.setData(head);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The header only: format and size, no pixels decoded.
        const bool picture = reader.canRead(); // asked before the size: a header cut short leaves the reader failed
        const QSize size = picture ? report::uprightSize(reader) : QSize();
        if (size.isValid() && !size.isEmpty()) {
            // Multiplied in 64 bits so width times height cannot overflow int before the
            // comparison with the renderer's pixel limit.
            if (qint64(size.width()) * size.height() > report::kMaxPhotoPixels)
                return QStringLiteral("a foto não pode ser lida e sai em branco");
            return {};
        }
        // With no size from the header the loop stops only when the whole photo was already read
        // or the format was not recognised; otherwise the header lies past the bytes read, and the
        // next pass reads eight times as much.
        if (head.size() >= whole || !picture)
            return QStringLiteral("a foto não pode ser lida e sai em branco");
    }
}

// Measures each non-empty data text on the front, and on the back when the definition has one, in
// its own font, places it as the renderer aligns it, and lists those that would be cut.
QStringList CardWarnings::cutTexts(int record) const
{
    QStringList out;
    const qreal pageWidth = m_definition.page.paperWidth;
    for (const report::CardSide side : {report::CardSide::Front, report::CardSide::Back}) {
        if (side == report::CardSide::Back && !m_definition.hasBack)
            break;
        for (const report::Element &e : report::elementsOf(m_definition, side)) {
            if (e.kind != report::ElementKind::DataText)
                continue;
            const QString text = report::CardRenderer::displayText(m_data.value(record, e.field));
            if (text.isEmpty())
                continue;
            // The point size goes into the renderer's micrometre units, rounded: 10 pt becomes
            // about 3528.
            QFont font = ui::fonts::withFallbacks(e.font.family, int(std::lround(e.font.pointSize * kMicrometresPerPoint)),
                                                  e.font.bold);
            font.setHintingPreference(QFont::PreferNoHinting);
            const qreal width = QFontMetricsF(font).horizontalAdvance(text);
            // Where the renderer puts the line, and what of it the box and the card let through.
            const QRectF box(e.box);
            qreal left = box.left();
            qreal right = box.right();
            qreal x = box.left();
            // An auto-sized element grows with its text, so its own extent replaces the box and
            // only the card's edges can cut it; a fixed box cuts at its sides.
            if (e.autoSize) {
                if (e.alignment == report::TextAlignment::Center)
                    x = box.center().x() - width / 2;
                else if (e.alignment == report::TextAlignment::Right)
                    x = box.right() - width;
                left = x;
                right = x + width;
            } else if (e.alignment == report::TextAlignment::Center) {
                x = box.center().x() - width / 2;
            } else if (e.alignment == report::TextAlignment::Right) {
                x = box.right() - width;
            }
            left = std::max<qreal>(left, 0);
            right = std::min(right, pageWidth);
            // One unit of slack on each side absorbs rounding. A centred text 60000 wide in a box
            // from 0 to 50000 starts at 25000 − 30000 = −5000; in both modes the left limit is 0,
            // so it is reported as cut.
            if (x < left - 1 || x + width > right + 1)
                out << QStringLiteral("%1 não cabe no %2 e sai cortado")
                           .arg(fieldWords(e.field),
                                side == report::CardSide::Back ? QStringLiteral("verso do cartão") : QStringLiteral("cartão"));
        }
    }
    return out;
}

// An index outside the run gives nothing. Otherwise problems are gathered in this order: reprint
// note, photo, passed validity, cut texts, malformed CPF, shared CPF; a blank name is replaced by
// "Código" and the ID.
QStringList CardWarnings::warnings(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    QString name = report::CardRenderer::displayText(m_data.value(index, QStringLiteral("NOME"))).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Código %1").arg(m_data.value(index, QStringLiteral("ID")).toString());
    QStringList problems;
    if (m_history) {
        if (const QString reprint = m_history->reprintWarning(index, m_today); !reprint.isEmpty())
            problems << reprint;
    }
    if (const QString photo = photoProblem(index); !photo.isEmpty())
        problems << photo;
    const QVariant validity = m_data.value(index, QStringLiteral("VALIDADE"));
    // Only a value that really is a QDate is compared; a null or another type gives no validity
    // warning.
    if (validity.typeId() == QMetaType::QDate && validity.toDate() < m_today)
        problems << QStringLiteral("validade vencida em %1").arg(validity.toDate().toString(QStringLiteral("dd/MM/yyyy")));
    problems << cutTexts(index);
    const QString cpf = m_data.value(index, QStringLiteral("CPF")).toString().trimmed();
    const QString digits = cpfDigits(cpf);
    // Eleven digits that still fail cpfValid are reported as wrong check digits, which includes
    // eleven equal digits; any other count is reported as the wrong length.
    if (!cpf.isEmpty() && !cpfValid(cpf))
        problems << (digits.size() == 11 ? QStringLiteral("CPF %1 com dígitos verificadores errados").arg(cpf)
                                         : QStringLiteral("CPF %1 não tem 11 dígitos").arg(cpf));
    // Looked up by digits, so punctuation does not matter; an invalid CPF is never found, since
    // the map holds only valid ones.
    if (const auto shared = m_cardsByCpf.constFind(digits); shared != m_cardsByCpf.cend()) {
        QList<int> others = shared.value();
        // The card's own record is removed so the message names only the other pages.
        others.removeAll(index);
        problems << QStringLiteral("CPF %1 repetido: também %2 %3")
                        .arg(cpf, others.size() == 1 ? QStringLiteral("na página") : QStringLiteral("nas páginas"),
                             pageList(others));
    }
    QStringList out;
    for (const QString &p : std::as_const(problems))
        out << QStringLiteral("%1: %2").arg(name, p);
    return out;
}

} // namespace quorvel::printing
