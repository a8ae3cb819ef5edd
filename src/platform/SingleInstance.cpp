#include "platform/SingleInstance.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
const QString kObjectPath = u"/com/tolvane/Tolvane"_s;
const QString kInterface = u"com.tolvane.Tolvane"_s;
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

SingleInstance::Outcome SingleInstance::claim()
{
    m_connectionName = u"tolvane-single-instance"_s;
    QDBusConnection bus = m_busAddress.isEmpty()
        ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
        : QDBusConnection::connectToBus(m_busAddress, m_connectionName);
    if (!bus.isConnected()) {
        log::info(u"[Tolvane] SingleInstance: no session bus; running without single-instance check"_s);
        return Outcome::noSessionBus;
    }
    bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
    const auto reply = bus.interface()->registerService(m_serviceName, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Outcome::primary;

    bus.unregisterObject(kObjectPath);
    const QDBusMessage call = QDBusMessage::createMethodCall(m_serviceName, kObjectPath, kInterface, u"Activate"_s);
    const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
    if (answer.type() == QDBusMessage::ErrorMessage)
        log::warning(u"[Tolvane] SingleInstance: the running copy did not answer: %1"_s.arg(answer.errorMessage()));
    return Outcome::activatedExisting;
}

void SingleInstance::Activate()
{
    if (m_onActivate)
        m_onActivate();
}

} // namespace tolvane

#include "moc_SingleInstance.cpp"
