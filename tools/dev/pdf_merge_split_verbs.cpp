// tolvane-dev verbs of the Merge PDFs and Split PDF sheets: `probe pdf-merge`, `probe pdf-split` (the sheet
// models driven for real) and `shot pdf-merge`, `shot pdf-split`.
#include "dev/DevRegistry.h"

#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/pages/FMWMergeSplitRun.h"
#include "pdf/ui/pages/MergeSheetModel.h"
#include "pdf/ui/pages/SplitSheetModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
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
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_ticker.start();
        waitUntil([] { return false; }, 20); // the loop settles first
        m_longest = 0;
        m_last = m_clock.nsecsElapsed();
        m_started = m_last;
    }
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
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
    static QTemporaryDir* folder = new QTemporaryDir;
    static auto* store = new VaraVadidEdodHistoryStore([] { return folder->path(); }, qApp);
    return *store;
}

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
    out() << "phase: " << (isRunning(phase) ? "running" : "configuring") << Qt::endl;
    return 1;
}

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
    MergeSheetModel model(probeHistory(), nullptr, folder);
    StallMeter stalls;
    QList<QUrl> urls;
    for (const QString& path : args.positional())
        urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    model.addDocuments(urls);
    if (model.validationMessage())
        out() << "intake: " << *model.validationMessage() << Qt::endl;
    waitUntil([&] { return model.pendingLoadCount() == 0; }, 600000);
    for (const FMWMergeDocumentItem& item : model.documents()) {
        out() << "card: " << item.fileName() << " — "
              << (item.document    ? u"%1 pages"_s.arg(item.pageCount)
                      : item.error ? item.error->message()
                                   : u"?"_s)
              << Qt::endl;
    }
    out() << "total pages: " << model.totalPageCount() << Qt::endl;
    if (const auto readiness = model.readiness()) {
        out() << "readiness: " << readiness->text << Qt::endl;
        stalls.report();
        return 1;
    }
    model.startMerge();
    out() << "running: " << std::get<VaraVadidEdodPhase::Running>(model.phase().value).message << Qt::endl;
    if (const auto ms = args.number(u"cancel-after"_s))
        QTimer::singleShot(static_cast<int>(*ms), &model, [&model] { model.stopAllWork(); });
    waitUntil([&] { return !isRunning(model.phase()); }, 3600000);
    fmwSheetRuns::runPool()->waitForDone();
    stalls.report();
    return reportPhase(model.phase());
}

int probeSplit(const DevArgs& args)
{
    const QString folder = folderOption(args);
    if (args.positional().size() != 1 || folder.isEmpty()) {
        out() << "usage: probe pdf-split FILE --folder DIR [--every N | --ranges TEXT | --separators LIST] "
                 "[--password P] [--fail-part K]"
              << Qt::endl;
        return 2;
    }
    SplitSheetModel model(probeHistory(), nullptr, folder);
    StallMeter stalls;
    model.loadFile(QUrl::fromLocalFile(QFileInfo(args.positional().first()).absoluteFilePath()));
    waitUntil([&] { return !model.loader().isOpening(); }, 600000);
    if (model.loader().isLocked() && args.has(u"password"_s)) {
        model.loader().setPassword(args.value(u"password"_s));
        model.loader().unlock();
        waitUntil([&] { return !model.loader().isOpening(); }, 600000);
    }
    if (!model.hasDocument()) {
        out() << "phase: configuring" << Qt::endl
              << "message: "
              << (model.loader().isLocked() && model.loader().unlockError().isEmpty() ? u"This PDF needs a password."_s
                                                                                      : model.loader().unlockError())
              << Qt::endl;
        return 1;
    }
    out() << "pages: " << model.pageCount() << Qt::endl;
    if (const auto every = args.number(u"every"_s)) {
        model.setPagesPerFile(static_cast<int>(*every));
        model.applyEveryNPages();
    } else if (args.has(u"ranges"_s)) {
        model.setCustomRangeText(args.value(u"ranges"_s));
        if (!model.applyCustomRanges()) {
            out() << "range error: " << *model.customRangeError() << Qt::endl;
            return 1;
        }
    } else if (args.has(u"separators"_s)) {
        model.removeAllSplitPoints();
        for (const QString& b : args.value(u"separators"_s).split(u',', Qt::SkipEmptyParts))
            model.toggleSeparator(b.trimmed().toInt());
    }
    out() << model.proposedFilesText() << Qt::endl;
    for (const FMWSplitGroup& group : model.proposedGroups())
        out() << "proposed: " << splitGroupDescription(group) << " -> " << group.proposedFileName << Qt::endl;
    if (const auto failPart = args.number(u"fail-part"_s)) {
        const int index = static_cast<int>(*failPart) - 1;
        model.setAfterPartWritten([index](int part) {
            if (part == index)
                throw VaraVadidEdodError::unknown(u"Could not save one of the split PDFs."_s);
        });
    }
    model.runSplit();
    if (!isRunning(model.phase())) {
        out() << "nothing to split" << Qt::endl;
        return 1;
    }
    waitUntil([&] { return !isRunning(model.phase()); }, 3600000);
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
                  "[--fail-part K]: splits through the Split PDF sheet's model; prints the proposals, phase, message "
                  "and outputs",
                  probeSplit);
