#pragma once

#include "registration/IssuesReport.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;
class QToolButton;

// "Emissões": the cards issued in a period (today, this month or a chosen
// range), with counts per day and per operator; printed through the
// program's preview and exported as CSV for a spreadsheet. Read afresh each
// time the window is shown and when the period changes.
class TFormEmissoes : public QWidget
{
    Q_OBJECT
public:
    explicit TFormEmissoes(QWidget *parent = nullptr);
    ~TFormEmissoes() override;

    enum Period { Today = 0, ThisMonth = 1, Chosen = 2 };

    QLabel *lblPeriodo = nullptr;
    QComboBox *cbPeriodo = nullptr;
    QDateEdit *dtDe = nullptr;
    QDateEdit *dtAte = nullptr;
    QTableWidget *grdEmissoes = nullptr;
    QTableWidget *grdPorDia = nullptr;
    QTableWidget *grdPorOperador = nullptr;
    QLabel *lblContagem = nullptr;
    QToolButton *BtImprimir = nullptr;
    QToolButton *BtExportar = nullptr;
    QToolButton *BtFechar = nullptr;

    const quorvel::registration::IssuesInPeriod &issues() const { return m_issues; }

    // Handlers (run inside the command guard).
    void FormShow();
    void Listar();
    void BtImprimirClick();
    void BtExportarClick();
    // Writes the CSV to `path`; throws quorvel::Failure naming it.
    void exportTo(const QString &path) const;

private:
    void periodChanged();
    void fill();

    quorvel::registration::IssuesInPeriod m_issues;
};

extern QPointer<TFormEmissoes> FormEmissoes;

namespace quorvel::registration {
// Opens the window, or brings it back, and reads the list afresh.
void openIssues();
} // namespace quorvel::registration
