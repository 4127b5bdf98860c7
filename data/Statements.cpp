/*
 * Gives each statement of the SQLite catalogue in Statements.h its PostgreSQL counterpart, which
 * returns the same columns under the same upper-case names and the same rows in the same order.
 * The forms are file-local PostgresForm constants assembled from string macros, each undefined
 * after its last use. postgresForm looks a SQLite text up in a table built on its first call and
 * answers with the matching form. Some forms serve two SQLite texts, and any text missing from the
 * table gets null.
 */
#include "data/Statements.h"

#include <QHash>

namespace quorvel::data::statements {

namespace {

// The record's columns in table order under the names SQLite gives them
// (PostgreSQL folds unquoted names to lower case). FOTO and IMPRIME follow
// where each statement wants them.
#define QUORVEL_PG_COLUMNS                                                                                          \
    "id AS \"ID\", nome AS \"NOME\", primeiro_nome AS \"PRIMEIRO_NOME\", cargo_funcao AS \"CARGO_FUNCAO\", "        \
    "setor AS \"SETOR\", data_admissao AS \"DATA_ADMISSAO\", data_nasc AS \"DATA_NASC\", cpf AS \"CPF\", "           \
    "rg AS \"RG\", pai AS \"PAI\", mae AS \"MAE\", validade AS \"VALIDADE\""
// The full record in the column order of kCreateTable, so it stands in for SELECT * on the SQLite
// table.
#define QUORVEL_PG_RECORD QUORVEL_PG_COLUMNS ", foto AS \"FOTO\", imprime AS \"IMPRIME\""
// SQLite's LIKE: ASCII letters without regard to case, other characters as
// they are, % and _ as wild cards, no escape character. SQLite's ORDER BY:
// bytes of the UTF-8 text.
#define QUORVEL_PG_NAME_BEGINS(param) "nome COLLATE \"C\" ILIKE CAST(" param " AS VARCHAR) || '%' ESCAPE ''"
// The id as second key gives rows with equal names a fixed order, by code.
#define QUORVEL_PG_BY_NAME "ORDER BY nome COLLATE \"C\", id"
// The same assignments as kUpdateRecord: ID is both written and matched through one parameter, so
// the record keeps its code.
#define QUORVEL_PG_SET                                                                                              \
    "UPDATE crachas SET id=:ID, nome=:NOME, primeiro_nome=:PRIMEIRO_NOME, cargo_funcao=:CARGO_FUNCAO, "             \
    "setor=:SETOR, data_admissao=:DATA_ADMISSAO, data_nasc=:DATA_NASC, cpf=:CPF, rg=:RG, pai=:PAI, mae=:MAE, "      \
    "validade=:VALIDADE, foto=:FOTO, imprime=:IMPRIME WHERE id=:ID"
// The code and new system version of each row written, as RowVersions::Written expects; xmin is
// compared as text with :ROW_VERSION elsewhere.
#define QUORVEL_PG_RETURNING " RETURNING id, xmin::text"

// CAST types the parameter before || joins it with '%', and ESCAPE '' turns off the escape
// character, so the typed text is taken as written. For example :NOME "ana" becomes "ana%" and
// matches "Ana Lima" and "ANABELA".
const PostgresForm kList{"SELECT " QUORVEL_PG_RECORD " FROM crachas\n"
                         "WHERE " QUORVEL_PG_NAME_BEGINS(":NOME") "\n" QUORVEL_PG_BY_NAME};
// Each row's version comes with it: a deletion from the list is checked against what the list showed.
const PostgresForm kListWithoutPhoto{"SELECT " QUORVEL_PG_COLUMNS ", NULL::bytea AS \"FOTO\", imprime AS \"IMPRIME\", "
                                     "xmin::text AS \"ROW_VERSION\" FROM crachas\n"
                                     "WHERE " QUORVEL_PG_NAME_BEGINS(":NOME") "\n" QUORVEL_PG_BY_NAME,
                                     RowVersions::Listed};
// Serves both kRecordForInclusion and kSingleBadge, whose SQLite texts differ only in case and a
// trailing blank.
const PostgresForm kByCode{"SELECT " QUORVEL_PG_RECORD " FROM crachas\nWHERE id=:ID"};
// The form is filled from this read: its version is kept for Alterar.
const PostgresForm kLookup{"SELECT " QUORVEL_PG_RECORD ", xmin::text AS \"ROW_VERSION\" FROM crachas\nWHERE id=:ID",
                           RowVersions::Read};
// IMPRIME is a smallint here, so the test is against the number 1.
const PostgresForm kMarked{"SELECT " QUORVEL_PG_RECORD " FROM crachas\nWHERE imprime = 1\n" QUORVEL_PG_BY_NAME};
// With no rowid, ROW_ID carries the code; kPhoto and kPhotoStart then find the row by id.
const PostgresForm kSingleCards{"SELECT id AS \"ROW_ID\", " QUORVEL_PG_COLUMNS ", imprime AS \"IMPRIME\" FROM crachas\n"
                                "WHERE id=:ID"};
const PostgresForm kMarkedCards{"SELECT id AS \"ROW_ID\", " QUORVEL_PG_COLUMNS ", imprime AS \"IMPRIME\" FROM crachas\n"
                                "WHERE imprime = 1\n" QUORVEL_PG_BY_NAME};
// The parameter keeps its SQLite name, so callers bind ROW_ID on both engines, here holding the
// code.
const PostgresForm kPhoto{"SELECT foto AS \"FOTO\" FROM crachas WHERE id=:ROW_ID"};
// substring() of a stored bytea fetches only the slice asked for.
const PostgresForm kPhotoStart{"SELECT substring(foto from 1 for CAST(:BYTES AS INTEGER)) AS \"FOTO_INICIO\", "
                               "octet_length(foto) AS \"FOTO_TAMANHO\" FROM crachas WHERE id=:ROW_ID"};
// The same parameter names as kInsertRecord, with the new row's version returned.
const PostgresForm kInsert{
    "INSERT INTO crachas (id, nome, primeiro_nome, cargo_funcao, setor, data_admissao, data_nasc, cpf, rg, pai, mae, "
    "validade, foto, imprime) VALUES(:ID, :NOME, :PRIMEIRO_NOME, :CARGO_FUNCAO, :SETOR, :DATA_ADMISSAO, :DATA_NASC, "
    ":CPF, :RG, :PAI, :MAE, :VALIDADE, :FOTO, :IMPRIME)" QUORVEL_PG_RETURNING,
    RowVersions::Written};
// The checked text adds the version test: once another desk has saved, xmin differs, no row
// matches and nothing comes back.
const PostgresForm kUpdate{QUORVEL_PG_SET QUORVEL_PG_RETURNING, RowVersions::Written,
                           QUORVEL_PG_SET " AND xmin::text=:ROW_VERSION" QUORVEL_PG_RETURNING};
#define QUORVEL_PG_ANONYMIZE                                                                                      \
    "UPDATE crachas SET nome=:NOME, primeiro_nome='', cpf='', rg='', pai='', mae='', data_admissao=NULL, "         \
    "data_nasc=NULL, validade=NULL, foto=NULL, imprime=0 WHERE id=:ID"
// Only while the row is as this desk read it, as Alterar.
const PostgresForm kAnonymizeForm{QUORVEL_PG_ANONYMIZE QUORVEL_PG_RETURNING, RowVersions::Written,
                                  QUORVEL_PG_ANONYMIZE " AND xmin::text=:ROW_VERSION" QUORVEL_PG_RETURNING};
#undef QUORVEL_PG_ANONYMIZE
// A code beyond 32 bits matches nothing instead of failing the cast to the column's type.
#define QUORVEL_PG_DELETE "DELETE FROM crachas WHERE id=CAST(:ID AS BIGINT)"
// RETURNING id lets the caller tell a deletion that matched from one refused by a changed version.
#define QUORVEL_PG_DELETE_CHECKED QUORVEL_PG_DELETE " AND xmin::text=:ROW_VERSION RETURNING id"
// The same texts as kDeleteListed; only the version checked differs.
const PostgresForm kDelete{QUORVEL_PG_DELETE, RowVersions::Forgotten, QUORVEL_PG_DELETE_CHECKED};
// listedVersion makes the check use the version the search list read; the SQLite text differs from
// kDeleteRecord only by a line break.
const PostgresForm kDeleteListed{QUORVEL_PG_DELETE, RowVersions::Forgotten, QUORVEL_PG_DELETE_CHECKED, true};
#undef QUORVEL_PG_DELETE
#undef QUORVEL_PG_DELETE_CHECKED
// The rows locked and their versions read first, in the same statement, so
// that a version held here is refreshed only when nobody saved in between.
#define QUORVEL_PG_MARKING(where, mark)                                                                             \
    "WITH o AS (SELECT id, xmin::text AS v FROM crachas WHERE " where " FOR UPDATE) "                              \
    "UPDATE crachas c SET imprime=" mark " FROM o WHERE c.id=o.id RETURNING c.id, o.v, c.xmin::text"
// Rows already unmarked are left alone, so that their versions stay.
const PostgresForm kUnmark{QUORVEL_PG_MARKING("imprime<>:0", ":0"), RowVersions::Refreshed};
// A literal 0 where kUnmark uses the parameter :0.
const PostgresForm kUnmarkOne{QUORVEL_PG_MARKING("id=:ID AND imprime<>0", "0"), RowVersions::Refreshed};
// The alias is quoted so the column keeps the upper-case name MARCADOS.
const PostgresForm kMarkedCount{"SELECT COUNT(*) AS \"MARCADOS\" FROM crachas WHERE imprime = 1"};
// VALIDADE is a DATE, so it is compared and sorted directly; a NULL validity never satisfies <=
// and is never listed.
const PostgresForm kRenewalList{"SELECT id AS \"ID\", nome AS \"NOME\", setor AS \"SETOR\", validade AS \"VALIDADE\", "
                                "imprime AS \"IMPRIME\" FROM crachas\n"
                                "WHERE validade <= CAST(:LIMITE AS DATE)\n"
                                "ORDER BY validade, nome COLLATE \"C\", id"};
// A row already marked keeps its version.
const PostgresForm kMark{QUORVEL_PG_MARKING("id=:ID AND imprime<>1", "1"), RowVersions::Refreshed};
// Locks and reads the versions of the holders in the period not yet marked, then marks them,
// returning code, old and new version for Refreshed.
const PostgresForm kMarkRenewalList{QUORVEL_PG_MARKING("validade <= CAST(:LIMITE AS DATE) AND imprime<>1", "1"),
                                    RowVersions::Refreshed};
#undef QUORVEL_PG_MARKING
// Locked, so that what Desmarcar todos records is what it unmarks.
const PostgresForm kRenewalCodeList{"SELECT id AS \"ID\" FROM crachas\n"
                                  "WHERE validade <= CAST(:LIMITE AS DATE) AND imprime<>1 FOR UPDATE"};
// Same condition as kMarkedCodes; FOR UPDATE holds these rows until the transaction ends.
const PostgresForm kMarkedCodeList{"SELECT id AS \"ID\" FROM crachas WHERE imprime<>0 FOR UPDATE"};
// Only the codes; no versions are taken.
const PostgresForm kCodes{"SELECT id AS \"ID\" FROM crachas"};
// No '%' is appended: the caller's pattern is used as given, as in kLookupByName.
const PostgresForm kByName{"SELECT " QUORVEL_PG_RECORD " FROM crachas\n"
                           "WHERE nome COLLATE \"C\" ILIKE CAST(:pNome AS VARCHAR) ESCAPE ''"};

// The designer's statements: no row versions, so they never disturb what the
// registration window holds.
const PostgresForm kNames{"SELECT id AS \"ID\", nome AS \"NOME\" FROM crachas\n"
                          "WHERE " QUORVEL_PG_NAME_BEGINS(":NOME") "\n" QUORVEL_PG_BY_NAME "\n"
                          "LIMIT CAST(:LIMITE AS BIGINT)"};
// The longest non-empty value, ties broken by byte order. NULL also fails <> '', and with no row
// left the subquery gives NULL. For example "Ana" and "Bia" both have length 3, so "Ana" is
// chosen.
#define QUORVEL_PG_LONGEST(column)                                                                                  \
    "(SELECT " column " FROM crachas WHERE " column " <> '' ORDER BY length(" column ") DESC, " column              \
    " COLLATE \"C\" LIMIT 1)"
// The code with the most digits, ties going to the highest: between 99 and 10 it returns 99. The
// dates are DATE columns, so MAX needs no date().
const PostgresForm kLongest{"SELECT\n"
                            "(SELECT id FROM crachas ORDER BY length(id::text) DESC, id DESC LIMIT 1) AS \"ID\",\n"
                            QUORVEL_PG_LONGEST("nome") " AS \"NOME\",\n"
                            QUORVEL_PG_LONGEST("primeiro_nome") " AS \"PRIMEIRO_NOME\",\n"
                            QUORVEL_PG_LONGEST("cargo_funcao") " AS \"CARGO_FUNCAO\",\n"
                            QUORVEL_PG_LONGEST("setor") " AS \"SETOR\",\n"
                            QUORVEL_PG_LONGEST("cpf") " AS \"CPF\",\n"
                            QUORVEL_PG_LONGEST("rg") " AS \"RG\",\n"
                            QUORVEL_PG_LONGEST("pai") " AS \"PAI\",\n"
                            QUORVEL_PG_LONGEST("mae") " AS \"MAE\",\n"
                            "(SELECT MAX(data_admissao) FROM crachas) AS \"DATA_ADMISSAO\",\n"
                            "(SELECT MAX(data_nasc) FROM crachas) AS \"DATA_NASC\",\n"
                            "(SELECT MAX(validade) FROM crachas) AS \"VALIDADE\""};
#undef QUORVEL_PG_LONGEST

// The print history: the desk's time as a timestamp, the columns under SQLite's names.
#define QUORVEL_PG_ISSUE                                                                                            \
    "cracha_id AS \"CRACHA_ID\", data_hora AS \"DATA_HORA\", operador AS \"OPERADOR\", estacao AS \"ESTACAO\", "    \
    "tipo AS \"TIPO\", modelo AS \"MODELO\", modelo_sha256 AS \"MODELO_SHA256\", impressora AS \"IMPRESSORA\", "    \
    "via AS \"VIA\""
// Unquoted names fold to lower case, so the table is looked for as 'emissoes' in the current
// schema; a row HA exists only when it is there.
const PostgresForm kHistoryExists{"SELECT 1 AS \"HA\" FROM information_schema.tables "
                                  "WHERE table_schema = current_schema() AND table_name = 'emissoes'"};
// The casts give each parameter a type. MAX over the holder's rows always yields one row, so one
// issue is inserted even for a first copy. For example no copies gives COALESCE(NULL, 0) + 1 = 1,
// and copies 1 and 2 give 3. UNIQUE (cracha_id, via) refuses a number given twice.
const PostgresForm kIssue{
    "INSERT INTO emissoes (cracha_id, data_hora, operador, estacao, tipo, modelo, modelo_sha256, impressora, via)\n"
    "SELECT CAST(:CRACHA_ID AS BIGINT), CAST(:DATA_HORA AS TIMESTAMP), CAST(:OPERADOR AS VARCHAR), "
    "CAST(:ESTACAO AS VARCHAR), CAST(:TIPO AS VARCHAR), CAST(:MODELO AS VARCHAR), CAST(:MODELO_SHA256 AS CHAR(64)), "
    "CAST(:IMPRESSORA AS VARCHAR), COALESCE(MAX(via), 0) + 1 FROM emissoes WHERE cracha_id = CAST(:CRACHA_ID AS BIGINT)\n"
    "RETURNING via AS \"VIA\""};
// First copy first, as in kIssuesOfHolder.
const PostgresForm kIssuesOf{"SELECT " QUORVEL_PG_ISSUE " FROM emissoes\n"
                             "WHERE cracha_id = CAST(:CRACHA_ID AS BIGINT)\nORDER BY via"};
// One row per holder in the range; VIA and DATA_HORA are separate maxima.
const PostgresForm kLast{"SELECT cracha_id AS \"CRACHA_ID\", MAX(via) AS \"VIA\", MAX(data_hora) AS \"DATA_HORA\" "
                         "FROM emissoes\n"
                         "WHERE cracha_id BETWEEN CAST(:PRIMEIRO AS BIGINT) AND CAST(:ULTIMO AS BIGINT)\n"
                         "GROUP BY cracha_id"};
// A half-open period: an issue at exactly :ATE belongs to the next one. The LEFT JOIN keeps issues
// of removed holders, with a NULL name; equal times follow the issue id.
const PostgresForm kIssuesIn{"SELECT e.cracha_id AS \"CRACHA_ID\", c.nome AS \"NOME\", e.data_hora AS \"DATA_HORA\", "
                             "e.operador AS \"OPERADOR\", e.estacao AS \"ESTACAO\", e.tipo AS \"TIPO\", "
                             "e.modelo AS \"MODELO\", e.modelo_sha256 AS \"MODELO_SHA256\", "
                             "e.impressora AS \"IMPRESSORA\", e.via AS \"VIA\" "
                             "FROM emissoes e LEFT JOIN crachas c ON c.id = e.cracha_id\n"
                             "WHERE e.data_hora >= CAST(:DE AS TIMESTAMP) AND e.data_hora < CAST(:ATE AS TIMESTAMP)\n"
                             "ORDER BY e.data_hora, e.id"};
#undef QUORVEL_PG_ISSUE

#undef QUORVEL_PG_COLUMNS
#undef QUORVEL_PG_RECORD
#undef QUORVEL_PG_NAME_BEGINS
#undef QUORVEL_PG_BY_NAME
#undef QUORVEL_PG_SET
#undef QUORVEL_PG_RETURNING

} // namespace

// The match is on the exact text, so a text differing by one blank or letter case gets null and
// runs unchanged.
const PostgresForm *postgresForm(const QString &sqliteText)
{
    // A function-local static, built once on first use; C++ makes that initialisation thread-safe.
    // The keys are the catalogue texts read as UTF-8.
    static const QHash<QString, const PostgresForm *> forms = {
        {QString::fromUtf8(kListStatement), &kList},
        {QString::fromUtf8(kListStatementWithoutPhoto), &kListWithoutPhoto},
        {QString::fromUtf8(kRecordForInclusion), &kByCode},
        {QString::fromUtf8(kLookupByCode), &kLookup},
        {QString::fromUtf8(kSingleBadge), &kByCode},
        {QString::fromUtf8(kMarkedBadges), &kMarked},
        {QString::fromUtf8(kSingleBadgeCards), &kSingleCards},
        {QString::fromUtf8(kMarkedBadgeCards), &kMarkedCards},
        {QString::fromUtf8(kPhotoByRow), &kPhoto},
        {QString::fromUtf8(kPhotoStartByRow), &kPhotoStart},
        {QString::fromUtf8(kInsertRecord), &kInsert},
        {QString::fromUtf8(kUpdateRecord), &kUpdate},
        {QString::fromUtf8(kDeleteRecord), &kDelete},
        {QString::fromUtf8(kDeleteListedRecord), &kDeleteListed},
        {QString::fromUtf8(kUnmarkAll), &kUnmark},
        {QString::fromUtf8(kUnmarkPrinted), &kUnmarkOne},
        {QString::fromUtf8(kCountMarked), &kMarkedCount},
        {QString::fromUtf8(kLookupByName), &kByName},
        {QString::fromUtf8(kRenewals), &kRenewalList},
        {QString::fromUtf8(kMarkForPrinting), &kMark},
        {QString::fromUtf8(kMarkRenewals), &kMarkRenewalList},
        {QString::fromUtf8(kAllCodes), &kCodes},
        {QString::fromUtf8(kAnonymize), &kAnonymizeForm},
        {QString::fromUtf8(kMarkedCodes), &kMarkedCodeList},
        {QString::fromUtf8(kRenewalCodesToMark), &kRenewalCodeList},
        {QString::fromUtf8(kHistoryTableExists), &kHistoryExists},
        {QString::fromUtf8(kInsertIssue), &kIssue},
        {QString::fromUtf8(kIssuesOfHolder), &kIssuesOf},
        {QString::fromUtf8(kLastIssues), &kLast},
        {QString::fromUtf8(kIssuesBetween), &kIssuesIn},
        {QString::fromUtf8(kHolderNames), &kNames},
        {QString::fromUtf8(kLongestValues), &kLongest},
    };
    // Null for any text the table does not hold.
    return forms.value(sqliteText, nullptr);
}

} // namespace quorvel::data::statements
