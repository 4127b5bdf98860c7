#include "importing/Plan.h"

#include "data/Code.h"
#include "data/Photo.h"
#include "importing/Checks.h"
#include "importing/Columns.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// The folder's regular files by lower-case name, read once (two names may
// differ only in case). Links are left out: the tool runs as root, and a link
// could lead out of the folder or to something that never answers. A row's
// photo is looked up by a name made of digits and a fixed extension only, so
// nothing in the spreadsheet can point outside the folder.
QHash<QString, QStringList> photoFiles(const QString &dir)
{
    QHash<QString, QStringList> files;
    if (dir.isEmpty())
        return files;
    const QFileInfo info(dir);
    if (!info.isDir())
        throw Failure(QStringLiteral("A pasta de fotos \"%1\" não existe").arg(QDir::toNativeSeparators(dir)));
    QDir folder(dir);
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isFile() && !entry.isSymLink() && !entry.isJunction())
            files[entry.fileName().toLower()].append(entry.absoluteFilePath());
    }
    return files;
}

// Reads and decodes the photo (small), as Gravar would take it. A picture
// other than JPEG is converted here only for an update, to know whether it
// differs from the stored one; the write converts it again, so no converted
// photo waits in memory.
void checkPhoto(PlanRow &row)
{
    try {
        const QByteArray bytes = readPhotoFile(row.photoPath);
        const data::Photo photo = data::Photo::fromFileBytes(bytes, row.photoPath, QSize(kCheckSide, kCheckSide));
        row.photoDigest = photoDigest(bytes);
        row.photoIsJpeg = photo.isJpeg();
        if (photo.isJpeg()) {
            row.photoStoredBytes = bytes.size();
            row.photoStoredDigest = row.photoDigest;
        } else if (row.action == Action::Update) {
            // Only an update compares what it would store with the stored photo.
            const QByteArray jpeg = photo.toJpeg();
            row.photoStoredBytes = jpeg.size();
            row.photoStoredDigest = photoDigest(jpeg);
        }
    } catch (const Failure &failure) {
        row.reasons.append(QStringLiteral("Foto: %1").arg(failure.message()));
    }
}

// One-line texts: a line break or a tab (a cell pasted from elsewhere)
// becomes a blank; any other control character is refused (a NUL stops the
// whole write on PostgreSQL).
QString oneLine(const QString &text, Column column, PlanRow &row)
{
    QString out;
    out.reserve(text.size());
    bool refused = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n' || c == u'\t') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out.append(u' ');
        } else if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) {
            if (!refused)
                row.reasons.append(QStringLiteral("%1 tem um caractere de controle (código %2)")
                                       .arg(columnLabel(column))
                                       .arg(c.unicode()));
            refused = true;
        } else {
            out.append(c);
        }
    }
    return out.trimmed();
}

// The column's value as the store keeps it, to compare with a stored record.
QString storedForm(const Holder &h, Column column)
{
    switch (column) {
    case Column::Codigo: return QString::number(h.code);
    case Column::Nome: return h.nome;
    case Column::PrimeiroNome: return h.primeiroNome;
    case Column::Cargo: return h.cargo;
    case Column::Setor: return h.setor;
    case Column::Admissao: return h.admissao.toString(Qt::ISODate);
    case Column::Nascimento: return h.nascimento.toString(Qt::ISODate);
    case Column::Cpf: return h.cpf;
    case Column::Rg: return h.rg;
    case Column::Pai: return h.pai;
    case Column::Mae: return h.mae;
    case Column::Validade: return h.validade.toString(Qt::ISODate);
    case Column::Imprime: return h.imprime ? QStringLiteral("1") : QStringLiteral("0");
    }
    return {};
}

QString storedValue(const QList<QByteArray> &values, Column column)
{
    const int i = int(column) - 1; // the code is not among them
    QString value = i >= 0 && i < values.size() ? QString::fromUtf8(values.at(i)) : QString();
    switch (column) {
    case Column::Admissao:
    case Column::Nascimento:
    case Column::Validade: return value.left(10);
    case Column::Imprime: return value == u"1" ? QStringLiteral("1") : QStringLiteral("0");
    default: return value;
    }
}

// What an update would change; the photo counts when the folder has one.
void compareWithStored(PlanRow &row, const Plan &plan, const Stored &stored, const StoredRecord &record)
{
    const QList<QByteArray> values = record.values.split('\x1f');
    for (const Column column : plan.columns) {
        if (column != Column::Codigo && storedForm(row.holder, column) != storedValue(values, column))
            row.changes.append(columnLabel(column));
    }
    if (!row.photoPath.isEmpty()) {
        const bool same = record.photoBytes == row.photoStoredBytes && stored.photo &&
                          photoDigest(stored.photo(row.holder.code)) == row.photoStoredDigest;
        if (!same)
            row.changes.append(QStringLiteral("Foto"));
    }
}

} // namespace

QByteArray photoDigest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

QByteArray readPhotoFile(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    const auto notRegular = [&] {
        return Failure(QStringLiteral("\"%1\" não é um arquivo comum da pasta (um atalho, uma pasta ou um "
                                      "dispositivo); não foi lido")
                           .arg(shown));
    };
    const auto tooLarge = [&] {
        return Failure(QStringLiteral("O arquivo \"%1\" é grande demais para uma foto (o limite é de %2 MB)")
                           .arg(shown)
                           .arg(data::Photo::kMaxFileBytes / (1024 * 1024)));
    };
    QByteArray bytes;
#ifdef Q_OS_UNIX
    // Without following a link and without waiting on a pipe or a device:
    // what is there when it is opened is checked, not what was listed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP)
            throw notRegular();
        throw Failure(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2")
                          .arg(shown, QString::fromLocal8Bit(strerror(errno))));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw notRegular();
    }
    if (st.st_size > data::Photo::kMaxFileBytes) {
        ::close(fd);
        throw tooLarge();
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Failure(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(shown, file.errorString()));
    }
#else
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction() || !info.isFile())
        throw notRegular();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(shown, file.errorString()));
#endif
    bytes = file.read(data::Photo::kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2").arg(shown, file.errorString()));
    if (bytes.size() > data::Photo::kMaxFileBytes)
        throw tooLarge();
    return bytes;
}

QByteArray photoToStore(const QByteArray &bytes, const QString &path)
{
    const data::Photo photo = data::Photo::fromFileBytes(bytes, path, QSize(kCheckSide, kCheckSide));
    return photo.isJpeg() ? bytes : photo.toJpeg();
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

namespace {

// A table already in memory, its records let go as they are read.
class TableSource : public RecordSource
{
public:
    explicit TableSource(CsvTable table) : m_table(std::move(table)) {}
    QString encoding() const override { return m_table.encoding; }
    QChar separator() const override { return m_table.separator; }
    bool next(CsvRecord &record) override
    {
        if (m_next >= m_table.records.size())
            return false;
        record = std::exchange(m_table.records[m_next++], CsvRecord{});
        return true;
    }
    qsizetype estimatedRecords() const override { return m_table.records.size(); }

private:
    CsvTable m_table;
    qsizetype m_next = 0;
};

} // namespace

Plan makePlan(CsvTable table, const ImportOptions &options, const Stored &stored,
              const PlanProgress &progress)
{
    TableSource source(std::move(table));
    return makePlan(source, options, stored, progress);
}

Plan makePlan(RecordSource &source, const ImportOptions &options, const Stored &stored,
              const PlanProgress &progress)
{
    Plan plan;
    plan.encoding = source.encoding();
    plan.separator = source.separator();
    CsvRecord first;
    if (!source.next(first))
        throw Failure(QStringLiteral("A planilha está vazia: falta a linha de títulos das colunas"));

    // Which cell feeds which column.
    std::array<int, kColumnCount> at;
    at.fill(-1);
    const QStringList header = std::move(first.cells);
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
        plan.columns.append(*column);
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

    const QHash<QString, QStringList> photos = photoFiles(options.photoDir);
    QHash<qint32, int> seen; // code → line of its first row

    // The sheet is read a record at a time: only the plan grows with it.
    qsizetype records = 0;
    CsvRecord record;
    for (;;) {
        if (progress && records % kRowsPerReport == 0 &&
            !progress(PlanStep::Rows, records, std::max(records, source.estimatedRecords() - 1)))
            throw Cancelled();
        if (!source.next(record))
            break;
        ++records;
        bool blank = true;
        for (const QString &cell : record.cells)
            blank = blank && cell.trimmed().isEmpty();
        if (blank)
            continue;
        PlanRow row;
        row.line = record.line;
        const auto cell = [&](Column column) {
            const int i = at[size_t(column)];
            return i >= 0 && i < record.cells.size() ? oneLine(record.cells.at(i).trimmed(), column, row) : QString();
        };
        // Bytes that were not UTF-8 in a UTF-8 file: what they meant is unknown.
        for (const QString &text : record.cells) {
            if (text.contains(QChar::ReplacementCharacter)) {
                row.reasons.append(QStringLiteral("A linha tem bytes que não são UTF-8 (o arquivo foi lido como UTF-8)"));
                break;
            }
        }
        // A separator too many shifts the cells: what would land where is unknown.
        for (qsizetype i = header.size(); i < record.cells.size(); ++i) {
            if (!record.cells.at(i).trimmed().isEmpty()) {
                row.reasons.append(QStringLiteral("A linha tem células preenchidas além das %1 colunas dos títulos")
                                       .arg(header.size()));
                break;
            }
        }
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

        // The photo: by the code as written, by its number, then by the
        // CPF's digits (only a whole CPF: a short one could be anyone's code).
        QStringList names;
        if (allDigits(row.codeText))
            names.append(row.codeText);
        if (code && !names.contains(QString::number(*code)))
            names.append(QString::number(*code));
        if (const QString digits = cpfDigits(h.cpf); digits.size() == 11 && !names.contains(digits))
            names.append(digits);
        QStringList found;
        for (const QString &name : std::as_const(names)) {
            for (const char *extension : kPhotoExtensions)
                found += photos.value(name + u'.' + QLatin1String(extension));
        }
        if (!found.isEmpty()) {
            row.photoPath = found.constFirst();
            if (found.size() > 1) {
                QStringList shown;
                for (const QString &file : std::as_const(found))
                    shown.append(QFileInfo(file).fileName());
                row.warnings.append(QStringLiteral("Mais de uma foto para esta linha (%1); usada %2")
                                        .arg(shown.join(QStringLiteral(", ")), shown.constFirst()));
            }
        }

        const bool isStored = code && stored.codes.contains(qint64(*code));
        if (row.photoPath.isEmpty() && !isStored) {
            const QString base = names.isEmpty() ? QStringLiteral("<código>") : names.constFirst();
            row.reasons.append(options.photoDir.isEmpty()
                                   ? QStringLiteral("Foto não pode ser vazia: informe a pasta das fotos")
                                   : QStringLiteral("Foto não encontrada na pasta (%1.jpg, .jpeg ou .png%2)")
                                         .arg(base, h.cpf.isEmpty() ? QString() : QStringLiteral(", ou pelo CPF")));
        }

        row.action = isStored ? (options.update ? Action::Update : Action::Skip) : Action::Insert;
        // As leaving the name field proposes it, for a new holder only: an
        // update writes what the sheet says.
        if (row.action == Action::Insert && h.primeiroNome.isEmpty())
            h.primeiroNome = data::firstName(h.nome);
        // A refused row is never written: a sheet of refusals holds only what the list shows.
        if (!row.reasons.isEmpty())
            h = Holder{};
        plan.rows.append(std::move(row));
    }

    // The photos, the long part: only those of rows that would be written.
    QList<PlanRow *> withPhoto;
    for (PlanRow &row : plan.rows) {
        if (!row.photoPath.isEmpty() && row.reasons.isEmpty() && row.action != Action::Skip)
            withPhoto.append(&row);
    }
    if (progress && !progress(PlanStep::Rows, records, records))
        throw Cancelled();
    // A camera's PNG takes long to decode: progress and a stop after each
    // photo, whichever thread checked it.
    const qsizetype total = withPhoto.size();
    if (progress && !progress(PlanStep::Photos, 0, total))
        throw Cancelled();
    std::mutex reporting;
    std::atomic<bool> stopped = false;
    qsizetype checked = 0;
    // Threads of their own: Qt paints and scales large areas on its global
    // pool, and a window painting its progress bar would otherwise wait for
    // every photo to be checked. The calling thread takes its share.
    QThreadPool checkers;
    checkers.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    QtConcurrent::blockingMap(&checkers, withPhoto, [&](PlanRow *row) {
        if (stopped.load())
            return;
        checkPhoto(*row);
        if (progress) {
            const std::lock_guard lock(reporting);
            if (!stopped.load() && !progress(PlanStep::Photos, ++checked, total))
                stopped.store(true);
        }
    });
    if (stopped.load())
        throw Cancelled();

    for (PlanRow &row : plan.rows) {
        if (!row.reasons.isEmpty()) {
            row.action = Action::Refuse;
            row.holder = Holder{};
        } else if (row.action == Action::Update) {
            const auto record = stored.records.constFind(qint64(row.holder.code));
            // A blank first name is not derived from the name again: the
            // stored one (perhaps typed by an operator) stays.
            if (row.holder.primeiroNome.isEmpty()) {
                row.holder.primeiroNome = record != stored.records.cend()
                                              ? storedValue(record->values.split('\x1f'), Column::PrimeiroNome)
                                              : data::firstName(row.holder.nome);
            }
            if (record != stored.records.cend()) {
                compareWithStored(row, plan, stored, *record);
                if (row.changes.isEmpty())
                    row.action = Action::Same;
            }
        }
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
    case Action::Same: return QStringLiteral("Já existe (sem mudanças)");
    }
    return {};
}

QString summaryText(const Plan &plan)
{
    QString text =
        QStringLiteral("Novos: %1 · Já existentes ignorados: %2 · A atualizar: %3 · Recusados: %4 · Avisos: %5")
            .arg(plan.count(Action::Insert))
            .arg(plan.count(Action::Skip))
            .arg(plan.count(Action::Update))
            .arg(plan.count(Action::Refuse))
            .arg(plan.warningCount());
    if (const int same = plan.count(Action::Same); same > 0)
        text += QStringLiteral(" · Sem mudanças: %1").arg(same);
    return text;
}

} // namespace quorvel::importing
