// Knock intake against a private bus with a stand-in daemon that owns the daemon's name.
#include "TestSupport.h"

#include "helper/HelperBusNames.h"
#include "platform/Log.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "reactions/SlapDetectionService.h"
#include "system/HelperXPCClient.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace tolvane;

namespace {
// Records the calls the application makes to the daemon.
class StandInHelper : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tolvane.helper")
public:
    // Calls in order of arrival, written as text so that tests can compare name and arguments at
    // once. They come in over the bus, which is why tests wait for them instead of reading the
    // list straight after an action.
    QStringList calls;

public slots:
    void pause() { calls << u"pause"_s; }
    void resume() { calls << u"resume"_s; }
    void setMinAmplitude(double amplitude, qlonglong cooldownMs)
    {
        // The first argument is filled in before the second, so 0.18 and 950 become
        // "setMinAmplitude(0.18, 950)", the exact text the tests look for.
        calls << u"setMinAmplitude(%1, %2)"_s.arg(amplitude).arg(cooldownMs);
    }
};

// Seconds with a fraction, the unit writeEvent() stores as the record's timestamp.
double now() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

class SlapIntake : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::haveProgram(u"dbus-daemon"_s))
            GTEST_SKIP() << "dbus-daemon is not installed";
        bus = std::make_unique<test::PrivateBus>(test::PrivateBus::Kind::system);
        ASSERT_TRUE(bus->isRunning());
        daemon = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus->address(), u"standin"_s));
        ASSERT_TRUE(daemon->isConnected());
        // The object is registered before the name is claimed, so whoever sees the name appear can
        // already call the object.
        ASSERT_TRUE(daemon->registerObject(QString::fromLatin1(helperbus::objectPath), &helper,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(daemon->registerService(QString::fromLatin1(helperbus::busName)));
        client.setBusAddress(bus->address());
        preferences = std::make_unique<Preferences>(test::makeTempFolder(u"prefs"_s) + u"/p.json"_s);
        preferences->setBool(prefkeys::slapSoundsEnabled, true);
        // Only the path is fixed here. No file exists until a test calls writeEvent(), so a
        // service starts with nothing to read.
        eventFile = test::makeTempFolder(u"run"_s) + u"/event.json"_s;
        log::setSink([this](bool, const QString& line) { lines << line; });
    }
    // Also runs after a skip or a failure in SetUp, hence the check on `daemon`. The sink goes
    // first because it captures this fixture, and the service goes before the client's address is
    // cleared because it works through that client.
    void TearDown() override
    {
        log::setSink({});
        service.reset();
        client.setBusAddress({});
        if (daemon)
            QDBusConnection::disconnectFromBus(u"standin"_s);
    }

    // Called by each test rather than by SetUp, so a test can choose the owner the event file must
    // have. The reactions only count, so no sound or key press takes place.
    void startService(uid_t owner = ::getuid())
    {
        SlapDetectionService::Reactions reactions{[this](ScreenshotAction action) { shots << action; },
                                                  [this] { ++sounds; }};
        service = std::make_unique<SlapDetectionService>(client, *preferences, std::move(reactions),
                                                         SlapDetectionService::Options{eventFile, owner, 100});
        // Reads the member at the time of each check, which lets a test switch the hardware off
        // while the service is running.
        service->setHardwareCheck([this] { return hardware; });
    }

    // The connection is a parameter so that the same signal can come from the daemon or from
    // another client. A failed ASSERT in here leaves only this helper, not the calling test.
    void emitSlap(QDBusConnection& from, qint64 number, double amplitude = 0.42)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(helperbus::objectPath),
                                                         QString::fromLatin1(helperbus::signalInterface), u"slap"_s);
        // The braces make one argument, a map, and not three separate ones. The number is stored
        // as qlonglong so that it travels as a 64-bit D-Bus integer.
        signal.setArguments({QVariantMap{{u"amplitude"_s, amplitude},
                                         {u"severity"_s, u"hard"_s},
                                         {u"slapNumber"_s, QVariant::fromValue(qlonglong(number))}}});
        ASSERT_TRUE(from.send(signal));
    }

    void emitDidStart()
    {
        daemon->send(QDBusMessage::createSignal(QString::fromLatin1(helperbus::objectPath),
                                                QString::fromLatin1(helperbus::signalInterface), u"helperDidStart"_s));
    }

    // Writes a temporary file and renames it over the event file. The rename is atomic, so a poll
    // sees either the old record or the whole new one. The mode is set before the rename, so the
    // file never shows up with other permissions than the test wants.
    void writeEvent(qint64 number, double timestamp, mode_t mode = 0644)
    {
        QFile file(eventFile + u".tmp"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Amplitude and severity differ from those in emitSlap(), so a test can tell by which
        // route a knock came in.
        file.write(QJsonDocument(QJsonObject{{u"slapNumber"_s, number},
                                             {u"amplitude"_s, 0.3},
                                             {u"severity"_s, u"medium"_s},
                                             {u"timestamp"_s, timestamp}})
                       .toJson(QJsonDocument::Compact));
        file.close();
        ::chmod(QFile::encodeName(file.fileName()).constData(), mode);
        ASSERT_EQ(::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(eventFile).constData()),
                  0);
    }

    int countLines(const QString& text) const
    {
        return int(std::count_if(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.contains(text); }));
    }

    // Lets the poll timer run a few times.
    void settle(int ms = 350)
    {
        // The condition is never true, so the wait lasts the full time. Used to show that
        // something does not happen.
        test::waitFor([] { return false; }, ms);
    }

    std::unique_ptr<test::PrivateBus> bus;
    std::unique_ptr<QDBusConnection> daemon;
    StandInHelper helper;
    HelperXPCClient client;
    std::unique_ptr<Preferences> preferences;
    // Declared after the client and the preferences it is given references to, so it would be
    // destroyed before them even without TearDown.
    std::unique_ptr<SlapDetectionService> service;
    QString eventFile;
    QStringList lines;
    bool hardware = true;
    int sounds = 0;
    QList<ScreenshotAction> shots;
};
} // namespace

TEST_F(SlapIntake, SettingsArePushedAtStartAndAfterTheDaemonStarts)
{
    startService();
    // The default thresholds: an amplitude of 0.18 and a cooldown of 0.95 s, sent as 950 ms.
    const QString push = u"setMinAmplitude(0.18, 950)"_s;
    ASSERT_TRUE(test::waitFor([&] { return helper.calls.count(push) == 1; }));
    // The daemon's start signal must bring a second push of the same values, although nothing was
    // changed in the application.
    emitDidStart();
    ASSERT_TRUE(test::waitFor([&] { return helper.calls.count(push) == 2; }));

    service->setPaused(true);
    service->setPaused(false);
    ASSERT_TRUE(test::waitFor([&] { return helper.calls.size() == 4; }));
    // Skips the two pushes at the front of the list.
    EXPECT_EQ(helper.calls.mid(2), (QStringList{u"pause"_s, u"resume"_s}));

    // Threshold changes are coalesced into one call 250 ms after the last one.
    service->setMinAmplitude(0.3);
    service->setCooldown(1.5);
    service->setCooldown(std::numeric_limits<double>::infinity()); // refused
    // Two accepted changes add one call, from 4 to 5. It carries both new values, 0.3 and 1.5 s as
    // 1500 ms, so the infinite value did not replace the earlier cooldown.
    ASSERT_TRUE(test::waitFor([&] { return helper.calls.size() == 5; }));
    EXPECT_EQ(helper.calls.last(), u"setMinAmplitude(0.3, 1500)"_s);
}

TEST_F(SlapIntake, OneKnockBySignalAndFileGivesOneReaction)
{
    startService();
    ASSERT_TRUE(test::waitFor([&] { return !helper.calls.isEmpty(); }));
    // The same knock, number 1, is offered by both routes. Either may be taken first, so the
    // severity check below accepts "medium" from the file and "hard" from the signal.
    writeEvent(1, now());
    emitSlap(*daemon, 1);
    ASSERT_TRUE(test::waitFor([&] { return sounds == 1; }));
    // Gives the slower route time to come in; checking at once would pass even if the knock were
    // counted twice.
    settle();
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(service->slapCount(), 1);
    EXPECT_EQ(service->lastSeverity() == u"hard"_s || service->lastSeverity() == u"medium"_s, true);

    // The daemon restarts and numbers from 1 again: the next knock 1 is a new knock, while the record
    // left in the file from before the restart is not taken again.
    settle(400);
    emitDidStart();
    // The second settings push shows that the service has handled the restart. Sent earlier, knock
    // 1 could be compared with the old numbering and dropped as a duplicate.
    ASSERT_TRUE(test::waitFor([&] { return helper.calls.size() == 2; }));
    emitSlap(*daemon, 1);
    ASSERT_TRUE(test::waitFor([&] { return sounds == 2; }));
    settle();
    EXPECT_EQ(sounds, 2);
    EXPECT_TRUE(lines.contains(
        u"[Tolvane] DistributedNotification received: slapNotification amp=0.4200 sev=hard number=Optional(1)"_s));
}

TEST_F(SlapIntake, SignalsFromOtherSendersAreIgnored)
{
    startService();
    ASSERT_TRUE(test::waitFor([&] { return !helper.calls.isEmpty(); }));
    // Same bus, path and interface as the daemon; only the sender differs.
    QDBusConnection impostor = QDBusConnection::connectToBus(bus->address(), u"impostor"_s);
    ASSERT_TRUE(impostor.isConnected());
    emitSlap(impostor, 7);
    settle();
    EXPECT_EQ(sounds, 0);
    // A knock from the daemon itself is taken, so the silence before it was a refusal and not a
    // dead connection.
    emitSlap(*daemon, 8);
    ASSERT_TRUE(test::waitFor([&] { return sounds == 1; }));
    QDBusConnection::disconnectFromBus(u"impostor"_s);
}

TEST_F(SlapIntake, EventFileRules)
{
    startService();
    // Stamped five seconds back, before the service was created, so the record counts as left over
    // although its number is new.
    writeEvent(3, now() - 5); // older than the service
    settle();
    EXPECT_EQ(sounds, 0);

    writeEvent(4, now(), 0666); // writable by others
    settle();
    EXPECT_EQ(sounds, 0);
    writeEvent(4, now(), 0664); // writable by the owner's group
    settle();
    EXPECT_EQ(sounds, 0);
    writeEvent(4, now(), 0620); // writable by the group only, not even readable by it
    settle();
    EXPECT_EQ(sounds, 0);

    const QString target = eventFile + u".real"_s;
    writeEvent(5, now());
    // A valid record is moved aside and replaced by a link to it, so the link is the only reason
    // left to refuse it. The event loop does not run between these lines, so a poll timer in this
    // thread cannot read the plain file first.
    QFile::rename(eventFile, target);
    QFile::link(target, eventFile); // a symbolic link is never followed
    settle();
    EXPECT_EQ(sounds, 0);
    QFile::remove(eventFile);

    writeEvent(7, now());
    ASSERT_TRUE(test::waitFor([&] { return sounds == 1; }));
    EXPECT_EQ(countLines(u"[Tolvane] readSlapEventFile: NEW event slapNumber=7 timestamp="_s), 1);
    // The timestamp is fresh, but 5 is below the 7 already taken, so the number alone decides.
    writeEvent(5, now()); // out of order
    settle();
    EXPECT_EQ(sounds, 1);

    // While paused a newer record is logged once, then taken after the pause ends.
    service->setPaused(true);
    writeEvent(9, now());
    // Several polls see the same record in this time, yet the NEW line may appear only once.
    settle(500);
    EXPECT_EQ(countLines(u"NEW event slapNumber=9"_s), 1);
    EXPECT_GE(countLines(u"[Tolvane] handleSlap: SKIPPED — isPaused=true"_s), 1);
    service->setPaused(false);
    // Record 9 was not written again. It is still taken, so a knock skipped during a pause must
    // not be marked as handled.
    ASSERT_TRUE(test::waitFor([&] { return sounds == 2; }));
}

TEST_F(SlapIntake, FileOfAnotherOwnerIsRefused)
{
    // Expects a different owner than the user running the test, which checks the rule without the
    // rights needed to change a file's owner.
    startService(::getuid() + 1);
    writeEvent(1, now());
    settle();
    EXPECT_EQ(sounds, 0);
}

TEST_F(SlapIntake, ReactionFollowsTheStoredChoices)
{
    startService();
    // Called directly, so the results can be checked at once without a wait. A knock without a
    // number has nothing to compare and skips the duplicate check.
    service->handleSlap(0.2, u"light"_s, std::nullopt);
    EXPECT_EQ(sounds, 1);
    preferences->setString(prefkeys::knockAction, u"screenshot"_s);
    service->handleSlap(0.2, u"light"_s, 4);
    // Only the kind of reaction was stored, not which screenshot, so this is also the default
    // action.
    EXPECT_EQ(shots, QList<ScreenshotAction>{ScreenshotAction::selectedAreaToFile});
    service->handleSlap(0.2, u"light"_s, 4);
    EXPECT_TRUE(
        lines.contains(u"[Tolvane] handleSlap: SKIPPED — duplicate helperNumber 4 <= lastHelperSlapNumber 4"_s));

    hardware = false;
    service->handleSlap(0.2, u"light"_s, 5);
    EXPECT_TRUE(lines.contains(u"[Tolvane] handleSlap: SKIPPED action — hardware unsupported"_s));
    preferences->setBool(prefkeys::slapSoundsEnabled, false);
    service->handleSlap(0.2, u"light"_s, 6);
    EXPECT_TRUE(lines.contains(u"[Tolvane] handleSlap: SKIPPED action — slapSoundsEnabled=false"_s));
    // Five calls, four counted: the one without a number, then 4, 5 and 6. The repeated 4 is
    // dropped before counting.
    EXPECT_EQ(service->slapCount(), 4); // numbers and counts are taken before the switch and hardware checks
    EXPECT_EQ(service->lastHelperSlapNumber(), 6);
    // Still 1 from the first call: the choice then changed to screenshots, and knocks 5 and 6 were
    // stopped before any reaction.
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(shots.size(), 1);
}

#include "SlapDetectionTest.moc"
