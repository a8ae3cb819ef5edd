#pragma once

#include "image/DazurAdazoModels.h"
#include "platform/Expected.h"

#include <QObject>
#include <functional>

namespace tolvane {

// The image tool's recent exports, newest first, mirrored in history.json in the tool's data folder.
// Lives on the main thread. Loading and saving never report failures: a history that cannot be read
// starts empty (logged) and is kept aside as history-unreadable.json at the next save, a save that fails
// is tried again with the whole list at the next change.
class DazurAdazoHistoryStore : public QObject {
    Q_OBJECT
public:
    static constexpr int maxRecords = 200;

    // `folder` is where history.json lives; empty = the tool's data folder (`dataFolder`).
    explicit DazurAdazoHistoryStore(const QString& folder = {}, QObject* parent = nullptr);

    // Tolvane/DazurAdazo in the user's data folder (XDG data home), created when missing; a reason when it
    // cannot be.
    static Expected<QString, QString> dataFolder();

    const QList<DazurAdazoHistoryRecord>& records() const { return m_records; }

    void add(const DazurAdazoHistoryRecord& record);
    void remove(const QUuid& id);
    void clear();
    void save();

signals:
    void recordsChanged();

private:
    std::optional<QString> filePath() const;
    void load();

    QString m_folder;
    QList<DazurAdazoHistoryRecord> m_records;
    bool m_fileUnreadable = false;
};

} // namespace tolvane
