#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace tolvane {

// The user's settings: a typed key/value store in one JSON file, written atomically on every change.
// Keys are "tolvane.<feature>.<setting>". A value stored with another type reads as absent.
class Preferences : public QObject {
    Q_OBJECT
public:
    // `filePath` empty: $XDG_CONFIG_HOME/tolvane/preferences.json
    explicit Preferences(const QString& filePath = {}, QObject* parent = nullptr);

    // The store of this run; tests may replace it with setShared (the caller keeps ownership).
    static Preferences& shared();
    static void setShared(Preferences* preferences);

    QString filePath() const { return m_path; }

    bool contains(const QString& key) const;
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QDateTime> dateValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    // Non-finite values are refused (logged, nothing stored); returns whether it was stored.
    bool setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setDate(const QString& key, const QDateTime& value);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);

    // Reads a legacy key once: when it holds a value and `currentKey` is absent, the value is copied
    // to `currentKey`; the legacy key is removed either way.
    void migrateLegacyKey(const QString& legacyKey, const QString& currentKey);

    // Re-reads the file (another process may have written it).
    void reload();

signals:
    void changed(const QString& key);

private:
    void load();
    void store(const QString& key, const QJsonValue& value);
    void save();

    QString m_path;
    QJsonObject m_values;
    bool m_unreadableOnDisk = false;
    mutable QMutex m_mutex;
};

} // namespace tolvane
