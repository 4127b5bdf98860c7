#pragma once

#include "importing/Columns.h"
#include "importing/Csv.h"

#include "platform/Failure.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel::importing {

// One holder as a row of the spreadsheet gives it, ready for the store.
struct Holder
{
    qint32 code = 0;
    QString nome;
    QString primeiroNome;
    QString cargo;
    QString setor;
    QDate admissao;
    QDate nascimento;
    QString cpf;
    QString rg;
    QString pai;
    QString mae;
    QDate validade;
    bool imprime = false;
};

// What the import does with a row.
enum class Action {
    Insert,  // new code: inserted
    Skip,    // code already in the register: left as it is
    Update,  // code already in the register, and updating was asked for
    Refuse,  // a check failed: the row is not written
    Same,    // code already in the register, updating was asked for, and nothing differs
};

struct PlanRow
{
    int line = 0;          // of the file, where the row begins
    QString codeText;      // as written in the file
    QString name;          // as written in the file
    Action action = Action::Refuse;
    QStringList reasons;   // why refused
    QStringList warnings;  // written all the same (a CPF with wrong check digits)
    QStringList changes;   // an update: the columns whose stored value differs
    QString photoPath;     // empty: none found (an update then keeps the stored photo)
    // What was checked: the file's digest, so the write stores that very
    // file. A JPEG is stored as it is; another picture is converted at the
    // write (its converted size and digest are kept only to compare).
    QByteArray photoDigest;
    bool photoIsJpeg = false;
    qint64 photoStoredBytes = 0;
    QByteArray photoStoredDigest;
    Holder holder;         // valid unless refused (then empty)
};

// A stored record's columns as the register gives them back, to tell an
// update that changes nothing from one that does.
struct StoredRecord
{
    QByteArray values;       // UTF-8 texts in the order of Column (the code left out), separated by '\x1f'
    qint64 photoBytes = -1;  // -1: no photo
};

// What the register holds, as far as the plan needs it.
struct Stored
{
    // Read as stored: whole numbers of 64 bits (the 32-bit rule is for typed codes only).
    QSet<qint64> codes;
    // Filled when updating is asked for.
    QHash<qint64, StoredRecord> records;
    // The stored photo's bytes, asked only when their size equals the new one's.
    std::function<QByteArray(qint64 code)> photo;
};

struct ImportOptions
{
    QString photoDir;     // empty: no photos
    bool update = false;  // rows whose code is already stored are updated instead of skipped
};

// What would happen, row by row, in the order of the file.
struct Plan
{
    QString encoding;
    QChar separator;
    QStringList ignoredHeaders; // columns of the file that feed nothing
    QList<Column> columns;      // the columns the header names: an update writes only these
    QList<PlanRow> rows;
    // The file the plan was made from (none for a sheet given in memory): the
    // write refuses it when it changed since.
    std::optional<SheetFile> sheet;

    int count(Action action) const;
    int warningCount() const;
    // The rows that will be written.
    int writeCount() const { return count(Action::Insert) + count(Action::Update); }
    bool names(Column column) const { return columns.contains(column); }
};

// Progress of a long step: done of total; returns false to stop it.
using Progress = std::function<bool(qsizetype done, qsizetype total)>;

// The plan's long steps, for what a progress bar says.
enum class PlanStep {
    Rows,    // the rows read and checked: reported every kRowsPerReport rows
    Photos,  // the photos decoded: reported after each one
};
// Progress of the plan; returns false to stop it. The photos are checked on
// every core: for them it is called from those threads, one call at a time.
using PlanProgress = std::function<bool(PlanStep step, qsizetype done, qsizetype total)>;

// Rows read between two reports of the plan's progress.
inline constexpr qsizetype kRowsPerReport = 1000;

// The operator stopped the import: nothing was written.
class Cancelled : public Abort
{
};

// Checks every row of the table as the registration window checks a record
// before Gravar (code a 32-bit whole number, name present, the three dates
// valid, a photo that can be read), finds its photo in the folder by the
// code or the CPF's digits, and decides its action against the codes already
// stored. Reads the photos, writes nothing. Throws quorvel::Failure for a
// file that cannot be used at all (a required column missing, a column given
// twice, a photo folder that is not there); Cancelled when progress says stop
// (at most one photo later). An update compares the columns the header names
// with the stored record.
// The table's records are let go as they are read.
Plan makePlan(CsvTable table, const ImportOptions &options, const Stored &stored,
              const PlanProgress &progress = {});
// The same, the sheet read a record at a time (a file through CsvReader).
Plan makePlan(RecordSource &source, const ImportOptions &options, const Stored &stored,
              const PlanProgress &progress = {});

// Reads a photo file of the folder: a regular file only, never a link, a
// device or a pipe, opened without waiting. Throws quorvel::Failure.
QByteArray readPhotoFile(const QString &path);
// The JPEG to store for the bytes of a photo file (a JPEG as it is).
QByteArray photoToStore(const QByteArray &bytes, const QString &path);

// Size at which a photo is decoded to check it: small, the whole file is read all the same.
inline constexpr int kCheckSide = 16;

// The digest that ties a photo file to its check.
QByteArray photoDigest(const QByteArray &bytes);

// Texts for the operator.
QString actionText(Action action);
QString summaryText(const Plan &plan);

} // namespace quorvel::importing
