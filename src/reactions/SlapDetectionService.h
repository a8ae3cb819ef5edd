#pragma once

#include "reactions/ReactionModels.h"

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <sys/types.h>

class QTimer;

namespace tolvane {

class HelperXPCClient;
class Preferences;
class ScreenshotShortcutService;
class SoundManager;

// The application's end of the knock road: listens to the daemon's slap signal, polls its event file,
// takes each knock number once and runs the reaction (the screenshot shortcut or the knock sound). It
// also forwards pause/resume and the detection threshold to the daemon. Main thread only.
class SlapDetectionService : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString eventFilePath; // empty: the daemon's event file
        uid_t eventFileOwner = 0; // the event file must belong to this user (root)
        int pollIntervalMs = 100;
    };

    // What a knock does: post the stored screenshot shortcut, or play the knock sound.
    struct Reactions {
        std::function<void(ScreenshotAction)> screenshot;
        std::function<void()> sound;
    };

    // Reacts through the screenshot service and the sound manager.
    SlapDetectionService(HelperXPCClient& client, Preferences& preferences, ScreenshotShortcutService& screenshot,
                         SoundManager& sound, Options options, QObject* parent = nullptr);
    SlapDetectionService(HelperXPCClient& client, Preferences& preferences, Reactions reactions, Options options,
                         QObject* parent = nullptr);
    ~SlapDetectionService() override;

    // Replaceable for tests; knockHardwareSupported() by default.
    void setHardwareCheck(std::function<bool()> check) { m_hardwareCheck = std::move(check); }

    qint64 slapCount() const { return m_slapCount; }
    bool isPaused() const { return m_isPaused; }
    // Forwarded to the daemon as pause or resume.
    void setPaused(bool paused);
    double minAmplitude() const { return m_minAmplitude; }
    double cooldown() const { return m_cooldown; }
    // Forwarded to the daemon 250 ms after the last change. Non-finite values are refused; the
    // cool-down is kept where its milliseconds fit 64 bits.
    void setMinAmplitude(double amplitude);
    void setCooldown(double seconds);
    double lastAmplitude() const { return m_lastAmplitude; }
    QString lastSeverity() const { return m_lastSeverity; }
    qint64 lastHelperSlapNumber() const { return m_lastHelperSlapNumber; }
    bool isListening() const;

    // Takes one knock; `helperNumber` absent for a signal without a number.
    void handleSlap(double amplitude, const QString& severity, std::optional<qint64> helperNumber);
    // One poll of the event file.
    void readSlapEventFile();
    // Sends the threshold and cool-down to the daemon.
    void pushSettingsToHelper();

signals:
    void stateChanged();

private:
    void handleSlapSignal(const QVariantMap& info);
    void handleHelperDidStart();
    std::optional<QByteArray> readEventFile() const;

    HelperXPCClient& m_client;
    Preferences& m_preferences;
    Options m_options;
    std::function<bool()> m_hardwareCheck;
    Reactions m_reactions;
    QTimer* m_pollTimer = nullptr;
    QTimer* m_settingsDebounce = nullptr;
    int m_ticksSinceListenCheck = 0;

    qint64 m_slapCount = 0;
    bool m_isPaused = false;
    double m_minAmplitude = 0.18;
    double m_cooldown = 0.95;
    double m_lastAmplitude = 0;
    QString m_lastSeverity;
    qint64 m_lastHelperSlapNumber = 0;
    double m_serviceStartTime = 0;
    std::optional<qint64> m_loggedWhilePaused;
};

} // namespace tolvane
