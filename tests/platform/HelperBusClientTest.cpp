// The daemon's bus client against a private system bus where the test owns the daemon's name.
#include "TestSupport.h"

#include "helper/HelperBusNames.h"
#include "platform/linux/HelperBusClient.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;
using namespace tolvane;

namespace {
// The daemon's command interface, answering from fixed values.
class StandInDaemon : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tolvane.helper")
public:
    QStringList calls;

public slots:
    void pause() { calls << u"pause"_s; }
    // Qt D-Bus sends the return value first and then each non-const reference parameter as a
    // further output, so the reply is true, 0.25, 700. The client reads these by position as
    // isPaused, minAmplitude and cooldownMs.
    bool requestStatus(double& minAmplitude, qlonglong& cooldownMs)
    {
        minAmplitude = 0.25;
        cooldownMs = 700;
        return true;
    }
};

const QString busName = QString::fromLatin1(helperbus::busName);

// QCoro::waitFor wants a default-constructible result; an Expected has none.
template <typename T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> result;
    // The task is moved into a parameter so that the coroutine frame owns it while suspended. The
    // reference to result stays valid because waitFor blocks until the coroutine has ended, by
    // which time result is filled.
    QCoro::waitFor([](QCoro::Task<T> pending, std::optional<T>& out) -> QCoro::Task<> {
        out.emplace(co_await pending);
    }(std::move(task), result));
    return std::move(*result);
}

QDBusMessage slapSignal(qint64 number)
{
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(helperbus::objectPath),
                                                     QString::fromLatin1(helperbus::signalInterface), u"slap"_s);
    // The signal carries one argument, a map, and the number goes in as qlonglong, a type D-Bus
    // can marshal. The fixture's slapReceived handler reads it back under the same key.
    signal.setArguments({QVariantMap{{u"slapNumber"_s, QVariant::fromValue(qlonglong(number))}}});
    return signal;
}

class HelperBusClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::haveProgram(u"dbus-daemon"_s))
            GTEST_SKIP() << "dbus-daemon is not installed";
        bus = std::make_unique<test::PrivateBus>(test::PrivateBus::Kind::system);
        ASSERT_TRUE(bus->isRunning());
        client.setBusAddress(bus->address());
        QObject::connect(&client, &HelperBusClient::slapReceived,
                         [this](const QVariantMap& info) { slaps << info.value(u"slapNumber"_s).toLongLong(); });
    }
    // GoogleTest runs this even when SetUp skipped the test. The bus pointer is null then and
    // connections is empty, so nothing here may dereference bus.
    void TearDown() override
    {
        client.setBusAddress({});
        for (const QString& name : std::as_const(connections))
            QDBusConnection::disconnectFromBus(name);
    }

    // Every name gives a separate peer with its own unique bus name, which is what tells the owner
    // from the impostor. Qt keeps named connections in a global table and would hand out the old
    // one again for a reused name, so TearDown drops each name recorded here.
    QDBusConnection connect(const QString& name)
    {
        connections << name;
        return QDBusConnection::connectToBus(bus->address(), name);
    }

    // Declared before client, so that the client is destroyed first.
    std::unique_ptr<test::PrivateBus> bus;
    HelperBusClient client;
    QStringList connections;
    QList<qint64> slaps;
};
} // namespace

TEST_F(HelperBusClientTest, CallsAnswerWithTheDaemonsValuesOrItsAbsence)
{
    // Nobody owns the daemon's name yet, so the call must come back as an error with a text.
    const auto absent = wait(client.call(QString::fromLatin1(helperbus::methodPause)));
    ASSERT_FALSE(absent);
    EXPECT_FALSE(absent.error().isEmpty());

    StandInDaemon daemon;
    QDBusConnection owner = connect(u"daemon"_s);
    ASSERT_TRUE(
        owner.registerObject(QString::fromLatin1(helperbus::objectPath), &daemon, QDBusConnection::ExportAllSlots));
    // The name is taken only after the object is registered, so no call can reach the name while
    // nothing answers behind it.
    ASSERT_TRUE(owner.registerService(busName));
    // The daemon object lives on this same thread. Its slot can run only because wait spins an
    // event loop instead of blocking.
    EXPECT_TRUE(wait(client.call(QString::fromLatin1(helperbus::methodPause))));
    EXPECT_EQ(daemon.calls, QStringList{u"pause"_s});
    const auto status = wait(client.requestStatus());
    ASSERT_TRUE(status) << status.error().toStdString();
    EXPECT_TRUE(status->isPaused);
    EXPECT_DOUBLE_EQ(status->minAmplitude, 0.25);
    EXPECT_EQ(status->cooldownMs, 700);
}

TEST_F(HelperBusClientTest, SignalsOnlyFromTheNamesCurrentOwner)
{
    QDBusConnection first = connect(u"first"_s);
    ASSERT_TRUE(first.registerService(busName));
    QStringList owners;
    QObject::connect(&client, &HelperBusClient::helperOwnerChanged, [&](const QString& owner) { owners << owner; });
    ASSERT_TRUE(client.listen());
    EXPECT_TRUE(client.isListening());
    EXPECT_TRUE(client.listen()); // cheap while the subscription stands

    // This signal has the same path, interface and member as a real one. Only the sender differs,
    // so the sender is what the client must check.
    QDBusConnection impostor = connect(u"impostor"_s);
    ASSERT_TRUE(impostor.send(slapSignal(1)));
    ASSERT_TRUE(first.send(slapSignal(2)));
    ASSERT_TRUE(test::waitFor([&] { return !slaps.isEmpty(); }));
    // The predicate never holds, so this just runs the event loop for 200 ms, giving a wrongly
    // accepted signal time to show up.
    test::waitFor([] { return false; }, 200);
    EXPECT_EQ(slaps, QList<qint64>{2});

    // The daemon restarts under a new connection: its signals count, the old owner's no longer do.
    ASSERT_TRUE(first.unregisterService(busName));
    QDBusConnection second = connect(u"second"_s);
    // A bus name has one owner at a time, so this succeeds only because first has released it.
    ASSERT_TRUE(second.registerService(busName));
    // The client has to know the new owner before second sends, or signal 4 could be judged
    // against the old one.
    ASSERT_TRUE(test::waitFor([&] { return owners.size() == 2; }));
    EXPECT_EQ(owners.last(), second.baseService());
    // The first connection is still open and its signal does go out; it has only lost the name.
    ASSERT_TRUE(first.send(slapSignal(3)));
    ASSERT_TRUE(second.send(slapSignal(4)));
    ASSERT_TRUE(test::waitFor([&] { return slaps.size() == 2; }));
    test::waitFor([] { return false; }, 200);
    EXPECT_EQ(slaps, (QList<qint64>{2, 4}));
}

#include "HelperBusClientTest.moc"
