/*
 * Reads CSV spreadsheets: decides whether the bytes are UTF-8 or Windows-1252, picks ';' or ','
 * from the header line, and splits the text into records with quoted fields. decodeText,
 * detectSeparator and splitRecords work on text held whole. CsvReader does the same a piece at a
 * time: its constructor makes a first pass for encoding, size and digest, seeks back, decodes the
 * first piece to choose the separator, and next() then feeds pieces to a RecordSplitter. The
 * splitter's state (open quote, partial field and record, a held CR or quote) carries from one
 * piece to the next. SheetFile keeps what was read so that unchanged() can tell whether the file
 * changed later.
 */
#include "importing/Csv.h"

#include "platform/Failure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <utility>

namespace quorvel::importing {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five codes it
// leaves unassigned are kept as the C1 controls, as Windows itself does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One character per byte, so the string is sized to the byte count and filled in place. Only bytes
// 0x80..0x9F go through the table; every other byte is the same code point in Latin-1 and
// Windows-1252.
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
        // The second byte's range excludes overlong forms (after E0 and F0), surrogates (after ED)
        // and code points past U+10FFFF (after F4). C0, C1, F5..FF and a stray continuation byte
        // leave length 0 and count as bad.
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
        // A sequence cut off by the end of the bytes is not well formed and counts as bad.
        bool ok = length > 0 && i + length <= n;
        for (int k = 1; ok && k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            ok = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        }
        if (ok) {
            ++*good;
            i += length;
        } else {
            // Only the lead byte is skipped, so the continuation bytes after it are each examined
            // again. A Windows-1252 "é" (E9) followed by a plain letter is one bad byte.
            ++*bad;
            ++i;
        }
    }
}

} // namespace

QString decodeText(const QByteArray &bytes, QString *encoding)
{
    QByteArrayView view(bytes);
    // A BOM alone settles the encoding as UTF-8, and it is dropped so it never reaches the first
    // header cell.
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
        // Majority vote. Fifty well-formed accented letters and two stray bytes give 50 > 2, so
        // the text is UTF-8. A text with no multi-byte sequences and a single bad byte gives 0 >
        // 1, false, so it is Windows-1252.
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
    // There is no BOM here, so bytes and view hold the same data.
    return fromCp1252(bytes);
}

QChar detectSeparator(const QString &text)
{
    int semicolons = 0;
    int commas = 0;
    bool quoted = false;
    bool seen = false; // something other than blanks on this line
    // Only the first line that is not blank is counted. Quotes toggle a flag so that separators
    // and line breaks inside quoted fields do not count. `Nome;"Cargo, Função";CPF` gives 2
    // semicolons and 0 commas. A tie, including none of either, gives ';'.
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

RecordSplitter::RecordSplitter(QChar separator) : m_separator(separator)
{
    // Lines count from 1; each later record's line is set by endRecord.
    m_record.line = 1;
}

void RecordSplitter::keepOnly(const QList<bool> &cells)
{
    m_keep = cells;
    // The field already being read switches at once to the new choice.
    m_skip = skipping();
}

void RecordSplitter::endField()
{
    // A skipped field is still appended, empty, so later cells keep their positions.
    m_record.cells.append(m_field);
    m_field.clear();
    m_atFieldStart = true;
    m_skip = skipping();
}

void RecordSplitter::endRecord(int nextLine, QList<CsvRecord> &out)
{
    endField();
    // A record is dropped only when it has a single cell of blanks and no separator or quote was
    // read. A line holding just "" is kept, and so is a line of just ";" (two cells).
    const bool blank =
        m_record.cells.size() == 1 && m_record.cells.constFirst().trimmed().isEmpty() && !m_fieldStarted;
    if (!blank)
        out.append(std::move(m_record));
    m_record = CsvRecord{};
    // nextLine is the line the following record begins on, counted after the break that ended this
    // one.
    m_record.line = nextLine;
    m_fieldStarted = false;
    m_skip = skipping();
}

void RecordSplitter::feed(QStringView chunk, bool last, QList<CsvRecord> &out)
{
    // A CR or a quote at the end of a piece may pair with the next piece's
    // first character: it waits for it.
    QString joined;
    QStringView text = chunk;
    if (!m_carry.isEmpty()) {
        joined = m_carry;
        joined.append(chunk);
        text = joined;
        m_carry.clear();
    }
    // A trailing CR is held so that a CRLF split across pieces counts as one break. A trailing
    // quote is held so that a "" split across pieces is read as an escaped quote, not as a closing
    // quote followed by an opening one. With last set nothing is held, because no piece follows.
    if (!last && !text.isEmpty() && (text.back() == u'\r' || text.back() == u'"')) {
        m_carry = text.back();
        text.chop(1);
    }

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (m_quoted) {
            if (c == u'"') {
                // Inside quotes, "" stands for one quote. Any other quote closes the field, and
                // characters after it up to the separator go through the unquoted path into the
                // same field, because m_atFieldStart is already false.
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    m_field.append(u'"');
                    ++i;
                } else {
                    m_quoted = false;
                }
            } else if (c == u'\n' || c == u'\r') {
                // CRLF inside a quoted field counts once, at the LF; a lone CR counts by itself.
                // The break is kept in the field's text, and m_line advances so that later records
                // report their real line.
                if (c == u'\n' || !(i + 1 < n && text.at(i + 1) == u'\n'))
                    ++m_line;
                m_field.append(c);
            } else {
                // The plain characters up to the next quote or line break at once.
                qsizetype j = i + 1;
                while (j < n) {
                    const char16_t d = text.at(j).unicode();
                    if (d == u'"' || d == u'\r' || d == u'\n')
                        break;
                    ++j;
                }
                if (!m_skip)
                    m_field.append(text.sliced(i, j - i));
                // j - 1 because the loop's ++i then lands on j, the quote or break that stopped
                // the scan.
                i = j - 1;
            }
            continue;
        }
        // A quote opens a quoted field only as its first character; inside
        // a field (Ana "Aninha" Souza) it is a plain character.
        if (c == u'"' && m_atFieldStart) {
            m_quoted = true;
            // Kept for the end-of-text error, which names the line the quote opened on rather than
            // the last line.
            m_quoteLine = m_line;
            m_fieldStarted = true;
            m_atFieldStart = false;
        } else if (c == m_separator) {
            endField();
            // Marks the record as started, so a line of only separators is not taken as blank.
            m_fieldStarted = true;
        } else if (c == u'\r' || c == u'\n') {
            // CRLF is consumed as one break, and m_line is already the next record's line when
            // endRecord runs.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            ++m_line;
            endRecord(m_line, out);
        } else {
            // The plain characters up to the next separator or line break at
            // once (a quote past the field's start is one of them).
            const char16_t separator = m_separator.unicode();
            qsizetype j = i + 1;
            while (j < n) {
                const char16_t d = text.at(j).unicode();
                if (d == separator || d == u'\r' || d == u'\n')
                    break;
                ++j;
            }
            if (!m_skip)
                m_field.append(text.sliced(i, j - i));
            m_atFieldStart = false;
            i = j - 1;
        }
    }
    if (!last)
        return;
    // Only checked at the end of the text: an open quote in an earlier piece may still close in a
    // later one.
    if (m_quoted)
        throw Failure(
            QStringLiteral("Aspas abertas na linha %1 não foram fechadas até o fim do arquivo").arg(m_quoteLine));
    // Flushes a last record that has no line break after it; text ending in a line break has
    // nothing left, so no empty record is added.
    if (!m_field.isEmpty() || m_fieldStarted || !m_record.cells.isEmpty())
        endRecord(m_line + 1, out);
}

QList<CsvRecord> splitRecords(const QString &text, QChar separator)
{
    QList<CsvRecord> records;
    RecordSplitter splitter(separator);
    // The whole text is one piece and also the last, so an open quote throws here.
    splitter.feed(text, true, records);
    return records;
}

CsvTable parseCsv(const QByteArray &bytes)
{
    CsvTable table;
    const QString text = decodeText(bytes, &table.encoding);
    table.separator = detectSeparator(text);
    table.records = splitRecords(text, table.separator);
    // Text that is empty or holds only blank lines yields no records, not even a header.
    if (table.records.isEmpty())
        throw Failure(QStringLiteral("A planilha está vazia: falta a linha de títulos das colunas"));
    return table;
}

CsvTable readCsvFile(const QString &path)
{
    // Every record is kept in the table, so memory grows with the file, unlike reading through
    // CsvReader directly.
    CsvReader reader(path);
    CsvTable table;
    table.encoding = reader.encoding();
    table.separator = reader.separator();
    CsvRecord record;
    while (reader.next(record))
        table.records.append(std::move(record));
    if (table.records.isEmpty())
        throw Failure(QStringLiteral("Planilha \"%1\": A planilha está vazia: falta a linha de títulos das colunas")
                          .arg(QDir::toNativeSeparators(path)));
    return table;
}

namespace {

// Each read, both in the first pass and in decodeNext, takes at most 1 MiB.
constexpr qint64 kChunkBytes = 1024 * 1024;

// How much of `bytes` ends with whole UTF-8 sequences: a sequence cut at the
// end of a piece is counted with the next piece.
qsizetype wholeSequences(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    // Looks back at most three bytes. Bytes ending "... C3" (the start of "é") give back = 1 and
    // length 2 > 1, so n - 1 is returned and C3 waits. Bytes ending "... C3 A9" skip A9, find C3
    // with length 2 at back = 2, and return n.
    for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(bytes[n - back]);
        if ((b & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

} // namespace

CsvReader::CsvReader(const QString &path) : m_path(path), m_file(path)
{
    const QString shown = QDir::toNativeSeparators(path);
    // The size from the open file is checked first; the count of bytes actually read is checked
    // again below.
    if (!m_file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Não foi possível abrir a planilha \"%1\": %2").arg(shown, m_file.errorString()));
    m_size = m_file.size();
    if (m_size > kMaxCsvBytes)
        throw Failure(QStringLiteral("A planilha \"%1\" é grande demais (o limite é de %2 MB)")
                          .arg(shown)
                          .arg(kMaxCsvBytes / (1024 * 1024)));
    m_modified = QFileInfo(m_file).lastModified();

    // A first pass decides the encoding (and takes the file's digest); only
    // a piece of the file is held at a time.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QByteArray carry;
    qsizetype good = 0;
    qsizetype bad = 0;
    qint64 read = 0;
    // A BOM can only be at the start of the first piece.
    bool first = true;
    for (;;) {
        QByteArray chunk = m_file.read(kChunkBytes);
        if (m_file.error() != QFileDevice::NoError)
            throw Failure(QStringLiteral("Não foi possível ler a planilha \"%1\": %2").arg(shown, m_file.errorString()));
        if (chunk.isEmpty())
            break;
        read += chunk.size();
        hash.addData(chunk);
        QByteArrayView view(chunk);
        if (first) {
            m_bom = view.startsWith("\xEF\xBB\xBF");
            if (m_bom)
                view = view.sliced(3);
            first = false;
        }
        // The scan stops at the first byte that is not a blank, and once m_blank is false later
        // pieces are not scanned at all.
        for (qsizetype i = 0; m_blank && i < view.size(); ++i) {
            const char c = view[i];
            m_blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        }
        (void)utf8.decode(view);
        // Bytes of a sequence cut at the end of a piece stay in carry and are counted with the
        // next piece, so a cut "é" is not counted as two bad bytes.
        carry.append(view.data(), view.size());
        const qsizetype whole = wholeSequences(carry);
        countUtf8(QByteArrayView(carry).first(whole), &good, &bad);
        carry.remove(0, whole);
    }
    // What is left at the end is an incomplete sequence and counts as bad.
    countUtf8(carry, &good, &bad);
    // read counts the bytes actually read, which need not equal the size reported at open; that
    // count is what is limited and kept.
    if (read > kMaxCsvBytes)
        throw Failure(QStringLiteral("A planilha \"%1\" é grande demais (o limite é de %2 MB)")
                          .arg(shown)
                          .arg(kMaxCsvBytes / (1024 * 1024)));
    m_size = read;
    m_digest = hash.result();
    // Plain ASCII decodes with no error and no bad bytes, so it counts as UTF-8.
    m_utf8 = m_bom || (!utf8.hasError() && bad == 0) || good > bad;
    m_encoding = m_utf8 ? QStringLiteral("UTF-8") : QStringLiteral("Windows-1252");
    // Seeks past the BOM so that the splitter never sees it.
    if (!m_file.seek(m_bom ? 3 : 0))
        throw Failure(QStringLiteral("Não foi possível ler a planilha \"%1\": %2").arg(shown, m_file.errorString()));

    // The separator of the first line not blank, in the first piece.
    m_pending = decodeNext();
    // Only the first piece (up to 1 MiB) is searched, so the header line must begin within it. The
    // decoded piece is kept in m_pending, so next() splits it without reading it again.
    m_separator = detectSeparator(m_pending);
    // Created only once the separator is known; keepOnly dereferences m_splitter, so it must be
    // called after construction.
    m_splitter.emplace(m_separator);
}

CsvReader::CsvReader(const SheetFile &file, const QString &encoding, QChar separator)
    : m_path(file.path), m_file(file.path)
{
    const QString shown = QDir::toNativeSeparators(m_path);
    if (!m_file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Não foi possível abrir a planilha \"%1\": %2").arg(shown, m_file.errorString()));
    m_size = m_file.size();
    m_modified = QFileInfo(m_file).lastModified();
    m_utf8 = encoding == u"UTF-8";
    m_encoding = encoding;
    m_separator = separator;
    // m_digest stays empty with this constructor: decodeNext feeds each piece to m_hash, and
    // digest() gives the result.
    m_hash.emplace(QCryptographicHash::Sha1);
    // peek does not move the position; the BOM is then read, and so skipped, only when it is
    // present, and its bytes still go into the digest.
    const QByteArray start = m_file.peek(3);
    m_bom = start == "\xEF\xBB\xBF";
    if (m_bom)
        m_hash->addData(m_file.read(3));
    // No first pass is made here, so the file is not checked for being blank.
    m_blank = false;
    m_splitter.emplace(m_separator);
}

CsvReader::~CsvReader() = default;

QByteArray CsvReader::digest()
{
    // After the first constructor, the digest was already taken in the first pass.
    if (!m_hash)
        return m_digest;
    // Reads the rest of the file into the hash, so call it only after next() has returned false;
    // records not yet read would otherwise be consumed here.
    for (;;) {
        const QByteArray chunk = m_file.read(kChunkBytes);
        if (m_file.error() != QFileDevice::NoError)
            throw Failure(QStringLiteral("Não foi possível ler a planilha \"%1\": %2")
                              .arg(QDir::toNativeSeparators(m_path), m_file.errorString()));
        if (chunk.isEmpty())
            break;
        m_hash->addData(chunk);
    }
    return m_hash->result();
}

QString CsvReader::decodeNext()
{
    QByteArray chunk = m_file.read(kChunkBytes);
    if (m_file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Não foi possível ler a planilha \"%1\": %2")
                          .arg(QDir::toNativeSeparators(m_path), m_file.errorString()));
    // Bytes read so far, which estimatedRecords() compares with m_size.
    m_position += chunk.size();
    if (m_hash)
        m_hash->addData(chunk);
    // Testing atEnd() after the read marks the last piece without another, empty read.
    m_atEnd = chunk.isEmpty() || m_file.atEnd();
    // Windows-1252 has one byte per character, so a piece never ends inside a character.
    if (!m_utf8)
        return fromCp1252(chunk);
    // Whole sequences only; a sequence cut at the end waits for the next
    // piece (Qt's decoder, kept across pieces, loses the character after a
    // bad byte there).
    if (!m_byteCarry.isEmpty())
        chunk.prepend(std::exchange(m_byteCarry, QByteArray()));
    // At the end everything is decoded, and a sequence left incomplete becomes U+FFFD.
    const qsizetype whole = m_atEnd ? chunk.size() : wholeSequences(chunk);
    m_byteCarry = chunk.mid(whole);
    // A fresh stateless decoder for each piece, since whole sequences are already ensured by the
    // carry.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return utf8.decode(QByteArrayView(chunk).first(whole));
}

bool CsvReader::next(CsvRecord &record)
{
    try {
        // A piece may end no record (a long quoted field, for example), so several pieces may be
        // read before one comes out.
        while (m_records.isEmpty() && !m_finished) {
            // The first piece, decoded by the constructor, is used once; exchange leaves m_pending
            // null, so later passes call decodeNext.
            QString text = m_pending.isNull() ? decodeNext() : std::exchange(m_pending, QString());
            const bool last = m_atEnd;
            m_splitter->feed(text, last, m_records);
            m_split += m_records.size();
            m_taken = 0;
            m_finished = last;
        }
    } catch (const Failure &failure) {
        // Prefixes the file's path to a splitter error such as an unclosed quote.
        throw Failure(QStringLiteral("Planilha \"%1\": %2").arg(QDir::toNativeSeparators(m_path), failure.message()));
    }
    // Only reached when finished with nothing left; every later call also returns false.
    if (m_taken >= m_records.size()) {
        m_records.clear();
        return false;
    }
    record = std::move(m_records[m_taken++]);
    // The list is cleared once drained, so the next call's loop reads another piece.
    if (m_taken == m_records.size()) {
        m_records.clear();
        m_taken = 0;
    }
    return true;
}

qsizetype CsvReader::estimatedRecords() const
{
    // Once finished, or before any read, the count split so far is given as it is.
    if (m_finished || m_position <= 0)
        return m_split;
    // The records split so far came from the bytes read so far.
    return qsizetype(double(m_split) * double(m_size) / double(m_position));
}

bool SheetFile::unchanged() const
{
    const QFileInfo info(path);
    // The cheap checks come first; the whole file is hashed only when size and time of change
    // still match.
    if (!info.exists() || info.size() != size || info.lastModified() != modified)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // A read failure during hashing counts as changed.
    if (!hash.addData(&file))
        return false;
    return hash.result() == digest;
}

} // namespace quorvel::importing
