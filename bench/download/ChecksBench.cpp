// The download checks side by side with what they stand for, in one run:
// - the media check of a finished 1080p MP4 (10 s and 10 min) against ffprobe plus one
//   `ffmpeg -ss S -t 1 -i F -f null -` per decode window;
// - loading and saving a 10,000-record download history against python3's json.load + json.dump.
// Run: build/bench/download/download_checks_bench (the clips are made once, in $TMPDIR/tolvane-bench-media).
#include "download/engine/DownloadHistoryStore.h"
#include "download/engine/MediaProcessingService.h"
#include "platform/JobService.h"
#include "platform/ProcessSession.h"
#include "platform/WaitForResult.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

// Four benchmarks form two pairs, each timing the application's own code and an outside program on
// the same input. The inputs come from clip() and historyWith10000Records(), which are called
// before the timed loops and reuse a file that is already there. Outside programs go through
// run(), which blocks until the process has ended, so its result can be checked at once.
SystemProcessResult run(const QString& program, const QStringList& arguments)
{
    return ProcessSession::create(program, arguments, std::nullopt, 3600)->runAndWait();
}

// A 1080p H.264/AAC clip of the given length, made once and kept for later runs.
QString clip(int seconds)
{
    const QString folder = QDir::temp().filePath(u"tolvane-bench-media"_s);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(u"clip-1080p-%1s.mp4"_s.arg(seconds));
    // A file under the final name counts as finished, so after a change to the encoding settings
    // below the old clip has to be deleted by hand to take effect.
    if (QFile::exists(path))
        return path;
    // ffmpeg writes under a partial name and the clip is renamed only on success, so an
    // interrupted encode is not mistaken for a finished clip by the check above. The name still
    // ends in .mp4 because ffmpeg picks the container from it, and -y overwrites a leftover
    // partial file.
    const QString partial = path + u".part.mp4"_s;
    const auto made = run(u"/usr/bin/ffmpeg"_s, {u"-nostdin"_s, u"-v"_s,
                                                 u"error"_s,    u"-y"_s,
                                                 u"-f"_s,       u"lavfi"_s,
                                                 u"-t"_s,       QString::number(seconds),
                                                 u"-i"_s,       u"testsrc2=size=1920x1080:rate=30"_s,
                                                 u"-f"_s,       u"lavfi"_s,
                                                 u"-t"_s,       QString::number(seconds),
                                                 u"-i"_s,       u"sine=frequency=440"_s,
                                                 u"-c:v"_s,     u"libx264"_s,
                                                 u"-preset"_s,  u"ultrafast"_s,
                                                 u"-pix_fmt"_s, u"yuv420p"_s,
                                                 u"-c:a"_s,     u"aac"_s,
                                                 partial});
    // An empty path reports failure. The rename also fails if the final name has appeared in the
    // meantime, as QFile::rename does not overwrite.
    if (!made.succeeded() || !QFile::rename(partial, path))
        return {};
    return path;
}

void BM_ValidateOutput(benchmark::State& state)
{
    const QString file = clip(static_cast<int>(state.range(0)));
    MediaCheckOptions options;
    options.toolsDirectory = u"/usr/bin"_s;
    JobService jobs;
    for (auto _ : state) {
        // The wait is inside the loop, so an iteration covers the whole check up to its result and
        // not just the start of the task.
        const auto checked = waitForResult(
            MediaProcessingService::validateOutput(jobs, file, DownloadMode::video, options));
        if (!checked)
            state.SkipWithError(checked.error().description().toUtf8().constData());
    }
}
// The arguments are clip lengths in seconds. The count is fixed at 10 iterations, the same as for
// the ffprobe and ffmpeg counterpart, so both do equal rounds.
BENCHMARK(BM_ValidateOutput)->Arg(10)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FfprobeAndFfmpegWindows(benchmark::State& state)
{
    const QString file = clip(static_cast<int>(state.range(0)));
    // The windows are worked out from the nominal length, once and outside the timing; the loop
    // pays only for the processes.
    const auto windows = MediaProcessingService::decodeWindows(static_cast<double>(state.range(0)));
    for (auto _ : state) {
        bool ok = run(u"/usr/bin/ffprobe"_s,
                      {u"-v"_s, u"error"_s, u"-print_format"_s, u"json"_s, u"-show_format"_s, u"-show_streams"_s, file})
                      .succeeded();
        // The windows run one after another, and the && skips the remaining ffmpeg runs once one
        // step has failed.
        for (const auto& window : windows)
            ok = ok
                && run(u"/usr/bin/ffmpeg"_s,
                       {u"-nostdin"_s, u"-v"_s, u"error"_s, u"-ss"_s, QString::number(window.start), u"-t"_s, u"1"_s,
                        u"-i"_s, file, u"-f"_s, u"null"_s, u"-"_s})
                       .succeeded();
        if (!ok)
            state.SkipWithError("ffprobe or ffmpeg failed");
    }
}
BENCHMARK(BM_FfprobeAndFfmpegWindows)->Arg(10)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(10);

// The static lives until the process exits and then removes the folder with its contents. Both
// history benchmarks share it, so they work on the same history.json.
QTemporaryDir& historyFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// history.json with 10,000 records, written by the store itself.
QString historyWith10000Records()
{
    const QString folder = historyFolder().path();
    const QString path = QDir(folder).filePath(u"history.json"_s);
    // The benchmark library may call a benchmark function several times while it settles on an
    // iteration count; this check keeps the records from being built again on each call.
    if (QFile::exists(path))
        return folder;
    QList<DownloadHistoryRecord> records;
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < 10000; ++i) {
        DownloadHistoryRecord r;
        r.videoID = u"vid%1"_s.arg(i);
        r.sourceURL = u"https://video.example/watch?v=vid%1"_s.arg(i);
        r.title = u"A video title of ordinary length, number %1"_s.arg(i);
        r.thumbnailURL = QUrl(u"https://img.example/vi/vid%1/hqdefault.jpg"_s.arg(i));
        r.uploader = u"Some Channel"_s;
        // Odd records are mp4 videos and even ones mp3 audio, with the mode kept in step: record 7
        // is vid7, a video whose file is "A video title 7.mp4".
        r.outputType = i % 2 ? u"mp4"_s : u"mp3"_s;
        r.mode = i % 2 ? DownloadMode::video : DownloadMode::audio;
        r.fileURL = QUrl::fromLocalFile(u"/home/user/Downloads/A video title %1.%2"_s.arg(i).arg(r.outputType));
        // Records lie one minute apart, so all completion times differ; record 9999 comes 599,940
        // s after the first.
        r.completedAt = start.addSecs(i * 60);
        records.append(r);
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The file is flushed and closed when it goes out of scope at the return, before a caller
    // opens it by path.
    file.write(history::encode(records));
    return folder;
}

void BM_HistoryLoadSave(benchmark::State& state)
{
    const QString folder = historyWith10000Records();
    DownloadHistoryStore::Options options;
    options.folder = [folder]() -> Expected<QString, QString> { return folder; };
    for (auto _ : state) {
        // A new store per iteration makes loading part of the measured work. The count check keeps
        // an empty or partly read history from passing as a fast load.
        DownloadHistoryStore store(options);
        if (store.records().size() != 10000)
            state.SkipWithError("the history did not load");
        store.save();
    }
}
BENCHMARK(BM_HistoryLoadSave)->Unit(benchmark::kMillisecond);

// python3's json.load + json.dump (compact) of the same file, timed inside python (its start-up excluded).
void BM_PythonJsonLoadDump(benchmark::State& state)
{
    const QString folder = historyWith10000Records();
    // With -c, the first argument after the script is sys.argv[1]. The dump goes to a separate
    // .out file so the input stays the same for each iteration, and the elapsed seconds are the
    // only thing printed, since the caller parses the whole output as a number.
    const QString script = uR"(
import json, sys, time
path = sys.argv[1]
start = time.perf_counter()
with open(path) as f:
    data = json.load(f)
with open(path + ".out", "w") as f:
    json.dump(data, f, separators=(",", ":"), ensure_ascii=False)
print(time.perf_counter() - start)
)"_s;
    for (auto _ : state) {
        const auto result = run(u"/usr/bin/python3"_s, {u"-c"_s, script, QDir(folder).filePath(u"history.json"_s)});
        if (!result.succeeded()) {
            state.SkipWithError("python3 failed");
            // Leaving here keeps the output of a failed run from being parsed and recorded as a
            // time.
            break;
        }
        state.SetIterationTime(result.standardOutput.trimmed().toDouble());
    }
}
// Manual time makes the library use the seconds python reported; wall time would add the
// interpreter's start-up.
BENCHMARK(BM_PythonJsonLoadDump)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
