#pragma once

#include "importing/Csv.h"

#include "platform/Failure.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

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
};

struct PlanRow
{
    int line = 0;          // of the file, where the row begins
    QString codeText;      // as written in the file
    QString name;          // as written in the file
    Action action = Action::Refuse;
    QStringList reasons;   // why refused
    QStringList warnings;  // written all the same (a CPF with wrong check digits)
    QString photoPath;     // empty: none found (an update then keeps the stored photo)
    // What was checked: a JPEG file's digest (its bytes are stored as they
    // are), or another picture already converted to the JPEG to store.
    QByteArray photoDigest;
    QByteArray photoConverted;
    Holder holder;         // valid unless refused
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
    QList<PlanRow> rows;

    int count(Action action) const;
    int warningCount() const;
    // The rows that will be written.
    int writeCount() const { return count(Action::Insert) + count(Action::Update); }
};

// Progress of a long step: done of total; returns false to stop it.
using Progress = std::function<bool(qsizetype done, qsizetype total)>;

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
// twice, a photo folder that is not there); Cancelled when progress says stop.
Plan makePlan(const CsvTable &table, const ImportOptions &options, const QSet<qint32> &storedCodes,
              const Progress &progress = {});

// Size at which a photo is decoded to check it: small, the whole file is read all the same.
inline constexpr int kCheckSide = 16;

// The digest that ties a photo file to its check.
QByteArray photoDigest(const QByteArray &bytes);

// Texts for the operator.
QString actionText(Action action);
QString summaryText(const Plan &plan);

} // namespace quorvel::importing
