#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QDBusServiceWatcher;

namespace tolvane {

// The application's one link to the sensor daemon over the system D-Bus. Calls are one-way: the caller
// never waits, and a failure is only logged ("[Tolvane] HelperXPCClient: XPC call failed: …").
// Tests point it at a private bus with setBusAddress().
class HelperXPCClient : public QObject {
    Q_OBJECT
public:
    explicit HelperXPCClient(QObject* parent = nullptr);
    ~HelperXPCClient() override;

    // An empty address means the system bus.
    void setBusAddress(const QString& address);

    void pause();
    void resume();
    void setMinAmplitude(double amplitude, qint64 cooldownMs);

    struct Status {
        bool isPaused = false;
        double minAmplitude = 0;
        qint64 cooldownMs = 0;
    };
    // Not used by the application itself; for diagnostics. The reply arrives on the main thread,
    // std::nullopt when the call failed (already logged).
    void requestStatus(std::function<void(std::optional<Status>)> reply);

    // The bus connection, made on first use and again after it dropped.
    QDBusConnection connectIfNeeded();
    bool hasConnection() const { return m_connected; }

signals:
    // The daemon's bus name got a new owner (it started or restarted) or lost it.
    void helperOwnerChanged(const QString& newOwner);

private:
    void call(const QString& method, const QVariantList& arguments);
    void dropConnection();

    QString m_address;
    QString m_connectionName;
    bool m_connected = false;
    QDBusServiceWatcher* m_watcher = nullptr;
};

} // namespace tolvane
