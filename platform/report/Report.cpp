/*
 * Turns a page setup into a printer page layout, and a definition plus a data pipeline into pages.
 * ReportPages makes one page per record and paints a front or back through a shared CardRenderer.
 * It learns of failed reads by dropping the pipeline's pending failure before the work and taking
 * it afterwards. Report replaces its renderer only after a template file is read and names the
 * same pipeline.
 */
#include "platform/report/Report.h"

#include <QCryptographicHash>

#include "platform/Failure.h"
#include "platform/report/TemplateFile.h"

#include <QPainter>

namespace quorvel::report {

QPageLayout pageLayout(const PageSetup &page)
{
    // Micrometres to millimetres: a paperWidth of 85000 gives 85.0 mm.
    const QSizeF paper(toMm(page.paperWidth), toMm(page.paperHeight));
    // The setup holds the paper as it lies; a landscape 85 x 54 becomes an upright 54 x 85, which
    // the Landscape orientation below turns back.
    const QSizeF upright = page.landscape ? paper.transposed() : paper;
    const QPageSize size(upright, QPageSize::Millimeter, page.paperName, QPageSize::ExactMatch);
    const QMarginsF margins(toMm(page.marginLeft), toMm(page.marginTop), toMm(page.marginRight), toMm(page.marginBottom));
    return QPageLayout(size, page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, margins,
                       QPageLayout::Millimeter);
}

ReportPages::ReportPages(std::shared_ptr<const CardRenderer> renderer, std::shared_ptr<const DataPipeline> data)
    : m_renderer(std::move(renderer)), m_data(std::move(data))
{
}

int ReportPages::pageCount() const
{
    // With no records there is still one page, which paintSide leaves blank.
    return std::max(1, recordCount());
}

QSizeF ReportPages::pageSizeMm() const
{
    const PageSetup &p = definition().page;
    return QSizeF(toMm(p.paperWidth), toMm(p.paperHeight));
}

void ReportPages::paintPage(int index, QPainter &painter, const QRectF &target) const
{
    paintSide(index, 0, painter, target);
}

void ReportPages::paintSide(int index, int side, QPainter &painter, const QRectF &target) const
{
    // Cleared before any early return, so a blank page never shows the previous page's failure.
    m_paintFailure.clear();
    // No record: the page stays blank, and says nothing.
    if (!hasRecord(index) || side < 0 || side >= sidesPerCard())
        return;
    m_data->takeReadFailure(); // an earlier read's failure is not this page's
    m_renderer->paint(painter, target, *m_data, index, side == 0 ? CardSide::Front : CardSide::Back);
    // Whatever the renderer's reads left pending is this side's failure, kept until the next
    // paint.
    m_paintFailure = m_data->takeReadFailure();
}

QString ReportPages::preparePage(int index) const
{
    if (!hasRecord(index))
        return {};
    m_data->takeReadFailure();
    // The pictures are what the source reads apart from the record's row;
    // the back's too, before the front is begun: no card goes out half printed.
    for (const CardSide side : {CardSide::Front, CardSide::Back}) {
        if (side == CardSide::Back && !definition().hasBack)
            break;
        for (const Element &e : elementsOf(definition(), side))
            if (e.kind == ElementKind::DataPicture)
                m_data->value(index, e.field);
    }
    return m_data->takeReadFailure();
}

QList<PageText> ReportPages::pageTexts(int index) const
{
    if (!hasRecord(index))
        return {};
    QList<PageText> texts = m_renderer->texts(*m_data, index);
    if (definition().hasBack) {
        // Back texts are moved by the top-left of side 1 as previewSideMm places it, so both
        // sides' texts share one coordinate space.
        const QPointF offset = previewSideMm(*this, 1).topLeft();
        for (PageText t : m_renderer->texts(*m_data, index, CardSide::Back)) {
            t.boxMm.translate(offset);
            texts << t;
        }
    }
    return texts;
}

QString ReportPages::pageCaption(int index) const
{
    if (hasRecord(index) && !m_captionField.isEmpty()) {
        // A caption of only spaces trims to empty and falls back to the page number.
        const QString caption = CardRenderer::displayText(m_data->value(index, m_captionField)).trimmed();
        if (!caption.isEmpty())
            return caption;
    }
    return QStringLiteral("Página %1").arg(index + 1);
}

QString ReportPages::documentName() const
{
    return definition().page.documentName;
}

QString ReportPages::printerName() const
{
    return definition().page.printerName;
}

QByteArray ReportPages::deviceSettings() const
{
    const PageSetup &page = definition().page;
    // Stored settings are handed out only when saveDeviceSettings is set; otherwise the array is
    // empty.
    return page.saveDeviceSettings ? page.deviceSettings : QByteArray();
}

Report::Report(ReportDefinition builtIn)
    : m_pipeline(builtIn.pipeline),
      m_templateFileName(builtIn.templateFileName),
      m_renderer(std::make_shared<CardRenderer>(std::move(builtIn)))
{
}

void Report::loadFromFile()
{
    QByteArray bytes;
    ReportDefinition loaded = readTemplateFile(m_templateFileName, &bytes);
    // readTemplateFile throws for a missing or unreadable file, and this throws for another
    // pipeline, both before the hash or the renderer change.
    if (loaded.pipeline != m_pipeline)
        throw Failure(invalidTemplateMessage());
    m_templateSha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // The window sets the name before each load; the file's own stays for the record.
    m_renderer = std::make_shared<CardRenderer>(std::move(loaded));
}

std::unique_ptr<ReportPages> Report::pages(std::shared_ptr<const DataPipeline> data) const
{
    return std::make_unique<ReportPages>(std::make_shared<CardRenderer>(definition()), std::move(data));
}

} // namespace quorvel::report
