#pragma once

#include "platform/report/ReportDefinition.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>

class QUndoStack;

// The template being edited, with no widgets: its definition, the side shown,
// the selection, and every edit as one step of an undo stack that keeps whole
// snapshots (a card holds a few dozen elements, so a snapshot is cheap and no
// edit needs a command class of its own). The canvas and the panels change
// the template only through here. Lengths are micrometres, as in the file.
namespace quorvel::designer {

using report::CardSide;
using report::Element;
using report::ElementKind;
using report::ReportDefinition;

enum class Align { Left, Center, Right, Top, Middle, Bottom };
enum class Distribute { Horizontally, Vertically };

class TemplateDocument : public QObject
{
    Q_OBJECT
public:
    explicit TemplateDocument(QObject *parent = nullptr);
    ~TemplateDocument() override;

    // --- the whole template -------------------------------------------------
    // A blank 85 x 54 mm card (no elements), or `definition` as read from
    // `path` (empty for an unsaved copy). Clears the undo stack and the selection.
    void reset(const ReportDefinition &definition, const QString &path = {});
    static ReportDefinition blankCard();

    const ReportDefinition &definition() const { return m_definition; }
    const QString &filePath() const { return m_path; }
    void setFilePath(const QString &path);
    bool isModified() const;
    void markSaved(); // the undo stack's clean state is now
    QUndoStack *undoStack() const { return m_undo; }

    // --- the side shown ------------------------------------------------------
    CardSide side() const { return m_side; }
    void setSide(CardSide side); // not an edit; clears the selection
    const QList<Element> &elements() const { return report::elementsOf(m_definition, m_side); }
    const Element &element(int index) const { return elements().at(index); }
    int count() const { return int(elements().size()); }
    QSize cardSize() const { return QSize(m_definition.page.paperWidth, m_definition.page.paperHeight); }

    // --- selection: indices on the side shown, in drawing order --------------
    const QList<int> &selection() const { return m_selection; }
    bool isSelected(int index) const { return m_selection.contains(index); }
    int current() const { return m_selection.isEmpty() ? -1 : m_selection.constLast(); }
    void select(const QList<int> &indices);
    void toggleSelected(int index);
    void selectAll();
    void clearSelection() { select({}); }
    void selectNext(bool backwards = false); // Tab and Shift+Tab: one element, in drawing order

    // The topmost element under a point, or -1; lines and thin shapes are hit
    // within `tolerance`.
    int elementAt(const QPointF &point, double tolerance = 0) const;
    // The elements a rubber band touches.
    QList<int> elementsIn(const QRectF &band) const;
    // An element's box as it is hit and outlined (lines' zero sides widened).
    static QRectF hitBox(const Element &e, double tolerance = 0);

    // --- edits: each one undo step, named by what it did ---------------------
    // Adds an element on top of the side shown, with a name of its own unless
    // it has one no other element uses, and selects it. Returns its index.
    int addElement(Element e);
    void removeSelected();
    // Moves the selection (locked elements stay); `byKeys` merges a run of
    // presses into one step.
    void moveSelected(QPoint delta, bool byKeys);
    // Changes each selected element (locked ones too: properties are not the
    // mouse) through `change`; one step named `description`.
    void changeSelected(const QString &description, const std::function<void(Element &)> &change);
    // Sets one element's box (the properties panel's position and size).
    void setBox(int index, const QRect &box);
    void setLocked(bool locked);
    void bringForward();
    void sendBackward();
    void bringToFront();
    void sendToBack();
    // Several selected: to the selection's bounds, or to the card's.
    void align(Align how, bool toCard);
    void distribute(Distribute how, bool toCard);
    // The selection as bytes for the clipboard (a template file of its own),
    // and pasted from them, offset by 1 mm and selected. False when the bytes
    // are not elements.
    QByteArray copySelection() const;
    bool paste(const QByteArray &bytes);
    void duplicate();
    // The template's own settings (name, pipeline, page), one step.
    void changeTemplate(const QString &description, const std::function<void(ReportDefinition &)> &change);

    // --- a mouse drag: the boxes follow the pointer, one step when it ends ----
    void beginInteractive();
    void setBoxesLive(const QHash<int, QRect> &boxes);
    void endInteractive(const QString &description);
    bool isInteractive() const { return m_interactive; }

    // A picture file (PNG or JPEG) as a template keeps it: PNG bytes, the
    // transparency kept, no larger than a template holds (4096 pixels a side).
    // Throws quorvel::Failure naming the file when it cannot be read.
    static void readPictureFile(const QString &path, QByteArray &png, QImage &image);
    // A new element of a kind with the designer's defaults, at `topLeft`
    // (a picture's image is set by the caller).
    static Element newElement(ElementKind kind, QPoint topLeft);

    // True when an element of either side, other than `except` on the side
    // shown, has this name (names compare without regard to case).
    bool nameInUse(const QString &name, int except = -1) const;
    // A unique element name on this template: prefix and the first free number.
    QString freeName(const QString &prefix) const;
    // What a kind is called on the palette and in step names ("Texto", "Campo"...).
    static QString kindName(ElementKind kind);

    // Every name a data element may read: the register's columns as the card
    // pipelines read them, and VIA, the copy line of the print history.
    static QStringList textFields();

Q_SIGNALS:
    void changed();          // the elements or the template changed
    void selectionChanged();
    void sideChanged();
    void modifiedChanged(bool modified);

private:
    struct State
    {
        ReportDefinition definition;
        CardSide side = CardSide::Front;
        QList<int> selection;
    };
    friend class SnapshotCommand;

    State state() const;
    void restore(const State &s);
    void push(const State &before, const QString &description, int mergeId = -1);
    QList<Element> &editable() { return report::elementsOf(m_definition, m_side); }
    void afterEdit();

    ReportDefinition m_definition;
    QString m_path;
    CardSide m_side = CardSide::Front;
    QList<int> m_selection;
    QUndoStack *m_undo = nullptr;
    bool m_interactive = false;
    State m_before;
};

} // namespace quorvel::designer
