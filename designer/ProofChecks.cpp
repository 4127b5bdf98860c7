/*
 * Checks a card template before it prints and reports, for each element, problems that would show
 * on the printed card. runChecks hands the input to a Checker, which reads the template's device
 * settings once to get the print resolution and whether the printer is in grayscale. It then walks
 * the front, and the back when the template has one, element by element. Each element gets the
 * placement check, then by kind a text-fit, QR-module or picture-resolution check, and the colour
 * check only in grayscale. Every finding is stored with the side, index and display name current
 * at that moment.
 */
#include "designer/ProofChecks.h"

#include "platform/report/DeviceSettings.h"
#include "platform/report/PagePrinter.h"
#include "platform/ui/Fonts.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace quorvel::designer {

using report::CardSide;
using report::Element;
using report::ElementKind;
using report::ReportDefinition;

namespace {

// As the renderer measures: its lengths are micrometres, a point 25.4 / 72 mm.
constexpr double kMicrometresPerPoint = 25400.0 / 72.0;

// The size passed is the point size turned into micrometres, so the metrics come out in the
// renderer's micrometre units; 10 pt gives round(10 × 352.78) = 3528. Hinting is turned off so
// that widths are not fitted to a pixel grid.
QFont fontAt(const Element &e, int points)
{
    QFont font = ui::fonts::withFallbacks(e.font.family, int(std::lround(points * kMicrometresPerPoint)), e.font.bold);
    font.setItalic(e.font.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QString decimal(double value)
{
    // Two decimals with a comma as separator: 0.3 becomes "0,30".
    return QString::number(value, 'f', 2).replace(u'.', u',');
}

// What the printer gets from the template: its driver block counts only when
// the template keeps it, and its resolution only within what a card printer has.
report::DeviceSettings deviceOf(const ReportDefinition &d)
{
    return d.page.saveDeviceSettings ? report::DeviceSettings::fromBlock(d.page.deviceSettings)
                                     : report::DeviceSettings();
}

int resolutionOf(const report::DeviceSettings &device)
{
    const int dpi = device.resolution.value_or(report::kDefaultPrintDpi);
    // A resolution the block does not state, or one outside the block's accepted range, falls back
    // to the default print resolution.
    return dpi >= report::kMinBlockDpi && dpi <= report::kMaxBlockDpi ? dpi : report::kDefaultPrintDpi;
}

bool pureBlack(const QColor &color)
{
    // Only opaque black passes. An invalid colour, or black with any transparency, fails.
    return color.isValid() && color.rgba() == qRgba(0, 0, 0, 255);
}

bool textBlack(const report::TextStyle &f)
{
    // Text drawn in the window-text colour passes without its colour value being looked at.
    return f.windowTextColor || pureBlack(f.color);
}

// A picture reaching into the edge on all four sides is the card's background:
// it is meant to run off the card.
bool isBackground(const Element &e, const report::PageSetup &page)
{
    const int edge = kUnprintableEdgeMicrometres;
    // All four comparisons are strict, so a picture that merely ends on the edge line does not
    // count as background.
    return e.kind == ElementKind::Picture && e.box.x() < edge && e.box.y() < edge
           && e.box.x() + e.box.width() > page.paperWidth - edge && e.box.y() + e.box.height() > page.paperHeight - edge;
}

// How the message names a field's longest value.
QString longestOf(const QString &field, const QString &value)
{
    // A field not listed here is named generically as "o valor".
    static const QHash<QString, QString> nouns = {
        {QStringLiteral("ID"), QStringLiteral("o código")},
        {QStringLiteral("NOME"), QStringLiteral("o nome")},
        {QStringLiteral("PRIMEIRO_NOME"), QStringLiteral("o primeiro nome")},
        {QStringLiteral("CARGO_FUNCAO"), QStringLiteral("o cargo")},
        {QStringLiteral("SETOR"), QStringLiteral("o setor")},
        {QStringLiteral("CPF"), QStringLiteral("o CPF")},
        {QStringLiteral("RG"), QStringLiteral("o RG")},
        {QStringLiteral("PAI"), QStringLiteral("o nome do pai")},
        {QStringLiteral("MAE"), QStringLiteral("o nome da mãe")},
    };
    static const QStringList dates = {QStringLiteral("DATA_ADMISSAO"), QStringLiteral("DATA_NASC"),
                                      QStringLiteral("VALIDADE")};
    // Dates are named by their value only, since a date has no "longest" value.
    if (dates.contains(field))
        return QStringLiteral("a data (\"%1\")").arg(value);
    return QStringLiteral("%1 mais longo do cadastro (\"%2\")")
        .arg(nouns.value(field, QStringLiteral("o valor")), value);
}

class Checker
{
public:
    // Holds references to the input and its definition, so both must outlive the checker. The
    // device is read once, here, and not per element.
    explicit Checker(const ProofInput &input) : m_input(input), m_d(*input.definition)
    {
        const report::DeviceSettings device = deviceOf(m_d);
        m_dpi = resolutionOf(device);
        m_monochrome = device.colorMode == QPrinter::GrayScale;
    }

    QList<ProofCheck> run()
    {
        side(CardSide::Front);
        if (m_d.hasBack)
            side(CardSide::Back);
        return m_out;
    }

private:
    void side(CardSide side)
    {
        const QList<Element> &elements = report::elementsOf(m_d, side);
        for (int i = 0; i < elements.size(); ++i) {
            // The side, index and name are set before element() runs so that every add() tags its
            // message with the element being checked.
            m_side = side;
            m_index = i;
            // An unnamed element is named by its 1-based position: index 2 becomes "Elemento 3".
            m_name = elements.at(i).name.isEmpty() ? QStringLiteral("Elemento %1").arg(i + 1) : elements.at(i).name;
            element(elements.at(i));
        }
    }

    void add(const QString &message) { m_out.append({m_side, m_index, m_name, message}); }

    void element(const Element &e)
    {
        placement(e);
        if (e.kind == ElementKind::DataText)
            fit(e);
        if (e.kind == ElementKind::QrCode)
            module(e);
        if (e.kind == ElementKind::Picture)
            resolution(e);
        if (m_monochrome)
            colour(e);
    }

    void placement(const Element &e)
    {
        // A background picture is exempt from placement entirely; the other checks still apply to
        // it.
        if (isBackground(e, m_d.page))
            return;
        const QRect &b = e.box;
        // The sums are widened to 64 bits so that a large x plus a large width cannot overflow.
        const qint64 right = qint64(b.x()) + b.width(), bottom = qint64(b.y()) + b.height();
        const int W = m_d.page.paperWidth, H = m_d.page.paperHeight, edge = kUnprintableEdgeMicrometres;
        // Off-card is tested first. Because of the else, an element outside the card gets only
        // that message and not the edge one as well.
        if (b.x() < 0 || b.y() < 0 || right > W || bottom > H)
            add(QStringLiteral("%1 sai do cartão.").arg(m_name));
        else if (b.x() < edge || b.y() < edge || right > W - edge || bottom > H - edge)
            add(QStringLiteral("%1 entra na margem que a impressora não imprime (1 mm).").arg(m_name));
    }

    // The longest value of the element's field, and the field's name as the register has it.
    std::optional<std::pair<QString, QString>> longest(const QString &field) const
    {
        // Field names match case-insensitively, and an empty value counts as no match. The
        // register's own spelling of the key is returned for the message.
        for (auto it = m_input.longest.cbegin(); it != m_input.longest.cend(); ++it)
            if (it.key().compare(field, Qt::CaseInsensitive) == 0 && !it.value().isEmpty())
                return std::pair(it.key(), it.value());
        return std::nullopt;
    }

    void fit(const Element &e)
    {
        const auto found = longest(e.field);
        if (!found)
            return;
        const auto &[field, value] = *found;
        const QString subject = QStringLiteral("%1: %2").arg(field, longestOf(field, value));
        // An auto-sized box never cuts its text, so the only risk is that it grows past the card's
        // left or right side. For a centred box at x 10000 and width 20000 with text 30000 wide,
        // left = 10000 + 10000 − 15000 = 5000.
        if (e.autoSize) {
            // The box follows the text from the edge its alignment keeps.
            const double w = QFontMetricsF(fontAt(e, e.font.pointSize)).horizontalAdvance(value);
            double left = e.box.x();
            if (e.alignment == report::TextAlignment::Center)
                left = e.box.x() + e.box.width() / 2.0 - w / 2;
            else if (e.alignment == report::TextAlignment::Right)
                left = e.box.x() + e.box.width() - w;
            if (left < 0 || left + w > m_d.page.paperWidth)
                add(QStringLiteral("%1 sai do cartão em %2.").arg(subject, m_name));
            return;
        }
        // With shrink-to-fit, the text is measured at the smallest size it can reach. If it fails
        // even there, no shrinking helps.
        const int points = e.shrinkToFit ? std::min(e.minPointSize, e.font.pointSize) : e.font.pointSize;
        const QFontMetricsF metrics(fontAt(e, points));
        const QString smaller = e.shrinkToFit ? QStringLiteral(" nem em %1 pt").arg(points) : QString();
        if (e.wordWrap) {
            // The width is bounded and the height effectively unbounded, so the result shows how
            // tall the wrapped text gets against the box's height.
            const QRectF wrapped = metrics.boundingRect(
                QRectF(0, 0, e.box.width(), std::numeric_limits<int>::max()), Qt::TextWordWrap, value);
            // A word longer than the line cannot be broken: it is cut.
            if (wrapped.width() > e.box.width() || wrapped.height() > e.box.height())
                add(QStringLiteral("%1 não cabe na altura de %2%3.").arg(subject, m_name, smaller));
            return;
        }
        if (metrics.horizontalAdvance(value) > e.box.width())
            add(QStringLiteral("%1 não cabe em %2%3.").arg(subject, m_name, smaller));
    }

    void module(const Element &e)
    {
        // The printer draws a module as whole dots.
        const double dot = 25400.0 / m_dpi;
        // At 300 dpi a dot is 84.67 µm. A 400 µm module is 4.72 dots, which rounds to 5, so it
        // prints as 423.3 µm, and that printed size is what gets compared.
        const double printed = std::round(e.qr.moduleSize / dot) * dot;
        if (printed < kMinimumModuleMicrometres)
            add(QStringLiteral("%1: módulo de %2 mm, menor que %3 mm a %4 dpi.")
                    .arg(m_name, decimal(printed / 1000.0), decimal(kMinimumModuleMicrometres / 1000.0))
                    .arg(m_dpi));
    }

    void resolution(const Element &e)
    {
        QSize pixels = e.picture.size();
        // When the picture is not decoded but its bytes are present, QImageReader reads only the
        // size from the data's header.
        if (e.picture.isNull() && !e.pictureData.isEmpty()) {
            QBuffer buffer;
            buffer.setData(e.pictureData);
            buffer.open(QIODevice::ReadOnly);
            pixels = QImageReader(&buffer).size();
        }
        // An empty picture or a box with no area is skipped; this also keeps the divisions below
        // from dividing by zero.
        if (pixels.isEmpty() || e.box.width() <= 0 || e.box.height() <= 0)
            return;
        // The worse of the two axes decides: 600 × 400 px in a 50800 × 25400 µm box gives 300 and
        // 400 dpi, so 300.
        const double dpi = std::min(pixels.width() * 25400.0 / e.box.width(), pixels.height() * 25400.0 / e.box.height());
        if (dpi < kMinimumPictureDpi)
            add(QStringLiteral("%1: %2 dpi no tamanho impresso; use uma imagem de pelo menos %3 dpi.")
                    .arg(m_name)
                    .arg(int(std::floor(dpi)))
                    .arg(kMinimumPictureDpi));
    }

    void colour(const Element &e)
    {
        bool black = true;
        // Elements that are neither text nor QR code, such as pictures, count as black and are
        // never flagged here.
        if (e.isText())
            black = textBlack(e.font);
        else if (e.kind == ElementKind::QrCode)
            black = pureBlack(e.qr.foreground) && (!e.qr.caption || textBlack(e.font));
        if (!black)
            add(QStringLiteral("%1 não é preto puro (#000000); a impressora monocromática o imprime em retícula.")
                    .arg(m_name));
    }

    const ProofInput &m_input;
    const ReportDefinition &m_d;
    int m_dpi = report::kDefaultPrintDpi;
    bool m_monochrome = false;
    CardSide m_side = CardSide::Front;
    int m_index = -1;
    QString m_name;
    QList<ProofCheck> m_out;
};

} // namespace

QList<ProofCheck> runChecks(const ProofInput &input)
{
    // Without a definition there is nothing to check, and the list comes back empty.
    if (!input.definition)
        return {};
    return Checker(input).run();
}

} // namespace quorvel::designer
