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

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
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
enum class Action : quint8 {
    Insert,  // new code: inserted
    Skip,    // code already in the register: left as it is
    Update,  // code already in the register, and updating was asked for
    Refuse,  // a check failed: the row is not written
    Same,    // code already in the register, updating was asked for, and nothing differs
};

// One row of the plan: only what the list shows and the write decides by.
// A million-row sheet keeps a million of these, so the texts live in the
// plan (read them through it) and the holder is read again from the sheet
// at the write.
struct PlanRow
{
    int line = 0;                   // of the file, where the row begins
    qint32 code = 0;                // a valid code (0 when the row's code was refused)
    Action action = Action::Refuse;
    bool photoIsJpeg = false;       // a JPEG is stored as it is; another picture is converted at the write
    quint16 changed = 0;            // an update: bit n for Column n whose stored value differs, kPhotoChanged
    quint16 reasonCount = 0;        // why refused
    quint16 warningCount = 0;       // written all the same (a CPF with wrong check digits)
    quint32 notes = 0;              // the first of its reasons then warnings among the plan's notes
    qint32 photo = -1;              // the photo checked: its digest among the plan's, -1 none
    quint64 texts = 0;              // the code and name as written and the photo's file name, in the plan's texts
};
inline constexpr quint16 kPhotoChanged = quint16(1) << kColumnCount;

// Texts kept in blocks of UTF-8, so that a million short ones do not cost a
// million allocations.
class TextStore
{
public:
    // Keeps the texts together; returns their handle.
    quint64 add(std::initializer_list<QStringView> texts);
    quint64 add(const QStringList &texts);
    // The n-th text kept under the handle.
    QString text(quint64 handle, int n) const;

private:
    quint64 addBytes(const QByteArray &bytes);

    QList<QByteArray> m_blocks;
};

// A note of a row as the plan keeps it: a message with %1 and %2 shared by
// every row that says it, and what fills them (the row's own values).
struct PlanNote
{
    quint32 message = 0;
    quint32 argCount = 0;
    quint64 args = 0; // in the plan's texts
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

// The digest of a photo file: SHA-1.
inline constexpr qsizetype kDigestBytes = 20;

// Where each column's cell is in a record of the sheet, -1 where none.
using CellLayout = std::array<int, kColumnCount>;

// What would happen, row by row, in the order of the file.
struct Plan
{
    QString encoding;
    QChar separator;
    QStringList ignoredHeaders; // columns of the file that feed nothing
    QList<Column> columns;      // the columns the header names: an update writes only these
    QList<PlanRow> rows;
    // The file the plan was made from: the write reads its holders again and
    // refuses it when it changed since.
    std::optional<SheetFile> sheet;
    // A sheet given in memory instead keeps its records for the write.
    QList<CsvRecord> records;
    CellLayout cells{};
    int headerCells = 0;
    QString photoDir;
    // Shared among the rows: each message once.
    QStringList messages;
    QList<PlanNote> notes;
    QByteArray photoDigests; // kDigestBytes each
    TextStore texts;

    int count(Action action) const;
    int warningCount() const;
    // The rows that will be written.
    int writeCount() const { return count(Action::Insert) + count(Action::Update); }
    bool names(Column column) const { return columns.contains(column); }

    QString codeText(const PlanRow &row) const { return texts.text(row.texts, 0); }
    QString name(const PlanRow &row) const { return texts.text(row.texts, 1); }
    // Empty: none found (an update then keeps the stored photo).
    QString photoPath(const PlanRow &row) const;
    QStringList reasons(const PlanRow &row) const;
    // The digest of the photo file checked (empty: none).
    QByteArray photoDigest(const PlanRow &row) const;
    QStringList warnings(const PlanRow &row) const;
    QString noteText(const PlanNote &note) const;
    // An update: the labels of the columns whose stored value differs.
    QStringList changes(const PlanRow &row) const;
    // The row's holder read again from the sheet, as the write stores it
    // (a blank first name of an update stays blank: the stored one is kept);
    // none for a refused row.
    // Throws quorvel::Failure. Reads the sheet up to the row: for a look, not for every row.
    Holder holder(const PlanRow &row) const;
};

// The holders of a plan's rows read again from its sheet, the rows asked in
// the order of the plan. A sheet whose size or time of change differs from
// the one checked is refused at once; its digest is compared by unchanged().
class SheetHolders
{
public:
    // Throws quorvel::Failure (the sheet changed, or cannot be read).
    explicit SheetHolders(const Plan &plan);
    ~SheetHolders();
    // The row's holder as the write stores it. Throws quorvel::Failure when
    // the row is not what the plan read.
    Holder holder(const PlanRow &row);
    // Whether the bytes read are the ones checked (reads what is left of the file).
    bool unchanged();

private:
    bool next(CsvRecord &record);

    const Plan &m_plan;
    std::unique_ptr<CsvReader> m_reader;
    qsizetype m_next = 0;
    bool m_pastHeader = false;
};

// What the write says of a sheet changed since the plan.
Failure sheetChanged(const Plan &plan);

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
// The table's records are kept in the plan: the write reads them again.
Plan makePlan(CsvTable table, const ImportOptions &options, const Stored &stored,
              const PlanProgress &progress = {});
// The same, the sheet read a record at a time (a file through CsvReader;
// planFile then notes the file, which the write reads again).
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
