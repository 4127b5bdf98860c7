#pragma once

#include "data/PrintHistory.h"

#include <QDialog>

class QLabel;
class QTableWidget;
class QToolButton;

// The cards issued to one holder, first copy first: when, how, by whom, at
// which desk, on which printer and from which template. Read only.
class TFormEmissoesTitular : public QDialog
{
    Q_OBJECT
public:
    TFormEmissoesTitular(qint64 code, const QString &name, const QList<quorvel::data::IssuedCard> &cards,
                         QWidget *parent = nullptr);

    QLabel *lblTitular = nullptr;
    QTableWidget *grdEmissoes = nullptr;
    QLabel *lblContagem = nullptr;
    QToolButton *BtFechar = nullptr;

    // "Única" or "Geral", as the print windows are called.
    static QString kindText(bool batch);
};

namespace quorvel::registration {
// Opens the holder's list, modal, read from the register now.
void showIssuedCards(qint64 code, const QString &name, QWidget *parent);
} // namespace quorvel::registration
