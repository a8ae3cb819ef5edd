// tolvane-helper: the root sensor daemon. Reads the accelerometer, recognises knocks, publishes them as
// the knock event file and D-Bus signals, and obeys the application's commands on the bus.

#include "helper/AccelerometerThread.h"
#include "helper/DaemonService.h"
#include "helper/HelperBusNames.h"
#include "helper/HelperLog.h"
#include "helper/PeerCheck.h"

#include <sdbus-c++/sdbus-c++.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#ifndef TOLVANE_APP_PATH
// A build may define another path, but it must be a string literal because the usage text joins it
// to its neighbours.
#define TOLVANE_APP_PATH "/usr/local/bin/tolvane"
#endif

using namespace tolvane::helper;
namespace names = tolvane::helperbus;

namespace {

// The defaults named here repeat those set in Options and main(), so change them together.
constexpr const char* usage =
    "Usage: tolvane-helper [OPTION]...\n"
    "Tolvane's sensor daemon: reads the accelerometer, recognises knocks and publishes them as\n"
    "the knock event file and the D-Bus signal com.tolvane.slap. Normally started by systemd as root.\n"
    "\n"
    "  --bus system|session|none  bus to serve com.tolvane.helper on (default: system)\n"
    "  --event-file PATH          knock event file (default: /run/tolvane-helper/event.json)\n"
    "  --replay FILE              read samples from FILE instead of the accelerometer: lines \"x y z\"\n"
    "                             in g, or raw 18-byte sensor reports when FILE ends in .bin or .raw\n"
    "  --replay-rate HZ           deliver the replay in real time at HZ samples per second\n"
    "                             (default: as fast as possible, samples timed 10 ms apart)\n"
    "  --allowed-uid N            user (besides root) whose application may send commands\n"
    "                             (default: none, only root)\n"
    "  --allowed-exe PATH         executable that user must be running; may be repeated\n"
    "                             (default: " TOLVANE_APP_PATH ")\n"
    "  --sysfs-root DIR           where sysfs is mounted (default: /sys)\n"
    "  --dev-root DIR             where device nodes are (default: /dev)\n"
    "  --help                     show this text\n"
    "\n"
    "Root may always send commands; the allowed user only from an allowed executable\n"
    "(/proc/PID/exe); every other caller gets org.freedesktop.DBus.Error.AccessDenied.\n"
    "Under systemd the options come from TOLVANE_HELPER_OPTIONS in /etc/default/tolvane-helper.\n";

// An empty replay means the real accelerometer, and a replayRate of 0 means no pacing. The bus
// endpoint and the source factory keep references to this object, so it has to outlive both.
struct Options {
    std::string bus = "system";
    std::string eventFile = names::eventFilePath;
    std::string replay;
    double replayRate = 0;
    PeerPolicy peers;
    std::string sysfsRoot = "/sys";
    std::string devRoot = "/dev";
};

// The whole text must be a number, so an empty text and "12x" both fail, as does an overflow.
// strtod also accepts "nan" and "inf"; the range checks in parseOptions() turn those away.
bool parseNumber(const char* text, double* out)
{
    char* end = nullptr;
    errno = 0;
    *out = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0';
}

// Returns -1 to go on, else the exit code.
int parseOptions(int argc, char** argv, Options* options)
{
    bool exeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        // Apart from help, every option takes a value, so a last argument standing alone is an
        // error whatever it says.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tolvane-helper: unknown option or missing value: %s\n%s", arg.c_str(), usage);
            return 2;
        }
        const char* value = argv[++i];
        double number = 0;
        // Each branch tests the option and its value together, so a known option with a bad value
        // ends in the final else, just like an unknown one.
        if (arg == "--bus"
            && (std::strcmp(value, "system") == 0 || std::strcmp(value, "session") == 0
                || std::strcmp(value, "none") == 0)) {
            options->bus = value;
        } else if (arg == "--event-file" && *value) {
            options->eventFile = value;
        } else if (arg == "--replay" && *value) {
            options->replay = value;
        } else if (arg == "--replay-rate" && parseNumber(value, &number) && number > 0 && number <= 100000) {
            options->replayRate = number;
        } else if (arg == "--allowed-uid" && parseNumber(value, &number) && number >= 0 && number < 4294967295.0
                   && number == static_cast<double>(static_cast<uid_t>(number))) {
            // The cast back in the condition rejects fractions: 1000.5 becomes 1000 and no longer
            // matches. The upper bound leaves out 4294967295, which is (uid_t)-1 and not a usable
            // user id.
            options->peers.allowedUid = static_cast<uid_t>(number);
        } else if (arg == "--allowed-exe" && *value) {
            // The first --allowed-exe replaces the built-in default, and later ones add to the
            // list.
            if (!exeGiven)
                options->peers.allowedExecutables.clear();
            exeGiven = true;
            options->peers.allowedExecutables.emplace_back(value);
        } else if (arg == "--sysfs-root" && *value) {
            options->sysfsRoot = value;
        } else if (arg == "--dev-root" && *value) {
            options->devRoot = value;
        } else {
            std::fprintf(stderr, "tolvane-helper: invalid option or value: %s %s\n%s", arg.c_str(), value, usage);
            return 2;
        }
    }
    return -1;
}

// Slap notices go from the accelerometer thread to the bus thread (sdbus-c++ is not thread-safe).
class PublicationQueue {
public:
    // Non-blocking, so take() returns an empty queue when nothing was pushed instead of hanging
    // the bus thread.
    PublicationQueue() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~PublicationQueue() { ::close(m_fd); }
    int fd() const { return m_fd; }
    void push(const SlapNotice& notice)
    {
        {
            // The notice is stored before the eventfd is written, so a wake-up cannot arrive ahead
            // of its notice. The lock is released first, since the write needs no protection.
            std::lock_guard lock(m_mutex);
            m_notices.push_back(notice);
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_fd, &one, sizeof one);
    }
    // The counter is cleared before the notices are taken. In the other order, a notice pushed in
    // between would lose its wake-up and wait for the next knock; this way the worst case is one
    // wake-up with an empty queue. Two pushes leave a count of 2, and one call resets it and
    // returns both notices.
    std::deque<SlapNotice> take()
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(m_fd, &count, sizeof count);
        std::lock_guard lock(m_mutex);
        return std::exchange(m_notices, {});
    }

private:
    int m_fd;
    std::mutex m_mutex;
    std::deque<SlapNotice> m_notices;
};

// Serves the commands and emits the signals on one bus connection. It starts no event loop of its
// own: the handlers run inside processPendingRequest() in main()'s loop, on the same thread that
// emits the signals.
class BusEndpoint {
public:
    BusEndpoint(const Options& options, DaemonService& service) : m_options(options), m_service(service)
    {
        // Every value other than "system" selects the session bus; main() creates no endpoint for
        // "none".
        m_connection = options.bus == "system" ? sdbus::createSystemBusConnection()
                                               : sdbus::createSessionBusConnection();
        m_object = sdbus::createObject(*m_connection, names::objectPath);
        const std::string iface = names::commandInterface;
        m_object->registerMethod(names::methodPause).onInterface(iface).implementedAs([this] {
            // checkCaller() throws on refusal, so it must come first in each handler for the
            // command behind it not to run.
            checkCaller();
            m_service.pause();
        });
        m_object->registerMethod(names::methodResume).onInterface(iface).implementedAs([this] {
            checkCaller();
            m_service.resume();
        });
        m_object->registerMethod(names::methodSetMinAmplitude)
            .onInterface(iface)
            .withInputParamNames("amplitude", "cooldownMs")
            .implementedAs([this](double amplitude, std::int64_t cooldownMs) {
                checkCaller();
                m_service.setMinAmplitude(amplitude, cooldownMs);
            });
        m_object->registerMethod(names::methodRequestStatus)
            .onInterface(iface)
            .withOutputParamNames("isPaused", "minAmplitude", "cooldownMs")
            .implementedAs([this]() -> std::tuple<bool, double, std::int64_t> {
                checkCaller();
                const auto status = m_service.requestStatus();
                return {status.isPaused, status.minAmplitude, status.cooldownMs};
            });
        m_object->registerSignal(names::signalSlap)
            .onInterface(names::signalInterface)
            .withParameters<std::map<std::string, sdbus::Variant>>("info");
        m_object->registerSignal(names::signalHelperDidStart).onInterface(names::signalInterface);
        // The object is complete before the name is requested, so a client that sees the name
        // appear finds the methods in place. Failure to get the name throws, and main() then exits
        // with 1.
        m_object->finishRegistration();
        m_connection->requestName(names::busName);
        logFormat("TolvaneHelper: D-Bus listener started on %s (%s bus)", names::busName, options.bus.c_str());
    }

    sdbus::IConnection& connection() { return *m_connection; }

    void emitSlap(const SlapNotice& notice)
    {
        // The Variant takes its D-Bus type from the C++ type, so receivers get a double, a string
        // and an int64; changing a type here changes the signal's contents for them.
        std::map<std::string, sdbus::Variant> info{
            {names::slapKeyAmplitude, sdbus::Variant(notice.amplitude)},
            {names::slapKeySeverity, sdbus::Variant(notice.severity)},
            {names::slapKeySlapNumber, sdbus::Variant(static_cast<std::int64_t>(notice.slapNumber))},
        };
        m_object->emitSignal(names::signalSlap).onInterface(names::signalInterface).withArguments(info);
    }

    void emitHelperDidStart() { m_object->emitSignal(names::signalHelperDidStart).onInterface(names::signalInterface); }

private:
    // Returns for an allowed caller and throws for all others. sdbus-c++ turns the exception into
    // an error reply to the caller.
    void checkCaller()
    {
        const sdbus::Message* message = m_object->getCurrentlyProcessedMessage();
        std::string reason = "the caller cannot be identified";
        try {
            if (message && peerAllowed(m_options.peers, message->getCredsUid(), message->getCredsPid(), &reason))
                return;
        } catch (const sdbus::Error& error) {
            // Credentials that cannot be read count as a refusal, never as permission.
            reason = error.getMessage();
        }
        const std::string sender = message ? message->getSender() : std::string("?");
        logFormat("TolvaneHelper: refused a call from %s: %s", sender.c_str(), reason.c_str());
        // The caller gets a fixed text; the exact reason goes only to the log.
        throw sdbus::Error("org.freedesktop.DBus.Error.AccessDenied", "Not allowed to command the Tolvane helper");
    }

    const Options& m_options;
    DaemonService& m_service;
    std::unique_ptr<sdbus::IConnection> m_connection;
    // Declared after the connection so that it is destroyed first, while the connection it is
    // registered on still exists.
    std::unique_ptr<sdbus::IObject> m_object;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    // Set before parsing, because the first --allowed-exe clears this list.
    options.peers.allowedExecutables = {TOLVANE_APP_PATH};
    if (const int code = parseOptions(argc, argv, &options); code >= 0)
        return code;

    // SIGTERM and SIGINT end the daemon cleanly; blocked before any thread starts, read through a signalfd.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // New threads inherit this mask. Without it, a signal could reach the accelerometer thread and
    // end the process by its default action instead of showing up in the signalfd.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    // Writing to a closed pipe or socket then returns an error instead of killing the daemon.
    std::signal(SIGPIPE, SIG_IGN);

    const uid_t uid = ::getuid();
    logLine("TolvaneHelper: starting (uid=" + std::to_string(uid) + ")");
    if (uid != 0)
        logLine("TolvaneHelper: WARNING: not running as root — accelerometer access will likely fail");

    // The declaration order matters: the endpoint refers to the service and the publisher to the
    // queue, so both are declared ahead of the bus and the accelerometer thread and outlive them.
    DaemonService service(options.eventFile);
    PublicationQueue queue;

    std::unique_ptr<BusEndpoint> bus;
    if (options.bus != "none") {
        try {
            bus = std::make_unique<BusEndpoint>(options, service);
        } catch (const sdbus::Error& error) {
            logFormat("TolvaneHelper: cannot serve %s on the %s bus: %s", names::busName, options.bus.c_str(),
                      error.getMessage().c_str());
            return 1;
        }
    }

    // Installed before the accelerometer thread starts, since the publisher is a plain member that
    // no lock protects.
    service.setPublisher([&queue](const SlapNotice& notice) { queue.push(notice); });
    auto reader = service.startReader();
    AccelerometerThread accelerometer(reader, [&options]() -> std::unique_ptr<AccelerometerSource> {
        if (options.replay.empty())
            return openAccelerometer(options.sysfsRoot, options.devRoot);
        std::string error;
        // Without a requested rate the samples are timed at 100 Hz, 10 ms apart, but delivered
        // without waiting.
        auto replay = ReplaySource::open(options.replay, options.replayRate > 0 ? options.replayRate : 100,
                                         options.replayRate > 0, &error);
        if (replay)
            logLine("AccelerometerReader: opened " + replay->description());
        else
            logLine("AccelerometerReader: " + error);
        return replay;
    });
    if (!accelerometer.start()) {
        logFormat("TolvaneHelper: cannot start the accelerometer thread (%s)", std::strerror(errno));
        return 1;
    }

    // Sent only once the accelerometer thread has started, so a failed start is not announced.
    if (bus)
        bus->emitHelperDidStart();
    logLine("TolvaneHelper: ready");

    int exitCode = 0;
    for (;;) {
        // poll() skips a negative descriptor, so the third slot stays idle when there is no bus.
        pollfd fds[3] = {{signalFd, POLLIN, 0}, {queue.fd(), POLLIN, 0}, {-1, 0, 0}};
        int timeout = -1;
        if (bus) {
            // Asked for anew in each round, because the events and the timeout depend on the
            // connection's current state.
            const auto poll = bus->connection().getEventLoopPollData();
            fds[2] = {poll.fd, poll.events, 0};
            if (const auto relative = poll.getRelativeTimeout()) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*relative).count();
                // The conversion to milliseconds rounds down, so one is added: 0.4 ms becomes 1
                // instead of a 0 that would make the loop spin. The cap keeps the value within int
                // and only causes an extra round each minute.
                timeout = static_cast<int>(std::min<std::int64_t>(ms + 1, 60000));
            }
        }
        // An interrupted poll is no failure; revents keep their initial zeros, so the checks below
        // find nothing to do.
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR) {
            logFormat("TolvaneHelper: poll failed (%s)", std::strerror(errno));
            exitCode = 1;
            break;
        }
        // Checked first, so notices still queued when the stop signal arrives are not sent.
        if (fds[0].revents) {
            logLine("TolvaneHelper: stopping");
            break;
        }
        if (fds[1].revents) {
            // The queue is emptied even without a bus; otherwise the eventfd would stay readable
            // and poll() would return at once forever.
            for (const auto& notice : queue.take()) {
                if (bus)
                    bus->emitSlap(notice);
            }
        }
        if (bus) {
            try {
                // Runs in every round and not just when the descriptor is ready, because sdbus-c++
                // may already hold messages it has read. It repeats until nothing is pending.
                while (bus->connection().processPendingRequest()) {}
            } catch (const sdbus::Error& error) {
                logFormat("TolvaneHelper: bus connection lost: %s", error.getMessage().c_str());
                exitCode = 1;
                break;
            }
        }
    }
    // Both a normal stop and a loop failure come through here, so the thread is stopped while the
    // queue and service it uses still exist.
    accelerometer.stop();
    return exitCode;
}
