// The preview's side list of warnings, with any source of them: asked for
// page by page only once the preview runs, hidden when there is nothing to
// say, and a click on a warning showing its page.
#include "TestPages.h"
#include "platform/Failure.h"
#include "platform/report/PreviewWarnings.h"
#include "platform/report/PrintPreview.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include <numeric>

using namespace quorvel::report;

namespace {

// Warnings of pages given by number; counts what it was asked.
class Warnings : public WarningSource
{
public:
    // The page count is given separately from the lines, so pages missing from the hash still
    // exist; QHash::value returns an empty list for them, meaning the page has no warnings.
    Warnings(int pages, QHash<int, QStringList> lines) : m_pages(pages), m_lines(std::move(lines)) {}
    int pageCount() const override { return m_pages; }
    // Each request is recorded before anything else happens, so the page that throws still appears
    // in asked; the tests compare asked with the exact sequence of pages they expect to be
    // requested.
    QStringList warnings(int index) const override
    {
        asked << index;
        // failAt starts at -1, which matches no page index, so nothing throws unless a test sets
        // it; then that page raises quorvel::Failure instead of returning lines.
        if (index == failAt)
            throw quorvel::Failure(QStringLiteral("no such table: CRACHAS"));
        return m_lines.value(index);
    }
    // This is mutable because warnings() is const and must still log every call.
    mutable QList<int> asked;
    int failAt = -1;

private:
    int m_pages;
    QHash<int, QStringList> m_lines;
};

} // namespace

// Each test builds a TestPages run and a Warnings source with the same page count, passes the
// source as the preview's fourth argument, shows the preview and waits on the panel's isFinished()
// before checking anything.
class TestPreviewWarnings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listedInPageOrderAndClickGoesToThePage()
    {
        TestPages pages(400);
        // Page 5 has two lines and page 399, the last of 400, has one; every other page yields
        // nothing.
        Warnings source(400, {{399, {"ÚLTIMA: sem foto"}}, {5, {"SEXTA: sem foto", "SEXTA: validade vencida"}}});
        TPrintPreview preview(pages, QString(), nullptr, &source);
        // Nothing is asked before the preview is up.
        QVERIFY(source.asked.isEmpty());
        // Showing the window is what starts the checking; the assertion above proves that
        // constructing the preview asks the source for nothing.
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        TPreviewWarnings *panel = preview.warningsPanel();
        QVERIFY(panel);
        // The checking does not finish inside show(), so the test polls until the panel reports it
        // is done.
        QTRY_VERIFY(panel->isFinished());
        // Each page once, in order.
        QList<int> all(400);
        // This fills all with 0 to 399, so the comparison proves every page was asked once, in
        // ascending order, and no page was asked twice.
        std::iota(all.begin(), all.end(), 0);
        QCOMPARE(source.asked, all);
        QVERIFY(panel->isVisible());
        // The panel's list follows page order, and within a page it follows the order the source
        // returned the lines: both lines of page 5 come before the one line of page 399.
        QCOMPARE(panel->warnings(), (QList<PreviewWarning>{{5, "SEXTA: sem foto"}, {5, "SEXTA: validade vencida"},
                                                          {399, "ÚLTIMA: sem foto"}}));
        QListWidget *list = panel->list();
        // List item 2 belongs to page index 399 and is shown with its one-based number 400 before
        // its text.
        QCOMPARE(list->item(2)->text(), QStringLiteral("Página 400 — ÚLTIMA: sem foto"));
        // Three warnings spread over two distinct pages, 5 and 399, produce the two counts in this
        // summary label.
        QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("lblAvisos"))->text(),
                 QStringLiteral("3 avisos antes de imprimir, em 2 cartões"));

        QCOMPARE(preview.currentPage(), 0);
        // Clicking item 2 moves the preview to page index 399; the page field and the outline's
        // current item follow, as the next two comparisons check.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
        QCOMPARE(preview.currentPage(), 399);
        QCOMPARE(preview.findChild<QLineEdit *>(QStringLiteral("edtPagina"))->text(), QStringLiteral("400"));
        QCOMPARE(preview.findChild<QTreeWidget *>(QStringLiteral("tvEstrutura"))->currentItem()->text(0),
                 TestPages::nameOf(399));
        // Item 0 belongs to page index 5, so this click takes the preview back from the last page.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QCOMPARE(preview.currentPage(), 5);
    }

    void nothingToSay()
    {
        TestPages pages(3);
        // An empty hash means every one of the three pages returns no lines.
        Warnings source(3, {});
        TPrintPreview preview(pages, QString(), nullptr, &source);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QTRY_VERIFY(preview.warningsPanel()->isFinished());
        QCOMPARE(source.asked, (QList<int>{0, 1, 2}));
        // When checking finishes with nothing found, the panel stays hidden and its list has no
        // rows.
        QVERIFY(!preview.warningsPanel()->isVisible());
        QCOMPARE(preview.warningsPanel()->list()->count(), 0);
    }

    // A check that fails ends the checking with one line; the preview goes on.
    void aFailedCheck()
    {
        TestPages pages(10);
        Warnings source(10, {{0, {"PRIMEIRA: sem foto"}}});
        // Page 0 gives one warning, page 1 gives none, and page 2 throws.
        source.failAt = 2;
        TPrintPreview preview(pages, QString(), nullptr, &source);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QTRY_VERIFY(preview.warningsPanel()->isFinished());
        // The checking stops at the page that failed: pages 3 to 9 are never asked.
        QCOMPARE(source.asked, (QList<int>{0, 1, 2}));
        // The failure becomes one more entry on the page where it happened, with the failure's
        // message after a fixed prefix; the warning collected before it is kept.
        QCOMPARE(preview.warningsPanel()->warnings(),
                 (QList<PreviewWarning>{{0, "PRIMEIRA: sem foto"},
                                        {2, "a verificação dos cartões parou aqui: no such table: CRACHAS"}}));
        // The preview stays open, and navigation still reaches pages past the one whose check
        // failed.
        QVERIFY(preview.isVisible());
        preview.goToPage(9);
        QCOMPARE(preview.currentPage(), 9);
    }

    void withoutASource()
    {
        TestPages pages(2);
        // Built without a source, the preview creates neither the panel nor its list widget, so
        // warningsPanel() returns null.
        TPrintPreview preview(pages, QString());
        QVERIFY(!preview.warningsPanel());
        QVERIFY(!preview.findChild<QListWidget *>(QStringLiteral("lstAvisos")));
    }
};

QTEST_MAIN(TestPreviewWarnings)
#include "tst_previewwarnings.moc"
