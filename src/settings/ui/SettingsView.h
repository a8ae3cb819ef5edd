#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

#include <QMessageBox>
class QSlider;
class QVBoxLayout;

namespace tolvane {

class Preferences;
class SettingsServices;
class SoftwareUpdateManager;
class ToggleRow;
namespace kit {
class KitLabel;
}

// "Last checked": English short units relative to `now` ("5 min. ago", "in 2 hr."), "Never" without a date.
QString lastCheckedText(const std::optional<QDateTime>& date, const QDateTime& now);

// The Settings page: Permissions, Audio, Startup, Reset & Troubleshooting, App Updates and Legal & Support, in one
// scrolling column. It shows and drives the services it is handed and two preferences of its own
// ("tolvane.showMenuBarIcon", "quorvik.audio.useGlobalAppVolume"); a card is rebuilt when what it shows changes.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString website; // the product web site (no path); empty: the legal rows read "Unavailable"
        std::function<void(QWidget* page)> showNotices; // "Third-party notices" (default: the notices sheet)
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        static Options standard();
    };
    SettingsView(SettingsServices& services, SoftwareUpdateManager& updater, Preferences& preferences,
                 Options options = Options::standard(), QWidget* parent = nullptr);

    enum Card { permissions, audio, startup, troubleshooting, updates, legal, cardCount };
    QWidget* card(Card which) const { return m_cards[which]; }
    bool showManualMoveSteps() const { return m_showManualMoveSteps; }
    // The move confirmation's "Move" (tests and scenes call it directly).
    void confirmMoveToApplications();
    QMessageBox* openAlert() const { return m_alert; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QString signature(Card which) const;
    QWidget* build(Card which);
    QWidget* buildPermissions();
    QWidget* buildAudio();
    QWidget* buildStartup();
    QWidget* buildTroubleshooting();
    QWidget* buildUpdates();
    QWidget* buildLegal();
    void syncAudio();
    void askToMove();
    void presentFriendlyError();

    SettingsServices& m_services;
    SoftwareUpdateManager& m_updater;
    Preferences& m_preferences;
    Options m_options;
    QVBoxLayout* m_column;
    std::array<QWidget*, cardCount> m_cards{};
    std::array<QString, cardCount> m_signatures;
    bool m_showManualMoveSteps = false;
    QPointer<QMessageBox> m_alert;
    QString m_shownErrorId;
    // The troubleshooting and updates messages last shown: a message that appears after the page is built is
    // announced once.
    QString m_setupMessage;
    QString m_updateMessage;
    bool m_built = false;
    // The Audio card keeps its widgets (a slider being dragged is never rebuilt).
    QSlider* m_slider = nullptr;
    kit::KitLabel* m_percent = nullptr;
    ToggleRow* m_ownVolume = nullptr;
    ToggleRow* m_mute = nullptr;
};

} // namespace tolvane
