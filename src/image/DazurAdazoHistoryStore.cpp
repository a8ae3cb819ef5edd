#include "image/DazurAdazoHistoryStore.h"

#include "platform/Files.h"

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
    m_records.clear();
    const std::optional<QString> path = filePath();
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray())
        return;
    QList<DazurAdazoHistoryRecord> records;
    for (const QJsonValue& value : document.array()) {
        std::optional<DazurAdazoHistoryRecord> record = value.isObject()
            ? DazurAdazoHistoryRecord::fromJson(value.toObject())
            : std::nullopt;
        if (!record)
            return; // one bad record: the whole file is not a history
        records.append(*record);
    }
    m_records = records;
}

void DazurAdazoHistoryStore::save()
{
    const std::optional<QString> path = filePath();
    if (!path)
        return;
    QJsonArray array;
    for (const DazurAdazoHistoryRecord& record : m_records)
        array.append(record.toJson());
    (void)files::writeJsonAtomically(*path, QJsonDocument(array), QJsonDocument::Compact);
}

void DazurAdazoHistoryStore::add(const DazurAdazoHistoryRecord& record)
{
    m_records.prepend(record);
    if (m_records.size() > maxRecords)
        m_records.resize(maxRecords);
    save();
    emit recordsChanged();
}

void DazurAdazoHistoryStore::remove(const QUuid& id)
{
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
