// tolvane-dev verbs of the Merge PDFs and Split PDF sheets: `probe pdf-merge`, `probe pdf-split` (the sheet
// models driven for real) and `shot pdf-merge`, `shot pdf-split`.
#include "dev/DevRegistry.h"
#include "dev/PdfToolDriver.h"

#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "pdf/ui/pages/FMWMergeSheet.h"
#include "pdf/ui/pages/FMWMergeSplitRun.h"
#include "pdf/ui/pages/FMWSplitSheet.h"
#include "pdf/ui/pages/MergeSheetModel.h"
#include "pdf/ui/pages/SplitSheetModel.h"
#include "platform/JobService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// Ticks the event loop every millisecond; the longest gap between two ticks is the GUI thread's longest stall.
class StallMeter {
public:
    StallMeter()
    {
        // A coarse timer is allowed to fire a little late, and that lateness would be counted as a
        // stall.
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_ticker.start();
        // The condition is never true, so this is a plain wait of 20 ms. The ticks during it are
        // real, which is why the numbers are reset right after.
        waitUntil([] { return false; }, 20); // the loop settles first
        m_longest = 0;
        // The gap measurement and the elapsed time start from the same moment, so neither includes
        // the settling.
        m_last = m_clock.nsecsElapsed();
        m_started = m_last;
    }
    // Measures in nanoseconds from the tick before. A tick that comes 12,500,000 ns after the last
    // one records a gap of 12.5 ms.
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    // The longest stall so far, in milliseconds; the count starts again.
    double takeLongest()
    {
        // Lets an overdue tick fire first. Otherwise a stall that has only just ended would not be
        // counted here and would land in the next stretch.
        QCoreApplication::processEvents();
        const double ms = m_longest / 1e6;
        m_longest = 0;
        return ms;
    }
    // Ends the measurement: the ticker stops, so this is meant to be the last call. The elapsed
    // time runs from the construction of the meter, while the longest stall covers the time since
    // the last takeLongest().
    void report()
    {
        QCoreApplication::processEvents();
        m_ticker.stop();
        out() << "elapsed ms: " << QString::number((m_clock.nsecsElapsed() - m_started) / 1e6, 'f', 1) << Qt::endl;
        out() << "longest GUI stall ms: " << QString::number(m_longest / 1e6, 'f', 1) << Qt::endl;
    }

private:
    QElapsedTimer m_clock;
    QTimer m_ticker;
    qint64 m_last = 0;
    qint64 m_started = 0;
    qint64 m_longest = 0;
};

// A history on a throw-away folder, so a probe never writes into the user's.
VaraVadidEdodHistoryStore& probeHistory()
{
    static const QString folder = scratchFolder();
    // Created on the first call and shared by the probes and scenes after that. It becomes a child
    // of qApp, so the application object must already exist, and it goes when the application
    // does. The lambda can use the folder without capturing it, because that is static.
    static auto* store = new VaraVadidEdodHistoryStore([] { return folder; }, qApp);
    return *store;
}

// Used both as the condition for waiting and, straight after runSplit(), to see whether a run
// began at all.
bool isRunning(const VaraVadidEdodPhase& phase)
{
    return std::holds_alternative<VaraVadidEdodPhase::Running>(phase.value);
}

// Prints the phase, its message and the outputs, and what the history recorded; returns the exit code.
int reportPhase(const VaraVadidEdodPhase& phase)
{
    if (const auto* success = std::get_if<VaraVadidEdodSuccess>(&phase.value)) {
        out() << "phase: success" << Qt::endl << "message: " << success->message << Qt::endl;
        for (const QUrl& url : success->outputURLs)
            out() << "output: " << url.toLocalFile() << Qt::endl;
        // Reads the throw-away history that the models were built with. The line is left out when
        // nothing was recorded, which does not change the exit code.
        const auto& records = probeHistory().records();
        if (!records.isEmpty()) {
            out() << "history: " << records.first().toolRawValue << " " << records.first().inputNames.join(u", "_s)
                  << " -> " << records.first().outputURL.toLocalFile() << Qt::endl;
        }
        return 0;
    }
    if (const auto* failure = std::get_if<VaraVadidEdodPhase::Failure>(&phase.value)) {
        out() << "phase: failure" << Qt::endl << "message: " << failure->error.message() << Qt::endl;
        if (!failure->error.text().isEmpty())
            out() << "detail: " << failure->error.text() << Qt::endl;
        return 1;
    }
    // Reached when the run ended with neither result, or when a wait ran out of time with the run
    // still going. Both count as not succeeded, so the code is 1; 2 is kept for wrong usage.
    out() << "phase: " << (isRunning(phase) ? "running" : "configuring") << Qt::endl;
    return 1;
}

// An empty result means the option is missing, and both probes then print their usage. A relative
// folder is resolved against the working directory.
QString folderOption(const DevArgs& args)
{
    const QString folder = args.value(u"folder"_s);
    return folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
}

int probeMerge(const DevArgs& args)
{
    const QString folder = folderOption(args);
    if (args.positional().size() < 2 || folder.isEmpty()) {
        out() << "usage: probe pdf-merge A.pdf B.pdf … --folder DIR [--cancel-after MS]" << Qt::endl;
        return 2;
    }
    // The folder is given to the model directly, so the merged file goes where the caller asked.
    MergeSheetModel model(probeHistory(), devJobs(), nullptr, folder);
    // Built before the documents are added, so the loading of the cards is part of the first
    // measurement.
    StallMeter stalls;
    QList<QUrl> urls;
    for (const QString& path : args.positional())
        urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    model.addDocuments(urls);
    if (model.validationMessage())
        out() << "intake: " << *model.validationMessage() << Qt::endl;
    // Up to ten minutes. If the time runs out, a card may have neither a document nor an error,
    // and it is then printed as "?".
    waitUntil([&] { return model.pendingLoadCount() == 0; }, 600000);
    for (const FMWMergeDocumentItem& item : model.documents()) {
        out() << "card: " << item.fileName() << " — "
              << (item.document    ? u"%1 pages"_s.arg(item.pageCount)
                      : item.error ? item.error->message()
                                   : u"?"_s)
              << Qt::endl;
    }
    out() << "total pages: " << model.totalPageCount() << Qt::endl;
    // Taking the number also resets it, so the stall printed at the end belongs to the merge
    // alone.
    out() << "longest GUI stall ms while the cards load: " << QString::number(stalls.takeLongest(), 'f', 1) << Qt::endl;
    // A value here is the reason why the merge cannot start; nothing means it can.
    if (const auto readiness = model.readiness()) {
        out() << "readiness: " << readiness->text << Qt::endl;
        stalls.report();
        return 1;
    }
    model.startMerge();
    // std::get throws for any other phase, so this relies on startMerge() having entered Running
    // before it returns. The readiness test above is there to make sure that it can.
    out() << "running: " << std::get<VaraVadidEdodPhase::Running>(model.phase().value).message << Qt::endl;
    // The timer is tied to the model, so the call is dropped if the model goes first. The delay
    // counts from the start of the merge, not from the start of the probe.
    if (const auto ms = args.number(u"cancel-after"_s))
        QTimer::singleShot(static_cast<int>(*ms), &model, [&model] { model.stopAllWork(); });
    waitUntil([&] { return !isRunning(model.phase()); }, 3600000);
    // The phase can leave Running while a job is still winding down, for example after a cancel.
    // Waiting for the job service as well lets that work end before the model is destroyed.
    waitUntil([] { return devJobs().runsInFlight() == 0; }, 3600000);
    stalls.report();
    return reportPhase(model.phase());
}

int probeSplit(const DevArgs& args)
{
    const QString folder = folderOption(args);
    if (args.positional().size() != 1 || folder.isEmpty()) {
        out() << "usage: probe pdf-split FILE --folder DIR [--every N | --ranges TEXT | --separators LIST] "
                 "[--password P] [--fail-part K] [--sheet]"
              << Qt::endl;
        return 2;
    }
    // --sheet: the whole sheet, shown off screen, so the editor's opening counts towards the stall.
    std::unique_ptr<FMWSplitSheet> sheet;
    // Exactly one of the two pointers is filled. Both are declared before the reference to the
    // model, so the owner outlives it.
    std::unique_ptr<SplitSheetModel> bare;
    if (args.has(u"sheet"_s)) {
        sheet = std::make_unique<FMWSplitSheet>(probeHistory(), devJobs(), devThumbnailRenderer(),
                                                std::function<void()>());
        // The sheet is laid out and painted as if it were visible, but no window appears.
        sheet->setAttribute(Qt::WA_DontShowOnScreen);
        sheet->resize(1100, 760);
        sheet->show();
    } else {
        bare = std::make_unique<SplitSheetModel>(probeHistory(), devJobs(), nullptr, folder);
    }
    SplitSheetModel& model = sheet ? sheet->model() : *bare;
    // The bare model already has the folder from its constructor, but the model inside the sheet
    // does not, so it is set for both.
    model.setOutputFolder(folder);
    // Built after the sheet, so the cost of constructing and showing it is left out and the
    // measurement starts with the opening of the file.
    StallMeter stalls;
    model.loadFile(QUrl::fromLocalFile(QFileInfo(args.positional().first()).absoluteFilePath()));
    waitUntil([&] { return !model.loader().isOpening(); }, 600000);
    waitUntil([] { return false; }, 50); // the editor's first paint
    out() << "longest GUI stall ms while the file opens: " << QString::number(stalls.takeLongest(), 'f', 1) << Qt::endl;
    // The password is used only if the file turns out to be locked. Unlocking opens the file
    // again, hence the second wait.
    if (model.loader().isLocked() && args.has(u"password"_s)) {
        model.loader().setPassword(args.value(u"password"_s));
        model.loader().unlock();
        waitUntil([&] { return !model.loader().isOpening(); }, 600000);
    }
    // A locked file without an unlock error means that no attempt was made, so the message asks
    // for a password. In the other cases the loader's own error text is printed.
    if (!model.hasDocument()) {
        out() << "phase: configuring" << Qt::endl
              << "message: "
              << (model.loader().isLocked() && model.loader().unlockError().isEmpty() ? u"This PDF needs a password."_s
                                                                                      : model.loader().unlockError())
              << Qt::endl;
        return 1;
    }
    out() << "pages: " << model.pageCount() << Qt::endl;
    // The three options exclude each other, and the first one present wins: --every, then
    // --ranges, then --separators. With none of them the model's own proposal is what gets split.
    if (const auto every = args.number(u"every"_s)) {
        model.setPagesPerFile(static_cast<int>(*every));
        model.applyEveryNPages();
    } else if (args.has(u"ranges"_s)) {
        model.setCustomRangeText(args.value(u"ranges"_s));
        // A refused text has to come with an error, which is dereferenced on the next line; the
        // probe then ends before anything is written.
        if (!model.applyCustomRanges()) {
            out() << "range error: " << *model.customRangeError() << Qt::endl;
            return 1;
        }
    } else if (args.has(u"separators"_s)) {
        // Clears the points the model may have set itself, since toggling one of those would take
        // it away instead of adding it. For the same reason a number should appear once in the
        // list.
        model.removeAllSplitPoints();
        for (const QString& b : args.value(u"separators"_s).split(u',', Qt::SkipEmptyParts))
            model.toggleSeparator(b.trimmed().toInt());
    }
    out() << model.proposedFilesText() << Qt::endl;
    for (const FMWSplitGroup& group : model.proposedGroups())
        out() << "proposed: " << splitGroupDescription(group) << " -> " << group.proposedFileName << Qt::endl;
    if (const auto failPart = args.number(u"fail-part"_s)) {
        // The option counts parts from 1 and the callback from 0: --fail-part 2 throws when index
        // 1 is reported. The error takes the place of a failed save, so the handling of a
        // half-finished split can be seen.
        const int index = static_cast<int>(*failPart) - 1;
        model.setAfterPartWritten([index](int part) {
            if (part == index)
                throw VaraVadidEdodError::unknown(u"Could not save one of the split PDFs."_s);
        });
    }
    model.runSplit();
    // A run that starts is in Running as soon as runSplit() returns. Any other phase here means
    // there was nothing to do, and waiting would be pointless.
    if (!isRunning(model.phase())) {
        out() << "nothing to split" << Qt::endl;
        return 1;
    }
    waitUntil([&] { return !isRunning(model.phase()); }, 3600000);
    if (sheet) {
        // The success card's rows arrive in batches: the stall counts until the last of them is painted.
        waitUntil(
            [&] {
                // Looked up again on each poll, because the card appears only after the run has
                // succeeded. With no card, as after a failure, the wait ends at once.
                const auto* card = sheet->findChild<FMWSuccessCard*>();
                return !card || card->rowsComplete();
            },
            60000);
        // A fixed wait that lets the last rows be painted before the measurement is closed.
        waitUntil([] { return false; }, 50);
        if (const auto* card = sheet->findChild<FMWSuccessCard*>())
            out() << "success card rows: " << card->outputRowCount() << Qt::endl;
    }
    stalls.report();
    return reportPhase(model.phase());
}

} // namespace

TOLVANE_DEV_PROBE("pdf-merge",
                  "pdf-merge A.pdf B.pdf … --folder DIR [--cancel-after MS]: merges through the Merge PDFs sheet's "
                  "model; prints the cards, phase, message and output",
                  probeMerge);

TOLVANE_DEV_PROBE("pdf-split",
                  "pdf-split FILE --folder DIR [--every N | --ranges TEXT | --separators LIST] [--password P] "
                  "[--fail-part K] [--sheet]: splits through the Split PDF sheet's model (--sheet: the whole sheet, "
                  "shown off screen); prints the proposals, phase, message, outputs and the GUI thread's longest "
                  "stalls",
                  probeSplit);

// ---- scenes ------------------------------------------------------------------------------------------

namespace {

// "running", "success", "failure[:KIND]": a phase to show over the sheet's own.
std::optional<VaraVadidEdodPhase> scenePhase(const QString& text, const QString& runningMessage,
                                             const QList<QUrl>& outputs)
{
    // A still picture of a phase: the progress stays at a quarter, and no run stands behind it.
    if (text == u"running"_s)
        return VaraVadidEdodPhase::running(0.25, runningMessage);
    if (text == u"success"_s) {
        VaraVadidEdodSuccess success;
        success.outputURLs = outputs;
        // The number of outputs picks the wording: one file reads as a merge, any other number as
        // a split.
        success.message = outputs.size() == 1 ? u"Merged 2 PDFs into one file."_s
                                              : u"Split into %1 files."_s.arg(outputs.size());
        return VaraVadidEdodPhase::success(success);
    }
    if (text.startsWith(u"failure"_s))
        return VaraVadidEdodPhase::failure(VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF));
    // An empty or unknown word gives nothing, and the scene then keeps the phase the sheet is in.
    return std::nullopt;
}

// Shows the sheet off screen at --width × --height (the frame's ideal size, 1100 × 760, unless given) and
// lets its loads and thumbnails finish.
void settleSheet(QWidget* sheet, FMWThumbnailStore& store, const std::function<bool()>& loaded, const DevArgs& args)
{
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    sheet->resize(int(args.number(u"width"_s).value_or(1100)), int(args.number(u"height"_s).value_or(760)));
    sheet->show();
    waitUntil(loaded, 60000);
    // Differs from a normal revision, so the first poll notes the current one and starts the quiet
    // time from there.
    int revision = -1;
    QElapsedTimer quiet;
    quiet.start();
    waitUntil(
        [&] {
            if (store.revision() != revision) {
                revision = store.revision();
                quiet.restart();
            }
            // Thumbnails arrive one after another, so the sheet counts as settled once the store
            // has not changed for more than 600 ms. If the last change comes at 1.0 s, this
            // returns shortly after 1.6 s. The outer limit of 20 s ends the wait even if changes
            // keep coming.
            return quiet.elapsed() > 600;
        },
        20000);
}

} // namespace

TOLVANE_DEV_SCENE("pdf-merge",
                  "the Merge PDFs sheet: [--add a.pdf,b.pdf,…] [--select N] [--insert-before N|end] "
                  "[--phase running|success|failure] [--width W] [--height H]",
                  [](const DevArgs& args) -> QWidget* {
                      auto* sheet = new FMWMergeSheet(probeHistory(), devJobs(), devThumbnailRenderer(), {});
                      MergeSheetModel& model = sheet->model();
                      QList<QUrl> urls;
                      for (const QString& path : args.value(u"add"_s).split(u',', Qt::SkipEmptyParts))
                          urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
                      if (!urls.isEmpty())
                          model.addDocuments(urls);
                      // Must come before the selection and the drag below, which need the cards
                      // and their ids to be there.
                      settleSheet(
                          sheet, sheet->thumbnailStore(), [&] { return model.pendingLoadCount() == 0; }, args);
                      const auto& cards = model.documents();
                      // Counted from 1: --select 2 picks cards[1]. A number outside the list is
                      // ignored.
                      if (const auto n = args.number(u"select"_s); n && *n >= 1 && *n <= cards.size())
                          model.selectDocument(cards[int(*n) - 1].id);
                      if (args.has(u"insert-before"_s) && !cards.isEmpty()) {
                          const QString where = args.value(u"insert-before"_s);
                          const int n = where.toInt();
                          model.beginDrag(cards.last().id);
                          // "end" becomes 0 through toInt(), and like any number outside the list
                          // it leads to the end position. The last card is the one being dragged,
                          // and the drag stays open so that the insertion mark shows.
                          model.dropEntered(where == u"end"_s || n < 1 || n > cards.size()
                                                ? FMWMergeInsertionTarget::end()
                                                : FMWMergeInsertionTarget::before(cards[n - 1].id));
                      }
                      const QString folder = model.outputFolder();
                      // The output is just a name for the success card; the scene does not merge
                      // anything.
                      if (auto phase = scenePhase(args.value(u"phase"_s), u"Merging %1 PDFs…"_s.arg(cards.size()),
                                                  {QUrl::fromLocalFile(folder + u"/report-merged.pdf"_s)}))
                          sheet->container()->setPhase(*phase);
                      // A second pass, because the selection, the drag or the phase may have
                      // changed the sheet. Nothing is left to load, so just the quiet time counts.
                      settleSheet(
                          sheet, sheet->thumbnailStore(), [] { return true; }, args);
                      return sheet;
                  });

TOLVANE_DEV_SCENE("pdf-split",
                  "the Split PDF sheet: [--file F] [--password P] [--separators LIST] [--ranges TEXT] "
                  "[--targeted B] [--select N] [--phase running|success|failure] [--width W] [--height H]",
                  [](const DevArgs& args) -> QWidget* {
                      auto* sheet = new FMWSplitSheet(probeHistory(), devJobs(), devThumbnailRenderer(), {});
                      SplitSheetModel& model = sheet->model();
                      if (args.has(u"file"_s)) {
                          model.loadFile(QUrl::fromLocalFile(QFileInfo(args.value(u"file"_s)).absoluteFilePath()));
                          // The pages have to be known before the separators, the selection and
                          // the ranges are applied.
                          waitUntil([&] { return !model.loader().isOpening(); }, 60000);
                          if (args.has(u"password"_s)) {
                              model.loader().setPassword(args.value(u"password"_s));
                              model.loader().unlock();
                              waitUntil([&] { return !model.loader().isOpening(); }, 60000);
                          }
                      }
                      if (args.has(u"separators"_s)) {
                          // Starts from no split points, as the probe does, so that a toggle adds
                          // a point.
                          model.removeAllSplitPoints();
                          for (const QString& b : args.value(u"separators"_s).split(u',', Qt::SkipEmptyParts))
                              model.toggleSeparator(b.trimmed().toInt());
                      }
                      // The option counts pages from 1 and the model from 0: --select 3 passes on
                      // 2.
                      if (const auto n = args.number(u"select"_s))
                          model.selectPage(int(*n) - 1);
                      // Applied after the separators, so both options take effect in turn here,
                      // while the probe uses just one. The result is not looked at: a text that is
                      // refused does not stop the scene.
                      if (args.has(u"ranges"_s)) {
                          model.setCustomRangeText(args.value(u"ranges"_s));
                          model.applyCustomRanges();
                      }
                      // Drags the first separator, so there has to be one. The drag is left open
                      // over the given position to keep the target mark in the picture.
                      if (const auto b = args.number(u"targeted"_s); b && !model.separators().empty()) {
                          model.beginSeparatorDrag(*model.separators().begin());
                          model.separatorDropEntered(int(*b));
                      }
                      // Built from the names the model proposes, so the success card lists the
                      // files a real split would be named after, though none of them is written
                      // here.
                      QList<QUrl> outputs;
                      for (const FMWSplitGroup& group : model.proposedGroups())
                          outputs.append(QUrl::fromLocalFile(model.outputFolder() + u'/' + group.proposedFileName));
                      if (auto phase = scenePhase(args.value(u"phase"_s), u"Splitting PDF…"_s, outputs))
                          sheet->container()->setPhase(*phase);
                      // The file was already waited for above, so the condition is true at once
                      // and what remains is the wait for the thumbnails.
                      settleSheet(
                          sheet, sheet->thumbnailStore(), [] { return true; }, args);
                      return sheet;
                  });
