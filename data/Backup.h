#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <atomic>

// Daily copies of a SQLite register, made with SQLite's online backup API
// while the program runs: <root>/DataBase/Backup/BancoDeDados-AAAA-MM-DD.db.
// The last 7 daily copies are kept, and beyond them one copy of each of the 4
// weeks before.
namespace quorvel::data::backup {

QString folder(const QString &root);
QString fileName(const QDate &day);
// The days of the copies in the folder, by their names; other files are not ours.
QList<QDate> days(const QString &root);
// No copy of `today` in the folder (copies dated later do not count).
bool isDue(const QString &root, const QDate &today);
// The copies to delete among `days`, keeping 7 daily and 4 weekly.
QList<QDate> outdated(QList<QDate> days);

// Copies the register into today's file and checks the copy with PRAGMA
// integrity_check before it takes its name; then drops outdated copies. The
// copy is made under a name of its own and a lock for the day: while another
// program makes today's copy, this one is refused. On POSIX systems a folder
// made here is 2770 and the copy 0660, whatever the umask.
// Returns the copy's path. `cancel` is read between steps: the program may end
// meanwhile. Throws DatabaseError; a failed copy leaves no file behind.
QString make(const QString &root, const QDate &today, const std::atomic<bool> *cancel = nullptr);

// A file fit to be put back as the register: a SQLite database that passes
// PRAGMA integrity_check and holds the table CRACHAS with the record's
// columns. Returns its number of records; throws DatabaseError saying what is wrong.
qint64 check(const QString &file);

// Puts `file`, already found fit by check() with `records` records, into the
// register `live` in place: under an exclusive lock (refused while any program
// has the register open), after rolling back a save that was cut short, with
// the register as it was kept in `kept` first. The copy is written with the
// backup API and checked; when it is not whole, the register kept is put back.
// Returns the number of records; throws DatabaseError saying what was done.
qint64 restore(const QString &file, const QString &live, const QString &kept, qint64 records);

} // namespace quorvel::data::backup
