#include "fixtures/PdfSampleBuilder.h"
#include "kit/SheetKeys.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/FMWColorControl.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "pdf/ui/sheets/PdfToolSheets.h"
#include "platform/Choosers.h"
#include "platform/JobService.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

class SheetFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installPdfToolSheets();
        folder = test::makeTempFolder(u"SheetFocus"_s);
        const QString historyFolder = test::makeTempFolder(u"SheetFocusHistory"_s);
        history = std::make_unique<VaraVadidEdodHistoryStore>([historyFolder] { return historyFolder; });
        jobs = std::make_unique<JobService>();
        previous = &FileChooser::shared();
        FileChooser::setShared(&chooser);
        ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(4), pdf(u"four.pdf"_s)));
        ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(2), pdf(u"two.pdf"_s)));
    }
    void TearDown() override
    {
        delete dialog.data();
        test::waitFor([this] { return jobs->runsInFlight() == 0; }, 20000);
        FileChooser::setShared(previous);
    }

    QString pdf(const QString& name) const { return folder + u'/' + name; }

    // The tool's sheet as the page opens it, shown and active.
    bool open(VaraVadidEdodTool tool)
    {
        dialog = new VaraVadidEdodSheetDialog(tool, {*history, *jobs, renderer}, nullptr);
        dialog->show();
        QApplication::setActiveWindow(dialog);
        return QTest::qWaitForWindowActive(dialog);
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
    // The focus is on a control of the sheet's body: in the sheet, and not its close or Cancel button.
    bool focusInBody() const
    {
        QWidget* now = focus();
        return now && now->window() == dialog.data() && now != kit::sheetButton(dialog, kit::SheetRole::close)
            && now != kit::sheetButton(dialog, kit::SheetRole::cancel);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus() ? focus() : dialog.data(), key, modifiers);
    }

    QString folder;
    std::unique_ptr<VaraVadidEdodHistoryStore> history;
    FMWThumbnailRenderer renderer{1};
    std::unique_ptr<JobService> jobs;
    ScriptedFileChooser chooser;
    FileChooser* previous = nullptr;
    QPointer<VaraVadidEdodSheetDialog> dialog;
};

} // namespace

TEST_F(SheetFocusTest, EverySheetOfOnePdfKeepsTheFocusInItsBodyOnceAFileIsChosenAndTabReachesItsAction)
{
    const VaraVadidEdodTool tools[] = {
        VaraVadidEdodTool::compress,     VaraVadidEdodTool::split,       VaraVadidEdodTool::pdfToImages,
        VaraVadidEdodTool::extractPages, VaraVadidEdodTool::password,    VaraVadidEdodTool::signature,
        VaraVadidEdodTool::reorderPages, VaraVadidEdodTool::rotatePages, VaraVadidEdodTool::pageNumbers,
        VaraVadidEdodTool::watermark,    VaraVadidEdodTool::removePages, VaraVadidEdodTool::cropPages,
    };
    for (VaraVadidEdodTool tool : tools) {
        SCOPED_TRACE(varaVadidEdodTool::toRaw(tool).toStdString());
        ASSERT_TRUE(open(tool));
        // It opens on its Browse button; Return presses it and the chooser answers with a PDF.
        ASSERT_TRUE(test::waitFor([this] { return focusInBody(); }, 5000));
        const size_t asked = chooser.requests().size();
        chooser.enqueue({pdf(u"four.pdf"_s)});
        key(Qt::Key_Return);
        ASSERT_EQ(chooser.requests().size(), asked + 1) << "Return did not press Browse";
        // The file opens on a worker; the focus goes to the first control of what the sheet shows then.
        QTest::qWait(50);
        ASSERT_TRUE(test::waitFor([this] { return focusInBody(); }, 10000));
        QAbstractButton* primary = kit::sheetButton(dialog, kit::SheetRole::primary);
        ASSERT_NE(primary, nullptr);

        // Tab goes round the sheet without sticking; a password field is filled on the way (the action needs one).
        QWidget* start = focus();
        QList<QWidget*> visited{start};
        bool reachedPrimary = false;
        for (int i = 0; i < 80 && !reachedPrimary; ++i) {
            if (auto* entry = qobject_cast<QLineEdit*>(focus());
                entry && entry->echoMode() == QLineEdit::Password && entry->text().isEmpty())
                QTest::keyClicks(entry, u"secret"_s);
            key(Qt::Key_Tab);
            ASSERT_NE(focus(), nullptr);
            ASSERT_EQ(focus()->window(), dialog.data());
            reachedPrimary = focus() == primary;
            if (!reachedPrimary && focus() == start && i > 0 && !primary->isEnabled())
                break; // round once: a primary button that cannot be pressed yet takes no focus
            visited << focus();
        }
        EXPECT_TRUE(reachedPrimary || !primary->isEnabled());
        // Each control is visited once a round: the grid is one stop.
        QList<QWidget*> round = visited.mid(0, visited.indexOf(visited.last()) + 1);
        EXPECT_EQ(QSet<QWidget*>(round.begin(), round.end()).size(), round.size());
        delete dialog.data();
    }
}

TEST_F(SheetFocusTest, MergeWithTwoPdfsChosenWritesTheMergedFileOnReturn)
{
    ASSERT_TRUE(open(VaraVadidEdodTool::merge));
    ASSERT_TRUE(test::waitFor([this] { return focusInBody(); }, 5000));
    chooser.enqueue({pdf(u"four.pdf"_s), pdf(u"two.pdf"_s)});
    key(Qt::Key_Return);
    ASSERT_EQ(chooser.requests().size(), 1u);
    QAbstractButton* primary = nullptr;
    ASSERT_TRUE(test::waitFor(
        [&] {
            primary = kit::sheetButton(dialog, kit::SheetRole::primary);
            return primary && primary->isEnabled() && focusInBody();
        },
        20000));
    // The focus is on the list of documents, not on a button that Return would press instead.
    EXPECT_EQ(qobject_cast<QAbstractButton*>(focus()), nullptr) << focus()->metaObject()->className();
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([this] { return !history->records().isEmpty(); }, 30000));
    const QString written = history->records().first().outputURL.toLocalFile();
    EXPECT_TRUE(QFileInfo(written).isFile()) << written.toStdString();
    EXPECT_EQ(chooser.requests().size(), 1u);
}

TEST_F(SheetFocusTest, EscapeClosesWatermarksColourPanelBeforeTheSheet)
{
    ASSERT_TRUE(open(VaraVadidEdodTool::watermark));
    chooser.enqueue({pdf(u"four.pdf"_s)});
    ASSERT_TRUE(test::waitFor([this] { return focusInBody(); }, 5000));
    key(Qt::Key_Return);
    FMWEditorColorControl* colour = nullptr;
    ASSERT_TRUE(test::waitFor(
        [&] {
            colour = dialog->findChild<FMWEditorColorControl*>();
            return colour && colour->isVisible();
        },
        10000));
    colour->chooseButton()->click();
    QWidget* panel = nullptr;
    ASSERT_TRUE(test::waitFor(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible()
                    && window->windowTitle() == QString::fromUtf8(FMWEditorColorPanelSession::panelTitle))
                    panel = window;
            return panel != nullptr;
        },
        5000));
    // Escape in the sheet while the panel is open closes the panel and keeps the sheet and its set-up.
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::waitFor([&] { return !panel->isVisible(); }, 2000));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    // With none open, Escape cancels the sheet.
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::waitFor([this] { return !dialog || !dialog->isVisible(); }, 2000));
}
