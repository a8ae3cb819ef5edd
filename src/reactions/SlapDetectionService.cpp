/*
 * Receives knocks from the helper daemon and sets off the chosen reaction. A knock can arrive as a
 * bus signal or as a record in a file read on a timer; both routes end in handleSlap, which uses
 * the daemon's knock number to let through only the first arrival. Settings travel the other way:
 * the setters restart a short timer, and its timeout sends both values to the helper. A start of
 * the daemon resets the number and the start time, and sends the settings again.
 */
#include "reactions/SlapDetectionService.h"

#include "helper/HelperBusNames.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "reactions/ScreenshotShortcutService.h"
#include "reactions/SoundManager.h"
#include "system/HelperXPCClient.h"
#include "system/KnockHardware.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimer>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
constexpr qint64 maximumEventFileBytes = 64 * 1024;

// Wall-clock time in seconds since the epoch, because it is compared with the timestamp in the
// event file. A monotonic clock would not be comparable.
double nowSeconds() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// Accepts the listed integer types only; a double or a string gives nullopt, and the knock is then
// handled as one without a number. An unsigned value above the signed maximum is refused because
// it would turn negative and look like an old knock.
std::optional<qint64> integerOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::ULongLong:
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(value.toULongLong());
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<qint64> jsonInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // JSON numbers are read as doubles. The limit lies just below 2^53 (about 9.007e15), up to
    // which a double holds each whole number exactly. 12.0 passes as 12, while 12.5 is refused.
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

QString amplitudeText(double amplitude) { return QString::number(amplitude, 'f', 4); }
} // namespace

// The lambdas keep references to screenshot and sound, so both objects must outlive this service.
SlapDetectionService::SlapDetectionService(HelperXPCClient& client, Preferences& preferences,
                                           ScreenshotShortcutService& screenshot, SoundManager& sound, Options options,
                                           QObject* parent)
    : SlapDetectionService(client, preferences,
                           Reactions{[&screenshot](ScreenshotAction action) { screenshot.trigger(action); },
                                     [&sound] { sound.playSlapReaction(); }},
                           std::move(options), parent)
{}

SlapDetectionService::SlapDetectionService(HelperXPCClient& client, Preferences& preferences, Reactions reactions,
                                           Options options, QObject* parent)
    : QObject(parent), m_client(client), m_preferences(preferences), m_options(std::move(options)),
      m_reactions(std::move(reactions))
{
    // handleSlap calls these without a test, and calling an empty std::function throws, so a
    // caller must supply both.
    Q_ASSERT(m_reactions.screenshot && m_reactions.sound);
    if (m_options.eventFilePath.isEmpty())
        m_options.eventFilePath = QString::fromLatin1(helperbus::eventFilePath);
    m_hardwareCheck = [] { return knockHardwareSupported(); };

    // Taken before the first poll, so that a record left over from an earlier run is not played as
    // a new knock.
    m_serviceStartTime = nowSeconds();
    HelperBusClient& bus = m_client.bus();
    // Connected before listen(), so that no signal arriving after the subscription finds the slots
    // missing.
    connect(&bus, &HelperBusClient::slapReceived, this, &SlapDetectionService::handleSlapSignal);
    connect(&bus, &HelperBusClient::helperDidStart, this, &SlapDetectionService::handleHelperDidStart);
    bus.listen();

    m_pollTimer = new QTimer(this);
    m_pollTimer->setTimerType(Qt::PreciseTimer);
    m_pollTimer->setInterval(m_options.pollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, [this] {
        // Subscribe again when the bus connection was lost and made anew (every 5 s at most).
        if (++m_ticksSinceListenCheck >= 50) {
            m_ticksSinceListenCheck = 0;
            m_client.bus().listen();
        }
        readSlapEventFile();
    });
    m_pollTimer->start();

    m_settingsDebounce = new QTimer(this);
    m_settingsDebounce->setSingleShot(true);
    // Each setter call restarts the 250 ms, so a dragged slider leads to one message with the last
    // values rather than a stream of them.
    m_settingsDebounce->setInterval(250);
    connect(m_settingsDebounce, &QTimer::timeout, this, &SlapDetectionService::pushSettingsToHelper);

    pushSettingsToHelper();
}

SlapDetectionService::~SlapDetectionService() = default;

bool SlapDetectionService::isListening() const { return m_client.bus().isListening(); }

void SlapDetectionService::setPaused(bool paused)
{
    // Returning early keeps a repeated call from sending the helper a second pause or resume. The
    // new state is stored before stateChanged, so slots that read it see the current value.
    if (paused == m_isPaused)
        return;
    m_isPaused = paused;
    if (!paused)
        m_loggedWhilePaused.reset();
    emit stateChanged();
    if (paused)
        m_client.pause();
    else
        m_client.resume();
}

void SlapDetectionService::setMinAmplitude(double amplitude)
{
    if (!std::isfinite(amplitude))
        return;
    m_minAmplitude = amplitude;
    emit stateChanged();
    m_settingsDebounce->start();
}

void SlapDetectionService::setCooldown(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    // Its milliseconds must fit a signed 64-bit integer.
    m_cooldown = std::clamp(seconds, -9.0e15, 9.0e15);
    emit stateChanged();
    m_settingsDebounce->start();
}

void SlapDetectionService::pushSettingsToHelper()
{
    // The fraction of a millisecond is dropped: 0.75 s is sent as 750 and 1.2345 s as 1234.
    m_client.setMinAmplitude(m_minAmplitude, qint64(std::trunc(m_cooldown * 1000)));
}

void SlapDetectionService::handleHelperDidStart()
{
    // The daemon numbers its knocks from 1 again after each start; without this reset every knock
    // after a daemon restart would be dropped as a repeat. Records written before the restart stay out.
    m_lastHelperSlapNumber = 0;
    m_serviceStartTime = nowSeconds();
    // Put off to the next turn of the event loop, so the helper is not called from inside the
    // handler of its own signal.
    QTimer::singleShot(0, this, &SlapDetectionService::pushSettingsToHelper);
}

void SlapDetectionService::handleSlapSignal(const QVariantMap& info)
{
    const QVariant amplitudeValue = info.value(QString::fromLatin1(helperbus::slapKeyAmplitude));
    // A missing amplitude, or one of another type such as an integer, becomes 0.1, and a severity
    // that is not a string becomes medium, so an incomplete signal still counts as a knock.
    const double amplitude = amplitudeValue.typeId() == QMetaType::Double ? amplitudeValue.toDouble() : 0.1;
    const QVariant severityValue = info.value(QString::fromLatin1(helperbus::slapKeySeverity));
    const QString severity = severityValue.typeId() == QMetaType::QString ? severityValue.toString() : u"medium"_s;
    const std::optional<qint64> number = integerOf(info.value(QString::fromLatin1(helperbus::slapKeySlapNumber)));
    log::info(u"[Tolvane] DistributedNotification received: slapNotification amp=%1 sev=%2 number=%3"_s.arg(
        amplitudeText(amplitude), severity, number ? u"Optional(%1)"_s.arg(*number) : u"nil"_s));
    // The values are captured by copy because info is gone by then. With this as the context
    // object, the call is dropped if the service is destroyed first.
    QTimer::singleShot(0, this, [this, amplitude, severity, number] { handleSlap(amplitude, severity, number); });
}

std::optional<QByteArray> SlapDetectionService::readEventFile() const
{
    const QByteArray path = QFile::encodeName(m_options.eventFilePath);
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // open from hanging the thread if a FIFO lies there. The checks below use fstat on the open
    // descriptor, so they describe the very file that is read, even if the path is replaced
    // meanwhile.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    struct stat info {};
    // Only a regular file of the daemon's user that nobody else (no group, no other user) can write counts.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == m_options.eventFileOwner
        && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && info.st_size <= maximumEventFileBytes) {
        bytes.resize(qsizetype(info.st_size) + 1);
        const ssize_t count = ::read(fd, bytes.data(), size_t(bytes.size()));
        // Cuts the buffer to what was read: a 120-byte file is asked for 121 bytes and ends at
        // 120. A failed read leaves it empty, which the caller sees as no record.
        bytes.resize(count > 0 ? qsizetype(count) : 0);
    }
    ::close(fd);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

void SlapDetectionService::readSlapEventFile()
{
    const std::optional<QByteArray> bytes = readEventFile();
    if (!bytes)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    // A record caught half written does not parse and is simply tried again at the next poll.
    if (!document.isObject())
        return;
    const QJsonObject record = document.object();
    const std::optional<qint64> number = jsonInteger(record.value(QString::fromLatin1(helperbus::slapKeySlapNumber)));
    const QJsonValue timestampValue = record.value(QString::fromLatin1(helperbus::eventKeyTimestamp));
    if (!number || !timestampValue.isDouble())
        return;
    const double timestamp = timestampValue.toDouble();
    // Allows a quarter of a second before the start time: with a start at 1000.00, a record from
    // 999.80 is taken and one from 999.70 is not. The number test skips a knock that was already
    // handled, by either route.
    if (!(timestamp >= m_serviceStartTime - 0.25) || *number <= m_lastHelperSlapNumber)
        return;
    // While paused the record stays new at every poll: say so once, not ten times a second.
    if (m_isPaused && m_loggedWhilePaused == *number)
        return;
    log::info(u"[Tolvane] readSlapEventFile: NEW event slapNumber=%1 timestamp=%2"_s.arg(*number).arg(
        QString::number(timestamp, 'g', QLocale::FloatingPointShortest)));
    if (m_isPaused)
        m_loggedWhilePaused = *number;
    const QJsonValue amplitudeValue = record.value(QString::fromLatin1(helperbus::slapKeyAmplitude));
    const QJsonValue severityValue = record.value(QString::fromLatin1(helperbus::slapKeySeverity));
    handleSlap(amplitudeValue.isDouble() ? amplitudeValue.toDouble() : 0.1,
               severityValue.isString() ? severityValue.toString() : u"medium"_s, number);
}

// The pause is tested before the number is stored, so a knock refused here neither uses up its
// number nor raises the count.
void SlapDetectionService::handleSlap(double amplitude, const QString& severity, std::optional<qint64> helperNumber)
{
    if (m_isPaused) {
        log::info(u"[Tolvane] handleSlap: SKIPPED — isPaused=true"_s);
        return;
    }
    if (helperNumber) {
        // With 7 as the last number, 7 and 5 are dropped and 8 is taken. A knock without a number
        // skips this test and cannot be recognised as a repeat.
        if (m_lastHelperSlapNumber >= *helperNumber) {
            log::info(u"[Tolvane] handleSlap: SKIPPED — duplicate helperNumber %1 <= lastHelperSlapNumber %2"_s
                          .arg(*helperNumber)
                          .arg(m_lastHelperSlapNumber));
            return;
        }
        m_lastHelperSlapNumber = *helperNumber;
    }
    // Counted and announced before the tests below, so the displayed state follows knocks even
    // when no reaction comes.
    ++m_slapCount;
    m_lastAmplitude = amplitude;
    m_lastSeverity = severity;
    emit stateChanged();
    log::info(
        u"[Tolvane] handleSlap: amp=%1 sev=%2 slapCount=%3"_s.arg(amplitudeText(amplitude), severity).arg(m_slapCount));

    // Read at each knock, so a change applies to the next one. Despite its name it also holds back
    // the screenshot, since it is tested before the action is chosen.
    const bool enabled = slapSoundsEnabled(m_preferences);
    log::info(u"[Tolvane] handleSlap: slapSoundsEnabled="_s + (enabled ? u"true"_s : u"false"_s));
    if (!enabled) {
        log::info(u"[Tolvane] handleSlap: SKIPPED action — slapSoundsEnabled=false"_s);
        return;
    }
    if (!m_hardwareCheck()) {
        log::info(u"[Tolvane] handleSlap: SKIPPED action — hardware unsupported"_s);
        return;
    }
    if (knockActionIsScreenshot(m_preferences))
        m_reactions.screenshot(storedScreenshotAction(m_preferences));
    else
        m_reactions.sound();
}

} // namespace tolvane
