/*
 * Keeps observers in a list and, on a post, calls those registered under the posted name. The
 * shared instance can be replaced; setting it to null makes shared() fall back to its own static
 * one.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace tolvane {
namespace {
NotificationCenter* g_center = nullptr;
}

NotificationCenter::NotificationCenter(QObject* parent) : QObject(parent) {}

NotificationCenter& NotificationCenter::shared()
{
    if (!g_center) {
        static NotificationCenter instance;
        g_center = &instance;
    }
    return *g_center;
}

void NotificationCenter::setShared(NotificationCenter* center) { g_center = center; }

int NotificationCenter::addObserver(const QString& name, QObject* context, Handler handler)
{
    const int token = m_nextToken++;
    // A QPointer is null both for no context and for a destroyed one, so the flag tells them
    // apart.
    m_observers.push_back({token, name, context, context != nullptr, std::move(handler)});
    return token;
}

void NotificationCenter::removeObserver(int token)
{
    std::erase_if(m_observers, [token](const Observer& o) { return o.token == token; });
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo)
{
    std::erase_if(m_observers, [](const Observer& o) { return o.hasContext && o.context.isNull(); });
    // Copy the matching handlers first: a handler may add or remove observers.
    std::vector<std::pair<int, Handler>> targets;
    for (const Observer& o : m_observers) {
        if (o.name == name)
            targets.emplace_back(o.token, o.handler);
    }
    for (auto& [token, handler] : targets) {
        // Checked again before each call, because an earlier handler may have removed this
        // observer or destroyed its context. Observers added meanwhile wait for the next post.
        const bool stillObserving = std::any_of(m_observers.begin(), m_observers.end(), [&](const Observer& o) {
            return o.token == token && (!o.hasContext || !o.context.isNull());
        });
        if (stillObserving)
            handler(userInfo);
    }
}

} // namespace tolvane

#include "moc_NotificationCenter.cpp"
