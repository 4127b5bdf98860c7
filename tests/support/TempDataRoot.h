#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

// A throw-away data root laid out like the real one: DataBase/ and modelos/,
// optionally with the register and its table in place.
class TempDataRoot
{
public:
    enum Layout { Empty, FoldersOnly, WithTable };
    explicit TempDataRoot(Layout layout = WithTable);
    ~TempDataRoot();

    QString root() const { return m_dir.path(); }
    QString databasePath() const;

    // A connection of the test's own to the register, for reading back with plain SQL.
    QSqlDatabase sql();

private:
    QTemporaryDir m_dir;
    QString m_connectionName;
};
