#pragma once

#include "platform/report/CardRenderer.h"
#include "platform/report/DataPipeline.h"
#include "platform/report/PageSource.h"
#include "platform/report/ReportDefinition.h"

#include <QPageLayout>

#include <memory>

namespace quorvel::report {

// The printer's page for a page setup: the paper given upright with the
// orientation applied, as printers expect a landscape card (54 x 85 mm, landscape).
QPageLayout pageLayout(const PageSetup &page);

// The pages of one run: one page per record of the pipeline, in its order,
// or one blank page when it has none; a card with a back prints its back
// right after its front. Pages are painted only when asked for.
class ReportPages : public PageSource
{
public:
    ReportPages(std::shared_ptr<const CardRenderer> renderer, std::shared_ptr<const DataPipeline> data);

    // The outline names a page by this field's value (the holder's name, say);
    // without one, or when it is empty, the page is "Página N".
    void setCaptionField(const QString &field) { m_captionField = field; }

    int recordCount() const { return m_data ? m_data->recordCount() : 0; }
    const ReportDefinition &definition() const { return m_renderer->definition(); }
    const std::shared_ptr<const CardRenderer> &renderer() const { return m_renderer; }

    int pageCount() const override;
    QSizeF pageSizeMm() const override;
    void paintPage(int index, QPainter &painter, const QRectF &target) const override;
    QString paintFailure() const override { return m_paintFailure; }
    QString preparePage(int index) const override;
    QList<PageText> pageTexts(int index) const override;
    QString pageCaption(int index) const override;
    QString documentName() const override;
    QString printerName() const override;
    QByteArray deviceSettings() const override;
    int sidesPerCard() const override { return definition().hasBack ? 2 : 1; }
    bool turnsOnShortEdge() const override { return definition().backShortEdge; }
    void paintSide(int index, int side, QPainter &painter, const QRectF &target) const override;

private:
    bool hasRecord(int index) const { return index >= 0 && index < recordCount(); }

    std::shared_ptr<const CardRenderer> m_renderer;
    std::shared_ptr<const DataPipeline> m_data;
    QString m_captionField;
    mutable QString m_paintFailure;
};

// A report as a window holds it: the built-in definition, replaced entirely by
// the template file's at each load. The file must name this report's pipeline.
class Report
{
public:
    explicit Report(ReportDefinition builtIn);

    const ReportDefinition &definition() const { return m_renderer->definition(); }
    const QString &pipelineName() const { return m_pipeline; }

    void setTemplateFileName(const QString &path) { m_templateFileName = path; }
    const QString &templateFileName() const { return m_templateFileName; }

    // Throws quorvel::Failure: "Arquivo não encontrado: <path>" or "Formato de
    // matriz inválido" (also for a file naming another pipeline). On failure
    // the definition stays as it was.
    void loadFromFile();
    // The SHA-256 (hex) of the template file the definition was last loaded
    // from; empty for the built-in one.
    const QString &templateSha256() const { return m_templateSha256; }

    // The pages of a run over `data`, drawn with the definition loaded now by
    // a renderer of the run's own: the artwork it scales for the screen goes
    // with the pages when the preview closes, not with the window.
    std::unique_ptr<ReportPages> pages(std::shared_ptr<const DataPipeline> data) const;

private:
    QString m_pipeline;
    QString m_templateFileName;
    QString m_templateSha256;
    std::shared_ptr<const CardRenderer> m_renderer;
};

} // namespace quorvel::report
