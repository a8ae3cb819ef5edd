/*
 * Keeps the list of past exports in memory and copies it to history.json after every change.
 * Construction reads the file; add, remove and clear then change the list, call save and emit
 * recordsChanged. save hands the whole list to a background write, which is why load waits for
 * such writes before it reads. The flag m_fileUnreadable links the two: load sets it, and save
 * moves the old file aside before writing a new one.
 */
#include "image/DazurAdazoHistoryStore.h"

#include "platform/Files.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace tolvane {

DazurAdazoHistoryStore::DazurAdazoHistoryStore(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(folder)
{
    load();
}

Expected<QString, QString> DazurAdazoHistoryStore::dataFolder()
{
    const QString folder = files::appDataFolder() + QStringLiteral("/DazurAdazo");
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return Unexpected(QStringLiteral("Could not create the folder %1").arg(folder));
    return folder;
}

// Works out the path anew on each call and creates the folder on the way, so a folder deleted
// while the program runs is made again at the next save. On nullopt, load leaves the list empty
// and save writes nothing.
std::optional<QString> DazurAdazoHistoryStore::filePath() const
{
    QString folder = m_folder;
    if (folder.isEmpty()) {
        auto support = dataFolder();
        if (!support)
            return std::nullopt;
        folder = *support;
    } else if (!QDir().mkpath(folder)) {
        return std::nullopt;
    }
    return folder + QStringLiteral("/history.json");
}

void DazurAdazoHistoryStore::load()
{
    files::waitForBackgroundWrites(); // what an earlier store asked to write is read back
    m_records.clear();
    m_fileUnreadable = false;
    const std::optional<QString> path = filePath();
    if (!path)
        return;
    QFile file(*path);
    if (!QFileInfo(*path).isFile())
        return; // nothing there, or something that is no history file and is left alone
    auto unreadable = [&](const QString& why) {
        m_fileUnreadable = true;
        log::warning(QStringLiteral("[Tolvane] DazurAdazoHistoryStore: history file is unreadable (%1); starting empty")
                         .arg(why));
    };
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(file.errorString());
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray())
        return unreadable(QStringLiteral("not a list of records"));
    // Filled apart from m_records, so a damaged third record leaves the history empty instead of
    // half loaded.
    QList<DazurAdazoHistoryRecord> records;
    const QJsonArray array = document.array();
    for (qsizetype index = 0; index < array.size(); ++index) {
        const QJsonValue value = array.at(index);
        std::optional<DazurAdazoHistoryRecord> record = value.isObject()
            ? DazurAdazoHistoryRecord::fromJson(value.toObject())
            : std::nullopt;
        if (!record) // one bad record: the whole file is not a history
            return unreadable(QStringLiteral("record %1 is damaged").arg(index + 1));
        records.append(*record);
    }
    m_records = records;
}

void DazurAdazoHistoryStore::save()
{
    const std::optional<QString> path = filePath();
    if (!path)
        return;
    if (m_fileUnreadable) {
        // Keep the user's unreadable file instead of silently replacing it.
        const QString folder = QFileInfo(*path).absolutePath();
        const QString aside = files::availablePath(folder, QStringLiteral("history-unreadable"),
                                                   QStringLiteral("json"));
        const files::MoveResult moved = files::moveNoReplace(*path, aside);
        // A missing source means the file went away since load, so nothing needs keeping and the
        // save goes on. Any other failure returns with the flag still set: the file is not
        // overwritten, and the next save tries the move again.
        if (!moved && moved.error != files::MoveError::sourceMissing) {
            log::warning(
                QStringLiteral("[Tolvane] DazurAdazoHistoryStore: could not move the unreadable history aside"));
            return;
        }
        if (moved)
            log::warning(
                QStringLiteral("[Tolvane] DazurAdazoHistoryStore: kept the unreadable history as %1").arg(aside));
        m_fileUnreadable = false;
    }
    QJsonArray array;
    for (const DazurAdazoHistoryRecord& record : m_records)
        array.append(record.toJson());
    // Made here, written away from the window (the disk's flush can take long).
    files::writeAtomicallyInBackground(
        *path, QJsonDocument(array).toJson(QJsonDocument::Compact), files::FileAccess::ownerOnly,
        QStringLiteral("[Tolvane] DazurAdazoHistoryStore: could not save the history: "));
}

void DazurAdazoHistoryStore::add(const DazurAdazoHistoryRecord& record)
{
    m_records.prepend(record);
    // The newest record is in front, so cutting the tail drops the oldest: with 200 records, an
    // add makes 201 and the last one goes.
    if (m_records.size() > maxRecords)
        m_records.resize(maxRecords);
    save();
    emit recordsChanged();
}

void DazurAdazoHistoryStore::remove(const QUuid& id)
{
    // An id that matches nothing still leads to a save and a signal.
    m_records.removeIf([&](const DazurAdazoHistoryRecord& record) { return record.id == id; });
    save();
    emit recordsChanged();
}

void DazurAdazoHistoryStore::clear()
{
    m_records.clear();
    save();
    emit recordsChanged();
}

} // namespace tolvane
