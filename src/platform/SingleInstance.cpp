/*
 * Makes the process the owner of a bus name, or hands over to the copy that already owns it.
 * claim() opens a private bus connection, exports this object on it, requests the name and, when
 * it is not granted, calls Activate on the owner. In the owning process that call arrives through
 * the event loop at the Activate() slot, which runs the callback given to the constructor. The
 * destructor closes the connection, and the name goes with it, so the instance must live as long
 * as the claim should hold.
 */
#include "platform/SingleInstance.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <qcoro/qcorodbuspendingcall.h>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
const QString kObjectPath = u"/com/tolvane/Tolvane"_s;
const QString kInterface = u"com.tolvane.Tolvane"_s;
// RequestName's flag and answers (the D-Bus specification).
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;
constexpr int kActivateTimeoutMs = 5000;
} // namespace

SingleInstance::SingleInstance(const QString& serviceName, std::function<void()> onActivate, const QString& busAddress,
                               QObject* parent)
    : QObject(parent), m_serviceName(serviceName), m_onActivate(std::move(onActivate)), m_busAddress(busAddress)
{}

SingleInstance::~SingleInstance()
{
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

QCoro::Task<SingleInstance::Outcome> SingleInstance::claim()
{
    // A connection of this instance's own: the name it owns goes with it.
    m_connectionName = u"tolvane-single-instance-%1"_s.arg(quintptr(this), 0, 16);
    QDBusConnection bus = m_busAddress.isEmpty()
        ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
        : QDBusConnection::connectToBus(m_busAddress, m_connectionName);
    if (!bus.isConnected()) {
        log::info(u"[Tolvane] SingleInstance: no session bus; running without single-instance check"_s);
        co_return Outcome::noSessionBus;
    }
    // Exported before the name is requested: a second launch may call Activate as soon as the name
    // has an owner, and the object must already be there.
    bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
    QPointer<SingleInstance> self(this);
    QDBusMessage request = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                          u"org.freedesktop.DBus"_s, u"RequestName"_s);
    request << m_serviceName << kDoNotQueue;
    const QDBusPendingCall requesting = bus.asyncCall(request);
    const QDBusMessage requested = co_await requesting;
    // The awaiting coroutine can outlive the object, so no member may be touched after the await
    // until this check has passed.
    if (!self)
        co_return Outcome::noSessionBus;
    const uint answer = requested.arguments().value(0).toUInt();
    // The reply type is tested as well as the number, since a missing or non-numeric argument
    // merely turns into 0.
    if (requested.type() == QDBusMessage::ReplyMessage && (answer == kPrimaryOwner || answer == kAlreadyOwner))
        co_return Outcome::primary;

    // This copy lost the name, so it stops offering Activate and becomes a plain caller.
    bus.unregisterObject(kObjectPath);
    const QDBusMessage call = QDBusMessage::createMethodCall(m_serviceName, kObjectPath, kInterface, u"Activate"_s);
    const QDBusPendingCall activating = bus.asyncCall(call, kActivateTimeoutMs);
    const QDBusMessage activated = co_await activating;
    if (activated.type() == QDBusMessage::ErrorMessage)
        log::warning(u"[Tolvane] SingleInstance: the running copy did not answer: %1"_s.arg(activated.errorMessage()));
    co_return Outcome::activatedExisting;
}

void SingleInstance::Activate()
{
    if (m_onActivate)
        m_onActivate();
}

} // namespace tolvane

#include "moc_SingleInstance.cpp"
