// How much the driver runner costs beyond the driver itself. The driver here is a shell script (the runtime's
// interpreter is linked to /bin/sh), so the numbers are the runner's: spawning, reading, cutting lines, parsing
// and the hop to the main thread.
#include "download/engine/DownloaderService.h"
#include "download/engine/DriverProtocol.h"
#include "platform/ProcessSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

const QByteArray progressLine =
    R"({"type":"progress","downloaded_bytes":123456789,"total_bytes":987654321,"speed":1048576.5,"tmpfilename":"/home/user/Downloads/Some video title [abc123].f137.mp4.part"})";

QTemporaryDir& workFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// A runtime whose driver prints `lines` (a file made once) and ends.
void useShellRuntime(const QByteArray& output)
{
    const QString root = workFolder().filePath(u"runtime"_s);
    const QString arch = root + u"/runtime-"_s + DownloaderService::architectureName();
    QDir().mkpath(arch + u"/python/bin"_s);
    QDir().mkpath(root + u"/driver"_s);
    QFile::remove(arch + u"/python/bin/python3"_s);
    QFile::link(u"/bin/sh"_s, arch + u"/python/bin/python3"_s);
    const QString lines = workFolder().filePath(u"lines.txt"_s);
    QFile data(lines);
    data.open(QIODevice::WriteOnly | QIODevice::Truncate);
    data.write(output);
    data.close();
    QFile script(root + u"/driver/zodizeveza_driver.py"_s);
    script.open(QIODevice::WriteOnly | QIODevice::Truncate);
    script.write("exec cat '" + QFile::encodeName(lines) + "'\n");
    script.close();
    DownloaderService::setRuntimeRootOverride(root);
}

// One run to its end; false when the runner could not start the driver.
bool runToEnd(const DownloaderService::EventHandler& onEvent)
{
    QEventLoop loop; // sleeps until something arrives, so the driver gets the processor
    auto run = DownloaderService::run(u"bench"_s, QJsonObject{{"action"_L1, u"download"_s}}, onEvent,
                                      [&](int) { loop.quit(); });
    if (!run)
        return false;
    loop.exec();
    return true;
}

void BM_ParseProgressLine(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(driver::parseLine(progressLine));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseProgressLine);

void BM_SplitAndParse64KiB(benchmark::State& state)
{
    QByteArray chunk;
    while (chunk.size() < 64 * 1024)
        chunk += progressLine + '\n';
    qint64 lines = 0;
    for (auto _ : state) {
        LineSplitter splitter(DownloaderService::maxLineBytes);
        for (const ProcessOutputLine& line : splitter.append(chunk)) {
            benchmark::DoNotOptimize(driver::parseLine(line.bytes));
            ++lines;
        }
    }
    state.SetItemsProcessed(lines);
    state.SetBytesProcessed(state.iterations() * chunk.size());
}
BENCHMARK(BM_SplitAndParse64KiB);

void BM_RunToFirstEvent(benchmark::State& state)
{
    useShellRuntime(R"({"type":"done","filepath":"/tmp/x"})"
                    "\n");
    for (auto _ : state) {
        QElapsedTimer timer;
        bool gotEvent = false;
        double firstEvent = 0;
        timer.start();
        const bool ran = runToEnd([&](const DriverEvent&) {
            if (!gotEvent)
                firstEvent = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            gotEvent = true;
        });
        if (!ran) {
            state.SkipWithError("the runner could not start the driver");
            return;
        }
        state.SetIterationTime(firstEvent);
    }
}
BENCHMARK(BM_RunToFirstEvent)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same script started and awaited without the runner, for comparison with BM_RunToFirstEvent.
void BM_SpawnBaseline(benchmark::State& state)
{
    useShellRuntime(R"({"type":"done","filepath":"/tmp/x"})"
                    "\n");
    QByteArray script = QFile::encodeName(DownloaderService::driverScriptPath());
    QByteArray shell = "/bin/sh";
    char* argv[] = {shell.data(), script.data(), nullptr};
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        pid_t pid = -1;
        ::posix_spawn(&pid, shell.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char buffer[256];
        benchmark::DoNotOptimize(::read(out[0], buffer, sizeof buffer));
        ::close(out[0]);
        ::waitpid(pid, nullptr, 0);
    }
}
BENCHMARK(BM_SpawnBaseline)->Unit(benchmark::kMillisecond);

// A driver that floods progress lines: how fast they reach the main thread, how many hops that takes, and
// the longest time the main thread had no chance to run anything else (a 0 ms timer measures the gaps).
void BM_FloodToMainThread(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QByteArray output;
    for (int i = 0; i < count; ++i)
        output += progressLine + '\n';
    output += R"({"type":"done"})"
              "\n";
    useShellRuntime(output);

    double maxGapMs = 0;
    qint64 events = 0;
    for (auto _ : state) {
        QElapsedTimer gap;
        gap.start();
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            maxGapMs = std::max(maxGapMs, static_cast<double>(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        ticker.start();
        const bool ran = runToEnd([&](const DriverEvent&) { ++events; });
        ticker.stop();
        if (!ran) {
            state.SkipWithError("the runner could not start the driver");
            return;
        }
    }
    state.SetItemsProcessed(events);
    state.counters["events_per_run"] = static_cast<double>(events) / static_cast<double>(state.iterations());
    state.counters["max_main_thread_gap_ms"] = maxGapMs;
}
BENCHMARK(BM_FloodToMainThread)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Request files go to a throw-away data folder, not the user's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(workFolder().filePath(u"data"_s)));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
