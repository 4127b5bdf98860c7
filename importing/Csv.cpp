#include "importing/Csv.h"

#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace quorvel::importing {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five codes it
// leaves unassigned are kept as the C1 controls, as Windows itself does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromCp1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

// Counts the well-formed multi-byte UTF-8 sequences and the bytes that are
// not part of one: a file mostly of the first kind is UTF-8 with a few bad
// bytes, not Windows-1252 (which would garble every accent in it).
void countUtf8(QByteArrayView bytes, qsizetype *good, qsizetype *bad)
{
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        }
        bool ok = length > 0 && i + length <= n;
        for (int k = 1; ok && k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            ok = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        }
        if (ok) {
            ++*good;
            i += length;
        } else {
            ++*bad;
            ++i;
        }
    }
}

} // namespace

QString decodeText(const QByteArray &bytes, QString *encoding)
{
    QByteArrayView view(bytes);
    const bool bom = view.startsWith("\xEF\xBB\xBF");
    if (bom)
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    bool isUtf8 = bom || !utf8.hasError();
    if (!isUtf8) {
        qsizetype good = 0;
        qsizetype bad = 0;
        countUtf8(view, &good, &bad);
        isUtf8 = good > bad;
    }
    if (isUtf8) {
        // Bytes that are not UTF-8 became U+FFFD: their rows are refused.
        if (encoding)
            *encoding = QStringLiteral("UTF-8");
        return text;
    }
    if (encoding)
        *encoding = QStringLiteral("Windows-1252");
    return fromCp1252(bytes);
}

QChar detectSeparator(const QString &text)
{
    int semicolons = 0;
    int commas = 0;
    bool quoted = false;
    bool seen = false; // something other than blanks on this line
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
            seen = true;
        } else if (!quoted && (c == u'\n' || c == u'\r')) {
            // Blank lines before the header are no header.
            if (seen)
                break;
        } else if (!quoted && c == u';') {
            ++semicolons;
            seen = true;
        } else if (!quoted && c == u',') {
            ++commas;
            seen = true;
        } else if (!c.isSpace()) {
            seen = true;
        }
    }
    return commas > semicolons ? QChar(u',') : QChar(u';');
}

QList<CsvRecord> splitRecords(const QString &text, QChar separator)
{
    QList<CsvRecord> records;
    CsvRecord record;
    QString field;
    int line = 1;
    int quoteLine = 0;
    bool quoted = false;
    bool fieldStarted = false; // something (even "") was read for this record
    bool atFieldStart = true;  // nothing read yet for this field
    record.line = 1;

    const auto endField = [&] {
        record.cells.append(field);
        field.clear();
        atFieldStart = true;
    };
    const auto endRecord = [&](int nextLine) {
        endField();
        const bool blank = record.cells.size() == 1 && record.cells.constFirst().trimmed().isEmpty() && !fieldStarted;
        if (!blank)
            records.append(record);
        record = CsvRecord{};
        record.line = nextLine;
        fieldStarted = false;
    };

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n' || (c == u'\r' && !(i + 1 < n && text.at(i + 1) == u'\n')))
                    ++line;
                field.append(c);
            }
            continue;
        }
        // A quote opens a quoted field only as its first character; inside
        // a field (Ana "Aninha" Souza) it is a plain character.
        if (c == u'"' && atFieldStart) {
            quoted = true;
            quoteLine = line;
            fieldStarted = true;
            atFieldStart = false;
        } else if (c == separator) {
            endField();
            fieldStarted = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            ++line;
            endRecord(line);
        } else {
            field.append(c);
            atFieldStart = false;
        }
    }
    if (quoted)
        throw Failure(QStringLiteral("Aspas abertas na linha %1 não foram fechadas até o fim do arquivo").arg(quoteLine));
    if (!field.isEmpty() || fieldStarted || !record.cells.isEmpty())
        endRecord(line + 1);
    return records;
}

CsvTable parseCsv(const QByteArray &bytes)
{
    CsvTable table;
    const QString text = decodeText(bytes, &table.encoding);
    table.separator = detectSeparator(text);
    table.records = splitRecords(text, table.separator);
    if (table.records.isEmpty())
        throw Failure(QStringLiteral("A planilha está vazia: falta a linha de títulos das colunas"));
    return table;
}

CsvTable readCsvFile(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Não foi possível abrir a planilha \"%1\": %2").arg(shown, file.errorString()));
    QByteArray bytes = file.read(kMaxCsvBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Não foi possível ler a planilha \"%1\": %2").arg(shown, file.errorString()));
    if (bytes.size() > kMaxCsvBytes)
        throw Failure(QStringLiteral("A planilha \"%1\" é grande demais (o limite é de %2 MB)")
                          .arg(shown)
                          .arg(kMaxCsvBytes / (1024 * 1024)));
    file.close();
    try {
        // Each form of the file goes as soon as the next is made: the bytes,
        // the text, then the records are never all held at once.
        CsvTable table;
        QString text = decodeText(bytes, &table.encoding);
        bytes = QByteArray();
        table.separator = detectSeparator(text);
        table.records = splitRecords(text, table.separator);
        text = QString();
        if (table.records.isEmpty())
            throw Failure(QStringLiteral("A planilha está vazia: falta a linha de títulos das colunas"));
        return table;
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("Planilha \"%1\": %2").arg(shown, failure.message()));
    }
}

} // namespace quorvel::importing
