#include "download/engine/DownloaderEngineManager.h"

#include "download/engine/DownloaderService.h"
#include "download/engine/DriverProtocol.h"
#include "download/engine/LogRedaction.h"
#include "platform/Log.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <deque>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

struct ActivityLog {
    QMutex lock;
    std::deque<QString> lines;
};

ActivityLog& activityLogStore()
{
    // Never destroyed: reader threads of runs still going at exit may write to it after statics are gone.
    static ActivityLog* log = new ActivityLog;
    return *log;
}

} // namespace

QString DownloaderEngineManager::activityLine(const QTime& time, const QString& message)
{
    return u"["_s + time.toString(u"HH:mm:ss.zzz"_s) + u"] "_s + message;
}

void DownloaderEngineManager::appendLog(const QString& message)
{
    const QString line = activityLine(QTime::currentTime(), message);
    {
        ActivityLog& log = activityLogStore();
        QMutexLocker locker(&log.lock);
        log.lines.push_back(line);
        while (log.lines.size() > activityLogCapacity)
            log.lines.pop_front();
    }
    log::info(message);
}

QStringList DownloaderEngineManager::activityLog()
{
    ActivityLog& log = activityLogStore();
    QMutexLocker locker(&log.lock);
    return QStringList(log.lines.begin(), log.lines.end());
}

QString DownloaderEngineManager::redactURLs(const QString& text) { return redaction::redactSecrets(text); }

QCoro::Task<std::optional<DownloaderEngineManager::EngineInfo>> DownloaderEngineManager::currentEngineInfo()
{
    appendLog(u"check_engine: requesting status from driver"_s);

    // The first of launch failure, engine status, error or the end of the run decides; later ones only log.
    struct Check {
        bool resumed = false;
        QPromise<std::optional<EngineInfo>> promise;
        void resume(std::optional<EngineInfo> info)
        {
            if (resumed)
                return;
            resumed = true;
            promise.addResult(std::move(info));
            promise.finish();
        }
    };
    auto check = std::make_shared<Check>();
    QFuture<std::optional<EngineInfo>> future = check->promise.future();
    check->promise.start();

    auto onEvent = [check](const DriverEvent& event) {
        if (const auto* status = event.as<DriverEvent::EngineStatus>()) {
            check->resume(
                EngineInfo{status->version, status->source == "managed"_L1, status->sourceDetail, status->packagePath});
        } else if (const auto* error = event.as<DriverEvent::Error>()) {
            appendLog(u"check_engine: driver returned error "_s + redactURLs(error->error.description()) + u" — "_s
                      + redactURLs(error->raw).left(300));
            check->resume(std::nullopt);
        }
    };
    auto onFinished = [check](int) { check->resume(std::nullopt); };

    auto launched = DownloaderService::run(u"check_engine"_s, driver::checkEngineRequest(), onEvent, onFinished);
    if (!launched) {
        appendLog(u"check_engine: failed to launch driver — "_s + launched.error().description());
        check->resume(std::nullopt);
    }

    std::optional<EngineInfo> info = co_await future;
    if (info) {
        appendLog(u"check_engine: source="_s + (info->isManaged ? u"managed"_s : u"bundled"_s) + u" version="_s
                  + info->version + u" detail="_s + info->sourceDetail + u" path="_s + info->packagePath);
    } else {
        appendLog(u"check_engine: no result (driver produced neither status nor error)"_s);
    }
    co_return info;
}

} // namespace tolvane
