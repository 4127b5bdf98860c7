#pragma once

#include "data/Connection.h"
#include "data/Query.h"

#include <QObject>
#include <QString>

// The data module: the one connection to the register and the ready-made
// queries that other windows reach through DM. It never creates the table.
class TDM : public QObject
{
    Q_OBJECT

public:
    // Opens FDConn on the register that [Database] of <dataRoot>/Quorvel.ini
    // names: <dataRoot>/DataBase/BancoDeDados.db by default, or a PostgreSQL
    // database. Throws quorvel::data::DatabaseError when it cannot be opened.
    explicit TDM(const QString &dataRoot, QObject *parent = nullptr);
    ~TDM() override;

    QString dataRoot() const { return m_dataRoot; }

    quorvel::data::Connection FDConn;
    quorvel::data::Query *qryDados = nullptr;        // text replaced by each writer; design text never run
    quorvel::data::Query *qryBuscaPorID = nullptr;   // lookup by code
    quorvel::data::Query *qryBuscaPorNome = nullptr; // lookup by name; defined, never run

private:
    QString m_dataRoot;
};

// Set while the data module exists.
extern TDM *DM;
