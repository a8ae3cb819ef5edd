// The stand-in services' Download Videos queue: a controller of their own over a private data folder, the
// process's preferences and an inert driver, clipboard and engine.
#include "download/engine/DownloadQueueController.h"
#include "platform/Preferences.h"
#include "standins/DownloadQueueStandIns.h"
#include "standins/ScriptedShellServices.h"

#include <QTemporaryDir>

namespace tolvane {

struct ScriptedShellServices::Downloads {
    QTemporaryDir folder;
    std::unique_ptr<DownloadHistoryStore> history;
    std::unique_ptr<DownloadQueueController> queue;
};

DownloadQueueController& ScriptedShellServices::downloads()
{
    if (!m_downloads) {
        auto made = std::make_shared<Downloads>();
        const QString folder = made->folder.path();
        DownloadHistoryStore::Options history;
        history.folder = [folder]() -> Expected<QString, QString> { return folder; };
        made->history = std::make_unique<DownloadHistoryStore>(history);
        made->queue = std::make_unique<DownloadQueueController>(
            standins::inertQueueOptions(*made->history, Preferences::shared()));
        m_downloads = std::move(made);
    }
    return *m_downloads->queue;
}

} // namespace tolvane
