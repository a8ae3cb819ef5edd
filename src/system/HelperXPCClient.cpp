/*
 * Sends the daemon calls as coroutines that start at once and that nobody awaits, so an outcome
 * shows only in the log or in the status callback. Failures meet in logFailure(), whose flag holds
 * back repeats of the one about a missing daemon until its bus name has an owner again.
 */
#include "system/HelperXPCClient.h"

#include "helper/HelperBusNames.h"
#include "platform/Log.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace tolvane {
HelperXPCClient::HelperXPCClient(QObject* parent) : QObject(parent)
{
    connect(&m_bus, &HelperBusClient::helperOwnerChanged, this, &HelperXPCClient::helperOwnerChanged);
    // Once the daemon appears, its absence is worth saying again if it goes.
    connect(&m_bus, &HelperBusClient::helperOwnerChanged, this, [this](const QString& owner) {
        if (!owner.isEmpty())
            m_saidNotInstalled = false;
    });
}

void HelperXPCClient::logFailure(const QString& description)
{
    // A computer without the daemon hears so once, not at every call.
    if (description == HelperBusClient::notInstalledError()) {
        if (m_saidNotInstalled)
            return;
        m_saidNotInstalled = true;
        log::info(u"[Tolvane] HelperXPCClient: the sensor daemon is not installed"_s);
        return;
    }
    log::warning(u"[Tolvane] HelperXPCClient: XPC call failed: %1"_s.arg(description));
}

HelperXPCClient::~HelperXPCClient() = default;

void HelperXPCClient::setBusAddress(const QString& address) { m_bus.setBusAddress(address); }

void HelperXPCClient::call(const QString& method, const QVariantList& arguments)
{
    // The call is sent before this returns; its answer is only looked at for the log.
    [](QCoro::Task<Expected<Ok, QString>> pending, QPointer<HelperXPCClient> self) -> QCoro::Task<> {
        // The lambda captures nothing: its inputs are parameters, kept in the coroutine frame,
        // because the lambda object itself is gone when the statement ends. The QPointer turns
        // null if the client is destroyed during the call, and then nothing is logged.
        if (const auto result = co_await pending; !result && self)
            self->logFailure(result.error());
    }(m_bus.call(method, arguments), this);
}

void HelperXPCClient::pause() { call(QString::fromLatin1(helperbus::methodPause), {}); }
void HelperXPCClient::resume() { call(QString::fromLatin1(helperbus::methodResume), {}); }

void HelperXPCClient::setMinAmplitude(double amplitude, qint64 cooldownMs)
{
    call(QString::fromLatin1(helperbus::methodSetMinAmplitude),
         {QVariant::fromValue(amplitude), QVariant::fromValue(qlonglong(cooldownMs))});
}

void HelperXPCClient::requestStatus(std::function<void(std::optional<Status>)> reply)
{
    [](QCoro::Task<Expected<HelperStatus, QString>> pending, std::function<void(std::optional<Status>)> reply,
       QPointer<HelperXPCClient> self) -> QCoro::Task<> {
        const auto status = co_await pending;
        if (!status) {
            // Only the log needs the client. The reply runs on both paths, even after the client
            // is gone, so it must be a callable function and must not rely on the client.
            if (self)
                self->logFailure(status.error());
            reply(std::nullopt);
            co_return;
        }
        reply(*status);
    }(m_bus.requestStatus(), std::move(reply), this);
}

} // namespace tolvane
