#pragma once

#include <QWidget>

#include <functional>

namespace quorvel::report {
struct Element;
}

// The designer's side panel: the properties of the selection (position and
// size in millimetres, text or field, font, colours, alignment, sizing, QR
// settings, shape style, lock), or of the template itself when nothing is
// selected. Every change goes to the document as one undoable step.
namespace quorvel::designer {

class TemplateDocument;

class PropertiesPanel : public QWidget
{
    Q_OBJECT
public:
    explicit PropertiesPanel(TemplateDocument *document, QWidget *parent = nullptr);
    ~PropertiesPanel() override;

private:
    struct Widgets;
    void refresh(); // from the document; never writes back
    // One undo step changing every selected element that has the property.
    void apply(const QString &what, const std::function<void(report::Element &)> &change);
    QString describe(const QString &what) const;
    void commitBox(int which, double mm); // 0 X, 1 Y, 2 width, 3 height
    void commitName();
    void commitPipeline();
    void changePicture();

    TemplateDocument *m_document;
    Widgets *m_w;
    bool m_refreshing = false;
};

} // namespace quorvel::designer
