// The Download Videos page's cost on the GUI thread, side by side in one run (offscreen):
// - a flood of 1,000 progress events for the running entry, with 50 waiting entries and a 5,000-record history,
//   into the controller alone and into the controller with the page shown (goal: within 1.5× per event);
// - the first show of the page over a 20-record and a 5,000-record history (goal: within 1.2×).
// Run: build/bench/download/download_page_bench
#include "download/engine/DownloadHistoryStore.h"
#include "download/engine/DownloadQueueController.h"
#include "download/ui/DidoduzeViriruroView.h"
#include "platform/JobService.h"
#include "platform/Preferences.h"
#include "standins/DownloadQueueStandIns.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

QTemporaryDir& workFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// A data folder whose history file holds `count` records.
QString historyFolder(int count)
{
    const QString folder = workFolder().filePath(u"history-%1"_s.arg(count));
    if (QFile::exists(folder + u"/history.json"_s))
        return folder;
    QDir().mkpath(folder);
    QList<DownloadHistoryRecord> records;
    for (int i = 0; i < count; ++i) {
        DownloadHistoryRecord r;
        r.videoID = u"v%1"_s.arg(i);
        r.sourceURL = u"https://video.example/v%1"_s.arg(i);
        r.title = u"Recorded clip %1"_s.arg(i);
        r.outputType = u"mp4"_s;
        r.fileURL = QUrl::fromLocalFile(folder + u"/clip-%1.mp4"_s.arg(i));
        r.completedAt = QDateTime::currentDateTimeUtc().addSecs(-i * 60);
        records << r;
    }
    QFile file(folder + u"/history.json"_s);
    file.open(QIODevice::WriteOnly);
    file.write(history::encode(records));
    return folder;
}

struct World {
    JobService jobs;
    std::unique_ptr<DownloadHistoryStore> history;
    std::unique_ptr<DownloadQueueController> queue;
    DownloaderService::EventHandler running;
};

// A controller over `records` history records whose driver is held by the benchmark: every download run's event
// handler is kept, and fetches answer with the link's information at once.
std::unique_ptr<World> makeWorld(int records, int queued)
{
    auto w = std::make_unique<World>();
    const QString folder = historyFolder(records);
    DownloadHistoryStore::Options history;
    history.folder = [folder]() -> Expected<QString, QString> { return folder; };
    w->history = std::make_unique<DownloadHistoryStore>(history);
    auto options = standins::inertQueueOptions(*w->history, Preferences::shared());
    World* raw = w.get();
    options.runDriver = [raw](const QString& action, const QJsonObject&, DownloaderService::EventHandler onEvent,
                              DownloaderService::FinishedHandler,
                              QObject*) -> Expected<std::shared_ptr<DownloaderTaskHandle>, DriverLaunchError> {
        if (action == u"download" && !raw->running)
            raw->running = onEvent;
        return std::make_shared<DownloaderTaskHandle>(nullptr);
    };
    options.toolsAvailable = []() -> QCoro::Task<bool> { co_return true; };
    w->queue = std::make_unique<DownloadQueueController>(options);
    w->queue->folders().setSaveFolder(workFolder().path());
    for (int i = 0; i <= queued; ++i) {
        FetchedVideoInfo info;
        info.id = u"q%1"_s.arg(i);
        info.title = u"Queued clip %1"_s.arg(i);
        w->queue->queue().enqueue(u"https://video.example/q%1"_s.arg(i), info, false);
    }
    return w;
}

DriverEvent progress(qint64 done)
{
    DownloadProgressSnapshot s;
    s.downloadedBytes = done;
    s.totalBytes = 1'000'000'000;
    s.speedBytesPerSecond = 2'500'000;
    s.etaSeconds = 60;
    return DriverEvent{DriverEvent::Progress{s}};
}

void flood(benchmark::State& state, bool withPage)
{
    auto w = makeWorld(5000, 50);
    std::unique_ptr<DidoduzeViriruroView> page;
    if (withPage) {
        page = std::make_unique<DidoduzeViriruroView>(*w->queue, *w->history, w->jobs);
        page->resize(1050, 820);
        page->show();
        QCoreApplication::processEvents();
    }
    qint64 done = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            w->running(progress(done += 1000));
            // Each event's repaint happens on the event loop, as it would between driver lines.
            QCoreApplication::processEvents();
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_FloodControllerAlone(benchmark::State& state) { flood(state, false); }
void BM_FloodWithPage(benchmark::State& state) { flood(state, true); }

void BM_FirstShow(benchmark::State& state)
{
    auto w = makeWorld(int(state.range(0)), 0);
    for (auto _ : state) {
        DidoduzeViriruroView page(*w->queue, *w->history, w->jobs);
        page.resize(1050, 820);
        page.show();
        QCoreApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_FloodControllerAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodWithPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstShow)->Arg(20)->Arg(5000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Preferences preferences(workFolder().filePath(u"preferences.json"_s));
    Preferences::setShared(&preferences);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
