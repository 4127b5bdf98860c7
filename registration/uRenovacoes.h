#pragma once

#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "registration/SearchGrid.h"

class QLabel;
class QSpinBox;
class QTimer;
class QToolButton;

namespace quorvel::data {
class Query;
}
namespace quorvel::registration {
class SearchListModel;
}
namespace quorvel::ui {
class TEvMsgDlg;
}

// Renewals: the holders whose validity has passed or ends within a number of
// days, soonest first, and a command that marks them (or the selected ones)
// for the next batch print. Read afresh each time the window is shown, and
// when the day has changed while it stays open.
class TFormRenovacoes : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDefaultDays = 30;

    explicit TFormRenovacoes(QWidget *parent = nullptr);
    ~TFormRenovacoes() override;

    QWidget *PnlTop;
    QLabel *lblTitle;
    QWidget *pnlFiltro;
    QLabel *lblDias;
    QSpinBox *spnDias;
    QLabel *lblPeriodo;
    quorvel::registration::SearchGrid *DBGrid1;
    QWidget *pnlBottom;
    QLabel *lblContagem;
    QToolButton *BtMarcar;
    QToolButton *BtFechar;
    quorvel::data::Query *qryRenovacoes;
    quorvel::registration::SearchListModel *dsRenovacoes;
    quorvel::ui::TEvMsgDlg *EvMsgDlg1;
    // Looks now and then whether the day has changed under an open window.
    QTimer *tmrDia;

    // The day the list was read on; validities up to limit() are listed.
    QDate today() const { return m_today; }
    QDate limit() const { return m_today.addDays(m_days); }
    // The codes of the rows the grid shows, in their order, and of the selected rows.
    // Throw naming a row whose stored code is not a whole number.
    QList<qint64> listedCodes() const;
    QList<qint64> selectedCodes() const;

    // Handlers (run inside the command guard).
    void FormShow();
    void Listar();
    void BtMarcarClick();

protected:
    void changeEvent(QEvent *event) override;

private:
    // The period is counted from today: a list read on another day is read
    // again. Returns whether it was.
    bool readAgainIfDayChanged();
    void updateCount();
    QList<qint64> codesOf(const QList<int> &rows) const;

    QDate m_today;
    int m_days = kDefaultDays;
    bool m_listStarted = false;
};

extern QPointer<TFormRenovacoes> FormRenovacoes;

namespace quorvel::registration {
// Opens the window, or brings it back, and reads the list afresh.
void openRenewals();
} // namespace quorvel::registration
