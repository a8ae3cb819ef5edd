#pragma once

#include "download/engine/DownloadModels.h"
#include "platform/Expected.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <array>
#include <functional>
#include <optional>

namespace tolvane {

// One finished download in the history.
struct DownloadHistoryRecord {
    QUuid id = QUuid::createUuid();
    std::optional<QString> videoID; // absent in records of older files
    QString sourceURL;
    QString title;
    std::optional<QUrl> thumbnailURL;
    std::optional<QString> uploader;
    QString outputType; // "mp4", "original", "mkv", "mp3" or "m4a"
    DownloadMode mode = DownloadMode::video;
    QUrl fileURL; // a file:// URL
    QDateTime completedAt; // UTC, whole seconds once stored
    bool operator==(const DownloadHistoryRecord& other) const = default;
};

// A removal waiting for the choice between "history only" and "also move the file to the Trash".
struct PendingHistoryDeletion {
    DownloadHistoryRecord record;
    bool operator==(const PendingHistoryDeletion& other) const = default;
};

enum class ClearHistoryRange { lastDay, last30Days, last90Days, all };
inline constexpr std::array allClearHistoryRanges{ClearHistoryRange::lastDay, ClearHistoryRange::last30Days,
                                                  ClearHistoryRange::last90Days, ClearHistoryRange::all};
QString toRaw(ClearHistoryRange range);
template <>
std::optional<ClearHistoryRange> fromRaw<ClearHistoryRange>(const QString& raw);
// `now` minus one, 30 or 90 days; none for `all`. A clear removes records completed at or after it.
std::optional<QDateTime> cutoffDate(ClearHistoryRange range, const QDateTime& now);

namespace history {
// The records as the history file holds them: a compact JSON array, keys as the record's field names,
// upper-case ids, absolute URLs, ISO-8601 UTC dates without fractions; absent optionals are left out. The
// source link is written without user info and the video id as an identity (downloads::identityOf).
QByteArray encode(const QList<DownloadHistoryRecord>& records);
// The whole file or nothing: malformed JSON, a record missing a required key or holding a value of the
// wrong form (also a date with fractions or an offset) gives an error. Unknown keys are ignored.
Expected<QList<DownloadHistoryRecord>, QString> decode(const QByteArray& bytes);
} // namespace history

// The download history, newest first, kept in <downloads support folder>/history.json. Lives on the GUI
// thread; reads its file once, on creation, and writes it (readable by its owner only) after every change made
// through it. A finished download's link is kept without user info, its id without credentials. A missing or
// unreadable file is an empty history; an unreadable one is moved aside ("history-unreadable.json", " 2"…)
// before the first save would replace it, so nothing the user had is lost.
class DownloadHistoryStore : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The folder that holds history.json; default: downloads::downloaderRootFolder().
        std::function<Expected<QString, QString>()> folder;
        // The current time of clears; default: the system clock (UTC).
        std::function<QDateTime()> clock;
        // Moves one regular file to the Trash (never called for a symlink or a folder); default:
        // QFile::moveToTrash. A failure is only logged: the record goes all the same.
        std::function<bool(const QString& path)> moveToTrash;
    };

    // Empty options are the application's folder, clock and Trash; the application makes one store (AppServices).
    explicit DownloadHistoryStore(Options options = {}, QObject* parent = nullptr);

    const QList<DownloadHistoryRecord>& records() const { return m_records; }
    // Replaces the list (no save; call save() after).
    void setRecords(QList<DownloadHistoryRecord> records);
    const std::optional<PendingHistoryDeletion>& pendingDeletion() const { return m_pendingDeletion; }
    // The History card dismisses the removal question by setting none.
    void setPendingDeletion(std::optional<PendingHistoryDeletion> pending);
    std::optional<ClearHistoryRange> pendingClearRange() const { return m_pendingClearRange; }
    // The History card starts (a range) or dismisses (none) a clear.
    void setPendingClearRange(std::optional<ClearHistoryRange> range);

    // Writes the records; failures are logged and otherwise ignored (the list in memory stays).
    void save();
    // The first record with this video id (present, equal as identities) and output type (exact).
    std::optional<DownloadHistoryRecord> findDuplicate(const QString& videoID, const QString& outputType) const;
    // A finished download: drops records of the same video id and output type, puts this one first, saves.
    void addCompletedRecord(DownloadHistoryRecord record);

    // The row's remove action: removes at once when the file is gone, else asks (pendingDeletion).
    void requestDeletion(const DownloadHistoryRecord& record);
    void confirmPendingDeletion(bool alsoMoveToTrash);
    void remove(const DownloadHistoryRecord& record, bool alsoMoveToTrash);
    void confirmPendingClear();

    // <folder>/history.json, or the folder's error.
    Expected<QString, QString> historyFilePath() const;

signals:
    void recordsChanged();
    void pendingDeletionChanged();
    void pendingClearRangeChanged();

private:
    void load();

    Options m_options;
    QList<DownloadHistoryRecord> m_records;
    std::optional<PendingHistoryDeletion> m_pendingDeletion;
    std::optional<ClearHistoryRange> m_pendingClearRange;
    bool m_fileUnreadable = false;
};

} // namespace tolvane
