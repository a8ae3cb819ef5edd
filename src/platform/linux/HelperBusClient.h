#pragma once

#include "platform/Expected.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

class QDBusConnection;
class QDBusServiceWatcher;

namespace tolvane {

// What the daemon's requestStatus() answers.
struct HelperStatus {
    bool isPaused = false;
    double minAmplitude = 0;
    qint64 cooldownMs = 0;
};

// The application's bus client of the sensor daemon (names in helper/HelperBusNames.h): calls to its command
// interface, and its slap and helperDidStart signals, taken only from the current owner of its bus name.
// The connection is made on first use and again after it dropped. Main thread only.
class HelperBusClient : public QObject {
    Q_OBJECT
public:
    explicit HelperBusClient(QObject* parent = nullptr);
    ~HelperBusClient() override;

    // An empty address means the system bus. Drops the connection and the subscription.
    void setBusAddress(const QString& address);

    // One call of the command interface, never waited on by the bus thread; the error's text when the bus
    // or the daemon does not answer.
    QCoro::Task<Expected<Ok, QString>> call(const QString& method, const QVariantList& arguments = {});
    // The error's text when nothing on the bus owns or can start the daemon's name.
    static QString notInstalledError();
    QCoro::Task<Expected<HelperStatus, QString>> requestStatus();

    // Subscribes to the daemon's signals, again when the connection was lost and made anew; whether the
    // subscription stands. Cheap while it does.
    bool listen();
    bool isListening() const;

signals:
    // The daemon's slap(a{sv}) with its user info ("amplitude", "severity", "slapNumber").
    void slapReceived(const QVariantMap& info);
    void helperDidStart();
    // The daemon's bus name got a new owner (it started or restarted) or lost it (empty).
    void helperOwnerChanged(const QString& newOwner);

private slots:
    void onSlap(const QVariantMap& info);
    void onHelperDidStart();

private:
    Expected<QDBusConnection, QString> connection();
    void dropConnection();

    QString m_address;
    QString m_connectionName;
    bool m_connected = false;
    bool m_listening = false;
    QDBusServiceWatcher* m_watcher = nullptr;
};

} // namespace tolvane
