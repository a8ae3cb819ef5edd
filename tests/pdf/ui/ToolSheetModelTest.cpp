/*
 * Runs a scripted subclass of the tool sheet model and checks what each of its three rules
 * changes: whether an equal phase is announced again, whether a cancelled run ends without a
 * failure card, and whether a run the sheet no longer shows still reaches the history. A test
 * hands the sheet a piece of work, which the job service runs; two of the tests hold that work on
 * a semaphore, so that the sheet can be closed or the run forgotten or cancelled at a known
 * moment. After settled() the phase, the history and the clipboard show the outcome.
 */
#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/FMWToolSheetModel.h"
#include "platform/JobService.h"
#include "platform/Workspace.h"

#include "TestSupport.h"

#include <QSemaphore>
#include <gtest/gtest.h>
#include <memory>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

using Rules = FMWToolSheetModel::Rules;

const Rules recordsWhenUnshown{
    .repeatsEqualPhases = false, .cancelledRunsEndQuietly = false, .recordsUnshownRuns = true};
// Differs from the set above in two flags, so the same pair serves both the recording test and the
// equal-phase test.
const Rules forgetsWhenUnshown{
    .repeatsEqualPhases = true, .cancelledRunsEndQuietly = false, .recordsUnshownRuns = false};
// Differs from `recordsWhenUnshown` in the quiet flag alone, so a different end of a cancelled run
// can only come from that flag.
const Rules endsQuietly{.repeatsEqualPhases = false, .cancelledRunsEndQuietly = true, .recordsUnshownRuns = true};

// A sheet whose run does what the test scripts and, when it succeeds, shows and records `output`.
class ScriptedSheet : public FMWToolSheetModel {
public:
    ScriptedSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, Rules rules)
        : FMWToolSheetModel(VaraVadidEdodTool::compress, history, jobs, rules)
    {}

    QStringList reportFileNames() const override { return {u"Report.pdf"_s}; }

    // The work may capture locals of the test by reference, so those have to stay alive until
    // settled() has returned.
    void start(Work work, FMWEditorOperationController* controller = nullptr)
    {
        run(
            VaraVadidEdodPhase::running(0.3, u"Working…"_s), std::move(work),
            [] {
                // The first list holds the outputs shown on success; the last one holds the input
                // names that the history record carries.
                return Finished{VaraVadidEdodSuccess{{output}, std::nullopt, std::nullopt, u"Done."_s}, {u"Report"_s}};
            },
            controller);
    }
    using FMWToolSheetModel::forgetRuns;

    // Only a URL to compare with: no test creates a file there.
    static inline const QUrl output = QUrl::fromLocalFile(u"/outputs/Report-compressed.pdf"_s);
};

class ToolSheetModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support = test::makeTempFolder(u"SheetHistory"_s);
        history = std::make_unique<VaraVadidEdodHistoryStore>([this] { return support; });
        jobs = std::make_unique<JobService>();
    }
    void TearDown() override
    {
        // Shut down before the service is destroyed, while the history store that runs record into
        // is still alive.
        jobs->shutDown();
        jobs.reset();
    }
    bool settled()
    {
        // The tests read phase and history right after this, so a run has to count as in flight
        // until its result has been delivered. False means that time ran out, which is why callers
        // assert on it.
        return test::waitFor([this] { return jobs->runsInFlight() == 0; }, 20000);
    }

    // Declared before the store, whose callable reads it, so that it is destroyed after the store.
    QString support;
    std::unique_ptr<VaraVadidEdodHistoryStore> history;
    std::unique_ptr<JobService> jobs;
};

// A run the sheet no longer shows (closed meanwhile, or replaced) leaves the phase alone and records its
// output only under the rule that says so.
TEST_F(ToolSheetModelTest, ARunTheSheetNoLongerShowsIsRecordedOnlyUnderItsRule)
{
    for (const bool closes : {true, false}) {
        for (const Rules& rules : {recordsWhenUnshown, forgetsWhenUnshown}) {
            SCOPED_TRACE((closes ? "closed, " : "forgotten, ") + std::to_string(rules.recordsUnshownRuns));
            // The four rounds share one store, and a record left by an earlier round would spoil
            // the counts below.
            history->clear();
            QSemaphore gate;
            auto sheet = std::make_unique<ScriptedSheet>(*history, *jobs, rules);
            // The work blocks on the gate, so the run is certain to be unfinished when the sheet
            // is closed or forgets it.
            sheet->start([&](const CancelToken&) { gate.acquire(); });
            ASSERT_TRUE(sheet->isRunning());
            if (closes)
                sheet.reset();
            else
                sheet->forgetRuns();
            gate.release();
            ASSERT_TRUE(settled());
            // Only the forgotten run leaves a sheet to look at. Its phase stays `running`, because
            // forgetRuns() does not reset it and the ended run no longer may.
            if (sheet) {
                EXPECT_TRUE(sheet->isRunning());
            }
            if (!rules.recordsUnshownRuns) {
                EXPECT_TRUE(history->records().isEmpty());
                continue;
            }
            ASSERT_EQ(history->records().size(), 1);
            EXPECT_EQ(history->records().first().toolRawValue, u"compress"_s);
            EXPECT_EQ(history->records().first().inputNames, QStringList{u"Report"_s});
            EXPECT_EQ(history->records().first().outputURL, ScriptedSheet::output);
        }
    }
}

// How each way of failing is named on the failure card, what the report lists and what Try Again keeps.
TEST_F(ToolSheetModelTest, FailuresAreNamedByTheirKindAndTryAgainReturnsToTheForm)
{
    const FileSystemError taken{FileSystemError::Code::fileExists, u"/outputs/Report.pdf"_s};
    const struct {
        const char* name;
        std::function<void()> fail;
        Rules rules;
        std::optional<VaraVadidEdodError> shown; // nothing: the phase stays `running`
    } cases[] = {
        {"tool error", [] { throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF); }, recordsWhenUnshown,
         VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF)},
        {"file system", [taken] { throw taken; }, recordsWhenUnshown, VaraVadidEdodError::unknown(taken.description())},
        {"cancelled", [] { throw OperationCancelled{}; }, recordsWhenUnshown,
         VaraVadidEdodError::unknown(u"The operation was cancelled."_s)},
        {"cancelled, quietly", [] { throw OperationCancelled{}; }, endsQuietly, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSheet sheet(*history, *jobs, c.rules);
        // The function is copied into the work, so the job does not reach back into the table of
        // cases.
        sheet.start([fail = c.fail](const CancelToken&) { fail(); });
        ASSERT_TRUE(settled());
        // A failed run records nothing, so this loop gets by without clearing the history between
        // cases.
        EXPECT_TRUE(history->records().isEmpty());
        EXPECT_EQ(sheet.failureError(), c.shown);
        // Without a failure card there is no report to copy and nothing to try again.
        if (!c.shown) {
            EXPECT_TRUE(sheet.isRunning());
            continue;
        }
        // The report takes its names from reportFileNames(), extension included, and not from the
        // input names of a finished run.
        sheet.copyReport();
        EXPECT_TRUE(clipboard::text().contains(u"Files: Report.pdf"_s)) << clipboard::text().toStdString();
        EXPECT_TRUE(clipboard::text().contains(u"Tool: Compress PDF"_s)) << clipboard::text().toStdString();
        sheet.tryAgain();
        EXPECT_TRUE(sheet.isConfiguring());
    }
}

// A run its controller cancelled while the work went on to succeed: a quiet sheet shows and records nothing,
// any other shows and records the output.
TEST_F(ToolSheetModelTest, ARunCancelledByItsControllerEndsQuietlyOnlyUnderThatRule)
{
    for (const Rules& rules : {endsQuietly, recordsWhenUnshown}) {
        SCOPED_TRACE(rules.cancelledRunsEndQuietly ? "quiet" : "shown");
        history->clear();
        QSemaphore entered, gate;
        ScriptedSheet sheet(*history, *jobs, rules);
        FMWEditorOperationController controller(*jobs);
        sheet.start(
            [&](const CancelToken&) {
                // Tells the test that the work has begun. If the cancel came earlier, the run
                // might end before its work was ever called.
                entered.release();
                gate.acquire(); // the token is not watched: the work ends as a success
            },
            &controller);
        ASSERT_TRUE(test::waitFor([&] { return entered.available() > 0; }, 20000));
        // Cancelled before the gate opens, so the cancellation is already in force when the work
        // returns normally.
        controller.cancel();
        gate.release();
        ASSERT_TRUE(settled());
        EXPECT_EQ(sheet.isRunning(), rules.cancelledRunsEndQuietly);
        EXPECT_EQ(history->records().size(), rules.cancelledRunsEndQuietly ? 0 : 1);
        EXPECT_EQ(sheet.outputURLs(),
                  rules.cancelledRunsEndQuietly ? QList<QUrl>{} : QList<QUrl>{ScriptedSheet::output});
    }
}

// Both setPhase() and tryAgain() lead to `configuring`, the phase a new sheet already has. That
// makes two equal phases in a row: announced twice under the repeating rule, not at all otherwise.
TEST_F(ToolSheetModelTest, AnEqualPhaseIsAnnouncedAgainOnlyUnderThatRule)
{
    for (const Rules& rules : {recordsWhenUnshown, forgetsWhenUnshown}) {
        ScriptedSheet sheet(*history, *jobs, rules);
        int announced = 0;
        QObject::connect(&sheet, &FMWToolSheetModel::phaseChanged, [&] { ++announced; });
        sheet.setPhase(VaraVadidEdodPhase::configuring());
        sheet.tryAgain();
        EXPECT_EQ(announced, rules.repeatsEqualPhases ? 2 : 0);
    }
}

} // namespace
