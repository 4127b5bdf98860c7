#pragma once

#include <QByteArray>
#include <QChar>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <optional>

namespace quorvel::importing {

// One record of the file and the line it begins on (a quoted field may span lines).
struct CsvRecord
{
    int line = 0;
    QStringList cells;
};

// A CSV file as spreadsheets in Brazil export it.
struct CsvTable
{
    QString encoding; // "UTF-8" or "Windows-1252"
    QChar separator;  // ';' or ','
    QList<CsvRecord> records; // the first one is the header; blank lines are left out
};

// UTF-8 when the file begins with a BOM (dropped) or its bytes are UTF-8,
// all or mostly (a byte that is not becomes U+FFFD, and its row is refused);
// Windows-1252 otherwise.
QString decodeText(const QByteArray &bytes, QString *encoding = nullptr);

// The separator the header line (the first one not blank) uses most: ';' or
// ','; ';' when neither.
QChar detectSeparator(const QString &text);

// Splits the text into records: fields between the separator, quoted fields
// (a quote opens one only as the field's first character) with "" for a
// quote and line breaks inside, CRLF, LF or CR between records.
// Throws quorvel::Failure for a quote left open, naming the line its field began on.
QList<CsvRecord> splitRecords(const QString &text, QChar separator);

// The same, a piece of the text at a time: records come out as soon as they end.
class RecordSplitter
{
public:
    explicit RecordSplitter(QChar separator);
    // Appends the records that end in `chunk`; `last` ends the text (and
    // throws for a quote left open).
    void feed(QStringView chunk, bool last, QList<CsvRecord> &out);
    // Only these cells are kept (the others come out empty); all when none given.
    void keepOnly(const QList<bool> &cells);

private:
    // Whether the field being read is one not kept (past the given cells, none is).
    bool skipping() const
    {
        const qsizetype at = m_record.cells.size();
        return at < m_keep.size() ? !m_keep.at(at) : !m_keep.isEmpty();
    }

    void endField();
    void endRecord(int nextLine, QList<CsvRecord> &out);

    QChar m_separator;
    CsvRecord m_record;
    QString m_field;
    QString m_carry;
    int m_line = 1;
    int m_quoteLine = 0;
    bool m_quoted = false;
    bool m_fieldStarted = false; // something (even "") was read for this record
    bool m_atFieldStart = true;  // nothing read yet for this field
    QList<bool> m_keep;
    bool m_skip = false;         // this field is not kept
};

// The records of a sheet, one at a time.
class RecordSource
{
public:
    virtual ~RecordSource() = default;
    virtual QString encoding() const = 0;
    virtual QChar separator() const = 0;
    // The next record, blank lines left out; false at the end. Throws quorvel::Failure.
    virtual bool next(CsvRecord &record) = 0;
    // How many records the sheet seems to have, from what was read so far.
    virtual qsizetype estimatedRecords() const = 0;
};

// What a sheet's file was when it was read, to tell whether it changed since.
struct SheetFile
{
    QString path;
    qint64 size = 0;
    QDateTime modified;
    QByteArray digest;

    // Whether the file is still as it was read: size, time of change and digest.
    bool unchanged() const;
};

// A sheet read from its file a piece at a time: its bytes, text and records
// are never held whole, so the memory does not grow with the file. A first
// pass over the file decides the encoding and takes its digest.
class CsvReader : public RecordSource
{
public:
    // Throws quorvel::Failure naming the file when it cannot be read or is too large.
    explicit CsvReader(const QString &path);
    // The file read again, with the encoding and separator its first reading
    // found: no first pass, the digest is taken as the records are read
    // (digest() reads the rest). Throws quorvel::Failure when it cannot be read.
    CsvReader(const SheetFile &file, const QString &encoding, QChar separator);
    ~CsvReader() override;

    QString encoding() const override { return m_encoding; }
    QChar separator() const override { return m_separator; }
    bool next(CsvRecord &record) override;
    qsizetype estimatedRecords() const override;

    // Nothing but blanks and line breaks: not even a header line.
    bool isBlank() const { return m_blank; }
    // The file as it was read.
    SheetFile file() const { return {m_path, m_size, m_modified, m_digest}; }
    // Read again: the digest of the whole file, reading what is left of it.
    QByteArray digest();
    // Only these cells of each record are wanted (the others come out empty).
    void keepOnly(const QList<bool> &cells) { m_splitter->keepOnly(cells); }

private:
    QString decodeNext();

    QString m_path;
    QFile m_file;
    qint64 m_size = 0;
    qint64 m_position = 0;
    QDateTime m_modified;
    QByteArray m_digest;
    bool m_bom = false;
    bool m_blank = true;
    bool m_utf8 = true;
    QString m_encoding;
    QChar m_separator;
    std::optional<QCryptographicHash> m_hash; // read again: the digest as the pieces are read
    QByteArray m_byteCarry; // the start of a UTF-8 sequence cut at the end of a piece
    std::optional<RecordSplitter> m_splitter;
    QString m_pending;
    QList<CsvRecord> m_records;
    qsizetype m_taken = 0;
    qsizetype m_split = 0;
    bool m_atEnd = false;
    bool m_finished = false;
};

// Decodes and splits. Throws quorvel::Failure for a file with no header line.
CsvTable parseCsv(const QByteArray &bytes);
// The whole file as a table (CsvReader is what the import uses). Throws
// quorvel::Failure naming the file when it cannot be read.
CsvTable readCsvFile(const QString &path);

// Largest spreadsheet read: far beyond any register, short of filling the memory.
inline constexpr qint64 kMaxCsvBytes = 200LL * 1024 * 1024;

} // namespace quorvel::importing
