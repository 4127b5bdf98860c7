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

// UTF-8 (a BOM is dropped) when the bytes are valid UTF-8, Windows-1252 otherwise.
QString decodeText(const QByteArray &bytes, QString *encoding = nullptr);

// The separator the header line uses most: ';' or ','; ';' when neither.
QChar detectSeparator(const QString &text);

// Splits the text into records: fields between the separator, quoted fields
// with "" for a quote and line breaks inside, CRLF, LF or CR between records.
// Throws quorvel::Failure for a quote left open, naming the line it began on.
QList<CsvRecord> splitRecords(const QString &text, QChar separator);

// Decodes and splits. Throws quorvel::Failure for a file with no header line.
CsvTable parseCsv(const QByteArray &bytes);
// Throws quorvel::Failure naming the file when it cannot be read.
CsvTable readCsvFile(const QString &path);

// Largest spreadsheet read: far beyond any register, short of filling the memory.
inline constexpr qint64 kMaxCsvBytes = 200LL * 1024 * 1024;

} // namespace quorvel::importing
