/*
 * Keeps all settings as one JSON object in memory, loaded from a file on construction and written
 * back whole after each change. Getters return nothing when a key is missing or holds another
 * type, so callers supply their own defaults. Setters go through store(), which changes the object
 * and saves it under the mutex, then emits changed() once the lock is released. A file that could
 * not be read is remembered, so that the next save first moves it aside.
 */
#include "platform/Preferences.h"

#include "platform/Files.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <cstring>

namespace tolvane {
namespace {
// JSON has no date type, so a date is stored as an object with this single key, which keeps it
// distinct from an ordinary string.
const QString kDateTag = QStringLiteral("$date");
Preferences* g_shared = nullptr;
} // namespace

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent),
      m_path(filePath.isEmpty() ? files::appConfigFolder() + QStringLiteral("/preferences.json") : filePath)
{
    load();
}

Preferences& Preferences::shared()
{
    // The default instance, and with it the default file, is only touched when no other was set.
    // The pointer passed to setShared is not owned, so it must be replaced before its object is
    // destroyed.
    if (!g_shared) {
        static Preferences instance;
        g_shared = &instance;
    }
    return *g_shared;
}

void Preferences::setShared(Preferences* preferences) { g_shared = preferences; }

void Preferences::load()
{
    QMutexLocker lock(&m_mutex);
    m_values = {};
    m_unreadableOnDisk = false;
    QFile file(m_path);
    // A missing file is the normal first run: the values start empty and the next save has nothing
    // to move aside.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        log::warning(QStringLiteral("[Tolvane] Preferences: cannot read %1: %2").arg(m_path, file.errorString()));
        m_unreadableOnDisk = true;
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // An empty file or one whose root is an array also ends up here.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        log::warning(QStringLiteral("[Tolvane] Preferences: unreadable file %1, starting empty").arg(m_path));
        m_unreadableOnDisk = true;
        return;
    }
    m_values = document.object();
}

// Drops the values in memory for those on disk and emits no changed() signal.
void Preferences::reload() { load(); }

bool Preferences::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

std::optional<bool> Preferences::boolValue(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue value = m_values.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<qint64> Preferences::intValue(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue value = m_values.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // JSON numbers are doubles, which hold every whole number exactly up to 2^53, about 9.007e15;
    // the limit stays just below that. So 3.0 reads as 3, while 3.5 gives nothing.
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return value.toInteger();
}

std::optional<double> Preferences::doubleValue(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue value = m_values.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

std::optional<QString> Preferences::stringValue(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue value = m_values.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QDateTime> Preferences::dateValue(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue value = m_values.value(key);
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // Exactly one member is required, so another object that happens to contain the tag is not
    // taken for a date.
    if (object.size() != 1 || !object.value(kDateTag).isString())
        return std::nullopt;
    // Stored with milliseconds so a round trip keeps the instant.
    const QDateTime date = QDateTime::fromString(object.value(kDateTag).toString(), Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

std::optional<QStringList> Preferences::stringListValue(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue value = m_values.value(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        // One item of another type rejects the whole list rather than shortening it. An empty
        // array is a valid, empty list.
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

void Preferences::setBool(const QString& key, bool value) { store(key, value); }
void Preferences::setInt(const QString& key, qint64 value) { store(key, value); }

bool Preferences::setDouble(const QString& key, double value)
{
    // JSON cannot represent NaN or infinity, so the stored value is left as it was and the caller
    // is told.
    if (!std::isfinite(value)) {
        log::warning(QStringLiteral("[Tolvane] Preferences: refused a non-finite value for %1").arg(key));
        return false;
    }
    store(key, value);
    return true;
}

void Preferences::setString(const QString& key, const QString& value) { store(key, value); }

void Preferences::setDate(const QString& key, const QDateTime& value)
{
    // Converted to UTC first, so noon at two hours ahead of UTC is stored as 10:00:00.000Z.
    store(key, QJsonObject{{kDateTag, value.toUTC().toString(Qt::ISODateWithMs)}});
}

void Preferences::setStringList(const QString& key, const QStringList& value)
{
    store(key, QJsonArray::fromStringList(value));
}

void Preferences::remove(const QString& key)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_values.contains(key))
            return;
        m_values.remove(key);
        save();
    }
    // Emitted after the lock is released, so that a directly connected slot can use the
    // preferences again.
    emit changed(key);
}

// Moves the raw JSON value, so its type is kept. A value already under the current key wins, and
// the legacy one is then dropped. A second run finds no legacy key and does nothing.
void Preferences::migrateLegacyKey(const QString& legacyKey, const QString& currentKey)
{
    QJsonValue legacy;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_values.contains(legacyKey))
            return;
        legacy = m_values.value(legacyKey);
    }
    // The lock is free again here because these calls take it themselves. Storing before removing
    // means that a stop in between leaves the value under both keys, not under neither.
    if (!contains(currentKey))
        store(currentKey, legacy);
    remove(legacyKey);
}

void Preferences::store(const QString& key, const QJsonValue& value)
{
    {
        QMutexLocker lock(&m_mutex);
        // Setting an equal value neither writes the file nor emits the signal.
        if (m_values.value(key) == value && m_values.contains(key))
            return;
        m_values.insert(key, value);
        save();
    }
    emit changed(key);
}

// The caller must hold m_mutex, since this reads m_values and changes m_unreadableOnDisk.
void Preferences::save()
{
    if (m_unreadableOnDisk) {
        // Keep the file we could not read beside the new one instead of overwriting it silently; until
        // that worked, nothing is written over it (the values live in memory for this run).
        const QString aside = m_path + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        const files::MoveResult moved = files::moveNoReplace(m_path, aside);
        if (moved) {
            log::warning(QStringLiteral("[Tolvane] Preferences: moved the unreadable file to %1").arg(aside));
        } else if (moved.error != files::MoveError::sourceMissing) {
            // If the file has vanished meanwhile there is nothing to keep, so saving goes on.
            // After any other error the flag stays set and the next change tries the move again.
            log::warning(QStringLiteral("[Tolvane] Preferences: could not keep the unreadable file %1 aside as %2 "
                                        "(%3); not saving over it")
                             .arg(m_path, aside, QString::fromLocal8Bit(std::strerror(moved.errnoValue))));
            return;
        }
        m_unreadableOnDisk = false;
    }
    const auto written = files::writeJsonAtomically(m_path, QJsonDocument(m_values));
    // A failed write is only logged: the new value stays in memory, and the next change writes the
    // whole object again.
    if (!written)
        log::warning(QStringLiteral("[Tolvane] Preferences: could not save %1: %2").arg(m_path, written.error()));
}

} // namespace tolvane

#include "moc_Preferences.cpp"
