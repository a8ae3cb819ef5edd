/*
 * Drives the model of the rotation sheet from loading a PDF to checking the file it wrote. Turns
 * are queued per zero-based page index, in degrees to add, and a run adds them to the rotation
 * each page already has. The selection only says where the next turn goes, so it can change or be
 * empty while queued turns stay. Because queued turns add up, the tests reset them before they
 * start a new scenario on the same model. Runs end asynchronously, so settle comes before any look
 * at the phase, the outputs or the history.
 */
#include "PageToolTestSupport.h"

#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/ui/pages/RotatePagesSheetModel.h"

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;

namespace {

class RotatePages : public PageToolTest {
protected:
    // The output folder is set before any run, so that results land in out, where the path checks
    // expect them.
    std::unique_ptr<RotatePagesSheetModel> make()
    {
        auto model = std::make_unique<RotatePagesSheetModel>(*history, *jobs, renderer);
        model->setOutputFolder(out);
        return model;
    }
};

} // namespace

TEST_F(RotatePages, PendingTurnsAddUpAndAWholeTurnRemovesTheEntry)
{
    auto model = make();
    ASSERT_TRUE(load(model->loader(), numbered(12, u"report.pdf"_s)));
    EXPECT_EQ(model->chipText(), u"0 pages changed"_s);
    // Nothing has set a selection yet the hint names all 12 pages: loading selects the whole
    // document.
    EXPECT_EQ(model->hintText(), u"Applies to pages 1–12. Use All, Odd, Even, or a custom range above."_s);
    EXPECT_FALSE(model->canRun()); // a selection alone does not count

    struct Case {
        QList<int> turns;
        int expected; // 0: no entry
    };
    // Turns add up modulo 360 and are kept as 0 to 270: −90 becomes 270, and four times 90 is 360,
    // which is 0 again.
    const QList<Case> cases{
        {{-90}, 270}, {{-90, 90}, 0}, {{90, 180}, 270}, {{180, 180}, 0}, {{90, 90, 90, 90}, 0}, {{90, 90, 90}, 270},
    };
    for (const Case& c : cases) {
        // The cases share one model and one page. Without the reset the first case's 270 would
        // carry into the second: 270 − 90 + 90 = 270, not 0.
        model->resetRotations();
        model->selection().setSelected({2});
        for (int turn : c.turns)
            model->rotateSelection(turn);
        EXPECT_EQ(model->rotationOf(2), c.expected);
        // A value of 0 cannot tell a missing entry from a stored zero, so the map itself is
        // checked too.
        EXPECT_EQ(model->rotations().contains(2), c.expected != 0);
    }

    model->resetRotations();
    model->selection().setSelected({0, 2});
    model->rotateSelection(90);
    EXPECT_EQ(model->chipText(), u"2 pages changed"_s);
    EXPECT_TRUE(model->canRun());

    // Clearing the selection keeps the pending turns; the buttons then do nothing.
    model->selection().setSelected({});
    EXPECT_FALSE(model->canRotate());
    EXPECT_TRUE(model->hintIsError());
    EXPECT_EQ(model->hintText(), u"Select at least one page before applying a rotation."_s);
    model->rotateSelection(90);
    EXPECT_EQ(model->rotations().size(), 2);
    EXPECT_TRUE(model->canRun());

    // The same file again keeps them; another file drops them.
    ASSERT_TRUE(load(model->loader(), input(u"report.pdf"_s)));
    EXPECT_EQ(model->rotations().size(), 2);
    ASSERT_TRUE(load(model->loader(), numbered(3, u"other.pdf"_s)));
    EXPECT_TRUE(model->rotations().isEmpty());
    // The empty selection is replaced as well: the new file starts with its 3 pages selected.
    EXPECT_EQ(model->selection().selected().size(), 3);
}

TEST_F(RotatePages, ExportAddsTheTurnsToPagesAlreadyTurned)
{
    // rotated.pdf: pages at 0, 90, 0.
    auto model = make();
    ASSERT_TRUE(load(model->loader(), input(u"rotated.pdf"_s)));
    model->selection().setSelected({1});
    model->rotateSelection(90); // 90 + 90 = 180
    model->selection().setSelected({0});
    model->rotateSelection(-90); // 0 − 90 = 270
    model->startRun();
    ASSERT_TRUE(settle(*model));
    // value(0) gives an empty URL when there is no output, so a failed run shows up as a wrong
    // path below instead of an index out of range.
    const QString written = model->outputURLs().value(0).toLocalFile();
    ASSERT_EQ(written, out + u"/rotated-rotated.pdf"_s);
    EXPECT_EQ(rotations(written), (QList<int>{270, 180, 0}));
    EXPECT_EQ(std::get<VaraVadidEdodSuccess>(model->phase().value).message, u"Rotated 2 pages to match the preview."_s);
    ASSERT_EQ(history->records().size(), 1);
    EXPECT_EQ(history->records().first().toolRawValue, u"rotatePages"_s);
    EXPECT_EQ(history->records().first().inputNames, QStringList{u"rotated"_s});

    // A page whose pending turn cancels its own: 90 + 270 = 0. Rerun gets " 2".
    model->tryAgain();
    // The document is still loaded after tryAgain. A turn left from the first run would add to the
    // next: 90 − 90 on page index 1 would queue nothing.
    model->resetRotations();
    model->selection().setSelected({1});
    model->rotateSelection(-90);
    model->startRun();
    ASSERT_TRUE(settle(*model));
    const QString second = model->outputURLs().value(0).toLocalFile();
    EXPECT_EQ(second, out + u"/rotated-rotated 2.pdf"_s);
    EXPECT_EQ(rotations(second), (QList<int>{0, 0, 0}));
}

TEST_F(RotatePages, LockedSourceGivesAnOutputWithoutPassword)
{
    auto model = make();
    ASSERT_TRUE(load(model->loader(), input(u"encrypted.pdf"_s), kFixturePassword));
    // No selection is set, so the turn falls on the pages the load selected, which is why all
    // three come out at 180.
    model->rotateSelection(180);
    model->startRun();
    ASSERT_TRUE(settle(*model));
    const QString written = model->outputURLs().value(0).toLocalFile();
    EXPECT_EQ(rotations(written), (QList<int>{180, 180, 180})); // opens without a password
}

TEST_F(RotatePages, ShorterSourceOnDiskFails)
{
    auto model = make();
    const QString report = numbered(6, u"report.pdf"_s);
    ASSERT_TRUE(load(model->loader(), report));
    model->selection().setSelected({5});
    model->rotateSelection(90);
    // Replaces the file behind the loaded model. The turn is queued for index 5, but the file now
    // ends at index 2.
    ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(3), report));
    model->startRun();
    // settle is also true for a run that failed, so the outcome needs its own check.
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(model->failureError());
    EXPECT_EQ(model->failureError()->kind(), VaraVadidEdodError::Kind::invalidPageRange);

    // A turned page still there, but fewer pages: the written count differs from the loaded one.
    model->tryAgain();
    model->resetRotations();
    model->selection().setSelected({0});
    model->rotateSelection(90);
    model->startRun();
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(model->failureError());
    EXPECT_EQ(model->failureError()->kind(), VaraVadidEdodError::Kind::unknown);
    EXPECT_TRUE(outputs().isEmpty()); // no partial file either
    EXPECT_TRUE(history->records().isEmpty());
}
