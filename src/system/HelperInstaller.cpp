/*
 * Builds one shell script that puts the daemon's executable and its three text files in place,
 * runs it through a replaceable runner, and judges an installation from the files on disk.
 * install() checks the source program and its digest, then hands the script to the coroutine
 * runInstallation(), which reports back through the busy, message and installed state that the
 * signals publish. The busy flag admits one run at a time, and installAndWait() polls it.
 * refreshStatus() is a separate path: it reads unit and policy and replaces m_sensorAccessStatus,
 * which a finished run leaves alone until the next refresh.
 */
#include "system/HelperInstaller.h"

#include "helper/HelperBusNames.h"
#include "system/HelperDigest.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
const QString serviceUnitName = QString::fromLatin1(helperbus::unitName);
const QString busName = QString::fromLatin1(helperbus::busName);
const QString installedExecutable = QString::fromLatin1(helperbus::installedExecutable);
const QString couldNotReadSentence = u"Helper's systemd configuration could not be read."_s;
const QString versionMismatchSentence = u"Helper version mismatch — reinstall to enable secure controls."_s;

// "/bin/sh -c SCRIPT" as an argument list.
QStringList shellCommand(const QString& script) { return {u"/bin/sh"_s, u"-c"_s, script}; }

// Lower-case hex digest of the file's content. A file that cannot be opened or read gives an empty
// string, which never equals the 64 characters install() insists on, so it is refused like a wrong
// one.
QString sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}
} // namespace

QString shellQuoted(const QString& text)
{
    // Nothing can be escaped inside single quotes, so each quote closes the word, adds an escaped
    // quote and opens the word again: it's becomes 'it'\''s'.
    QString escaped = text;
    escaped.replace(u'\'', u"'\\''"_s);
    return u'\'' + escaped + u'\'';
}

HelperInstaller::HelperInstaller(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    if (!m_options.runner)
        m_options.runner = pkexecRunner();
    // Under a prefix the script's stop, enable and restart steps go to /bin/true, which succeeds
    // without touching the machine's real systemd.
    if (m_options.systemctl.isEmpty())
        m_options.systemctl = m_options.installPrefix.isEmpty() ? u"/usr/bin/systemctl"_s : u"/bin/true"_s;
    if (m_options.refreshOnCreation)
        refreshStatus();
    // The cast gives null in a program without a GUI application object; there the status changes
    // only through explicit refreshes. Otherwise each return to the foreground picks up changes
    // made to the files meanwhile.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshStatus();
        });
}

HelperInstaller::~HelperInstaller() = default;

HelperInstaller::PrivilegedRunner HelperInstaller::pkexecRunner()
{
    return [](const QString& script) { return runSystemProcess(u"/usr/bin/pkexec"_s, shellCommand(script)); };
}

HelperInstaller::PrivilegedRunner HelperInstaller::directRunner()
{
    // runSystemProcess() takes the program apart from its arguments, so mid(1) drops the leading
    // /bin/sh and leaves -c and the script. pkexec needs the full list, since the shell is its
    // argument.
    return [](const QString& script) { return runSystemProcess(u"/bin/sh"_s, shellCommand(script).mid(1)); };
}

QString HelperInstaller::unitPath() const
{
    return m_options.installPrefix + u"/etc/systemd/system/"_s + serviceUnitName;
}
QString HelperInstaller::policyPath() const
{
    return m_options.installPrefix + u"/etc/dbus-1/system.d/"_s + busName + u".conf"_s;
}
QString HelperInstaller::activationPath() const
{
    return m_options.installPrefix + u"/usr/share/dbus-1/system-services/"_s + busName + u".service"_s;
}
QString HelperInstaller::installedExecutablePath() const { return m_options.installPrefix + installedExecutable; }

// The first match wins: the option, the program beside the application, the build tree's path.
// Only the second is tested here, so install() checks that the returned path is a file.
QString HelperInstaller::helperExecutable() const
{
    if (!m_options.helperExecutable.isEmpty())
        return m_options.helperExecutable;
    const QString beside = QCoreApplication::applicationDirPath() + u"/tolvane-helper"_s;
    if (QFileInfo(beside).isFile())
        return beside;
    return QStringLiteral(TOLVANE_HELPER_BUILD_PATH);
}

QString HelperInstaller::expectedSha256() const
{
    // The digest is compared as exact text, and both sha256Of() and sha256sum print lower-case
    // hex, so an option given in capitals has to be lowered first.
    return m_options.expectedSha256.isEmpty() ? QStringLiteral(TOLVANE_HELPER_SHA256)
                                              : m_options.expectedSha256.toLower();
}

SensorAccessCheckResult HelperInstaller::checkInstalled(const QByteArray& unitText, bool policyPresent,
                                                        bool unitReadable)
{
    if (!unitReadable)
        return SensorAccessCheckResult::needsRepair(couldNotReadSentence);
    bool hasService = false;
    bool hasBusName = false;
    // Lines are trimmed and compared whole, so "BusName = x" or a longer name does not count, nor
    // does a BusName line that comes before [Service].
    for (const QByteArray& rawLine : unitText.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line == "[Service]")
            hasService = true;
        if (hasService && line == QByteArray("BusName=") + helperbus::busName)
            hasBusName = true;
    }
    // An empty unit file also ends here, and so is reported as unreadable rather than as a version
    // mismatch.
    if (!hasService)
        return SensorAccessCheckResult::needsRepair(couldNotReadSentence);
    if (!hasBusName || !policyPresent)
        return SensorAccessCheckResult::needsRepair(versionMismatchSentence);
    return SensorAccessCheckResult::active();
}

void HelperInstaller::refreshStatus()
{
    QFile unit(unitPath());
    if (!unit.exists()) {
        setInstalled(false);
        m_sensorAccessStatus = SensorAccessCheckResult::needsSetup();
    } else {
        // A unit that exists but cannot be opened still counts as installed; checkInstalled() then
        // turns it into needsRepair instead of needsSetup. At most 64 KiB are read.
        const bool readable = unit.open(QIODevice::ReadOnly);
        const QByteArray text = readable ? unit.read(64 * 1024) : QByteArray();
        setInstalled(true);
        m_sensorAccessStatus = checkInstalled(text, QFileInfo(policyPath()).isFile(), readable);
    }
    emit sensorAccessStatusChanged();
}

QString HelperInstaller::currentApplicationPath()
{
    // The empty result without an application object makes unitFileText() leave out --allowed-exe.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

// Evaluated while the script is being built in this process, before the runner gains root, so the
// unit names the user running the application and not uid 0.
uint HelperInstaller::currentUid() { return static_cast<uint>(::getuid()); }

QString HelperInstaller::unitQuoted(const QString& argument)
{
    QString quoted = argument;
    // Backslashes go first, or the ones added before quotes would be doubled too. systemd expands
    // % and $ in ExecStart=, so both are doubled: /opt/50%/a"b becomes "/opt/50%%/a\"b".
    quoted.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s).replace(u'%', u"%%"_s).replace(u'$', u"$$"_s);
    return u'"' + quoted + u'"';
}

QString HelperInstaller::unitFileText(const QString& allowedExecutable, uint allowedUid)
{
    QString command = installedExecutable + u" --bus system --allowed-uid "_s + QString::number(allowedUid);
    // A path that cannot stand on one line leaves the daemon's own default program.
    if (!allowedExecutable.isEmpty() && !allowedExecutable.contains(u'\n') && !allowedExecutable.contains(u'\r'))
        command += u" --allowed-exe "_s + unitQuoted(allowedExecutable);
    // Type=dbus lets systemd count the unit as started once the daemon owns BusName, the line
    // checkInstalled() looks for. Both placeholders are filled in one pass, so a %1 inside the
    // command's path is not replaced again. The final newline is left to installScript().
    return u"[Unit]\n"
           "Description=Tolvane sensor daemon (knock detection)\n"
           "After=dbus.service\n"
           "\n"
           "[Service]\n"
           "Type=dbus\n"
           "BusName=%1\n"
           "ExecStart=%2\n"
           "Restart=always\n"
           "RestartSec=2\n"
           "RuntimeDirectory=tolvane-helper\n"
           "RuntimeDirectoryMode=0755\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target"_s.arg(busName, command);
}

QString HelperInstaller::busPolicyText()
{
    // The system bus refuses method calls that no rule permits, so a further interface on the
    // daemon needs its own allow line here.
    return u"<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<!-- Only root may own the daemon's name. Anyone may call it: the daemon itself checks every caller's\n"
           "     uid and executable before it acts, so reaching the name grants no control by itself. -->\n"
           "<busconfig>\n"
           "  <policy user=\"root\">\n"
           "    <allow own=\"%1\"/>\n"
           "  </policy>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"%1\" send_interface=\"%1\"/>\n"
           "    <allow send_destination=\"%1\" send_interface=\"org.freedesktop.DBus.Introspectable\"/>\n"
           "    <allow send_destination=\"%1\" send_interface=\"org.freedesktop.DBus.Peer\"/>\n"
           "  </policy>\n"
           "</busconfig>"_s.arg(busName);
}

QString HelperInstaller::activationFileText()
{
    // SystemdService makes the bus ask systemd to start the unit when the name is called. Exec is
    // used only without systemd activation, and /bin/false then fails instead of starting a daemon
    // outside the unit.
    return u"[D-BUS Service]\n"
           "Name=%1\n"
           "Exec=/bin/false\n"
           "User=root\n"
           "SystemdService=%2"_s.arg(busName, serviceUnitName);
}

QString HelperInstaller::installScript(const QString& sourceExecutable, const QString& expectedSha256) const
{
    const QString prefix = m_options.installPrefix;
    const QString exec = shellQuoted(installedExecutablePath());
    const QString digest = shellQuoted(expectedSha256);
    const QString unit = shellQuoted(unitPath());
    const QString policy = shellQuoted(policyPath());
    const QString activation = shellQuoted(activationPath());
    const QString service = shellQuoted(serviceUnitName);
    // The text travels as one quoted argument to %s, so its line breaks, percent signs and
    // backslashes reach the file unchanged; the format adds the last newline.
    auto writeFile = [](const QString& text, const QString& quotedPath) {
        return u"/usr/bin/printf '%s\\n' "_s + shellQuoted(text) + u" > "_s + quotedPath;
    };
    // The steps are joined with &&, so the first failure skips the rest and leaves DONE unset for
    // the trap. The digest is taken from the copy in the mktemp folder, which only its owner can
    // enter, so the file checked is the file installed. Stopping may fail, as on a first
    // installation, hence its || true. daemon-reload must precede enable and restart, or systemd
    // would act on the old unit.
    const QStringList steps{
        u"/bin/mkdir -p "_s + shellQuoted(prefix + u"/usr/local/bin"_s) + u' '
            + shellQuoted(prefix + u"/etc/systemd/system"_s) + u' ' + shellQuoted(prefix + u"/etc/dbus-1/system.d"_s)
            + u' ' + shellQuoted(prefix + u"/usr/share/dbus-1/system-services"_s),
        u"STAGE_DIR=$(/usr/bin/mktemp -d /tmp/tolvane-helper-stage.XXXXXX) || exit 1"_s,
        u"SYSTEMCTL="_s + shellQuoted(m_options.systemctl),
        // However the run ends, the staging folder goes; unless it completed, the previous daemon runs again.
        u"trap '/bin/rm -rf \"$STAGE_DIR\"; [ \"$DONE\" = 1 ] || \"$SYSTEMCTL\" start "_s + serviceUnitName
            + u" >/dev/null 2>&1' EXIT"_s,
        u"/bin/cp "_s + shellQuoted(sourceExecutable) + u" \"$STAGE_DIR/tolvane-helper\""_s,
        u"[ \"$(/usr/bin/sha256sum \"$STAGE_DIR/tolvane-helper\" | /usr/bin/cut -c1-64)\" = "_s + digest + u" ]"_s,
        u"{ \"$SYSTEMCTL\" stop "_s + service + u" >/dev/null 2>&1 || true; }"_s,
        u"/usr/bin/install -m 0755 -o root -g root \"$STAGE_DIR/tolvane-helper\" "_s + exec,
        u"[ \"$(/usr/bin/sha256sum "_s + exec + u" | /usr/bin/cut -c1-64)\" = "_s + digest + u" ]"_s,
        writeFile(unitFileText(), unit),
        u"/bin/chmod 644 "_s + unit,
        writeFile(busPolicyText(), policy),
        u"/bin/chmod 644 "_s + policy,
        writeFile(activationFileText(), activation),
        u"/bin/chmod 644 "_s + activation,
        u"\"$SYSTEMCTL\" daemon-reload"_s,
        u"\"$SYSTEMCTL\" enable "_s + service,
        u"\"$SYSTEMCTL\" restart "_s + service,
        u"DONE=1"_s,
    };
    // The parentheses open a subshell, so its EXIT trap fires when the installation ends, before
    // any command that appendingExtraCommand() puts behind it.
    return u'(' + steps.join(u" && "_s) + u')';
}

QString HelperInstaller::appendingExtraCommand(const QString& script, const std::optional<QString>& extra)
{
    if (!extra || extra->isEmpty())
        return script;
    // The && runs the extra command only after a successful installation. It is added as shell
    // text, so its words must already be quoted.
    return script + u" && "_s + *extra;
}

void HelperInstaller::setBusy(bool busy)
{
    // The setters emit only on a real change and store the value first, so a slot that reads the
    // property sees the new one.
    if (m_isBusy == busy)
        return;
    m_isBusy = busy;
    emit isBusyChanged(busy);
}

void HelperInstaller::setStatusMessage(const QString& message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    emit statusMessageChanged(message);
}

void HelperInstaller::setInstalled(bool installed)
{
    if (m_isInstalled == installed)
        return;
    m_isInstalled = installed;
    emit isInstalledChanged(installed);
}

void HelperInstaller::install(const std::optional<QString>& extraCommand)
{
    if (m_isBusy)
        return;
    const QString source = helperExecutable();
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        setStatusMessage(u"The tolvane-helper program was not found next to Tolvane. See SETUP.md."_s);
        return;
    }
    const QString digest = expectedSha256();
    // A SHA-256 is 32 bytes, hence 64 hex characters; any other length means that no usable digest
    // was given.
    if (digest.size() != 64) {
        setStatusMessage(u"Install failed: this build carries no digest of the sensor daemon."_s);
        setInstalled(false);
        return;
    }
    // Checked here for a quick answer, and again by the privileged script on its own staged copy.
    if (sha256Of(source) != digest) {
        setStatusMessage(u"Install failed: the sensor daemon does not match this build of Tolvane."_s);
        setInstalled(false);
        return;
    }
    // Must come before runInstallation(): the coroutine runs at once and, if the runner finishes
    // without suspending, has already called setBusy(false) on return. Setting the flag afterwards
    // would leave it on and block later installations.
    setBusy(true);
    setStatusMessage(u"Installing…"_s);
    runInstallation(appendingExtraCommand(installScript(source, digest), extraCommand));
}

// The script is taken by value because the coroutine's frame must keep it alive while the runner,
// which receives a reference, is suspended.
QCoro::Task<> HelperInstaller::runInstallation(QString script)
{
    QPointer<HelperInstaller> self(this);
    const SystemProcessResult result = co_await m_options.runner(script);
    // The installer may be destroyed during the run; no member may be touched after that.
    if (!self)
        co_return;
    if (result.succeeded()) {
        setStatusMessage(u"Helper installed ✓"_s);
        setInstalled(true);
    } else {
        QString message = result.standardError.trimmed();
        // The script's own error text is preferred. A silent failure with exit code 3 reads
        // "Install failed: Unknown error (exit 3)"; the code is shown only for a process that
        // exited by itself.
        if (message.isEmpty())
            message = result.outcome == SystemProcessResult::Outcome::exited
                ? u"Unknown error (exit %1)"_s.arg(result.exitCode)
                : u"Unknown error"_s;
        setStatusMessage(u"Install failed: "_s + message);
        setInstalled(false);
    }
    // Cleared last, so whoever waits for the flag finds message and installed state already final.
    setBusy(false);
}

QCoro::Task<bool> HelperInstaller::installAndWait(std::optional<QString> extraCommand)
{
    QPointer<HelperInstaller> self(this);
    install(extraCommand);
    // A refused install() never sets the flag, so the loop is skipped; if another run was under
    // way, the loop waits for that one. Each 200 ms pause returns to the event loop, and self is
    // tested again before m_isBusy is read.
    while (self && self->m_isBusy) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(200);
        co_await timer;
    }
    if (!self)
        co_return false;
    refreshStatus();
    // Active means that unit and policy on disk pass checkInstalled(); systemd is not asked
    // whether the daemon runs.
    co_return m_sensorAccessStatus.kind == SensorAccessCheckResult::Kind::active;
}

} // namespace tolvane
