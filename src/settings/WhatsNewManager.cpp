/*
 * Compares the stored last-seen version with the running one when checkForAnnouncement() is
 * called, and publishes the running version's notes if they differ. Without notes the version is
 * stored at once.
 */
#include "settings/WhatsNewManager.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

namespace tolvane {

WhatsNewManager::Table WhatsNewManager::announcements() { return {}; }

WhatsNewManager::WhatsNewManager(Preferences& preferences, QString runningVersion, Table table, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_version(std::move(runningVersion)), m_table(std::move(table))
{}

void WhatsNewManager::checkForAnnouncement()
{
    const std::optional<QString> seen = m_preferences.stringValue(prefkeys::updatesLastSeenVersion);
    if (seen && *seen == m_version)
        return;
    const auto entry = m_table.constFind(m_version);
    if (entry != m_table.constEnd() && !entry->isEmpty()) {
        // Nothing is stored yet, so notes that are never marked seen are published again by the
        // check of a later run.
        m_pending = WhatsNewAnnouncement{m_version, *entry};
        emit changed();
        return;
    }
    m_preferences.setString(prefkeys::updatesLastSeenVersion, m_version);
}

void WhatsNewManager::markAnnouncementSeen()
{
    if (!m_pending)
        return;
    m_preferences.setString(prefkeys::updatesLastSeenVersion, m_pending->version);
    m_pending.reset();
    emit changed();
}

} // namespace tolvane
