#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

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

// Decodes and splits. Throws quorvel::Failure for a file with no header line.
CsvTable parseCsv(const QByteArray &bytes);
// Throws quorvel::Failure naming the file when it cannot be read.
CsvTable readCsvFile(const QString &path);

// Largest spreadsheet read: far beyond any register, short of filling the memory.
inline constexpr qint64 kMaxCsvBytes = 200LL * 1024 * 1024;

} // namespace quorvel::importing
