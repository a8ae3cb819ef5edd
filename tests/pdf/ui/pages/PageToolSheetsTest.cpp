/*
 * Checks the extract, remove, reorder, rotate and password sheets from their models out to their
 * widgets. A test builds a sheet, loads a PDF through the sheet's model, waits for that to finish,
 * and then changes the model or presses a control and looks at the labels, buttons and fields that
 * should follow. The last test goes further: it opens the password sheet in its dialog, runs the
 * job and reads the file it wrote. Page indexes count from 0 in the models and from 1 in the texts
 * shown.
 */
#include "PageToolTestSupport.h"

#include "kit/ChoiceRow.h"
#include "kit/KitLabel.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/home/FMWSheetContainer.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "pdf/ui/pages/ExtractPagesSheetModel.h"
#include "pdf/ui/pages/FMWExtractPagesSheet.h"
#include "pdf/ui/pages/FMWPageSelectionGrid.h"
#include "pdf/ui/pages/FMWPasswordSheet.h"
#include "pdf/ui/pages/FMWRemovePagesSheet.h"
#include "pdf/ui/pages/FMWReorderPagesSheet.h"
#include "pdf/ui/pages/FMWReorderVisualGrid.h"
#include "pdf/ui/pages/FMWRotatePagesSheet.h"
#include "pdf/ui/pages/PagesSheets.h"
#include "pdf/ui/pages/PasswordSheetModel.h"
#include "pdf/ui/pages/RemovePagesSheetModel.h"
#include "pdf/ui/pages/ReorderPagesSheetModel.h"
#include "pdf/ui/pages/RotatePagesSheetModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;

namespace {

class PageToolSheets : public PageToolTest {};

} // namespace

TEST_F(PageToolSheets, TheRouterOpensEveryPageToolSheetInItsFrame)
{
    // Comes before the router is asked for a sheet; the dialog test below does the same before it
    // builds its dialog.
    registerPagesSheets();
    for (VaraVadidEdodTool tool :
         {VaraVadidEdodTool::extractPages, VaraVadidEdodTool::removePages, VaraVadidEdodTool::password,
          VaraVadidEdodTool::reorderPages, VaraVadidEdodTool::rotatePages}) {
        ASSERT_TRUE(varaVadidEdodToolRouter::hasSheet(tool));
        std::unique_ptr<QWidget> sheet(varaVadidEdodToolRouter::buildSheet(tool, {*history, *jobs, renderer}, [] {}));
        const bool visual = sheet->findChild<FMWVisualEditorContainer*>() != nullptr;
        const bool simple = sheet->findChild<FMWSheetContainer*>() != nullptr;
        // The tool's raw name goes into the failure message, since the loop would otherwise not
        // tell which tool failed.
        EXPECT_EQ(visual, FMWVisualEditorContainer::holds(tool)) << varaVadidEdodTool::toRaw(tool).toStdString();
        // With the check above, this says that a sheet sits in exactly one of the two frames,
        // never in both or neither.
        EXPECT_NE(visual, simple);
    }
}

TEST_F(PageToolSheets, ExtractSheetShowsThePickerThenTheEditor)
{
    // Declared before the sheet, whose callback refers to it, so it outlives the sheet.
    bool dismissed = false;
    FMWExtractPagesSheet sheet(*history, *jobs, renderer, [&] { dismissed = true; });
    sheet.resize(1100, 760);
    sheet.show();
    EXPECT_FALSE(sheet.showsEditor());
    EXPECT_FALSE(sheet.exportButton()->isEnabled());
    ASSERT_TRUE(load(sheet.model().loader(), numbered(12, u"report.pdf"_s)));
    EXPECT_TRUE(sheet.showsEditor());
    // Loading selects the whole document, so export is possible at once; emptying the selection
    // below turns it off.
    EXPECT_EQ(sheet.chip()->text(), u"12 of 12 pages"_s);
    EXPECT_EQ(sheet.hint()->text(), u"Selected pages: 1–12"_s);
    EXPECT_TRUE(sheet.exportButton()->isEnabled());
    sheet.model().selection().setSelected({});
    EXPECT_EQ(sheet.hint()->text(), u"Select at least one page to export."_s);
    EXPECT_FALSE(sheet.exportButton()->isEnabled());

    sheet.frame()->closeButton()->click();
    EXPECT_TRUE(dismissed);
}

TEST_F(PageToolSheets, RotateSheetEnablesItsControlsByTheRules)
{
    FMWRotatePagesSheet sheet(*history, *jobs, renderer, [] {});
    sheet.resize(1100, 760);
    sheet.show();
    ASSERT_TRUE(load(sheet.model().loader(), numbered(4, u"report.pdf"_s)));
    EXPECT_TRUE(sheet.turnButton(90)->isEnabled());
    EXPECT_FALSE(sheet.resetButton()->isEnabled());
    EXPECT_FALSE(sheet.exportButton()->isEnabled());
    sheet.turnButton(90)->click();
    // Nothing was picked by hand: the four pages are selected after loading, and one press turns
    // them together.
    EXPECT_EQ(sheet.chip()->text(), u"4 pages changed"_s);
    EXPECT_TRUE(sheet.exportButton()->isEnabled());
    // The map goes from page index to degrees.
    EXPECT_EQ(sheet.grid()->rotations().value(0), 90);
    sheet.model().selection().setSelected({});
    EXPECT_FALSE(sheet.turnButton(-90)->isEnabled());
    EXPECT_TRUE(sheet.selectionNote()->isVisible());
    EXPECT_TRUE(sheet.exportButton()->isEnabled()); // pending turns still count
}

TEST_F(PageToolSheets, ReorderSheetShortcutsActWhileTheirButtonsAreEnabled)
{
    FMWReorderPagesSheet sheet(*history, *jobs, renderer, [] {});
    sheet.resize(1100, 760);
    sheet.show();
    // Shortcuts are delivered to the active window, so the sheet has to be active before the keys
    // are sent.
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    ASSERT_TRUE(load(sheet.model().loader(), numbered(4, u"report.pdf"_s)));
    ReorderPagesSheetModel& model = sheet.model();
    model.pageOrder().setSelected({2});
    sheet.grid()->setFocus();
    QTest::keyClick(sheet.grid(), Qt::Key_Up, Qt::AltModifier);
    QTest::qWait(250); // a shortcut presses its button as a click does
    // Page 2 moved one place earlier, from 0, 1, 2, 3 to 0, 2, 1, 3. Ctrl+Z takes that back and
    // Ctrl+Shift+Z applies it again, which leaves this order for the arrow check.
    EXPECT_EQ(model.pageOrder().order(), (QList<int>{0, 2, 1, 3}));
    QTest::keyClick(sheet.grid(), Qt::Key_Z, Qt::ControlModifier);
    QTest::qWait(250);
    EXPECT_EQ(model.pageOrder().order(), (QList<int>{0, 1, 2, 3}));
    QTest::keyClick(sheet.grid(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::qWait(250);
    EXPECT_EQ(model.pageOrder().order(), (QList<int>{0, 2, 1, 3}));
    EXPECT_TRUE(sheet.button(u"Reset Order"_s)->isEnabled());
    // Plain arrows walk the order.
    QTest::keyClick(sheet.grid(), Qt::Key_Right);
    // The arrow follows the current order, not the page numbers. In 0, 2, 1, 3 the selected page 2
    // is in second place, so Right goes to page 1, which the hint shows as 2.
    EXPECT_EQ(model.pageOrder().selected(), QSet<int>{1});
    EXPECT_EQ(sheet.selectionHint()->text(), u"Selected original pages: 2"_s);

    // Drops go through the model's dragged pages only.
    FMWReorderVisualGrid* grid = sheet.grid();
    const auto hit = grid->hitAt(grid->cardRect(0).center() - QPoint(0, 0));
    EXPECT_EQ(hit.pageID, 0);
}

TEST_F(PageToolSheets, RemoveSheetMarksWithTheGridAndTheCountFollows)
{
    FMWRemovePagesSheet sheet(*history, *jobs, renderer, [] {});
    sheet.show();
    EXPECT_FALSE(sheet.grid()->isVisible());
    ASSERT_TRUE(load(sheet.model().loader(), numbered(10, u"report.pdf"_s)));
    EXPECT_TRUE(sheet.grid()->isVisible());
    EXPECT_EQ(sheet.countLabel()->text(), u"0 of 10 pages selected to delete"_s);
    EXPECT_FALSE(sheet.removeButton()->isEnabled());
    // Toggled directly, so the sheet needs no active window; the marks still reach the model, and
    // from there the label and the button.
    sheet.grid()->toggle(1);
    sheet.grid()->toggle(4);
    EXPECT_EQ(sheet.model().selected(), (QSet<int>{1, 4}));
    EXPECT_EQ(sheet.countLabel()->text(), u"2 of 10 pages selected to delete"_s);
    EXPECT_TRUE(sheet.removeButton()->isEnabled());
}

TEST_F(PageToolSheets, PasswordSheetFollowsModeAndLock)
{
    FMWPasswordSheet sheet(*history, *jobs, [] {});
    sheet.show();
    EXPECT_TRUE(sheet.dropZone()->isVisible());
    sheet.model().acceptFile(QUrl::fromLocalFile(input(u"encrypted.pdf"_s)));
    // Whether the file is locked is found out asynchronously, and the fields shown depend on the
    // answer.
    ASSERT_TRUE(waitFor([&] { return !sheet.model().isProbing(); }));
    EXPECT_FALSE(sheet.dropZone()->isVisible());
    // A locked file needs its current password even to be given a new one, so both fields show.
    EXPECT_TRUE(sheet.currentField()->isVisible());
    EXPECT_TRUE(sheet.newField()->isVisible());
    EXPECT_EQ(sheet.frame()->header()->subtitle(), u"Protect this PDF with a new password."_s);

    QTest::keyClicks(sheet.newField()->entry(), u" a "_s);
    QTest::keyClicks(sheet.confirmField()->entry(), u" b"_s);
    EXPECT_TRUE(sheet.mismatchWarning()->isVisible());
    EXPECT_EQ(sheet.model().newPassword(), u" a "_s); // never trimmed
    EXPECT_FALSE(sheet.runButton()->isEnabled());

    // The second chip switches to removing the password, as the mode check below confirms.
    sheet.modePicker()->chips().at(1)->click();
    EXPECT_EQ(sheet.model().mode(), PasswordMode::remove);
    EXPECT_EQ(sheet.frame()->header()->subtitle(), u"Unlock this PDF by entering its current password."_s);
    EXPECT_EQ(sheet.runButton()->text(), u"Remove Password"_s);
    EXPECT_FALSE(sheet.newField()->isVisible());
    EXPECT_TRUE(sheet.removeNote()->isVisible());
    EXPECT_FALSE(sheet.notLockedWarning()->isVisible());
    QTest::keyClicks(sheet.currentField()->entry(), kFixturePassword);
    // The new passwords typed above still differ, but they don't count in this mode; the current
    // password is enough.
    EXPECT_TRUE(sheet.runButton()->isEnabled());
}

TEST_F(PageToolSheets, PasswordSheetKeysTabFieldToFieldAndReturnRuns)
{
    registerPagesSheets();
    // The dialog deletes itself when it closes, so a QPointer is used: it turns null then, which
    // the last line checks.
    QPointer<VaraVadidEdodSheetDialog> dialog = new VaraVadidEdodSheetDialog(VaraVadidEdodTool::password,
                                                                             {*history, *jobs, renderer}, nullptr);
    auto* sheet = qobject_cast<FMWPasswordSheet*>(dialog->sheet());
    ASSERT_NE(sheet, nullptr);
    // Sends the result to the test's own output folder, where it is looked up after the run.
    sheet->model().setOutputFolder(out);
    dialog->show();
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    sheet->model().acceptFile(QUrl::fromLocalFile(numbered(2, u"plain.pdf"_s)));
    // The probe has to end and the new password field has to show before that field can take the
    // focus.
    ASSERT_TRUE(waitFor([&] { return !sheet->model().isProbing() && sheet->newField()->isVisible(); }));

    // Tab goes from "New password" to "Confirm password"; the eye buttons come after the fields.
    QLineEdit* newEntry = sheet->newField()->entry();
    QLineEdit* confirmEntry = sheet->confirmField()->entry();
    newEntry->setFocus();
    ASSERT_TRUE(waitFor([&] { return newEntry->hasFocus(); }));
    QTest::keyClicks(newEntry, u"pass word"_s);
    QTest::keyClick(newEntry, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), confirmEntry);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->newField()->revealButton());
    // Two steps back, from the eye button through the confirm field to the new password field,
    // show that the order holds in reverse as well.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), newEntry);
    QTest::keyClick(newEntry, Qt::Key_Tab);

    // Return in the confirm field does nothing while the passwords differ, then runs.
    QTest::keyClicks(confirmEntry, u"pass"_s);
    QTest::keyClick(confirmEntry, Qt::Key_Return);
    EXPECT_FALSE(sheet->model().isRunning());
    // "pass" is not yet "pass word", so Return leaves the sheet in its configuring phase.
    EXPECT_TRUE(std::holds_alternative<VaraVadidEdodPhase::Configuring>(sheet->model().phase().value));
    // Typed after the "pass" already there, so the field now holds "pass word" and matches.
    QTest::keyClicks(confirmEntry, u" word"_s);
    QTest::keyClick(confirmEntry, Qt::Key_Return);
    // Checked straight after the key, before settle() waits for the end: Return itself takes the
    // sheet out of configuring.
    EXPECT_FALSE(std::holds_alternative<VaraVadidEdodPhase::Configuring>(sheet->model().phase().value));
    ASSERT_TRUE(settle(sheet->model()));
    // Opens the written file with the new password and finds both pages of the source. The output
    // name is the source name with "-password-protected" added.
    EXPECT_EQ(countPdfPages(out + u"/plain-password-protected.pdf"_s, u"pass word"_s), 2);
    EXPECT_TRUE(dialog->isVisible());

    // Escape closes the sheet once it is done.
    QWidget* focus = QApplication::focusWidget();
    // The focus may be nowhere, or in another window, once the run is done; the key then goes to
    // the dialog itself.
    QTest::keyClick(focus && focus->window() == dialog ? focus : dialog.data(), Qt::Key_Escape);
    // The dialog's deletion is deferred and no event loop is running to carry it out, so those
    // events are sent here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
}
