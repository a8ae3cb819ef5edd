#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

class Preferences;

struct WhatsNewAnnouncement {
    QString version;
    QStringList notes;
    bool operator==(const WhatsNewAnnouncement&) const = default;
};

// Shows a release's notes once after an update: the running version's entry of the announcement table is
// published until it is marked seen; "tolvane.updates.lastSeenVersion" records the last version dealt with.
class WhatsNewManager : public QObject {
    Q_OBJECT
public:
    using Table = QMap<QString, QStringList>;
    // The shipped table: empty, so no release has notes yet. Add an entry per release to announce it.
    static Table announcements();

    WhatsNewManager(Preferences& preferences, QString runningVersion, Table table = announcements(),
                    QObject* parent = nullptr);

    const std::optional<WhatsNewAnnouncement>& pendingAnnouncement() const { return m_pending; }
    void checkForAnnouncement();
    void markAnnouncementSeen();

signals:
    void changed();

private:
    Preferences& m_preferences;
    QString m_version;
    Table m_table;
    std::optional<WhatsNewAnnouncement> m_pending;
};

} // namespace tolvane
