// Probes of the download queue: one link fetched, queued, downloaded, checked and recorded, as the page does it.
#include "dev/DevRegistry.h"

#include "download/engine/DownloadHistoryStore.h"
#include "download/engine/DownloadQueueController.h"
#include "download/engine/DownloadQueueWiring.h"
#include "platform/Files.h"
#include "platform/JobService.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFileInfo>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

QString describe(const DownloadHistoryRecord& record)
{
    // The id is printed in upper case without braces, and a record without a video id shows "-".
    // All seven values go into one arg call, so a "%" in a title or path is not taken for a
    // marker.
    return u"history record id=%1 videoID=%2 type=%3 mode=%4 title=\"%5\" file=%6 completedAt=%7"_s.arg(
        record.id.toString(QUuid::WithoutBraces).toUpper(), record.videoID.value_or(u"-"_s), record.outputType,
        toRaw(record.mode), record.title, record.fileURL.toLocalFile(), files::isoDate(record.completedAt));
}

// Builds the whole line anew from the item: label, then the error's category and message, then the
// detail, each only if present. probeQueue compares these lines to find out whether anything
// visible has changed.
QString statusLine(const DownloadItem& item)
{
    QString line = u"status: "_s + item.status.label();
    if (item.status.error)
        line += u" ("_s + item.status.error->category() + u": "_s + item.status.error->userMessage() + u")"_s;
    if (item.debugDetail)
        line += u" — "_s + *item.debugDetail;
    return line;
}

// Returns 0 for a finished download or a successful --fetch-only, 1 when a step fails or takes too
// long, 2 for unusable arguments, and 3 when a duplicate question is left unanswered.
int probeQueue(const DevArgs& args)
{
    const QString url = args.value(u"url"_s);
    const QString folder = args.value(u"out"_s);
    if (url.isEmpty() || folder.isEmpty()) {
        out() << "usage: probe queue --url URL --out DIR [--mode audio|video] [--format mp4|original|mkv|mp3|m4a] "
                 "[--again] [--fetch-only] [--allow-loopback]\n";
        return 2;
    }
    if (!QDir().mkpath(folder)) {
        out() << "cannot create " << folder << "\n";
        return 2;
    }

    // The application's history file and preferences, as the page records and reads them.
    JobService jobs;
    // Declared before the controller that gets it through the options, so it is destroyed after
    // the controller.
    DownloadHistoryStore history;
    auto options = downloads::systemQueueOptions(history, Preferences::shared(), jobs);
    // Has to be set before the next line, where the controller is built from the options.
    if (args.has(u"allow-loopback"_s))
        options.linkPolicy = DownloadLinkPolicy::admitLoopback;
    DownloadQueueController queue(options);
    queue.folders().setSaveFolder(QFileInfo(folder).absoluteFilePath());
    // One switch serves both modes: its text is read as an audio format or as a video format. A
    // missing or unreadable value gives mp3 or mp4. Without "audio" the controller keeps the mode
    // it starts with.
    const QString format = args.value(u"format"_s);
    if (args.value(u"mode"_s) == "audio"_L1) {
        queue.output().setMode(DownloadMode::audio);
        queue.output().setAudioFormat(fromRaw<AudioOutputFormat>(format).value_or(AudioOutputFormat::mp3));
    } else {
        queue.output().setVideoFormat(fromRaw<VideoOutputFormat>(format).value_or(VideoOutputFormat::mp4));
    }

    QString lastStatus;
    // Connected before the fetch so that the first status of the new entry is not missed. The
    // signal can come without a visible change, so a line equal to the last one is dropped; the
    // flush shows each new line at once.
    QObject::connect(&queue.queue(), &DownloadQueue::itemsChanged, &queue, [&] {
        if (queue.queue().items().isEmpty())
            return;
        const QString line = statusLine(queue.queue().items().constLast());
        if (line != lastStatus) {
            lastStatus = line;
            out() << line << "\n";
            out().flush();
        }
    });

    queue.linkInput().setUrlInput(url);
    out() << "fetching " << DownloaderEngineManager::redactURLs(url) << "\n";
    queue.linkInput().fetchVideo();
    // Waits up to two minutes. When the time runs out there is neither an error nor an answer, and
    // the second check below reports that.
    waitUntil([&] { return !queue.linkInput().isFetching(); }, 120000);
    if (queue.linkInput().fetchError()) {
        out() << "fetch failed: " << queue.linkInput().fetchError()->description() << " — "
              << queue.linkInput().fetchError()->userMessage() << "\n";
        return 1;
    }
    if (!queue.linkInput().fetchedInfo()) {
        out() << "fetch gave no answer\n";
        return 1;
    }
    const FetchedVideoInfo info = *queue.linkInput().fetchedInfo();
    out() << "info id=" << info.id << " title=\"" << info.title << "\" playlist=" << (info.isPlaylist ? "yes" : "no")
          << "\n";
    if (args.has(u"fetch-only"_s))
        return 0;

    // Either adds an entry or leaves a question open. The checks that follow look for each
    // question before they expect an entry in the queue.
    queue.queue().requestDownload();
    if (queue.queue().showingActiveDuplicateWarning()) {
        out() << "question: this video is already in the queue\n";
        return 3;
    }
    if (const auto& warning = queue.queue().pendingDuplicateWarning()) {
        out() << "question: already downloaded ("
              << (warning->kind == DuplicateWarning::Kind::existingFile ? "file on disk" : "file missing") << ") — "
              << describe(warning->record) << "\n";
        // Without --again the question stays unanswered and nothing is downloaded.
        if (!args.has(u"again"_s))
            return 3;
        out() << "answer: Download Again\n";
        queue.queue().confirmDuplicateDownload();
    }
    // Looked at after the duplicate answer, so a playlist question that appears only then is
    // answered as well. False chooses the single video.
    if (queue.queue().pendingPlaylistConfirmation()) {
        out() << "question: playlist — answering \"single video\"\n";
        queue.queue().confirmPlaylistChoice(false);
    }
    if (queue.queue().items().isEmpty()) {
        out() << "nothing was queued\n";
        return 1;
    }
    // The id is kept, not a position or a reference, and the entry is looked up anew at each check
    // because the queue changes during the wait.
    const QUuid id = queue.queue().items().constLast().id;
    auto finished = [&] {
        const auto entry = queue.queue().item(id);
        return !entry || entry->status.kind == DownloadStatus::Kind::completed
            || entry->status.kind == DownloadStatus::Kind::failed
            || entry->status.kind == DownloadStatus::Kind::cancelled;
    };
    // The limit is 600,000 ms, ten minutes. A failed or cancelled download also ends the wait, and
    // the status check below sorts it out.
    if (!waitUntil(finished, 600000)) {
        out() << "the download did not finish in time\n";
        return 1;
    }
    const DownloadItem entry = *queue.queue().item(id);
    // Nothing is printed here, as the status handler above has already shown how the entry ended.
    if (entry.status.kind != DownloadStatus::Kind::completed)
        return 1;
    out() << "file: " << entry.outputFileURL->toLocalFile() << "\n";
    const auto& records = queue.historyStore().records();
    if (records.isEmpty()) {
        out() << "no history record\n";
        return 1;
    }
    // Takes the first record of the store as the one for this download.
    out() << describe(records.constFirst()) << "\n";
    return 0;
}

} // namespace

TOLVANE_DEV_PROBE("queue",
                  "queue --url URL --out DIR [--mode audio] [--format F] [--again] [--fetch-only] [--allow-loopback]: "
                  "fetches, queues and downloads one link as the Download Videos page does; prints each status "
                  "and the history record, or the duplicate question",
                  probeQueue);
