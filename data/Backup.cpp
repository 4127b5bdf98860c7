/*
 * Makes, rotates, checks and restores daily copies of the SQLite register, kept as
 * BancoDeDados-yyyy-MM-dd.db files in a Backup folder beside the database. make copies the live
 * database with SQLite's online backup into a temporary .parcial file, checks it, gives it the
 * day's name, then prunes old copies through days and outdated. check validates a chosen file and
 * returns its CRACHAS row count. restore writes that file into the live database under an
 * exclusive lock, expects the same count, and keeps the previous register in `kept` so it can be
 * put back. All errors are thrown as DatabaseError.
 */
#include "data/Backup.h"

#include "data/DataRoot.h"
#include "data/DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace quorvel::data::backup {

namespace {

const QRegularExpression &namePattern()
{
    // Anchored, so only names that fileName could produce match; the glob in days also lets
    // through other text between the dashes.
    static const QRegularExpression re(QStringLiteral("^BancoDeDados-(\\d{4}-\\d{2}-\\d{2})\\.db$"));
    return re;
}

// Owns one connection and closes it on every exit path, throws included. close may run twice,
// because SQLite treats closing a null handle as a no-op.
struct Db
{
    sqlite3 *db = nullptr;
    Db() = default;
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;
    ~Db() { close(); }
    void close()
    {
        sqlite3_close_v2(db);
        db = nullptr;
    }
};

struct Statement
{
    sqlite3_stmt *st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

// Prefers the connection's own message, which is more specific than the generic text for the code.
// Callers pass a null db when the connection has nothing useful to say, as after a failed backup
// step.
[[noreturn]] void fail(const QString &what, sqlite3 *db, int rc)
{
    const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw DatabaseError(QStringLiteral("%1: %2").arg(what, why), QString::number(rc));
}

void open(Db &d, const QString &path, int flags)
{
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &d.db, flags, nullptr);
    if (rc != SQLITE_OK)
        fail(QStringLiteral("Não foi possível abrir \"%1\"").arg(QDir::toNativeSeparators(path)), d.db, rc);
    // Another desk's program writing meanwhile holds its lock only a moment.
    sqlite3_busy_timeout(d.db, 2000);
}

// The first column of the first row of `sql`, as text.
QString firstValue(sqlite3 *db, const char *sql, const QString &path)
{
    Statement s;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s.st, nullptr);
    if (rc != SQLITE_OK)
        fail(QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path)), db, rc);
    rc = sqlite3_step(s.st);
    if (rc == SQLITE_DONE)
        return {};
    if (rc != SQLITE_ROW)
        fail(QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path)), db, rc);
    // Reads only the first row and column; a NULL value there gives an empty string.
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.st, 0)));
}

void checkIntegrity(sqlite3 *db, const QString &path)
{
    const QString answer = firstValue(db, "PRAGMA integrity_check", path);
    // integrity_check returns the single row "ok" when the file is whole; otherwise its first row
    // describes the damage.
    if (answer != QLatin1String("ok"))
        throw DatabaseError(QStringLiteral("O arquivo \"%1\" está danificado: %2")
                                .arg(QDir::toNativeSeparators(path), answer));
}

int execute(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// All of `from` into `to` in one step; `to` must have no transaction open.
int copyWhole(sqlite3 *to, sqlite3 *from)
{
    sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        return sqlite3_errcode(to);
    // -1 copies every page in one call. An error from the step is reported ahead of finish's own
    // code.
    const int stepped = sqlite3_backup_step(b, -1);
    const int finished = sqlite3_backup_finish(b);
    return stepped != SQLITE_DONE ? stepped : finished;
}

} // namespace

QString folder(const QString &root)
{
    // The Backup folder sits beside the database file, in the directory that databasePath gives
    // for the root.
    return QFileInfo(databasePath(root)).path() + QStringLiteral("/Backup");
}

QString fileName(const QDate &day)
{
    return QStringLiteral("BancoDeDados-%1.db").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

QList<QDate> days(const QString &root)
{
    QList<QDate> found;
    const QStringList names = QDir(folder(root)).entryList({QStringLiteral("BancoDeDados-*.db")}, QDir::Files);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = namePattern().match(name);
        // A name that fits the glob but not the pattern, or whose date is not a real day, is
        // skipped.
        const QDate day = m.hasMatch() ? QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd")) : QDate();
        if (day.isValid())
            found.append(day);
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool isDue(const QString &root, const QDate &today)
{
    // Only today's own copy counts: one dated later (a clock set wrong once) must not stop them all.
    return !days(root).contains(today);
}

QList<QDate> outdated(QList<QDate> days)
{
    std::sort(days.begin(), days.end(), std::greater<>());
    QList<QDate> drop;
    QSet<int> weeks; // year * 100 + ISO week
    for (qsizetype i = 0; i < days.size(); ++i) {
        // After sorting newest first, the seven newest copies are kept, whatever their weeks.
        if (i < 7)
            continue;
        int year = 0;
        const int week = days.at(i).weekNumber(&year);
        // Uses the ISO year that weekNumber returns, not the calendar year, so late-December days
        // that fall in week 1 share the key of the following January.
        const int key = year * 100 + week;
        // Beyond the seven newest, the newest copy of each of up to four more weeks is kept. For
        // example, if copies 8, 9 and 10 fall in one week, 8 is kept and 9 and 10 are dropped;
        // from a fifth such week on, every copy is dropped. weeks only holds keys from index 7 on,
        // so a week already among the seven newest can keep one more copy.
        if (weeks.size() < 4 && !weeks.contains(key)) {
            weeks.insert(key); // the newest copy of that week
            continue;
        }
        drop.append(days.at(i));
    }
    return drop;
}

QString make(const QString &root, const QDate &today, const std::atomic<bool> *cancel)
{
    const QString source = databasePath(root);
    const QString dir = folder(root);
    const QString target = dir + u'/' + fileName(today);
    if (!QFileInfo(source).isFile())
        throw DatabaseError(QStringLiteral("O cadastro \"%1\" não existe.").arg(QDir::toNativeSeparators(source)));
    // Checked before mkpath, since mkpath also succeeds on an existing folder. Only a folder made
    // now gets set-group-ID and mode 0770, so files created inside it take the folder's group.
    const bool madeFolder = !QFileInfo(dir).isDir();
    if (!QDir().mkpath(dir))
        throw DatabaseError(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(QDir::toNativeSeparators(dir)));
#ifdef Q_OS_UNIX
    // The operators share the folder: whoever starts next must be able to rotate the copies.
    if (madeFolder)
        ::chmod(QFile::encodeName(dir).constData(), S_ISGID | 0770);
#else
    Q_UNUSED(madeFolder);
#endif

    // Two programs started at once: one makes the day's copy, the other leaves it be.
    QLockFile lock(target + QStringLiteral(".lock"));
    lock.setStaleLockTime(0); // a large register takes long; only a lock whose program ended is stale
    // tryLock(0) tries once without waiting. LockFailedError means another running program holds
    // the lock; any other error means the lock file could not be written.
    if (!lock.tryLock(0)) {
        if (lock.error() == QLockFile::LockFailedError)
            throw DatabaseError(QStringLiteral("A cópia de hoje já está sendo feita por outro Quorvel aberto neste computador."));
        throw DatabaseError(QStringLiteral("Não foi possível criar o arquivo de trava em \"%1\".").arg(QDir::toNativeSeparators(dir)));
    }
    // Left by a run that was cut short; only the lock's holder makes today's.
    const QStringList leftovers =
        QDir(dir).entryList({fileName(today) + QStringLiteral(".*parcial")}, QDir::Files | QDir::Hidden);
    // Removed only once this run holds the lock, so no running program is still writing one of
    // them.
    for (const QString &name : leftovers)
        QFile::remove(dir + u'/' + name);

    QString partial;
    {
        // XXXXXX becomes a unique suffix. With autoRemove off the file outlives this scope, and
        // leaving the scope closes it before SQLite opens it by name.
        QTemporaryFile file(target + QStringLiteral(".XXXXXX.parcial"));
        file.setAutoRemove(false);
        if (!file.open())
            throw DatabaseError(QStringLiteral("Não foi possível criar a cópia em \"%1\": %2.")
                                    .arg(QDir::toNativeSeparators(dir), file.errorString()));
        partial = file.fileName();
        // Whatever the operator's umask: the next operator rotates it.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    }

    const QString copying = QStringLiteral("Cópia de \"%1\"").arg(QDir::toNativeSeparators(source));
    try {
        {
            Db from, to;
            open(from, source, SQLITE_OPEN_READONLY);
            open(to, partial, SQLITE_OPEN_READWRITE);
            sqlite3_backup *b = sqlite3_backup_init(to.db, "main", from.db, "main");
            if (!b)
                fail(copying, to.db, sqlite3_errcode(to.db));
            // A few pages at a time: between steps the register is free for
            // the desks' writes, and a change restarts the copy on its own.
            int rc = SQLITE_OK;
            int waits = 0;
            // Continues while steps succeed or the source is busy. It ends on SQLITE_DONE, on any
            // other error, or after 600 busy waits in a row, about 30 seconds at 50 ms each.
            while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                if (cancel && cancel->load()) {
                    sqlite3_backup_finish(b);
                    throw DatabaseError(QStringLiteral("%1 interrompida: o programa foi encerrado.").arg(copying));
                }
                rc = sqlite3_backup_step(b, 256);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                    if (++waits > 600)
                        break;
                    sqlite3_sleep(50);
                } else if (rc == SQLITE_OK) {
                    // Any progress resets the count, so only an unbroken run of busy steps makes
                    // the copy give up.
                    waits = 0;
                    sqlite3_sleep(1);
                }
            }
            const int stepped = rc;
            rc = sqlite3_backup_finish(b);
            // The step's code goes to fail with no connection, so SQLite's generic text for that
            // code is used.
            if (stepped != SQLITE_DONE)
                fail(copying, nullptr, stepped);
            if (rc != SQLITE_OK)
                fail(copying, to.db, rc);
            // Checked while still named .parcial, so a damaged copy never takes the day's name.
            checkIntegrity(to.db, partial);
        }
        // Both connections were closed at the end of the scope above. rename does not overwrite,
        // hence the removal of any earlier copy of today.
        QFile::remove(target);
        if (!QFile::rename(partial, target))
            throw DatabaseError(QStringLiteral("Não foi possível dar o nome \"%1\" à cópia.").arg(QDir::toNativeSeparators(target)));
    } catch (...) {
        // Any failure, a cancel included, leaves no partial file; the lock is released when `lock`
        // goes out of scope.
        QFile::remove(partial);
        throw;
    }

    // Rotation runs after the rename, so today's new copy counts among the seven newest.
    for (const QDate &day : outdated(days(root)))
        QFile::remove(dir + u'/' + fileName(day));
    return target;
}

qint64 check(const QString &file)
{
    const QString name = QDir::toNativeSeparators(file);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("Não foi possível ler \"%1\": %2.").arg(name, f.errorString()));
    // Every SQLite 3 file starts with this 16-byte header text, which ends in a zero byte.
    if (f.read(16) != QByteArray("SQLite format 3\0", 16))
        throw DatabaseError(QStringLiteral("O arquivo \"%1\" não é um banco de dados SQLite.").arg(name));
    f.close();
    Db d;
    open(d, file, SQLITE_OPEN_READONLY);
    checkIntegrity(d.db, file);
    // Every column the program reads, under its name.
    Statement s;
    // Preparing fails when CRACHAS or any named column is missing, which is the check itself.
    // Column 14, count(*), is the row count returned.
    const char *columns = "SELECT count(ID), count(NOME), count(PRIMEIRO_NOME), count(CARGO_FUNCAO), count(SETOR), "
                          "count(DATA_ADMISSAO), count(DATA_NASC), count(CPF), count(RG), count(PAI), count(MAE), "
                          "count(VALIDADE), count(FOTO), count(IMPRIME), count(*) FROM CRACHAS";
    if (sqlite3_prepare_v2(d.db, columns, -1, &s.st, nullptr) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("O arquivo \"%1\" não tem a tabela CRACHAS do cadastro: %2.")
                                .arg(name, QString::fromUtf8(sqlite3_errmsg(d.db))));
    const int rc = sqlite3_step(s.st);
    if (rc != SQLITE_ROW)
        fail(QStringLiteral("\"%1\"").arg(name), d.db, rc);
    return sqlite3_column_int64(s.st, 14);
}


qint64 restore(const QString &file, const QString &live, const QString &kept, qint64 records)
{
    const QString liveName = QDir::toNativeSeparators(live);
    // Whether the live file already existed decides both the keep step and the undo; a file
    // created by the open below is removed again on failure.
    const bool existed = QFileInfo::exists(live);
    Db to;
    // The lock is held until the connection ends; taking it first rolls back
    // the hot journal of a save that was cut short, so the register is whole.
    const auto lock = [&] {
        open(to, live, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // In exclusive locking mode, the lock taken by BEGIN EXCLUSIVE stays after COMMIT, so no
        // other program can open the register until the mode is set back.
        int rc = execute(to.db, "PRAGMA locking_mode=EXCLUSIVE");
        if (rc == SQLITE_OK)
            rc = execute(to.db, "BEGIN EXCLUSIVE");
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            throw DatabaseError(QStringLiteral("O cadastro \"%1\" está em uso por outro programa; feche o Quorvel em "
                                               "todas as estações e tente de novo")
                                    .arg(liveName),
                                QString::number(rc), DatabaseError::Kind::Busy);
        if (rc == SQLITE_OK)
            rc = execute(to.db, "COMMIT");
        return rc;
    };
    bool keptAlready = false;
    try {
        int rc = lock();
        // SQLITE_NOTADB means the file exists but SQLite cannot read it as a database, so the
        // backup API cannot copy it.
        if (rc == SQLITE_NOTADB && existed) {
            // A register SQLite no longer knows: kept as its bytes, and emptied for the copy.
            to.close();
            // An existing kept file is never overwritten.
            if (QFileInfo::exists(kept) || !QFile::copy(live, kept))
                throw DatabaseError(QStringLiteral("Não foi possível guardar o cadastro atual como \"%1\"")
                                        .arg(QDir::toNativeSeparators(kept)));
            keptAlready = true;
            QFile emptied(live);
            if (!emptied.open(QIODevice::ReadWrite) || !emptied.resize(0))
                throw DatabaseError(QStringLiteral("Não foi possível gravar em \"%1\"").arg(liveName));
            emptied.close();
            // The emptied file opens as a new, empty database, and the lock is taken again on it.
            rc = lock();
        }
        if (rc != SQLITE_OK)
            fail(QStringLiteral("Não foi possível abrir o cadastro \"%1\"").arg(liveName), to.db, rc);

        if (existed && !keptAlready) {
            if (QFileInfo::exists(kept))
                throw DatabaseError(QStringLiteral("O arquivo \"%1\" já existe").arg(QDir::toNativeSeparators(kept)));
            Db keep;
            open(keep, kept, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            // to.db holds the lock with no transaction open, so the current register is read
            // through it into kept.
            rc = copyWhole(keep.db, to.db);
            if (rc != SQLITE_OK) {
                const QString why = QString::fromUtf8(sqlite3_errstr(rc));
                keep.close();
                QFile::remove(kept);
                throw DatabaseError(QStringLiteral("Não foi possível guardar o cadastro atual como \"%1\": %2")
                                        .arg(QDir::toNativeSeparators(kept), why));
            }
        }
        // kept gets the same permissions as the live file.
        if (existed)
            QFile::setPermissions(kept, QFile::permissions(live));
    } catch (const DatabaseError &e) {
        to.close();
        // Removes the live file only if this open created it; a register that was already there is
        // left alone, or, in the NOTADB case, left emptied with its bytes in kept.
        if (!existed)
            QFile::remove(live);
        if (keptAlready)
            throw DatabaseError(e.message() + QStringLiteral("; o cadastro anterior está guardado em \"%1\"")
                                                  .arg(QDir::toNativeSeparators(kept)),
                                e.nativeCode(), e.kind());
        throw DatabaseError(e.message() + QStringLiteral("; nada foi alterado"), e.nativeCode(), e.kind());
    }

    int rc = SQLITE_OK;
    // Written into the live file page by page under the lock: the register's
    // name, owner and modes stay, and no journal of the old file is left beside a new one.
    QString wrong;
    {
        Db from;
        open(from, file, SQLITE_OPEN_READONLY);
        rc = copyWhole(to.db, from.db);
    }
    if (rc != SQLITE_OK) {
        wrong = QString::fromUtf8(sqlite3_errstr(rc));
    } else {
        try {
            checkIntegrity(to.db, live);
            // records comes from check on the same file, so a different count means the copy did
            // not arrive as it was read.
            if (firstValue(to.db, "SELECT count(*) FROM CRACHAS", live) != QString::number(records))
                wrong = QStringLiteral("o número de registros difere da cópia");
        } catch (const DatabaseError &e) {
            wrong = e.message();
        }
    }
    if (wrong.isEmpty()) {
        // Back to normal locking: the lock goes, and with it the journal this mode keeps.
        execute(to.db, "PRAGMA locking_mode=NORMAL");
        // SQLite releases the exclusive lock only at the next access after locking_mode=NORMAL;
        // this read is that access.
        firstValue(to.db, "SELECT count(*) FROM sqlite_master", live);
        if (!existed)
            QFile::setPermissions(live, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
        return records;
    }

    // Undone: the register goes back to what it was.
    QString undone;
    if (existed) {
        Db keep;
        // Opened directly rather than through open, so a failure gives a code for the message
        // instead of a throw.
        rc = sqlite3_open_v2(QFile::encodeName(kept).constData(), &keep.db, SQLITE_OPEN_READONLY, nullptr);
        if (rc == SQLITE_OK)
            rc = copyWhole(to.db, keep.db);
        undone = rc == SQLITE_OK ? QStringLiteral("o cadastro anterior foi reposto")
                                 : QStringLiteral("o cadastro anterior não pôde ser reposto (%1) e está guardado em \"%2\"")
                                       .arg(QString::fromUtf8(sqlite3_errstr(rc)), QDir::toNativeSeparators(kept));
    } else {
        // A register that did not exist before is removed again rather than left half written.
        to.close();
        QFile::remove(live);
        undone = QStringLiteral("nada foi alterado");
    }
    throw DatabaseError(QStringLiteral("A cópia posta em \"%1\" não ficou íntegra (%2); %3").arg(liveName, wrong, undone));
}

} // namespace quorvel::data::backup
