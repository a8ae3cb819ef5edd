// Every PDF tool sheet with a document loaded, laid out at the size it opens at, at its minimum and (where it
// can grow) larger, on a 1366 × 768 and a 1920 × 1080 screen: no shown text or control is cut and no two of
// them overlap. The test runs its own program again (the child test) offscreen on each screen.
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "fixtures/PdfSampleBuilder.h"
#include "kit/KitLabel.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "platform/Choosers.h"
#include "platform/PreferenceKeys.h"

#include "ShellFixture.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

const char* const childVariable = "TOLVANE_SHEET_SIZES_CHILD";

class SheetSizes : public ::testing::TestWithParam<QSize> {};

TEST_P(SheetSizes, NoSheetCutsOrOverlapsItselfAtAnySize)
{
    if (qEnvironmentVariableIsSet(childVariable))
        GTEST_SKIP() << "the child runs only its own test";
    const test::ChildTestRun child = test::runChildTests(u"SheetSizesChild.*"_s, childVariable,
                                                         test::offscreenScreen(GetParam()), 240000);
    ASSERT_TRUE(child.finished) << "the child did not finish";
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(u"[  PASSED  ] 1 test"_s)) << child.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, SheetSizes, ::testing::Values(QSize(1366, 768), QSize(1920, 1080)),
                         [](const auto& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// `widget`'s rectangle in `window`'s coordinates.
QRect inWindow(const QWidget* widget, const QWidget* window)
{
    return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
}

// The part of `widget` that shows: its rectangle clipped by every widget it lies in.
QRect shownPart(const QWidget* widget, const QWidget* window)
{
    QRect part = inWindow(widget, window);
    for (const QWidget* outer = widget->parentWidget(); outer && outer != window; outer = outer->parentWidget())
        part &= inWindow(outer, window);
    return part & window->rect();
}

// The size of the part of `widget` that can be brought into view: clipped by what it lies in, except along
// the directions in which a scroll area around it scrolls.
QSize reachableSize(const QWidget* widget, const QWidget* window)
{
    QRect part = inWindow(widget, window);
    bool scrollsAcross = false;
    bool scrollsDown = false;
    for (const QWidget* outer = widget->parentWidget(); outer; outer = outer->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(outer->parentWidget());
            area && area->viewport() == outer) {
            scrollsAcross = scrollsAcross || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            scrollsDown = scrollsDown || area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        }
        const QRect bounds = outer == window ? window->rect() : inWindow(outer, window);
        if (!scrollsAcross) {
            part.setLeft(std::max(part.left(), bounds.left()));
            part.setRight(std::min(part.right(), bounds.right()));
        }
        if (!scrollsDown) {
            part.setTop(std::max(part.top(), bounds.top()));
            part.setBottom(std::min(part.bottom(), bounds.bottom()));
        }
        if (outer == window)
            break;
    }
    return part.isValid() ? part.size() : QSize(0, 0);
}

// The least size a layout gives `widget`: its explicit minimum, else its minimum size hint.
QSize leastSize(const QWidget* widget)
{
    const QSize hint = widget->minimumSizeHint().expandedTo({0, 0});
    const QSize set = widget->minimumSize();
    const QSizePolicy policy = widget->sizePolicy();
    return {set.width() > 0                                         ? set.width()
                : policy.horizontalPolicy() == QSizePolicy::Ignored ? 0
                                                                    : hint.width(),
            set.height() > 0                                      ? set.height()
                : policy.verticalPolicy() == QSizePolicy::Ignored ? 0
                                                                  : hint.height()};
}

// A widget and what it shows, for messages.
std::string describe(const QWidget* widget)
{
    QString text;
    if (const auto* label = qobject_cast<const kit::KitLabel*>(widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (const auto* plain = qobject_cast<const QLabel*>(widget))
        text = plain->text();
    if (text.isEmpty())
        text = widget->accessibleName();
    QString where;
    for (const QWidget* outer = widget->parentWidget(); outer && where.isEmpty(); outer = outer->parentWidget())
        where = outer->accessibleName();
    return u"%1 \"%2\"%3"_s
        .arg(QString::fromLatin1(widget->metaObject()->className()), text.left(40),
             where.isEmpty() ? QString() : u" in \""_s + where + u'"')
        .toStdString();
}

std::string geometry(const QRect& rect)
{
    return u"%1,%2 %3×%4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

// Every shown widget of `window` has at least the room it needs (a wrapping text its height at its width),
// and no two shown leaf widgets (texts, controls, pictures) overlap unless one holds the other whole.
void expectNothingCutOrOverlapping(QWidget* window)
{
    QList<QWidget*> leaves;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->window() != window || !widget->isVisibleTo(window))
            continue;
        // A spin box's field is its own part, laid out by the style: the spin box is judged whole.
        if (qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()))
            continue;
        const QSize reachable = reachableSize(widget, window);
        QSize needed = leastSize(widget);
        bool leaf = true;
        for (const QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            leaf = leaf && !(child->isVisibleTo(window) && child->window() == window);
        if (leaf && widget->hasHeightForWidth())
            needed.setHeight(std::max(needed.height(), widget->heightForWidth(widget->width())));
        EXPECT_TRUE(reachable.width() >= needed.width() && reachable.height() >= needed.height())
            << describe(widget) << " is cut: " << reachable.width() << "×" << reachable.height() << " of "
            << needed.width() << "×" << needed.height();
        if (leaf && !shownPart(widget, window).isEmpty())
            leaves << widget;
    }
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        const QRect a = shownPart(leaves[i], window);
        for (qsizetype j = i + 1; j < leaves.size(); ++j) {
            const QRect b = shownPart(leaves[j], window);
            EXPECT_FALSE(a.intersects(b) && !a.contains(b) && !b.contains(a))
                << describe(leaves[i]) << " at " << geometry(a) << " overlaps " << describe(leaves[j]) << " at "
                << geometry(b);
        }
    }
}

// Lets a window's layouts and the pictures it asks for settle: until no shown widget has moved or changed
// size over 100 ms (at most 5 s), so a busy machine is waited for rather than caught half-way.
void settle(QWidget* window)
{
    auto shape = [window] {
        QList<QRect> result;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (widget->isVisibleTo(window))
                result << QRect(widget->mapTo(window, QPoint()), widget->size());
        }
        return result;
    };
    QTest::qWait(200);
    QList<QRect> before = shape();
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(100);
        QList<QRect> now = shape();
        if (now == before)
            return;
        before = std::move(now);
    }
}

// Resizes a shown window and lets its layouts and the pictures it asks for settle.
bool resizedTo(QWidget* window, QSize size)
{
    window->resize(size);
    const bool done = test::waitFor([&] { return window->size() == size; }, 3000);
    settle(window);
    return done;
}

// The button that opens the file dialog of an empty sheet.
QAbstractButton* browseButton(QWidget* sheet)
{
    static const QStringList titles = {u"Browse PDF…"_s, u"Browse PDFs…"_s, u"Browse Images…"_s, u"Choose File…"_s};
    for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(sheet) && titles.contains(button->text()))
            return button;
    }
    return nullptr;
}

class SheetSizesChild : public test::ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        FileChooser::setShared(&chooser);
        const QString folder = test::makeTempFolder(u"inputs"_s);
        for (const QString& name : {u"first.pdf"_s, u"second.pdf"_s}) {
            ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(12), folder + u'/' + name));
            pdfs << folder + u'/' + name;
        }
        for (int i = 0; i < 3; ++i) {
            images << folder + u"/photo %1.png"_s.arg(i + 1);
            ASSERT_TRUE(pdfSamples::writeSamplePng(images.last(), 640 + 160 * i, 480));
        }
    }
    void TearDown() override
    {
        FileChooser::setShared(nullptr);
        ShellFixture::TearDown();
    }
    // What the tool's file dialog answers: two PDFs for Merge, three pictures for the picture tools.
    QStringList inputFor(VaraVadidEdodTool tool) const
    {
        switch (tool) {
        case VaraVadidEdodTool::merge:
            return pdfs;
        case VaraVadidEdodTool::imagesToPDF:
            return images;
        case VaraVadidEdodTool::convertToPDF:
            return {images.first()};
        default:
            return {pdfs.first()};
        }
    }

    ScriptedFileChooser chooser;
    QStringList pdfs;
    QStringList images;
};

TEST_F(SheetSizesChild, EverySheetKeepsItsTextsAndControlsWholeAndApart)
{
    if (!qEnvironmentVariableIsSet(childVariable))
        GTEST_SKIP() << "runs as the child of SheetSizes";
    prefs->setBool(prefkeys::onboardingCompleted, true);
    prefs->setInt(prefkeys::onboardingFlowVersion, 2);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const bool roomy = area.width() >= 1920 && area.height() >= 1080;

    MainWindow window;
    auto* content = new ContentView(services, *prefs, center);
    window.setContent(content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    test::forEachToolSheet(*content, [&](VaraVadidEdodTool tool, VaraVadidEdodSheetDialog* dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // Before a file is chosen, the output folder's row keeps its own height.
        for (const FMWOutputFolderRow* row : dialog->findChildren<FMWOutputFolderRow*>()) {
            if (row->isVisibleTo(dialog)) {
                EXPECT_EQ(row->height(), row->sizeHint().height()) << "the empty sheet's \"Save to\" row";
            }
        }
        QAbstractButton* browse = browseButton(dialog);
        ASSERT_NE(browse, nullptr);
        chooser.enqueue(inputFor(tool));
        browse->click();
        ASSERT_TRUE(test::waitFor([&] { return !browseButton(dialog); }, 20000)) << "the document did not load";
        settle(dialog);

        const bool visual = FMWVisualEditorContainer::holds(tool);
        const QSize opened = dialog->size();
        EXPECT_TRUE(QRect(QPoint(), area.size()).contains(QRect(QPoint(), opened))) << "larger than the screen";
        if (roomy && visual) {
            EXPECT_GE(opened.width(), FMWVisualEditorContainer::idealExtent.width());
            EXPECT_GE(opened.height(), FMWVisualEditorContainer::idealExtent.height());
        }
        {
            SCOPED_TRACE("as opened, " + std::to_string(opened.width()) + "×" + std::to_string(opened.height()));
            expectNothingCutOrOverlapping(dialog);
        }
        {
            SCOPED_TRACE("at its minimum");
            ASSERT_TRUE(resizedTo(dialog, dialog->minimumSize()));
            expectNothingCutOrOverlapping(dialog);
        }
        if (visual) {
            // The visual editors grow with their window, up to the whole work area.
            const QSize larger = opened.grownBy({0, 0, 300, 200}).boundedTo(area.size() - QSize(0, 40));
            EXPECT_GT(dialog->maximumWidth(), opened.width());
            EXPECT_GT(dialog->maximumHeight(), opened.height());
            if (roomy) {
                SCOPED_TRACE("made larger");
                ASSERT_TRUE(resizedTo(dialog, larger));
                expectNothingCutOrOverlapping(dialog);
            }
        }
    });
}

} // namespace
