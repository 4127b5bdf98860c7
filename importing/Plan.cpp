#include "importing/Plan.h"

#include "data/Code.h"
#include "data/Photo.h"
#include "importing/Checks.h"
#include "importing/Columns.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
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
// differ only in case), each by its own name in the folder. Links are left
// out: the tool runs as root, and a link could lead out of the folder or to
// something that never answers. A row's photo is looked up by a name made of
// digits and a fixed extension only, so nothing in the spreadsheet can point
// outside the folder.
QHash<QString, QStringList> photoFiles(const QString &dir)
{
    QHash<QString, QStringList> files;
    if (dir.isEmpty())
        return files;
    const QFileInfo info(dir);
    if (!info.isDir())
        throw Failure(QStringLiteral("A pasta de fotos \"%1\" não existe").arg(QDir::toNativeSeparators(dir)));
    // One entry at a time: a folder of many photos is never listed whole.
    QDirIterator entries(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    QStringList found;
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (entry.isFile() && !entry.isSymLink() && !entry.isJunction())
            found.append(entry.fileName());
    }
    // In the order of their names, as a listing gives them.
    found.sort();
    for (const QString &name : std::as_const(found))
        files[name.toLower()].append(name);
    return files;
}

// A note for the operator as it is made: its message with %1 and %2, and
// what fills them.
struct Note
{
    QString text;
    QStringList args;
};
using Notes = QList<Note>;

// A photo to check, on one of the checking threads.
struct PhotoCheck
{
    qsizetype row = 0;
    QString path;
    bool update = false;
    Note failure;
    QByteArray digest;
    bool isJpeg = false;
    qint64 storedBytes = 0;
    QByteArray storedDigest;
};

// Reads and decodes the photo (small), as Gravar would take it. A picture
// other than JPEG is converted here only for an update, to know whether it
// differs from the stored one; the write converts it again, so no converted
// photo waits in memory.
void checkPhoto(PhotoCheck &check)
{
    try {
        const QByteArray bytes = readPhotoFile(check.path);
        const data::Photo photo = data::Photo::fromFileBytes(bytes, check.path, QSize(kCheckSide, kCheckSide));
        check.digest = photoDigest(bytes);
        check.isJpeg = photo.isJpeg();
        if (photo.isJpeg()) {
            check.storedBytes = bytes.size();
            check.storedDigest = check.digest;
        } else if (check.update) {
            // Only an update compares what it would store with the stored photo.
            const QByteArray jpeg = photo.toJpeg();
            check.storedBytes = jpeg.size();
            check.storedDigest = photoDigest(jpeg);
        }
    } catch (const Failure &failure) {
        check.failure = {QStringLiteral("Foto: %1"), {failure.message()}};
    }
}

// One-line texts: a line break or a tab (a cell pasted from elsewhere)
// becomes a blank; any other control character is refused (a NUL stops the
// whole write on PostgreSQL).
QString oneLine(const QString &text, Column column, Notes &reasons)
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
                reasons.append({QStringLiteral("%1 tem um caractere de controle (código %2)"),
                                {columnLabel(column), QString::number(c.unicode())}});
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

// The columns an update would change, one bit each (the photo is compared
// once it has been checked).
quint16 changedColumns(const Holder &holder, const QList<Column> &columns, const QList<QByteArray> &values)
{
    quint16 changed = 0;
    for (const Column column : columns) {
        if (column != Column::Codigo && storedForm(holder, column) != storedValue(values, column))
            changed |= quint16(1) << int(column);
    }
    return changed;
}

// A row of the sheet as the checks of Gravar see it.
struct RowRead
{
    Holder holder;
    QString codeText; // as written in the file
    QString name;     // as written in the file
    std::optional<qint32> code;
    Notes reasons;
    Notes warnings;
};

// Reads a record into a holder, with what is wrong with it in the order
// Gravar checks. `seen` (the codes of the rows before, with their lines)
// finds a code given twice; the write, reading again, passes none.
void readRow(const CsvRecord &record, const CellLayout &at, qsizetype headerSize, int line,
             QHash<qint32, int> *seen, RowRead &r)
{
    r = RowRead{};
    const auto cell = [&](Column column) {
        const int i = at[size_t(column)];
        return i >= 0 && i < record.cells.size() ? oneLine(record.cells.at(i).trimmed(), column, r.reasons) : QString();
    };
    // Bytes that were not UTF-8 in a UTF-8 file: what they meant is unknown.
    for (const QString &text : record.cells) {
        if (text.contains(QChar::ReplacementCharacter)) {
            r.reasons.append(
                {QStringLiteral("A linha tem bytes que não são UTF-8 (o arquivo foi lido como UTF-8)"), {}});
            break;
        }
    }
    // A separator too many shifts the cells: what would land where is unknown.
    for (qsizetype i = headerSize; i < record.cells.size(); ++i) {
        if (!record.cells.at(i).trimmed().isEmpty()) {
            r.reasons.append({QStringLiteral("A linha tem células preenchidas além das %1 colunas dos títulos"),
                              {QString::number(headerSize)}});
            break;
        }
    }
    r.codeText = cell(Column::Codigo);
    r.name = cell(Column::Nome);
    Holder &h = r.holder;

    r.code = data::codeValue(r.codeText);
    if (r.codeText.isEmpty()) {
        r.reasons.append({QStringLiteral("Código vazio"), {}});
    } else if (!r.code) {
        r.reasons.append({QStringLiteral("Código \"%1\" não é um número inteiro válido"), {r.codeText}});
    } else {
        h.code = *r.code;
        if (seen) {
            if (const auto first = seen->constFind(h.code); first != seen->cend())
                r.reasons.append({QStringLiteral("Código %1 repetido: já está na linha %2"),
                                  {QString::number(h.code), QString::number(*first)}});
            else
                seen->insert(h.code, line);
        }
    }

    h.nome = r.name.toUpper();
    if (h.nome.isEmpty())
        r.reasons.append({QStringLiteral("Nome vazio"), {}});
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
            r.reasons.append({QStringLiteral("%1 vazia"), {columnLabel(column)}});
        else if (!out.isValid())
            r.reasons.append({QStringLiteral("%1 inválida: \"%2\" (use dd/mm/aaaa)"), {columnLabel(column), text}});
    };
    date(Column::Nascimento, h.nascimento);
    date(Column::Admissao, h.admissao);
    date(Column::Validade, h.validade);

    const QString mark = cell(Column::Imprime);
    if (const std::optional<bool> m = printMark(mark))
        h.imprime = *m;
    else
        r.reasons.append({QStringLiteral("Imprime \"%1\" não é Sim nem Não"), {mark}});

    if (!h.cpf.isEmpty() && !cpfValid(h.cpf)) {
        r.warnings.append({cpfDigits(h.cpf).size() == 11 ? QStringLiteral("CPF %1 com dígitos verificadores errados")
                                                         : QStringLiteral("CPF %1 não tem 11 dígitos"),
                           {h.cpf}});
    }
}

bool isBlank(const CsvRecord &record)
{
    for (const QString &cell : record.cells) {
        if (!cell.trimmed().isEmpty())
            return false;
    }
    return true;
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
        n += row.warningCount;
    return n;
}

QString Plan::photoPath(const PlanRow &row) const
{
    const QString file = texts.text(row.texts, 2);
    return file.isEmpty() ? file : QDir(photoDir).absoluteFilePath(file);
}

QString Plan::noteText(const PlanNote &note) const
{
    const QString &message = messages.at(note.message);
    switch (note.argCount) {
    case 0: return message;
    case 1: return message.arg(texts.text(note.args, 0));
    default: return message.arg(texts.text(note.args, 0), texts.text(note.args, 1));
    }
}

QStringList Plan::reasons(const PlanRow &row) const
{
    QStringList out;
    for (quint32 i = 0; i < row.reasonCount; ++i)
        out.append(noteText(notes.at(row.notes + i)));
    return out;
}

QStringList Plan::warnings(const PlanRow &row) const
{
    QStringList out;
    for (quint32 i = 0; i < row.warningCount; ++i)
        out.append(noteText(notes.at(row.notes + row.reasonCount + i)));
    return out;
}

QStringList Plan::changes(const PlanRow &row) const
{
    QStringList out;
    for (const Column column : columns) {
        if (row.changed & (quint16(1) << int(column)))
            out.append(columnLabel(column));
    }
    if (row.changed & kPhotoChanged)
        out.append(QStringLiteral("Foto"));
    return out;
}

Holder Plan::holder(const PlanRow &row) const
{
    // A refused row is never written: it has no holder.
    if (row.action == Action::Refuse)
        return {};
    SheetHolders sheet(*this);
    return sheet.holder(row);
}

quint64 TextStore::add(std::initializer_list<QStringView> texts)
{
    QByteArray bytes;
    for (const QStringView text : texts) {
        bytes.append(text.toUtf8());
        bytes.append('\0');
    }
    return addBytes(bytes);
}

quint64 TextStore::add(const QStringList &texts)
{
    QByteArray bytes;
    for (const QString &text : texts) {
        bytes.append(text.toUtf8());
        bytes.append('\0');
    }
    return addBytes(bytes);
}

quint64 TextStore::addBytes(const QByteArray &bytes)
{
    // Blocks of 1 MB at least; the handle is the block and the place in it.
    constexpr qsizetype kBlock = 1024 * 1024;
    if (m_blocks.isEmpty() || m_blocks.constLast().size() + bytes.size() > m_blocks.constLast().capacity()) {
        QByteArray block;
        block.reserve(std::max(kBlock, bytes.size()));
        m_blocks.append(block);
    }
    QByteArray &block = m_blocks.last();
    const quint64 handle = (quint64(m_blocks.size() - 1) << 32) | quint64(block.size());
    block.append(bytes);
    return handle;
}

QString TextStore::text(quint64 handle, int n) const
{
    const qsizetype b = qsizetype(handle >> 32);
    if (b >= m_blocks.size())
        return {};
    const QByteArray &block = m_blocks.at(b);
    qsizetype at = qsizetype(handle & 0xFFFFFFFFu);
    for (int i = 0; i < n && at < block.size(); ++i)
        at = block.indexOf('\0', at) + 1;
    const qsizetype end = block.indexOf('\0', at);
    return at < block.size() && end >= at ? QString::fromUtf8(block.constData() + at, end - at) : QString();
}

namespace {

// A table already in memory.
class TableSource : public RecordSource
{
public:
    explicit TableSource(const CsvTable &table) : m_table(table) {}
    QString encoding() const override { return m_table.encoding; }
    QChar separator() const override { return m_table.separator; }
    bool next(CsvRecord &record) override
    {
        if (m_next >= m_table.records.size())
            return false;
        record = m_table.records.at(m_next++);
        return true;
    }
    qsizetype estimatedRecords() const override { return m_table.records.size(); }

private:
    const CsvTable &m_table;
    qsizetype m_next = 0;
};

} // namespace

Plan makePlan(CsvTable table, const ImportOptions &options, const Stored &stored,
              const PlanProgress &progress)
{
    TableSource source(table);
    Plan plan = makePlan(source, options, stored, progress);
    plan.records = std::move(table.records);
    return plan;
}

Plan makePlan(RecordSource &source, const ImportOptions &options, const Stored &stored,
              const PlanProgress &progress)
{
    Plan plan;
    plan.encoding = source.encoding();
    plan.separator = source.separator();
    plan.photoDir = options.photoDir;
    CsvRecord first;
    if (!source.next(first))
        throw Failure(QStringLiteral("A planilha está vazia: falta a linha de títulos das colunas"));

    // Which cell feeds which column.
    CellLayout &at = plan.cells;
    at.fill(-1);
    const QStringList header = std::move(first.cells);
    plan.headerCells = int(header.size());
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
    const QDir folder(options.photoDir);
    QHash<qint32, int> seen; // code → line of its first row
    // Each message once: a million rows refused for the same reason share it.
    QHash<QString, quint32> messageIds;
    const auto keep = [&](const Note &note) {
        auto id = messageIds.constFind(note.text);
        if (id == messageIds.cend()) {
            id = messageIds.insert(note.text, quint32(plan.messages.size()));
            plan.messages.append(note.text);
        }
        PlanNote kept;
        kept.message = *id;
        kept.argCount = quint32(note.args.size());
        if (!note.args.isEmpty())
            kept.args = plan.texts.add(note.args);
        return kept;
    };
    const auto keepNotes = [&](PlanRow &row, const Notes &reasons, const QList<PlanNote> &warnings) {
        row.notes = quint32(plan.notes.size());
        row.reasonCount = quint16(std::min<qsizetype>(reasons.size(), 0xFFFF));
        row.warningCount = quint16(std::min<qsizetype>(warnings.size(), 0xFFFF));
        for (qsizetype i = 0; i < row.reasonCount; ++i)
            plan.notes.append(keep(reasons.at(i)));
        for (qsizetype i = 0; i < row.warningCount; ++i)
            plan.notes.append(warnings.at(i));
    };
    QList<PhotoCheck> checks; // the photos of rows that would be written

    // The sheet is read a record at a time: only the plan grows with it.
    qsizetype records = 0;
    CsvRecord record;
    RowRead r;
    for (;;) {
        if (progress && records % kRowsPerReport == 0 &&
            !progress(PlanStep::Rows, records, std::max(records, source.estimatedRecords() - 1)))
            throw Cancelled();
        if (!source.next(record))
            break;
        ++records;
        if (isBlank(record))
            continue;
        PlanRow row;
        row.line = record.line;
        readRow(record, at, header.size(), row.line, &seen, r);
        const Holder &h = r.holder;
        row.code = h.code;

        // The photo: by the code as written, by its number, then by the
        // CPF's digits (only a whole CPF: a short one could be anyone's code).
        QStringList names;
        if (allDigits(r.codeText))
            names.append(r.codeText);
        if (r.code && !names.contains(QString::number(*r.code)))
            names.append(QString::number(*r.code));
        if (const QString digits = cpfDigits(h.cpf); digits.size() == 11 && !names.contains(digits))
            names.append(digits);
        QStringList found;
        for (const QString &name : std::as_const(names)) {
            for (const char *extension : kPhotoExtensions)
                found += photos.value(name + u'.' + QLatin1String(extension));
        }
        QString photoFile; // its name in the folder
        if (!found.isEmpty()) {
            photoFile = found.constFirst();
            if (found.size() > 1) {
                QStringList shown;
                for (const QString &file : std::as_const(found))
                    shown.append(file);
                r.warnings.append({QStringLiteral("Mais de uma foto para esta linha (%1); usada %2"),
                                   {shown.join(QStringLiteral(", ")), shown.constFirst()}});
            }
        }

        const bool isStored = r.code && stored.codes.contains(qint64(*r.code));
        if (photoFile.isEmpty() && !isStored) {
            const QString base = names.isEmpty() ? QStringLiteral("<código>") : names.constFirst();
            if (options.photoDir.isEmpty())
                r.reasons.append({QStringLiteral("Foto não pode ser vazia: informe a pasta das fotos"), {}});
            else
                r.reasons.append({QStringLiteral("Foto não encontrada na pasta (%1.jpg, .jpeg ou .png%2)"),
                                  {base, h.cpf.isEmpty() ? QString() : QStringLiteral(", ou pelo CPF")}});
        }

        row.action = isStored ? (options.update ? Action::Update : Action::Skip) : Action::Insert;
        if (!r.reasons.isEmpty()) {
            row.action = Action::Refuse;
            row.code = 0;
        } else if (row.action == Action::Update) {
            // A blank first name is not derived from the name again: the
            // stored one (perhaps typed by an operator) stays.
            if (const auto stored_ = stored.records.constFind(qint64(h.code)); stored_ != stored.records.cend()) {
                const QList<QByteArray> values = stored_->values.split('\x1f');
                if (r.holder.primeiroNome.isEmpty())
                    r.holder.primeiroNome = storedValue(values, Column::PrimeiroNome);
                row.changed = changedColumns(r.holder, plan.columns, values);
            }
        }
        row.texts = plan.texts.add({r.codeText, r.name, photoFile});
        QList<PlanNote> warnings;
        for (const Note &warning : std::as_const(r.warnings))
            warnings.append(keep(warning));
        keepNotes(row, r.reasons, warnings);
        if (!photoFile.isEmpty() && row.action != Action::Refuse && row.action != Action::Skip)
            checks.append(PhotoCheck{plan.rows.size(), folder.absoluteFilePath(photoFile), row.action == Action::Update,
                                     {}, {}, false, 0, {}});
        plan.rows.append(row);
    }

    // The photos, the long part: only those of rows that would be written.
    if (progress && !progress(PlanStep::Rows, records, records))
        throw Cancelled();
    // A camera's PNG takes long to decode: progress and a stop after each
    // photo, whichever thread checked it.
    const qsizetype total = checks.size();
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
    QtConcurrent::blockingMap(&checkers, checks, [&](PhotoCheck &check) {
        if (stopped.load())
            return;
        checkPhoto(check);
        if (progress) {
            const std::lock_guard lock(reporting);
            if (!stopped.load() && !progress(PlanStep::Photos, ++checked, total))
                stopped.store(true);
        }
    });
    if (stopped.load())
        throw Cancelled();

    for (const PhotoCheck &check : std::as_const(checks)) {
        PlanRow &row = plan.rows[check.row];
        if (!check.failure.text.isEmpty()) {
            // Its notes again, the photo's reason first.
            const QList<PlanNote> warnings = plan.notes.mid(row.notes + row.reasonCount, row.warningCount);
            row.action = Action::Refuse;
            row.code = 0;
            row.changed = 0;
            keepNotes(row, {check.failure}, warnings);
            continue;
        }
        row.photo = qint32(plan.photoDigests.size() / kDigestBytes);
        plan.photoDigests.append(check.digest);
        row.photoIsJpeg = check.isJpeg;
        if (row.action == Action::Update) {
            const auto record = stored.records.constFind(qint64(row.code));
            if (record != stored.records.cend()) {
                const bool same = record->photoBytes == check.storedBytes && stored.photo &&
                                  photoDigest(stored.photo(row.code)) == check.storedDigest;
                if (!same)
                    row.changed |= kPhotoChanged;
            }
        }
    }
    for (PlanRow &row : plan.rows) {
        if (row.action == Action::Update && row.changed == 0 &&
            stored.records.contains(qint64(row.code)))
            row.action = Action::Same;
    }
    return plan;
}

QByteArray Plan::photoDigest(const PlanRow &row) const
{
    return row.photo < 0 ? QByteArray() : photoDigests.mid(qsizetype(row.photo) * kDigestBytes, kDigestBytes);
}

Failure sheetChanged(const Plan &plan)
{
    return Failure(QStringLiteral("A planilha \"%1\" mudou depois da conferência; confira a planilha de novo")
                       .arg(QDir::toNativeSeparators(plan.sheet ? plan.sheet->path : QString())));
}

SheetHolders::SheetHolders(const Plan &plan) : m_plan(plan)
{
    if (!plan.sheet)
        return;
    // A file of another size or time of change is refused before anything is read.
    if (!QFileInfo::exists(plan.sheet->path))
        throw sheetChanged(plan);
    m_reader = std::make_unique<CsvReader>(*plan.sheet, plan.encoding, plan.separator);
    const SheetFile now = m_reader->file();
    if (now.size != plan.sheet->size || now.modified != plan.sheet->modified)
        throw sheetChanged(plan);
    // Only the cells that feed a column: a wide sheet's other cells are skipped.
    QList<bool> keep(plan.headerCells, false);
    for (const int at : plan.cells) {
        if (at >= 0)
            keep[at] = true;
    }
    m_reader->keepOnly(keep);
}

SheetHolders::~SheetHolders() = default;

bool SheetHolders::next(CsvRecord &record)
{
    for (;;) {
        if (m_reader) {
            if (!m_reader->next(record))
                return false;
        } else {
            if (m_next >= m_plan.records.size())
                return false;
            record = m_plan.records.at(m_next++);
        }
        if (m_pastHeader)
            return true;
        m_pastHeader = true; // the header line
    }
}

Holder SheetHolders::holder(const PlanRow &row)
{
    CsvRecord record;
    for (;;) {
        if (!next(record) || record.line > row.line)
            throw sheetChanged(m_plan);
        if (record.line == row.line && !isBlank(record))
            break;
    }
    RowRead r;
    readRow(record, m_plan.cells, m_plan.headerCells, row.line, nullptr, r);
    // The same bytes give the same row: anything else is another sheet.
    if (!r.reasons.isEmpty() || !r.code || *r.code != row.code)
        throw sheetChanged(m_plan);
    if (row.action == Action::Insert && r.holder.primeiroNome.isEmpty())
        r.holder.primeiroNome = data::firstName(r.holder.nome);
    return r.holder;
}

bool SheetHolders::unchanged()
{
    return !m_reader || m_reader->digest() == m_plan.sheet->digest;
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
