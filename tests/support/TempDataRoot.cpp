#include "TempDataRoot.h"

#include "data/Statements.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <stdexcept>

TempDataRoot::TempDataRoot(Layout layout)
    : m_connectionName(QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    if (layout == Empty)
        return;
    QDir(root()).mkpath(QStringLiteral("DataBase"));
    QDir(root()).mkpath(QStringLiteral("modelos"));
    if (layout == WithTable) {
        QSqlQuery q(sql());
        if (!q.exec(QString::fromUtf8(quorvel::data::statements::kCreateTable)))
            throw std::runtime_error(q.lastError().text().toStdString());
    }
}

TempDataRoot::~TempDataRoot()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QString TempDataRoot::databasePath() const
{
    return root() + QStringLiteral("/DataBase/BancoDeDados.db");
}

QSqlDatabase TempDataRoot::sql()
{
    if (!QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(databasePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName);
    if (!db.isOpen())
        throw std::runtime_error(db.lastError().text().toStdString());
    return db;
}
