#pragma once

#include "platform/ProcessSession.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tolvane {

// What is installed of the sensor daemon.
struct SensorAccessCheckResult {
    enum class Kind { needsRepair, active, needsSetup };
    Kind kind = Kind::needsSetup;
    QString reason; // for needsRepair

    static SensorAccessCheckResult active() { return {Kind::active, {}}; }
    static SensorAccessCheckResult needsSetup() { return {Kind::needsSetup, {}}; }
    static SensorAccessCheckResult needsRepair(QString reason) { return {Kind::needsRepair, std::move(reason)}; }
    bool operator==(const SensorAccessCheckResult& other) const = default;
};

// A single-quoted shell word that the shell reads back unchanged.
QString shellQuoted(const QString& text);

// Installs the sensor daemon in one privileged run (pkexec /bin/sh -c SCRIPT): the executable is staged in a
// root-only folder, checked against the SHA-256 recorded when this application was built, installed as
// /usr/local/bin/tolvane-helper and checked again; the script writes the systemd unit, the D-Bus policy and
// the activation file itself, reloads systemd and restarts the unit; when it fails, the previous daemon is
// started again. It also judges what is installed: the unit (with BusName=com.tolvane.helper) and the policy.
class HelperInstaller : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isInstalled READ isInstalled NOTIFY isInstalledChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)

public:
    // Runs the script as root and gives back the run's result.
    using PrivilegedRunner = std::function<QCoro::Task<SystemProcessResult>(const QString& script)>;

    struct Options {
        // Root of the installation ("" is the real root); tests and the dev tool use a temporary folder.
        QString installPrefix;
        // The daemon executable to install; found next to the application (or in the build tree) when empty.
        QString helperExecutable;
        // Its expected SHA-256 in hex; the digest recorded at build time when empty.
        QString expectedSha256;
        // pkexec when empty.
        PrivilegedRunner runner;
        // The systemctl the script calls; "/usr/bin/systemctl" for the real root, "/bin/true" under a prefix.
        QString systemctl;
        bool refreshOnCreation = true;
    };

    explicit HelperInstaller(Options options, QObject* parent = nullptr);
    HelperInstaller() : HelperInstaller(Options{}) {}
    ~HelperInstaller() override;

    bool isInstalled() const { return m_isInstalled; }
    QString statusMessage() const { return m_statusMessage; }
    bool isBusy() const { return m_isBusy; }
    SensorAccessCheckResult sensorAccessStatus() const { return m_sensorAccessStatus; }

    // Re-reads the installed unit and policy.
    void refreshStatus();
    // Starts an installation unless one runs; `extraCommand` runs in the same privileged run after it.
    void install(const std::optional<QString>& extraCommand = std::nullopt);
    // Installs, waits, re-reads; true when the daemon is then active.
    QCoro::Task<bool> installAndWait(std::optional<QString> extraCommand = std::nullopt);

    // The pieces of the privileged run, public for the tests and the dev tool.
    static SensorAccessCheckResult checkInstalled(const QByteArray& unitText, bool policyPresent,
                                                  bool unitReadable = true);
    // The unit runs the daemon on the system bus and lets the installing user's application, and no other
    // program of that user, command it (root always may).
    static QString unitFileText(const QString& allowedExecutable = currentApplicationPath(),
                                uint allowedUid = currentUid());
    static QString currentApplicationPath();
    static uint currentUid();
    // `argument` as one word of a unit's ExecStart= line.
    static QString unitQuoted(const QString& argument);
    static QString busPolicyText();
    static QString activationFileText();
    QString installScript(const QString& sourceExecutable, const QString& expectedSha256) const;
    static QString appendingExtraCommand(const QString& script, const std::optional<QString>& extra);

    QString helperExecutable() const;
    QString expectedSha256() const;
    QString unitPath() const;
    QString policyPath() const;
    QString activationPath() const;
    QString installedExecutablePath() const;

    static PrivilegedRunner pkexecRunner();
    static PrivilegedRunner directRunner();

signals:
    void isInstalledChanged(bool installed);
    void statusMessageChanged(const QString& message);
    void isBusyChanged(bool busy);
    // Emitted on every refresh, also when the value did not change.
    void sensorAccessStatusChanged();

private:
    QCoro::Task<> runInstallation(QString script);
    void setBusy(bool busy);
    void setStatusMessage(const QString& message);
    void setInstalled(bool installed);

    Options m_options;
    bool m_isInstalled = false;
    QString m_statusMessage;
    bool m_isBusy = false;
    SensorAccessCheckResult m_sensorAccessStatus;
};

} // namespace tolvane
