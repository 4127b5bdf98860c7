/*
 * Builds a read-only modal dialog that lists the cards issued to one holder, one table row per
 * card in the order the list arrives, with a count in the bottom bar. showIssuedCards checks that
 * the data module and the print history are available, reads the holder's cards through the main
 * connection and runs the dialog. The constructor only lays out widgets and fills them from the
 * list it is given; it reads nothing itself.
 */
#include "registration/uEmissoesTitular.h"

#include "data/uDM.h"
#include "platform/Failure.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/SystemIntegration.h"
#include "app/core/WindowBars.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace fonts = quorvel::ui::fonts;
using quorvel::data::IssuedCard;
using quorvel::data::PrintHistory;

QString TFormEmissoesTitular::kindText(bool batch)
{
    // Fills the "Impressão" column: a batch print maps to "Geral", a single one to "Única".
    return batch ? QStringLiteral("Geral") : QStringLiteral("Única");
}

TFormEmissoesTitular::TFormEmissoesTitular(qint64 code, const QString &name, const QList<IssuedCard> &cards,
                                           QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormEmissoesTitular"));
    setWindowTitle(QStringLiteral("Crachás Emitidos"));
    setFont(fonts::segoeUi(12));
    resize(900, 420);
    setSizeGripEnabled(true);

    const auto header = quorvel::ui::headerBand(this, QStringLiteral("Crachás Emitidos"), 600);

    auto *info = new QWidget(this);
    info->setObjectName(QStringLiteral("pnlTitular"));
    info->setAutoFillBackground(true);
    quorvel::ui::setColor(info, QPalette::Window, QColor(0xF4, 0xF4, 0xF4));
    // The code is formatted as a number and the name is trimmed, so code 101 with a name padded by
    // spaces shows as "Código 101 — " followed by the bare name.
    lblTitular = new QLabel(QStringLiteral("Código %1 — %2").arg(code).arg(name.trimmed()), info);
    lblTitular->setObjectName(QStringLiteral("lblTitular"));
    lblTitular->setFont(fonts::segoeUi(12, true));
    auto *infoLayout = new QHBoxLayout(info);
    infoLayout->setContentsMargins(22, 8, 22, 8);
    infoLayout->addWidget(lblTitular);

    // The row count is fixed up front from the list. The 8 columns must match both the header
    // labels and the 8 texts built per card, with the template hash at index 7.
    grdEmissoes = new QTableWidget(int(cards.size()), 8, this);
    grdEmissoes->setObjectName(QStringLiteral("grdEmissoes"));
    grdEmissoes->setHorizontalHeaderLabels({QStringLiteral("Via"), QStringLiteral("Data e hora"),
                                            QStringLiteral("Impressão"), QStringLiteral("Operador"),
                                            QStringLiteral("Estação"), QStringLiteral("Impressora"),
                                            QStringLiteral("Modelo"), QStringLiteral("SHA-256 do modelo")});
    grdEmissoes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdEmissoes->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdEmissoes->setSelectionMode(QAbstractItemView::SingleSelection);
    grdEmissoes->setAlternatingRowColors(true);
    grdEmissoes->setTabKeyNavigation(false);
    grdEmissoes->verticalHeader()->hide();
    grdEmissoes->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < cards.size(); ++row) {
        const IssuedCard &c = cards.at(row);
        const QStringList texts{PrintHistory::ordinal(c.copy),
                                c.issued.toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                                kindText(c.batch),
                                c.operatorName,
                                c.desk,
                                c.printerName,
                                c.templateName,
                                c.templateSha256};
        for (int column = 0; column < texts.size(); ++column) {
            auto *item = new QTableWidgetItem(texts.at(column));
            // The hash column is capped at 160 px below, so its full text is offered as a tooltip
            // instead.
            if (column == 7)
                item->setToolTip(texts.at(column));
            grdEmissoes->setItem(row, column, item);
        }
    }
    // Widths are fitted to the contents first, then the hash column is narrowed so a long hash
    // cannot widen the table. The stretched last section still lets it grow with the window.
    grdEmissoes->resizeColumnsToContents();
    grdEmissoes->setColumnWidth(7, 160);
    // The guard keeps an empty list from asking for row -1; otherwise the last row of the list is
    // selected.
    if (!cards.isEmpty())
        grdEmissoes->selectRow(int(cards.size()) - 1);

    QWidget *bottom = quorvel::ui::bottomBar(this);
    lblContagem = quorvel::ui::barCount(bottom);
    // 0 cards gives "Nenhum crachá impresso.", 1 the singular text, and 3 gives "3 crachás
    // impressos.".
    lblContagem->setText(cards.isEmpty() ? QStringLiteral("Nenhum crachá impresso.")
                         : cards.size() == 1 ? QStringLiteral("1 crachá impresso.")
                                             : QStringLiteral("%1 crachás impressos.").arg(cards.size()));
    BtFechar = quorvel::ui::barButton(bottom, "BtFechar");
    BtFechar->setText(QStringLiteral("Fechar"));
    BtFechar->setIcon(QIcon(QStringLiteral(":/cadastro/5-fechar.png")));
    BtFechar->setFixedHeight(43);
    connect(BtFechar, &QToolButton::clicked, this, &QDialog::accept);
    auto *bar = new QHBoxLayout(bottom);
    bar->setContentsMargins(14, 3, 3, 3);
    bar->addWidget(lblContagem, 1);
    bar->addWidget(BtFechar);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(header.band);
    outer->addWidget(header.line);
    outer->addWidget(info);
    outer->addWidget(grdEmissoes, 1);
    outer->addWidget(bottom);
    grdEmissoes->setFocus();
}

namespace quorvel::registration {

void showIssuedCards(qint64 code, const QString &name, QWidget *parent)
{
    // Both checks throw before any dialog is built, so the window never opens without the history
    // to show.
    if (!DM)
        throw Failure(QStringLiteral("A conexão com o banco de dados não está aberta."));
    if (!PrintHistory::available(DM->FDConn))
        throw Failure(QStringLiteral("Histórico de emissões desligado: execute o quorvel-setup."));
    // The list is read once, here. The dialog lives on the stack and exec blocks until Fechar or
    // Escape, so it is destroyed on return and its result is ignored.
    TFormEmissoesTitular dialog(code, name, PrintHistory::cardsOf(DM->FDConn, code), parent);
    dialog.exec();
}

} // namespace quorvel::registration
