#include "importing/Plan.h"

#include "data/Code.h"
#include "data/Photo.h"
#include "importing/Checks.h"
#include "importing/Columns.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

#include <array>

namespace quorvel::importing {

namespace {

constexpr std::array kRequired = {Column::Codigo, Column::Nome, Column::Nascimento, Column::Admissao,
                                  Column::Validade};
const char *const kPhotoExtensions[] = {"jpg", "jpeg", "png"};

bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The folder's files by lower-case name, read once. A row's photo is looked
// up by a name made of digits and a fixed extension only, so nothing in the
// spreadsheet can point outside the folder.
QHash<QString, QString> photoFiles(const QString &dir)
{
    QHash<QString, QString> files;
    if (dir.isEmpty())
        return files;
    const QFileInfo info(dir);
    if (!info.isDir())
        throw Failure(QStringLiteral("A pasta de fotos \"%1\" não existe").arg(QDir::toNativeSeparators(dir)));
    QDir folder(dir);
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries)
        files.insert(entry.fileName().toLower(), entry.absoluteFilePath());
    return files;
}

// Reads and decodes the photo (small), as Gravar would take it.
void checkPhoto(PlanRow &row)
{
    try {
        const data::Photo photo = data::Photo::fromFile(row.photoPath, QSize(kCheckSide, kCheckSide));
        if (photo.isJpeg())
            row.photoDigest = photoDigest(photo.toJpeg());
        else
            row.photoConverted = photo.toJpeg();
    } catch (const Failure &failure) {
        row.reasons.append(QStringLiteral("Foto: %1").arg(failure.message()));
    }
}

// Rows checked between two reports of progress; the photos of a batch are
// checked on every core.
constexpr qsizetype kBatch = 256;

} // namespace

QByteArray photoDigest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

int Plan::count(Action action) const
{
    int n = 0;
    for (const PlanRow &row : rows)
        n += row.action == action ? 1 : 0;
    return n;
}

int Plan::warningCount() const
{
    int n = 0;
    for (const PlanRow &row : rows)
        n += int(row.warnings.size());
    return n;
}

Plan makePlan(const CsvTable &table, const ImportOptions &options, const QSet<qint32> &storedCodes,
              const Progress &progress)
{
    Plan plan;
    plan.encoding = table.encoding;
    plan.separator = table.separator;
    if (table.records.isEmpty())
        throw Failure(QStringLiteral("A planilha está vazia: falta a linha de títulos das colunas"));

    // Which cell feeds which column.
    std::array<int, kColumnCount> at;
    at.fill(-1);
    const QStringList &header = table.records.constFirst().cells;
    for (int i = 0; i < header.size(); ++i) {
        const std::optional<Column> column = columnForHeader(header.at(i));
        if (!column) {
            if (!header.at(i).trimmed().isEmpty())
                plan.ignoredHeaders.append(header.at(i).trimmed());
            continue;
        }
        int &slot = at[size_t(*column)];
        if (slot >= 0)
            throw Failure(QStringLiteral("A coluna \"%1\" aparece duas vezes nos títulos (\"%2\" e \"%3\")")
                              .arg(columnLabel(*column), header.at(slot).trimmed(), header.at(i).trimmed()));
        slot = i;
    }
    QStringList missing;
    for (const Column column : kRequired) {
        if (at[size_t(column)] < 0)
            missing.append(columnLabel(column));
    }
    if (!missing.isEmpty())
        throw Failure(QStringLiteral("A planilha não tem %1 %2 (a linha de títulos é a primeira do arquivo)")
                          .arg(missing.size() == 1 ? QStringLiteral("a coluna") : QStringLiteral("as colunas"),
                               missing.join(QStringLiteral(", "))));

    const QHash<QString, QString> photos = photoFiles(options.photoDir);
    QHash<qint32, int> seen; // code → line of its first row

    for (qsizetype r = 1; r < table.records.size(); ++r) {
        const CsvRecord &record = table.records.at(r);
        bool blank = true;
        for (const QString &cell : record.cells)
            blank = blank && cell.trimmed().isEmpty();
        if (blank)
            continue;
        const auto cell = [&](Column column) {
            const int i = at[size_t(column)];
            return i >= 0 && i < record.cells.size() ? record.cells.at(i).trimmed() : QString();
        };

        PlanRow row;
        row.line = record.line;
        row.codeText = cell(Column::Codigo);
        row.name = cell(Column::Nome);
        Holder &h = row.holder;

        const std::optional<qint32> code = data::codeValue(row.codeText);
        if (row.codeText.isEmpty()) {
            row.reasons.append(QStringLiteral("Código vazio"));
        } else if (!code) {
            row.reasons.append(QStringLiteral("Código \"%1\" não é um número inteiro válido").arg(row.codeText));
        } else {
            h.code = *code;
            if (const auto first = seen.constFind(h.code); first != seen.cend())
                row.reasons.append(QStringLiteral("Código %1 repetido: já está na linha %2").arg(h.code).arg(*first));
            else
                seen.insert(h.code, row.line);
        }

        h.nome = row.name.toUpper();
        if (h.nome.isEmpty())
            row.reasons.append(QStringLiteral("Nome vazio"));
        h.primeiroNome = cell(Column::PrimeiroNome).toUpper();
        if (h.primeiroNome.isEmpty())
            h.primeiroNome = data::firstName(h.nome);
        h.cargo = cell(Column::Cargo).toUpper();
        h.setor = cell(Column::Setor).toUpper();
        h.cpf = cell(Column::Cpf).toUpper();
        h.rg = cell(Column::Rg).toUpper();
        h.pai = cell(Column::Pai).toUpper();
        h.mae = cell(Column::Mae).toUpper();

        // In the order Gravar checks them.
        const auto date = [&](Column column, QDate &out) {
            const QString text = cell(column);
            out = sheetDate(text);
            if (text.isEmpty())
                row.reasons.append(QStringLiteral("%1 vazia").arg(columnLabel(column)));
            else if (!out.isValid())
                row.reasons.append(QStringLiteral("%1 inválida: \"%2\" (use dd/mm/aaaa)").arg(columnLabel(column), text));
        };
        date(Column::Nascimento, h.nascimento);
        date(Column::Admissao, h.admissao);
        date(Column::Validade, h.validade);

        const QString mark = cell(Column::Imprime);
        if (const std::optional<bool> m = printMark(mark))
            h.imprime = *m;
        else
            row.reasons.append(QStringLiteral("Imprime \"%1\" não é Sim nem Não").arg(mark));

        if (!h.cpf.isEmpty() && !cpfValid(h.cpf)) {
            row.warnings.append(cpfDigits(h.cpf).size() == 11
                                    ? QStringLiteral("CPF %1 com dígitos verificadores errados").arg(h.cpf)
                                    : QStringLiteral("CPF %1 não tem 11 dígitos").arg(h.cpf));
        }

        // The photo: by the code as written, by its number, then by the CPF's digits.
        QStringList names;
        if (allDigits(row.codeText))
            names.append(row.codeText);
        if (code && !names.contains(QString::number(*code)))
            names.append(QString::number(*code));
        if (const QString digits = cpfDigits(h.cpf); !digits.isEmpty())
            names.append(digits);
        for (const QString &name : std::as_const(names)) {
            for (const char *extension : kPhotoExtensions) {
                const QString file = photos.value(name + u'.' + QLatin1String(extension));
                if (!file.isEmpty()) {
                    row.photoPath = file;
                    break;
                }
            }
            if (!row.photoPath.isEmpty())
                break;
        }

        const bool stored = code && storedCodes.contains(*code);
        if (row.photoPath.isEmpty() && !stored) {
            const QString base = names.isEmpty() ? QStringLiteral("<código>") : names.constFirst();
            row.reasons.append(options.photoDir.isEmpty()
                                   ? QStringLiteral("Foto não pode ser vazia: informe a pasta das fotos")
                                   : QStringLiteral("Foto não encontrada na pasta (%1.jpg, .jpeg ou .png%2)")
                                         .arg(base, h.cpf.isEmpty() ? QString() : QStringLiteral(", ou pelo CPF")));
        }

        row.action = stored ? (options.update ? Action::Update : Action::Skip) : Action::Insert;
        plan.rows.append(std::move(row));
    }

    // The photos, the long part: only those of rows that would be written.
    QList<PlanRow *> withPhoto;
    for (PlanRow &row : plan.rows) {
        if (!row.photoPath.isEmpty() && row.reasons.isEmpty() && row.action != Action::Skip)
            withPhoto.append(&row);
    }
    const qsizetype total = withPhoto.size();
    for (qsizetype from = 0; from < total; from += kBatch) {
        if (progress && !progress(from, total))
            throw Cancelled();
        const auto batch = withPhoto.begin() + from;
        QtConcurrent::blockingMap(batch, batch + std::min(kBatch, total - from), [](PlanRow *row) { checkPhoto(*row); });
    }
    if (progress && !progress(total, total))
        throw Cancelled();

    for (PlanRow &row : plan.rows) {
        if (!row.reasons.isEmpty())
            row.action = Action::Refuse;
    }
    return plan;
}

QString actionText(Action action)
{
    switch (action) {
    case Action::Insert: return QStringLiteral("Novo");
    case Action::Skip: return QStringLiteral("Já existe (ignorado)");
    case Action::Update: return QStringLiteral("Já existe (atualizar)");
    case Action::Refuse: return QStringLiteral("Recusado");
    }
    return {};
}

QString summaryText(const Plan &plan)
{
    return QStringLiteral("Novos: %1 · Já existentes ignorados: %2 · A atualizar: %3 · Recusados: %4 · Avisos: %5")
        .arg(plan.count(Action::Insert))
        .arg(plan.count(Action::Skip))
        .arg(plan.count(Action::Update))
        .arg(plan.count(Action::Refuse))
        .arg(plan.warningCount());
}

} // namespace quorvel::importing
