// The daemon installer, the permission set-up and the daemon's bus client.
#include "platform/Log.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "system/HelperInstaller.h"
#include "system/HelperXPCClient.h"
#include "system/KeyboardLockService.h"
#include "system/PermissionSetupService.h"
#include "system/SleepControlService.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace tolvane;
using namespace tolvane::test;
using Status = PermissionStatus;

namespace {
// Creates missing parent folders, so paths deep in an empty fake root work. The ASSERT ends only
// this helper, not the calling test, which goes on after the recorded failure.
void writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

// A file that cannot be opened reads as empty, so comparing against non-empty expected content
// also proves that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A root folder with a stand-in daemon and a systemctl that records its calls.
struct InstallFixture {
    // Members are initialised in the order they are declared, and systemctlLog is built from root,
    // so root must stay above it.
    QString root = makeTempFolder(QStringLiteral("fakeroot"));
    QString daemon = makeTempFolder(QStringLiteral("build")) + QStringLiteral("/tolvane-helper");
    // The log lies beside the fake root, not in it, so it does not mix with installed files.
    QString systemctlLog = root + QStringLiteral("-systemctl.log");
    QString systemctl = makeTempFolder(QStringLiteral("bin")) + QStringLiteral("/systemctl");
    QByteArray daemonBytes = QByteArrayLiteral("#!/bin/sh\necho stand-in daemon\n");

    InstallFixture()
    {
        writeFile(daemon, daemonBytes, true);
        // The script appends its arguments as one line per call, which lets a test compare the
        // exact sequence of systemctl commands.
        writeFile(systemctl, "#!/bin/sh\necho \"$*\" >> '" + systemctlLog.toUtf8() + "'\n", true);
    }
    HelperInstaller::Options options() const
    {
        HelperInstaller::Options o;
        o.installPrefix = root;
        o.helperExecutable = daemon;
        // The digest comes from the bytes in memory, not from the file. A test that rewrites the
        // daemon file afterwards therefore gets a mismatch.
        o.expectedSha256 = sha256(daemonBytes);
        o.runner = HelperInstaller::directRunner();
        o.systemctl = systemctl;
        return o;
    }
};
} // namespace

TEST(ShellQuoting, QuotedValuesSurviveTheShell)
{
    // A single quote cannot stand inside a single-quoted shell word, so the word is closed, an
    // escaped quote is added and the word is opened again: Team's becomes 'Team'\''s'.
    EXPECT_EQ(shellQuoted(QStringLiteral("/home/u/Team's Apps/Tolvane")),
              QStringLiteral("'/home/u/Team'\\''s Apps/Tolvane'"));
    // These values would change if the shell expanded anything: a command substitution, backticks,
    // double quotes, a backslash, bare single quotes and the empty string, which must still arrive
    // as one argument.
    for (const QString& value : {QStringLiteral("plain"), QStringLiteral("Team's Apps"),
                                 QStringLiteral("$(touch x) `y` \"z\" \\n"), QStringLiteral("''"), QString()}) {
        QByteArray output;
        // printf '%s' adds no newline and interprets nothing in its argument, so the output must
        // equal the value exactly.
        ASSERT_EQ(runCommand(QStringLiteral("/bin/sh"),
                             {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + shellQuoted(value)}, &output),
                  0);
        EXPECT_EQ(QString::fromUtf8(output), value);
    }
    // The extra command is joined with &&, so it runs only if the install commands before it
    // succeeded; without one the command stays unchanged.
    EXPECT_EQ(HelperInstaller::appendingExtraCommand(QStringLiteral("(a && b)"), QStringLiteral("c")),
              QStringLiteral("(a && b) && c"));
    EXPECT_EQ(HelperInstaller::appendingExtraCommand(QStringLiteral("(a && b)"), std::nullopt),
              QStringLiteral("(a && b)"));
}

TEST(HelperInstallerUnit, TheDaemonAnswersTheInstallingUsersApplication)
{
    // The second case covers the characters with a meaning in a systemd command line: a quote
    // becomes \", a percent sign %%, a dollar sign $$ and a backslash \\. Left as they are,
    // systemd would expand or split the path.
    const struct {
        QString executable;
        uint uid;
        QString execStart;
    } cases[] = {
        {QStringLiteral("/usr/bin/tolvane"), 1000,
         QStringLiteral("ExecStart=/usr/local/bin/tolvane-helper --bus system --allowed-uid 1000 --allowed-exe "
                        "\"/usr/bin/tolvane\"")},
        {QStringLiteral("/home/ann/My \"Apps\"/100%$x\\tolvane"), 1001,
         QStringLiteral("ExecStart=/usr/local/bin/tolvane-helper --bus system --allowed-uid 1001 --allowed-exe "
                        "\"/home/ann/My \\\"Apps\\\"/100%%$$x\\\\tolvane\"")},
        // A path that cannot stand on one line leaves the daemon's own default program.
        {QStringLiteral("/tmp/a\nb"), 1002,
         QStringLiteral("ExecStart=/usr/local/bin/tolvane-helper --bus system --allowed-uid 1002")},
    };
    for (const auto& c : cases) {
        const QStringList lines = HelperInstaller::unitFileText(c.executable, c.uid).split(u'\n');
        // contains() compares whole lines, so for the path with a newline this also proves that no
        // --allowed-exe follows the uid.
        EXPECT_TRUE(lines.contains(c.execStart)) << lines.join(u'\n').toStdString();
        // The status check must accept whatever the generator writes, or a fresh install would at
        // once be reported as needing repair.
        EXPECT_EQ(HelperInstaller::checkInstalled(lines.join(u'\n').toUtf8(), true), SensorAccessCheckResult::active());
    }
}

TEST(HelperInstallerStatus, UnitAndPolicyDecideTheVerdict)
{
    const QByteArray good = HelperInstaller::unitFileText().toUtf8();
    EXPECT_EQ(HelperInstaller::checkInstalled(good, true), SensorAccessCheckResult::active());
    const auto mismatch = SensorAccessCheckResult::needsRepair(
        QStringLiteral("Helper version mismatch — reinstall to enable secure controls."));
    // The unit alone is not enough: with the second argument false, a perfect unit still counts as
    // a mismatch. So does a unit that names another bus name, tested next.
    EXPECT_EQ(HelperInstaller::checkInstalled(good, false), mismatch);
    EXPECT_EQ(
        HelperInstaller::checkInstalled(QByteArray(good).replace("BusName=com.tolvane.helper", "BusName=other"), true),
        mismatch);
    const auto unreadable = SensorAccessCheckResult::needsRepair(
        QStringLiteral("Helper's systemd configuration could not be read."));
    // Content that is not a unit at all gets a different message from a wrong unit.
    // sensorStatusFor() tells the two apart by this text, so changing a message can change the
    // status shown.
    EXPECT_EQ(HelperInstaller::checkInstalled(QByteArray("\x01\x02 random bytes"), true), unreadable);
    // The same good unit is reported as unreadable when the third argument is false.
    EXPECT_EQ(HelperInstaller::checkInstalled(good, true, false), unreadable);

    InstallFixture fixture;
    HelperInstaller installer(fixture.options());
    EXPECT_FALSE(installer.isInstalled());
    EXPECT_EQ(installer.sensorAccessStatus(), SensorAccessCheckResult::needsSetup());
    // Any file at the unit path counts as installed, even garbage. Presence and health are
    // separate answers: isInstalled() turns true while the status asks for repair.
    writeFile(installer.unitPath(), "garbage");
    installer.refreshStatus();
    EXPECT_TRUE(installer.isInstalled());
    EXPECT_EQ(installer.sensorAccessStatus(), unreadable);
}

TEST(HelperInstallerRun, InstallsIntoATemporaryRootAndRefusesATamperedExecutable)
{
    // Skipped, not failed, for ordinary users, because the script's ownership changes need root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the install script sets root ownership; run as root";
    InstallFixture fixture;
    HelperInstaller installer(fixture.options());
    QStringList messages;
    QObject::connect(&installer, &HelperInstaller::statusMessageChanged, [&](const QString& m) { messages << m; });
    // QCoro::waitFor runs an event loop until the coroutine finishes; it is not the waitFor() of
    // the test support code, which polls a condition.
    EXPECT_TRUE(QCoro::waitFor(installer.installAndWait()));
    // Compares the whole list, so an extra, missing or reordered message fails as well.
    EXPECT_EQ(messages, (QStringList{QStringLiteral("Installing…"), QStringLiteral("Helper installed ✓")}));
    EXPECT_FALSE(installer.isBusy());
    EXPECT_EQ(readFile(installer.installedExecutablePath()), fixture.daemonBytes);
    EXPECT_EQ(QFileInfo(installer.installedExecutablePath()).permissions() & QFile::ExeOther, QFile::ExeOther);
    // The installed unit equals the generated text, with no trace of the temporary root: the
    // prefix affects where files go, not what they say. The script adds the final newline.
    EXPECT_EQ(readFile(installer.unitPath()), HelperInstaller::unitFileText().toUtf8() + "\n");
    EXPECT_EQ(readFile(installer.policyPath()), HelperInstaller::busPolicyText().toUtf8() + "\n");
    EXPECT_TRUE(QFile::exists(installer.activationPath()));
    // The order matters: the old daemon stops before it is replaced, and systemd rereads its units
    // before the new one is enabled and restarted.
    EXPECT_EQ(readFile(fixture.systemctlLog),
              "stop com.tolvane.helper.service\ndaemon-reload\nenable com.tolvane.helper.service\nrestart "
              "com.tolvane.helper.service\n");

    // A staged copy that does not match the recorded digest is refused, nothing is replaced, and the previous
    // daemon is started again.
    QFile::remove(fixture.systemctlLog);
    // The daemon file is still the right one here; only the digest handed to the script is wrong.
    // This exercises the check inside the script itself, separate from the one the application
    // makes first.
    const QString script = installer.installScript(fixture.daemon, sha256("something else"));
    QByteArray output;
    EXPECT_NE(runCommand(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, &output), 0);
    EXPECT_EQ(readFile(installer.installedExecutablePath()), fixture.daemonBytes);
    // A single start and no daemon-reload, enable or restart shows that the script gave up before
    // it reached the new unit.
    EXPECT_EQ(readFile(fixture.systemctlLog), "start com.tolvane.helper.service\n");

    // The application refuses a daemon that does not match before asking for any privilege.
    writeFile(fixture.daemon, "#!/bin/sh\necho tampered\n", true);
    // The result tells whether the installed daemon is active, not whether this attempt worked. A
    // caller that needs the reason for a refusal must read statusMessage().
    EXPECT_TRUE(QCoro::waitFor(installer.installAndWait())); // what is installed is still active
    EXPECT_EQ(installer.statusMessage(),
              QStringLiteral("Install failed: the sensor daemon does not match this build of Tolvane."));
    EXPECT_EQ(readFile(installer.installedExecutablePath()), fixture.daemonBytes);
}

TEST(HelperInstallerRun, FailureMissingExecutableAndBusyGuard)
{
    InstallFixture fixture;
    int runs = 0;
    auto options = fixture.options();
    // The sleep keeps the first install running long enough for the next two requests to meet a
    // busy installer. The text on stderr is what must appear after "Install failed: ".
    const QStringList dismissed{QStringLiteral("-c"),
                                QStringLiteral("sleep 0.3; echo 'Request dismissed' >&2; exit 126")};
    // Counts launches and replaces the real script, so this test needs no root. `runs` is captured
    // by reference and must outlive the installer.
    options.runner = [&runs, dismissed](const QString&) {
        ++runs;
        return runSystemProcess(QStringLiteral("/bin/sh"), dismissed);
    };
    HelperInstaller installer(options);
    installer.install();
    installer.install(); // ignored while busy
    EXPECT_TRUE(installer.isBusy());
    // Called while the first install is still running, this waits for that one and returns its
    // failure. Three requests therefore lead to one launch.
    EXPECT_FALSE(QCoro::waitFor(installer.installAndWait()));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(installer.statusMessage(), QStringLiteral("Install failed: Request dismissed"));
    EXPECT_FALSE(installer.isInstalled());

    options.helperExecutable = fixture.root + QStringLiteral("/missing");
    HelperInstaller missing(options);
    missing.install();
    // A missing program is noticed before anything is launched, so the installer is idle again as
    // soon as install() returns.
    EXPECT_FALSE(missing.isBusy());
    EXPECT_TRUE(missing.statusMessage().startsWith(QStringLiteral("The tolvane-helper program was not found")));
}

namespace {
// Builds the services that PermissionSetupService works on, with a trust answer the test can
// change at any time. The order of the members matters: the trust fields come before keyboardLock
// and `install` comes before `installer`, because each later initialiser uses the earlier ones.
struct PermissionFixture {
    Preferences preferences{makeTempFolder(QStringLiteral("prefs")) + QStringLiteral("/preferences.json")};
    bool trusted = false;
    int trustChecks = 0;
    KeyboardLockService keyboardLock{[this] {
        KeyboardLockService::Options o;
        // Reads `trusted` at the time of the call, so flipping the field takes effect at the next
        // check, and counts how often the service asks.
        o.trustSource = [this] {
            ++trustChecks;
            return trusted;
        };
        o.grabKeyboard = false;
        return o;
    }()};
    InstallFixture install;
    HelperInstaller installer{[this] {
        auto o = install.options();
        // Without a refresh on creation, no background check can overwrite a status the test has
        // set.
        o.refreshOnCreation = false;
        return o;
    }()};
    SleepControlService sleep;

    // The service keeps working with the fixture's members, so the fixture must outlive it. The
    // tests ensure this by declaring the fixture first.
    std::unique_ptr<PermissionSetupService> make(bool knock, bool lid, bool accessibility)
    {
        PermissionSetupService::Options o;
        o.knockHardwareSupported = knock;
        o.lidClosedAwakeApplicable = lid;
        o.accessibilityApplicable = accessibility;
        o.refreshOnCreation = false;
        return std::make_unique<PermissionSetupService>(preferences, keyboardLock, installer, sleep, o);
    }
};
} // namespace

TEST(PermissionSetup, GateTruthTablePerApplicability)
{
    PermissionFixture fixture;
    struct Row {
        bool knock, lid, accessibility;
        Status sensor, rule, access;
        bool satisfied;
    };
    // Each status counts only if its own flag is set: `sensor` with knock, `rule` with lid,
    // `access` with accessibility. The first row passes with two unmet statuses because neither
    // applies. In the seventh, knock applies and updateAvailable does not count as satisfied, so
    // the gate stays closed although the other two are active.
    const Row rows[] = {
        {false, false, true, Status::needed, Status::needed, Status::active, true},
        {false, false, true, Status::active, Status::active, Status::needed, false},
        {false, false, true, Status::needed, Status::needed, Status::granted, true}, // granted counts
        {false, false, false, Status::needed, Status::needed, Status::needed, true}, // no session access: no block
        {true, false, true, Status::needsRepair, Status::needed, Status::active, false},
        {true, false, true, Status::active, Status::needed, Status::active, true},
        {true, false, true, Status::updateAvailable, Status::active, Status::active, false},
        {false, true, true, Status::needed, Status::needed, Status::active, false},
        {false, true, true, Status::needed, Status::granted, Status::active, true},
        {true, true, false, Status::active, Status::active, Status::unknown, true},
        {true, true, true, Status::active, Status::active, Status::unknown, false},
    };
    for (const Row& row : rows) {
        // A new service per row, so no status carries over from the row before.
        auto service = fixture.make(row.knock, row.lid, row.accessibility);
        service->setSensorAccessStatus(row.sensor);
        service->setLidClosedAwakeSetupStatus(row.rule);
        service->setAccessibilityStatus(row.access);
        EXPECT_EQ(service->requiredPermissionsSatisfied(), row.satisfied)
            << row.knock << row.lid << row.accessibility << toRaw(row.sensor) << toRaw(row.rule) << toRaw(row.access);
    }
}

TEST(PermissionStatus, TextRawNameAndSatisfied)
{
    struct Row {
        Status status;
        const char* raw;
        const char* text;
        bool satisfied;
    };
    // Only active and granted satisfy a requirement. An available update does not, although a
    // daemon is installed in that case.
    for (const Row& row :
         {Row{Status::active, "active", "Active", true}, Row{Status::granted, "granted", "Granted", true},
          Row{Status::needed, "needed", "Needs setup", false},
          Row{Status::needsRepair, "needsRepair", "Needs attention", false},
          Row{Status::updateAvailable, "updateAvailable", "Update available", false},
          Row{Status::unknown, "unknown", "Unknown", false}}) {
        EXPECT_STREQ(toRaw(row.status), row.raw);
        EXPECT_EQ(permissionStatusText(row.status), QString::fromUtf8(row.text));
        EXPECT_EQ(isSatisfied(row.status), row.satisfied) << row.raw;
    }
}

TEST(PermissionSetup, SensorMappingAndActionTitles)
{
    EXPECT_EQ(sensorStatusFor(SensorAccessCheckResult::active()), Status::active);
    EXPECT_EQ(sensorStatusFor(SensorAccessCheckResult::needsSetup()), Status::needed);
    // The upper-case text shows that the search for the version mismatch ignores case. Any other
    // repair reason, as in the next check, maps to needsRepair.
    EXPECT_EQ(sensorStatusFor(SensorAccessCheckResult::needsRepair(QStringLiteral("HELPER VERSION MISMATCH"))),
              Status::updateAvailable);
    EXPECT_EQ(sensorStatusFor(SensorAccessCheckResult::needsRepair(QStringLiteral("could not be read"))),
              Status::needsRepair);

    PermissionFixture fixture;
    auto service = fixture.make(true, false, true);
    struct Row {
        Status status;
        const char* idle;
        const char* busy;
    };
    // An unknown status offers the same set-up action as a needed one, so the user has a way
    // forward before the first check has answered.
    for (const Row& row : {Row{Status::updateAvailable, "Update Sensor", "Updating..."},
                           Row{Status::needsRepair, "Restore Sensor", "Restoring..."},
                           Row{Status::needed, "Set Up Sensor", "Setting up..."},
                           Row{Status::unknown, "Set Up Sensor", "Setting up..."}}) {
        service->setSensorAccessStatus(row.status);
        EXPECT_EQ(service->sensorActionTitle(), QString::fromUtf8(row.idle));
    }
    service->setSensorAccessStatus(Status::active);
    // A satisfied status has no action: the title is nullopt, not an empty string.
    EXPECT_EQ(service->sensorActionTitle(), std::nullopt);
    service->setSensorAccessStatus(Status::granted);
    EXPECT_EQ(service->sensorActionTitle(), std::nullopt);
}

TEST(PermissionSetup, PreferenceWrittenOnceAndGateFlags)
{
    PermissionFixture fixture;
    auto service = fixture.make(false, false, true);
    // Right after creation nothing is resolved: the gate is not marked as awaiting.
    service->updateSetupState();
    EXPECT_FALSE(service->permissionGateAwaitingConfirmation());
    EXPECT_FALSE(service->initialSetupComplete());
    EXPECT_EQ(service->gateStatusMessage(), QStringLiteral("Complete the required permissions to continue."));

    // Setting a status resolves it. From here on an unmet permission is a known fact and the gate
    // may wait for it.
    service->setAccessibilityStatus(Status::needed);
    service->updateSetupState();
    EXPECT_TRUE(service->permissionGateAwaitingConfirmation());

    int writes = 0;
    // Counts only changes of this one key, so other preferences written along the way do not
    // disturb the result.
    QObject::connect(&fixture.preferences, &Preferences::changed,
                     [&](const QString& key) { writes += key == prefkeys::permissionsInitialSetupComplete ? 1 : 0; });
    service->setAccessibilityStatus(Status::granted);
    service->updateSetupState();
    // The second call finds the flag already stored and must not write it again.
    service->updateSetupState();
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(service->hasCompletedInitialSetup());
    EXPECT_TRUE(service->initialSetupComplete());
    EXPECT_EQ(service->setupMessage(), QStringLiteral("Permissions are ready."));
    EXPECT_EQ(service->gateStatusMessage(), QStringLiteral("Required permissions are complete."));
    EXPECT_EQ(fixture.preferences.boolValue(prefkeys::permissionsInitialSetupComplete), true);

    // Losing a permission later keeps the stored flag but restores the intro text.
    service->setAccessibilityStatus(Status::needed);
    service->updateSetupState();
    // Two separate facts: hasCompletedInitialSetup() remembers that the set-up was finished once,
    // while initialSetupComplete() also follows the current permissions.
    EXPECT_TRUE(service->hasCompletedInitialSetup());
    EXPECT_FALSE(service->initialSetupComplete());
    EXPECT_EQ(service->setupMessage(), PermissionSetupService::introText);
}

TEST(PermissionSetup, SecondPollReplacesTheFirstAndPollingStopsWhenGranted)
{
    PermissionFixture fixture;
    auto service = fixture.make(false, false, true);
    // Creating the service may already have asked for the trust state; only checks made by polling
    // should count.
    fixture.trustChecks = 0;
    service->startAccessibilityPolling();
    service->startAccessibilityPolling();
    // A condition that is never true turns waitFor() into a plain delay that keeps the event loop,
    // and so the poll timer, running.
    waitFor([] { return false; }, 1000); // one poll period has passed: one check, not one per poll started
    EXPECT_EQ(fixture.trustChecks, 1);
    EXPECT_TRUE(service->isAccessibilityPolling());
    EXPECT_EQ(service->accessibilityStatus(), Status::needed);
    fixture.trusted = true;
    EXPECT_TRUE(waitFor([&] { return !service->isAccessibilityPolling(); }, 3000));
    EXPECT_EQ(service->accessibilityStatus(), Status::active);
    const int checks = fixture.trustChecks;
    // Waits another full period, in which a timer still running would raise the count.
    waitFor([] { return false; }, 1000);
    EXPECT_EQ(fixture.trustChecks, checks);
}

TEST(PermissionSetup, SetUpSensorAccessInstallsAndReports)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the install script sets root ownership; run as root";
    PermissionFixture fixture;
    fixture.trusted = true;
    auto service = fixture.make(true, false, true);
    service->refreshAccessibilityStatus();
    // The sensor status arrives through the event loop. Until it is resolved, a comparison with
    // Status::needed would prove nothing.
    EXPECT_TRUE(waitFor([&] { return service->sensorAccessResolved(); }));
    EXPECT_EQ(service->sensorAccessStatus(), Status::needed);
    EXPECT_FALSE(service->requiredPermissionsSatisfied());
    service->setUpSensorAccess();
    // Set before the call returns, so the interface can show progress while the install still
    // runs.
    EXPECT_TRUE(service->sensorSetupInProgress());
    // Waits for both conditions together, since the new status and the end of the progress flag
    // need not come in the same event. The limit is longer than the default because a real install
    // script runs.
    EXPECT_TRUE(waitFor(
        [&] { return service->sensorAccessStatus() == Status::active && !service->sensorSetupInProgress(); }, 10000));
    EXPECT_TRUE(waitFor([&] { return service->requiredPermissionsSatisfied() && service->initialSetupComplete(); }));
}

TEST(PermissionSetup, SetUpSensorAccessWithoutKnockHardwareDoesNothing)
{
    PermissionFixture fixture;
    auto service = fixture.make(false, false, true);
    // Neither the sensor action nor the combined one may start an install when the sensor does not
    // apply; the unchanged intro text shows that no attempt was reported.
    service->setUpSensorAccess();
    service->setUpRequiredPermissions();
    EXPECT_FALSE(service->sensorSetupInProgress());
    EXPECT_EQ(service->setupMessage(), PermissionSetupService::introText);
}

TEST(HelperClient, TalksToTheDaemonOnAPrivateBusAndLogsWithoutOne)
{
    if (!haveProgram(QStringLiteral("dbus-daemon")))
        GTEST_SKIP() << "dbus-daemon is needed";
    QStringList lines;
    // Collects log lines in place of the current sink, which setSink() returns so that it can be
    // put back at the end.
    const auto previous = log::setSink([&](bool, const QString& line) { lines << line; });
    PrivateBus bus(PrivateBus::Kind::system);
    ASSERT_TRUE(bus.isRunning());
    HelperXPCClient client;
    client.setBusAddress(bus.address());

    // No daemon: the caller never waits, and the log says once that the daemon is not installed.
    client.pause();
    client.resume();
    client.pause();
    EXPECT_TRUE(waitFor([&] { return !lines.isEmpty(); }));
    // Gives a second or third message time to arrive, so that the comparison below really proves
    // there is just one.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(lines, QStringList{QStringLiteral("[Tolvane] HelperXPCClient: the sensor daemon is not installed")});

    // The real daemon when this tree builds it, else a small stand-in of its bus interface.
    ManagedProcess daemon;
    const QString realDaemon = binaryPath(QStringLiteral("src/helper/tolvane-helper"));
    const QString replay = makeTempFolder(QStringLiteral("replay")) + QStringLiteral("/samples.txt");
    writeFile(replay, "0 0 1\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    if (QFileInfo(realDaemon).isExecutable())
        ASSERT_TRUE(daemon.start(realDaemon,
                                 {QStringLiteral("--bus"), QStringLiteral("system"), QStringLiteral("--replay"), replay,
                                  QStringLiteral("--event-file"),
                                  QFileInfo(replay).absolutePath() + QStringLiteral("/event.json"),
                                  QStringLiteral("--allowed-uid"), QString::number(::getuid()),
                                  QStringLiteral("--allowed-exe"), QCoreApplication::applicationFilePath()},
                                 env));
    else
        ASSERT_TRUE(daemon.start(QStringLiteral("/usr/bin/python3"),
                                 {QStringLiteral(TOLVANE_SYSTEM_TEST_DIR "/helper_standin.py"), bus.address()}));
    // A separate connection only to watch for the name, so that waiting for the daemon does not go
    // through the client under test.
    QDBusConnection watcher = QDBusConnection::connectToBus(bus.address(), QStringLiteral("helper-test-watch"));
    ASSERT_TRUE(waitFor(
        [&] { return watcher.interface()->isServiceRegistered(QStringLiteral("com.tolvane.helper")).value(); }, 10000));
    // Both values lie below what the daemon accepts: the status further down reports 0.01 as 0.05
    // and 50 ms as 100 ms.
    client.setMinAmplitude(0.01, 50);
    client.pause();
    std::optional<HelperXPCClient::Status> status;
    bool answered = false;
    // The callback runs later, from the event loop inside waitFor(). `answered` is separate from
    // `status` because an answer can also be an empty optional.
    client.requestStatus([&](std::optional<HelperXPCClient::Status> s) {
        status = s;
        answered = true;
    });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isPaused);
    EXPECT_DOUBLE_EQ(status->minAmplitude, 0.05);
    EXPECT_EQ(status->cooldownMs, 100);
    log::setSink(previous);
    QDBusConnection::disconnectFromBus(QStringLiteral("helper-test-watch"));
}

TEST(PermissionSetup, ReturningFromSettingsChecksAgainOnce)
{
    PermissionFixture fixture;
    auto service = fixture.make(false, false, true);
    service->setAwaitingAccessibilitySettingsReturn(true);
    fixture.trustChecks = 0;
    service->handleAppDidBecomeActive();
    // The first check is made directly in the call. As trust is still missing, the service keeps
    // waiting and checks once more a little later; that second look is the last, which the count
    // of 2 confirms.
    EXPECT_EQ(fixture.trustChecks, 1);
    EXPECT_TRUE(service->awaitingAccessibilitySettingsReturn());
    EXPECT_TRUE(waitFor([&] { return !service->awaitingAccessibilitySettingsReturn(); }, 3000));
    EXPECT_EQ(fixture.trustChecks, 2);
    EXPECT_EQ(service->accessibilityStatus(), Status::needed);

    // Granted by the time the application is active again: nothing more to wait for.
    fixture.trusted = true;
    // The flag was cleared by the first round, so it has to be set again to imitate another trip
    // to the settings.
    service->setAwaitingAccessibilitySettingsReturn(true);
    service->handleAppDidBecomeActive();
    EXPECT_FALSE(service->awaitingAccessibilitySettingsReturn());
    EXPECT_EQ(service->accessibilityStatus(), Status::active);
}
