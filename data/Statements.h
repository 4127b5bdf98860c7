#pragma once

#include <QString>

// Every statement the program issues against the badge-holder table, in one
// place. The texts are kept exactly as the store has always run them (line
// breaks included) so logs and traces match across versions.
//
// Callers give a Query the SQLite text below; on PostgreSQL the query runs the
// form kept beside it (postgresForm). The PostgreSQL forms return the same
// columns under the same names, the same rows in the same order:
// - names compare and sort as SQLite does: byte by byte (COLLATE "C"), LIKE
//   without regard to case for ASCII letters only (ILIKE under "C"), no escape
//   character, ties in the order of the code;
// - FOTO is bytea, IMPRIME a smallint 1/0, the dates dates;
// - there is no rowid: the cards read their photos by code;
// - reading a record for the form and writing one keep the row's system
//   version (xmin), so that Alterar refuses to overwrite another desk's save.

namespace quorvel::data::statements {

// Search list: the records whose name begins with the typed text.
inline constexpr char kListStatement[] =
    "SELECT * FROM CRACHAS\n"
    "WHERE NOME LIKE :NOME || '%'\n"
    "ORDER BY NOME";

// The search list as the window shows it: the same columns, but the photo
// column left empty, so a search never reads the photographs.
inline constexpr char kListStatementWithoutPhoto[] =
    "SELECT ID, NOME, PRIMEIRO_NOME, CARGO_FUNCAO, SETOR, DATA_ADMISSAO, DATA_NASC, CPF, RG, PAI, MAE, VALIDADE, "
    "NULL AS FOTO, IMPRIME FROM CRACHAS\n"
    "WHERE NOME LIKE :NOME || '%'\n"
    "ORDER BY NOME";

// Covers the list statement above: the list is read in name order from the
// index alone, without touching the rows and their photographs.
inline constexpr char kCreateListIndex[] =
    "CREATE INDEX IF NOT EXISTS CRACHAS_LISTA ON CRACHAS (NOME, ID, PRIMEIRO_NOME, CARGO_FUNCAO, SETOR, "
    "DATA_ADMISSAO, DATA_NASC, CPF, RG, PAI, MAE, VALIDADE, IMPRIME)";

// Record for inclusion (registration window's qryCad).
inline constexpr char kRecordForInclusion[] =
    "select * from CRACHAS\n"
    "where ID=:ID";

// Lookup by code (DM.qryBuscaPorID).
inline constexpr char kLookupByCode[] =
    "SELECT * FROM CRACHAS\n"
    "WHERE ID=:ID";

// Single badge (single-badge print window).
inline constexpr char kSingleBadge[] =
    "SELECT * FROM CRACHAS \n"
    "WHERE ID=:ID";

// Marked badges (batch print window), in name order.
inline constexpr char kMarkedBadges[] =
    "SELECT * FROM CRACHAS \n"
    "WHERE IMPRIME = 1\n"
    "ORDER BY NOME";

// The cards' rows without their photographs, which a card reads one at a
// time through kPhotoByRow: a batch of a thousand holders never holds a
// thousand photos at once. Same rows, same order as kSingleBadge and kMarkedBadges.
inline constexpr char kSingleBadgeCards[] =
    "SELECT rowid AS ROW_ID, ID, NOME, PRIMEIRO_NOME, CARGO_FUNCAO, SETOR, DATA_ADMISSAO, DATA_NASC, CPF, RG, PAI, "
    "MAE, VALIDADE, IMPRIME FROM CRACHAS \n"
    "WHERE ID=:ID";
inline constexpr char kMarkedBadgeCards[] =
    "SELECT rowid AS ROW_ID, ID, NOME, PRIMEIRO_NOME, CARGO_FUNCAO, SETOR, DATA_ADMISSAO, DATA_NASC, CPF, RG, PAI, "
    "MAE, VALIDADE, IMPRIME FROM CRACHAS \n"
    "WHERE IMPRIME = 1\n"
    "ORDER BY NOME";
inline constexpr char kPhotoByRow[] = "SELECT FOTO FROM CRACHAS WHERE rowid=:ROW_ID";
// The start of a card's photo (:BYTES bytes) and its whole length: enough for
// the picture's header, which the warnings before a print read.
inline constexpr char kPhotoStartByRow[] =
    "SELECT substr(FOTO, 1, :BYTES) AS FOTO_INICIO, length(FOTO) AS FOTO_TAMANHO FROM CRACHAS WHERE rowid=:ROW_ID";

// Renewals: the holders whose validity has passed or ends by :LIMITE (a date),
// soonest first. date() reads only well-formed dates (a time part is
// dropped), so an empty or unreadable validity is never listed.
inline constexpr char kRenewals[] =
    "SELECT ID, NOME, SETOR, VALIDADE, IMPRIME FROM CRACHAS\n"
    "WHERE date(VALIDADE) <= :LIMITE\n"
    "ORDER BY date(VALIDADE), NOME, ID";

// Marks one holder for the next batch print.
// A holder already marked is left alone: only a real change is recorded.
inline constexpr char kMarkForPrinting[] = "UPDATE CRACHAS SET IMPRIME=1 WHERE ID=:ID AND IMPRIME<>1";
// Desmarcar todos: the holders it will unmark, for the change record.
inline constexpr char kMarkedCodes[] = "SELECT ID FROM CRACHAS WHERE IMPRIME<>0";

// Marks the whole list of renewals: the period of kRenewals, in the same
// statement, so what is marked is what the list holds at that moment.
inline constexpr char kMarkRenewals[] =
    "UPDATE CRACHAS SET IMPRIME=1\n"
    "WHERE date(VALIDADE) <= :LIMITE AND IMPRIME<>1";
// The holders kMarkRenewals is about to mark, for the change record.
inline constexpr char kRenewalCodesToMark[] =
    "SELECT ID FROM CRACHAS\n"
    "WHERE date(VALIDADE) <= :LIMITE AND IMPRIME<>1";

inline constexpr char kInsertRecord[] =
    "INSERT INTO CRACHAS (ID, NOME, PRIMEIRO_NOME, CARGO_FUNCAO, SETOR, DATA_ADMISSAO, DATA_NASC, CPF, RG, PAI, MAE, "
    "VALIDADE, FOTO, IMPRIME) VALUES(:ID, :NOME, :PRIMEIRO_NOME, :CARGO_FUNCAO, :SETOR, :DATA_ADMISSAO, :DATA_NASC, "
    ":CPF, :RG, :PAI, :MAE, :VALIDADE, :FOTO, :IMPRIME)";

// ID appears twice and is one parameter: a record keeps its code.
inline constexpr char kUpdateRecord[] =
    "UPDATE CRACHAS SET ID=:ID, NOME=:NOME, PRIMEIRO_NOME=:PRIMEIRO_NOME, CARGO_FUNCAO=:CARGO_FUNCAO, SETOR=:SETOR, "
    "DATA_ADMISSAO=:DATA_ADMISSAO, DATA_NASC=:DATA_NASC, CPF=:CPF, RG=:RG, PAI=:PAI, MAE=:MAE, VALIDADE=:VALIDADE, "
    "FOTO=:FOTO, IMPRIME=:IMPRIME WHERE ID=:ID";

// A holder's erasure on request (LGPD): the code stays, and the row as a
// place for the holder's issued cards and changes; the rest is gone.
inline constexpr char kAnonymize[] =
    "UPDATE CRACHAS SET NOME=:NOME, PRIMEIRO_NOME='', CPF='', RG='', PAI='', MAE='', DATA_ADMISSAO=NULL, "
    "DATA_NASC=NULL, VALIDADE=NULL, FOTO=NULL, IMPRIME=0 WHERE ID=:ID";

// The import: the codes already stored.
inline constexpr char kAllCodes[] = "SELECT ID FROM CRACHAS";

inline constexpr char kDeleteRecord[] = "DELETE FROM CRACHAS WHERE ID=:ID";
// The search list's own deletion (Ctrl+Delete): on a server, checked against
// the version the list read rather than the form's.
inline constexpr char kDeleteListedRecord[] = "DELETE FROM CRACHAS\nWHERE ID=:ID";

// The parameter is named "0" and always given false.
inline constexpr char kUnmarkAll[] = "UPDATE CRACHAS SET IMPRIME=:0";
// Desmarcar todos after a batch run on this desk: only the holders the run
// read, so a mark another desk made meanwhile stays for the next run.
inline constexpr char kUnmarkPrinted[] = "UPDATE CRACHAS SET IMPRIME=0 WHERE ID=:ID AND IMPRIME<>0";
inline constexpr char kCountMarked[] = "SELECT COUNT(*) AS MARCADOS FROM CRACHAS WHERE IMPRIME = 1";

// The card designer's choice of holder: codes and names only, at most :LIMITE.
// Apart from the search list's statement, whose versions the registration
// window keeps for Ctrl+Delete.
inline constexpr char kHolderNames[] =
    "SELECT ID, NOME FROM CRACHAS\n"
    "WHERE NOME LIKE :NOME || '%'\n"
    "ORDER BY NOME, ID\n"
    "LIMIT :LIMITE";

// The card designer's checks: the longest value stored in each text column
// (ties: the first in byte order) and the latest date of each date column,
// whose shown width does not vary. One row, NULL where a column holds nothing.
inline constexpr char kLongestValues[] =
    "SELECT\n"
    "(SELECT ID FROM CRACHAS ORDER BY length(ID) DESC, ID DESC LIMIT 1) AS ID,\n"
    "(SELECT NOME FROM CRACHAS WHERE NOME <> '' ORDER BY length(NOME) DESC, NOME LIMIT 1) AS NOME,\n"
    "(SELECT PRIMEIRO_NOME FROM CRACHAS WHERE PRIMEIRO_NOME <> '' ORDER BY length(PRIMEIRO_NOME) DESC, "
    "PRIMEIRO_NOME LIMIT 1) AS PRIMEIRO_NOME,\n"
    "(SELECT CARGO_FUNCAO FROM CRACHAS WHERE CARGO_FUNCAO <> '' ORDER BY length(CARGO_FUNCAO) DESC, "
    "CARGO_FUNCAO LIMIT 1) AS CARGO_FUNCAO,\n"
    "(SELECT SETOR FROM CRACHAS WHERE SETOR <> '' ORDER BY length(SETOR) DESC, SETOR LIMIT 1) AS SETOR,\n"
    "(SELECT CPF FROM CRACHAS WHERE CPF <> '' ORDER BY length(CPF) DESC, CPF LIMIT 1) AS CPF,\n"
    "(SELECT RG FROM CRACHAS WHERE RG <> '' ORDER BY length(RG) DESC, RG LIMIT 1) AS RG,\n"
    "(SELECT PAI FROM CRACHAS WHERE PAI <> '' ORDER BY length(PAI) DESC, PAI LIMIT 1) AS PAI,\n"
    "(SELECT MAE FROM CRACHAS WHERE MAE <> '' ORDER BY length(MAE) DESC, MAE LIMIT 1) AS MAE,\n"
    "(SELECT MAX(date(DATA_ADMISSAO)) FROM CRACHAS) AS DATA_ADMISSAO,\n"
    "(SELECT MAX(date(DATA_NASC)) FROM CRACHAS) AS DATA_NASC,\n"
    "(SELECT MAX(date(VALIDADE)) FROM CRACHAS) AS VALIDADE";

// Stored text of DM.qryDados before a writer replaces it; never run.
inline constexpr char kDadosDesignText[] =
    "SELECT * FROM CRACHAS\n"
    "WHERE ID=:ID";

// Stored text of DM.qryBuscaPorNome; defined but never run.
inline constexpr char kLookupByName[] =
    "SELECT * FROM CRACHAS\n"
    "WHERE NOME like :pNome";

// Used only by the set-up tool and the tests: the program never creates the table.
// On PostgreSQL the texts are not limited to the widths (as in SQLite).
inline constexpr char kCreateTablePostgres[] =
    "CREATE TABLE IF NOT EXISTS crachas (\n"
    "  id INTEGER NOT NULL PRIMARY KEY,\n"
    "  nome VARCHAR NOT NULL,\n"
    "  primeiro_nome VARCHAR,\n"
    "  cargo_funcao VARCHAR,\n"
    "  setor VARCHAR,\n"
    "  data_admissao DATE,\n"
    "  data_nasc DATE,\n"
    "  cpf VARCHAR,\n"
    "  rg VARCHAR,\n"
    "  pai VARCHAR,\n"
    "  mae VARCHAR,\n"
    "  validade DATE,\n"
    "  foto BYTEA,\n"
    "  imprime SMALLINT NOT NULL\n"
    ")";
// The list in name order from the index, every column but the photo beside it.
inline constexpr char kCreateListIndexPostgres[] =
    "CREATE INDEX IF NOT EXISTS crachas_lista ON crachas (nome COLLATE \"C\", id) INCLUDE (primeiro_nome, "
    "cargo_funcao, setor, data_admissao, data_nasc, cpf, rg, pai, mae, validade, imprime)";

inline constexpr char kCreateTable[] =
    "CREATE TABLE CRACHAS (\n"
    "  ID INTEGER NOT NULL PRIMARY KEY,\n"
    "  NOME VARCHAR(60) NOT NULL,\n"
    "  PRIMEIRO_NOME VARCHAR(30),\n"
    "  CARGO_FUNCAO VARCHAR(30),\n"
    "  SETOR VARCHAR(40),\n"
    "  DATA_ADMISSAO DATE,\n"
    "  DATA_NASC DATE,\n"
    "  CPF VARCHAR(20),\n"
    "  RG VARCHAR(20),\n"
    "  PAI VARCHAR(60),\n"
    "  MAE VARCHAR(60),\n"
    "  VALIDADE DATE,\n"
    "  FOTO BLOB,\n"
    "  IMPRIME BOOLEAN NOT NULL\n"
    ")";

// The print history (EMISSOES): one row per card handed to the printer. The
// holder's code is kept without a foreign key, so that Excluir still works and
// the history of a removed holder stays. The copy number (VIA) is counted per
// holder inside the job's transaction; the unique pair keeps two desks from
// giving the same number twice.
inline constexpr char kCreateHistoryTable[] =
    "CREATE TABLE IF NOT EXISTS EMISSOES (\n"
    "  ID INTEGER PRIMARY KEY,\n"
    "  CRACHA_ID INTEGER NOT NULL,\n"
    "  DATA_HORA DATETIME NOT NULL,\n"
    "  OPERADOR VARCHAR(60) NOT NULL,\n"
    "  ESTACAO VARCHAR(60) NOT NULL,\n"
    "  TIPO VARCHAR(5) NOT NULL,\n"
    "  MODELO VARCHAR(255) NOT NULL,\n"
    "  MODELO_SHA256 CHAR(64) NOT NULL,\n"
    "  IMPRESSORA VARCHAR(255) NOT NULL,\n"
    "  VIA INTEGER NOT NULL,\n"
    "  UNIQUE (CRACHA_ID, VIA)\n"
    ")";
inline constexpr char kCreateHistoryIndex[] = "CREATE INDEX IF NOT EXISTS EMISSOES_DATA ON EMISSOES (DATA_HORA)";
// The operators' role needs no right on a sequence to insert: the identity belongs to the table.
inline constexpr char kCreateHistoryTablePostgres[] =
    "CREATE TABLE IF NOT EXISTS emissoes (\n"
    "  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,\n"
    "  cracha_id BIGINT NOT NULL,\n"
    "  data_hora TIMESTAMP(0) NOT NULL,\n"
    "  operador VARCHAR NOT NULL,\n"
    "  estacao VARCHAR NOT NULL,\n"
    "  tipo VARCHAR NOT NULL,\n"
    "  modelo VARCHAR NOT NULL,\n"
    "  modelo_sha256 CHAR(64) NOT NULL,\n"
    "  impressora VARCHAR NOT NULL,\n"
    "  via INTEGER NOT NULL,\n"
    "  UNIQUE (cracha_id, via)\n"
    ")";
inline constexpr char kCreateHistoryIndexPostgres[] =
    "CREATE INDEX IF NOT EXISTS emissoes_data ON emissoes (data_hora)";

// Whether the register has the history table (an older one has not).
inline constexpr char kHistoryTableExists[] =
    "SELECT 1 AS HA FROM sqlite_master WHERE type='table' AND name='EMISSOES' COLLATE NOCASE";

// One card of a job, its copy number the holder's next; returns the number given.
inline constexpr char kInsertIssue[] =
    "INSERT INTO EMISSOES (CRACHA_ID, DATA_HORA, OPERADOR, ESTACAO, TIPO, MODELO, MODELO_SHA256, IMPRESSORA, VIA)\n"
    "SELECT :CRACHA_ID, :DATA_HORA, :OPERADOR, :ESTACAO, :TIPO, :MODELO, :MODELO_SHA256, :IMPRESSORA, "
    "COALESCE(MAX(VIA), 0) + 1 FROM EMISSOES WHERE CRACHA_ID = :CRACHA_ID\n"
    "RETURNING VIA";

// A holder's issued cards, first copy first.
inline constexpr char kIssuesOfHolder[] =
    "SELECT CRACHA_ID, DATA_HORA, OPERADOR, ESTACAO, TIPO, MODELO, MODELO_SHA256, IMPRESSORA, VIA FROM EMISSOES\n"
    "WHERE CRACHA_ID = :CRACHA_ID\n"
    "ORDER BY VIA";

// The last copy of each holder whose code lies from :PRIMEIRO to :ULTIMO: a
// run's holders in one statement, whatever their marks are by then.
inline constexpr char kLastIssues[] =
    "SELECT CRACHA_ID, MAX(VIA) AS VIA, MAX(DATA_HORA) AS DATA_HORA FROM EMISSOES\n"
    "WHERE CRACHA_ID BETWEEN :PRIMEIRO AND :ULTIMO\n"
    "GROUP BY CRACHA_ID";

// The cards issued from :DE up to (not including) :ATE, with the holder's
// name as it stands now, in the order they were issued.
inline constexpr char kIssuesBetween[] =
    "SELECT E.CRACHA_ID, C.NOME, E.DATA_HORA, E.OPERADOR, E.ESTACAO, E.TIPO, E.MODELO, E.MODELO_SHA256, "
    "E.IMPRESSORA, E.VIA FROM EMISSOES E LEFT JOIN CRACHAS C ON C.ID = E.CRACHA_ID\n"
    "WHERE E.DATA_HORA >= :DE AND E.DATA_HORA < :ATE\n"
    "ORDER BY E.DATA_HORA, E.ID";

// What a PostgreSQL form does with the rows' system versions (see Connection::rowVersion).
enum class RowVersions {
    None,
    Read,      // the last column, ROW_VERSION, is each row's version; it is kept and dropped from the result
    Listed,    // as Read, but kept apart as the search list's versions (Connection::listedVersion)
    Written,   // RETURNING code and version of the rows written
    Refreshed, // RETURNING code, version before and version after: a held version is replaced only
               // when it was the row's version before, so another desk's save is not hidden
    Forgotten, // the code's version is dropped
};

struct PostgresForm
{
    const char *text;
    RowVersions versions = RowVersions::None;
    // Run instead of `text` on a record addressed by code: the statement then
    // touches the row only while it is as this desk read it (extra parameter
    // ROW_VERSION) and returns it. A version this desk does not hold is refused.
    const char *checkedText = nullptr;
    // The version checked is the one the search list read, not the form's.
    bool listedVersion = false;
};

// The PostgreSQL form of a statement of this catalogue, given its SQLite
// text; null for a text that runs as it is on both engines.
const PostgresForm *postgresForm(const QString &sqliteText);

} // namespace quorvel::data::statements
