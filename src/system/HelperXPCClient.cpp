#include "system/HelperXPCClient.h"

#include "helper/HelperBusNames.h"
#include "platform/Log.h"

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
void logFailure(const QString& description)
{
    log::warning(u"[Tolvane] HelperXPCClient: XPC call failed: %1"_s.arg(description));
}
} // namespace

HelperXPCClient::HelperXPCClient(QObject* parent) : QObject(parent)
{
    connect(&m_bus, &HelperBusClient::helperOwnerChanged, this, &HelperXPCClient::helperOwnerChanged);
}

HelperXPCClient::~HelperXPCClient() = default;

void HelperXPCClient::setBusAddress(const QString& address) { m_bus.setBusAddress(address); }

void HelperXPCClient::call(const QString& method, const QVariantList& arguments)
{
    // The call is sent before this returns; its answer is only looked at for the log.
    [](QCoro::Task<Expected<Ok, QString>> pending) -> QCoro::Task<> {
        if (const auto result = co_await pending; !result)
            logFailure(result.error());
    }(m_bus.call(method, arguments));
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
    [](QCoro::Task<Expected<HelperStatus, QString>> pending,
       std::function<void(std::optional<Status>)> reply) -> QCoro::Task<> {
        const auto status = co_await pending;
        if (!status) {
            logFailure(status.error());
            reply(std::nullopt);
            co_return;
        }
        reply(*status);
    }(m_bus.requestStatus(), std::move(reply));
}

} // namespace tolvane
