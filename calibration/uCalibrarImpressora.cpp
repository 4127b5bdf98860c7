/*
 * Builds the printer calibration window and drives it. The combo lists the installed printers, the
 * two spin boxes hold the X and Y offsets in millimetres, and the bottom bar prints the test card,
 * saves the offset or closes the window. Choosing a printer loads its saved offset into the boxes
 * and reports it in the status line. Print and save read the boxes as typed and hand the values to
 * the PrinterCalibration in m_calibration. FormShow refills the printer list and needs every
 * widget to exist already, so the constructor calls it last.
 */
#include "calibration/uCalibrarImpressora.h"

#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "app/core/WindowBars.h"
#include "data/DataRoot.h"
#include "data/uDM.h"
#include "platform/Failure.h"
#include "platform/report/Calibration.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

// QPointer turns null when the window is destroyed, so openCalibration can tell whether a window
// is still open.
QPointer<TFormCalibrarImpressora> FormCalibrarImpressora;

namespace msg = quorvel::messages;
namespace cal = quorvel::report::calibration;

namespace {

// The bar's icons, in the white line style of the other windows.
enum class Glyph { Printer, Save, Close };

// Draws the glyph in white, 2-pixel, round-capped lines on a transparent 32 by 32 pixmap.
QIcon lineIcon(Glyph glyph)
{
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (glyph) {
    case Glyph::Printer:
        p.drawRect(QRectF(10, 4, 12, 8));
        p.drawRoundedRect(QRectF(4, 12, 24, 11), 2, 2);
        p.drawRect(QRectF(10, 19, 12, 9));
        p.drawLine(QPointF(16, 21), QPointF(16, 27));
        p.drawLine(QPointF(13, 24), QPointF(19, 24));
        break;
    case Glyph::Save:
        p.drawPolygon(QPolygonF({QPointF(5, 5), QPointF(23, 5), QPointF(27, 9), QPointF(27, 27), QPointF(5, 27)}));
        p.drawRect(QRectF(10, 5, 11, 7));
        p.drawRect(QRectF(9, 17, 14, 10));
        break;
    case Glyph::Close:
        p.drawLine(QPointF(8, 8), QPointF(24, 24));
        p.drawLine(QPointF(24, 8), QPointF(8, 24));
        break;
    }
    p.end();
    return QIcon(pix);
}

QString iniOfTheDesk()
{
    // Empty when there is no data module or no data root; an empty path leaves Save disabled in
    // updateButtons.
    return DM && !DM->dataRoot().isEmpty() ? quorvel::data::iniPath(DM->dataRoot()) : QString();
}

QDoubleSpinBox *offsetBox(QWidget *parent, const char *name)
{
    // Each box holds one decimal place in millimetres, between minus and plus
    // cal::kMaxCalibrationMm, and its arrows move the value by 0.1.
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // Portuguese: a decimal comma, as the operators write it.
    box->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    box->setRange(-cal::kMaxCalibrationMm, cal::kMaxCalibrationMm);
    box->setDecimals(1);
    box->setSingleStep(0.1);
    box->setSuffix(QStringLiteral(" mm"));
    box->setMinimumWidth(120);
    return box;
}

} // namespace

// The ini path is read only once, here, so m_calibration keeps the data root the desk had when the
// window was built.
TFormCalibrarImpressora::TFormCalibrarImpressora(QWidget *parent) : QWidget(parent), m_calibration(iniOfTheDesk())
{
    setObjectName(QStringLiteral("FormCalibrarImpressora"));
    setWindowTitle(QString());
    setWindowIcon(QIcon(QStringLiteral(":/quorvel.png")));
    setFont(quorvel::ui::fonts::segoeUi(12));
    resize(760, 380);
    setMinimumSize(640, 360);

    const auto header = quorvel::ui::headerBand(this, QStringLiteral("Calibrar Impressora"), 347);

    auto *body = new QWidget(this);
    cbImpressora = new QComboBox(body);
    cbImpressora->setObjectName(QStringLiteral("cbImpressora"));
    cbImpressora->setMinimumWidth(360);
    edtX = offsetBox(body, "edtX");
    edtY = offsetBox(body, "edtY");
    auto *hint = new QLabel(
        QStringLiteral("Imprima o cartão de teste e meça onde as linhas do centro caíram. Digite quanto o cartão "
                       "deve andar (em milímetros): X para a direita (negativo para a esquerda), Y para baixo "
                       "(negativo para cima). Imprima de novo para conferir e clique em Salvar."),
        body);
    hint->setObjectName(QStringLiteral("lblInstrucoes"));
    hint->setWordWrap(true);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("&Impressora"), cbImpressora);
    form->addRow(QStringLiteral("Deslocamento &X"), edtX);
    form->addRow(QStringLiteral("Deslocamento &Y"), edtY);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(32, 20, 32, 12);
    bodyLayout->setSpacing(16);
    bodyLayout->addLayout(form);
    bodyLayout->addWidget(hint);
    bodyLayout->addStretch(1);

    QWidget *bottom = quorvel::ui::bottomBar(this);
    lblContagem = quorvel::ui::barCount(bottom);
    lblContagem->setWordWrap(true);
    const auto barButton = [bottom](const char *name, const QString &caption, const QIcon &icon,
                                    const QKeySequence &key, const QString &tip) {
        return quorvel::ui::barCommand(bottom, name, caption, icon, key, tip);
    };
    BtImprimirTeste = barButton("BtImprimirTeste", QStringLiteral("Imprimir Cartão de Teste"), lineIcon(Glyph::Printer),
                                QKeySequence(Qt::CTRL | Qt::Key_P),
                                QStringLiteral("Imprime o cartão de teste com o deslocamento digitado"));
    BtSalvar =
        barButton("BtSalvar", QStringLiteral("Salvar"), lineIcon(Glyph::Save), QKeySequence(Qt::CTRL | Qt::Key_S),
                  QStringLiteral("Grava o deslocamento da impressora em Quorvel.ini"));
    // Escape is Close's shortcut, so the key closes the window.
    BtFechar = barButton("BtFechar", QStringLiteral("Fechar"), lineIcon(Glyph::Close), QKeySequence(Qt::Key_Escape),
                         QStringLiteral("Fecha a janela"));
    // The handlers throw on failure, and they are called here only through msg::guard.
    connect(BtImprimirTeste, &QToolButton::clicked, this, [this] { msg::guard([this] { BtImprimirTesteClick(); }); });
    connect(BtSalvar, &QToolButton::clicked, this, [this] { msg::guard([this] { BtSalvarClick(); }); });
    connect(BtFechar, &QToolButton::clicked, this, &QWidget::close);
    // Fires on every change of selection, the user's included; FormShow blocks it while it refills
    // the list.
    connect(cbImpressora, &QComboBox::currentIndexChanged, this, [this] { msg::guard([this] { printerChosen(); }); });
    auto *bar = new QHBoxLayout(bottom);
    bar->setContentsMargins(14, 3, 3, 3);
    bar->addWidget(lblContagem, 1);
    bar->addWidget(BtImprimirTeste);
    bar->addWidget(BtSalvar);
    bar->addWidget(BtFechar);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(header.band);
    outer->addWidget(header.line);
    outer->addWidget(body, 1);
    outer->addWidget(bottom);

    setTabOrder(cbImpressora, edtX);
    setTabOrder(edtX, edtY);
    setTabOrder(edtY, BtImprimirTeste);
    setTabOrder(BtImprimirTeste, BtSalvar);
    setTabOrder(BtSalvar, BtFechar);

    // Centres the window on the primary screen's free area; with no screen the window stays where
    // Qt places it.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // Called last, so the combo, the boxes and the buttons all exist when the list is filled and
    // printerChosen runs.
    FormShow();
}

TFormCalibrarImpressora::~TFormCalibrarImpressora() = default;

QPointF TFormCalibrarImpressora::offsetTyped() const
{
    // What is in the box even before it is left.
    const auto value = [](QDoubleSpinBox *box) { return box->valueFromText(box->cleanText()); };
    // cleanText drops the " mm" suffix, and valueFromText reads the rest in the box's Portuguese
    // locale, so "1,5 mm" gives 1.5.
    return {value(edtX), value(edtY)};
}

void TFormCalibrarImpressora::FormShow()
{
    const QString chosen = cbImpressora->currentText();
    // Without the blocker, clear and addItems would run printerChosen on each index change, before
    // the old choice is restored.
    const QSignalBlocker block(cbImpressora);
    cbImpressora->clear();
    cbImpressora->addItems(quorvel::calibration::PrinterCalibration::printers());
    // Keeps the earlier printer if it is still installed; otherwise the first entry stays
    // selected, which is the system default when there is one.
    if (const int at = cbImpressora->findText(chosen); at >= 0)
        cbImpressora->setCurrentIndex(at);
    // Called directly because the signals were blocked. With no printers it shows the empty-list
    // message and disables both commands.
    printerChosen();
}

void TFormCalibrarImpressora::printerChosen()
{
    const QString printer = cbImpressora->currentText();
    QString bad;
    // With no printer the boxes are reset to 0 and 0, and the ini is not read.
    const QPointF saved = printer.isEmpty() ? QPointF() : m_calibration.saved(printer, &bad);
    edtX->setValue(saved.x());
    edtY->setValue(saved.y());
    // A saved (0, 0) is a null QPointF, so it is reported as "sem calibração", the same as having
    // no entry.
    if (printer.isEmpty())
        lblContagem->setText(QStringLiteral("Não há nenhuma impressora instalada neste computador."));
    else if (!bad.isEmpty())
        lblContagem->setText(cal::badValueText(printer, bad));
    else
        lblContagem->setText(saved.isNull()
                                 ? QStringLiteral("%1: sem calibração").arg(printer)
                                 : QStringLiteral("Calibração salva de %1: %2").arg(printer, cal::format(saved)));
    updateButtons();
}

void TFormCalibrarImpressora::updateButtons()
{
    const bool printer = cbImpressora->count() > 0;
    BtImprimirTeste->setEnabled(printer);
    // Printing needs only a printer in the list; Save also needs an ini path, which exists only
    // when there is a data root.
    BtSalvar->setEnabled(printer && !m_calibration.iniPath().isEmpty());
}

void TFormCalibrarImpressora::BtImprimirTesteClick()
{
    const QString printer = cbImpressora->currentText();
    const QPointF offset = offsetTyped();
    // The cursor is restored on both paths: before any exception is rethrown to the guard, and
    // after a print that succeeds.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int pages = 0;
    try {
        pages = quorvel::calibration::PrinterCalibration::printTestCard(printer, offset);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // The page count is the one printPages returned, and the text is set only after printing
    // returns.
    lblContagem->setText(QStringLiteral("Cartão de teste enviado para %1 com %2 (%3 página)")
                             .arg(printer, cal::format(offset))
                             .arg(pages));
}

void TFormCalibrarImpressora::BtSalvarClick()
{
    const QString printer = cbImpressora->currentText();
    const QPointF offset = offsetTyped();
    // Throws Failure when the ini cannot be written, in which case the status line keeps its
    // previous text.
    m_calibration.save(printer, offset);
    lblContagem->setText(QStringLiteral("Calibração de %1 salva: %2").arg(printer, cal::format(offset)));
}

namespace quorvel::calibration {

void openCalibration()
{
    // The callback reruns FormShow, so a window that is already open reads the printers and saved
    // offset afresh.
    TAcoes::OpcaoClick(FormCalibrarImpressora, [](TFormCalibrarImpressora *w) { w->FormShow(); });
}

} // namespace quorvel::calibration
