#include "data/uDM.h"

#include "data/DataRoot.h"
#include "data/Statements.h"

TDM *DM = nullptr;

using namespace quorvel::data;

TDM::TDM(const QString &dataRoot, QObject *parent) : QObject(parent), m_dataRoot(dataRoot)
{
    setObjectName(QStringLiteral("DM"));
    // SQLite unless Quorvel.ini names a PostgreSQL server.
    FDConn.open(DatabaseSettings::read(dataRoot), databasePath(dataRoot));

    qryDados = new Query(&FDConn, QStringLiteral("qryDados"), this);
    qryDados->setSql(QString::fromUtf8(statements::kDadosDesignText));
    qryBuscaPorID = new Query(&FDConn, QStringLiteral("qryBuscaPorID"), this);
    qryBuscaPorID->setSql(QString::fromUtf8(statements::kLookupByCode));
    qryBuscaPorNome = new Query(&FDConn, QStringLiteral("qryBuscaPorNome"), this);
    qryBuscaPorNome->setSql(QString::fromUtf8(statements::kLookupByName));

    DM = this;
}

TDM::~TDM()
{
    if (DM == this)
        DM = nullptr;
    // The queries are children and outlive this body; they hold no Qt statement,
    // but drop their rows before the connection goes.
    for (Query *q : {qryDados, qryBuscaPorID, qryBuscaPorNome})
        q->close();
    FDConn.close();
}
