#pragma once

#include "calibration/PrinterCalibration.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QToolButton;

// "Calibrar Impressora": the operator picks a printer, prints the test card
// with the offset typed, measures it, and saves the offset in Quorvel.ini
// [Calibracao] for the badges that printer prints from then on.
class TFormCalibrarImpressora : public QWidget
{
    Q_OBJECT
public:
    explicit TFormCalibrarImpressora(QWidget *parent = nullptr);
    ~TFormCalibrarImpressora() override;

    QComboBox *cbImpressora = nullptr;
    QDoubleSpinBox *edtX = nullptr;
    QDoubleSpinBox *edtY = nullptr;
    QLabel *lblContagem = nullptr; // the bar's status line
    QToolButton *BtImprimirTeste = nullptr;
    QToolButton *BtSalvar = nullptr;
    QToolButton *BtFechar = nullptr;

    QPointF offsetTyped() const;

    // Handlers (run inside the command guard).
    void FormShow();
    void BtImprimirTesteClick();
    void BtSalvarClick();

private:
    void printerChosen();
    void updateButtons();

    quorvel::calibration::PrinterCalibration m_calibration;
};

extern QPointer<TFormCalibrarImpressora> FormCalibrarImpressora;

namespace quorvel::calibration {
// Opens the window, or brings it back, with the printers read afresh.
void openCalibration();
} // namespace quorvel::calibration
