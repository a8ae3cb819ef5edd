/*
 * Holds the fixed vocabulary of a feedback report, the texts of its errors and the pause between
 * two reports. One constant table per enum pairs each case with its text, and three small
 * templates read those tables for the public conversions and lists. The pause is worked out from
 * the stored time of the last successful report and a `now` given by the caller, so nothing here
 * runs a timer. The remaining functions check screenshot names and supply version and hardware
 * texts.
 */
#include "settings/FeedbackModels.h"

#include "platform/BuildInfo.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/linux/HardwareProbe.h"

#include <QFileInfo>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

// Linear search for the text of a case. A case left out of its table gives a null string rather
// than an error, so a new enumerator needs a table row too.
template <typename E, std::size_t N>
QString rawOf(const std::array<std::pair<E, const char*>, N>& table, E value)
{
    for (const auto& [item, raw] : table)
        if (item == value)
            return QString::fromUtf8(raw);
    return {};
}

// The reverse lookup is exact and case-sensitive: "Low" finds S::low, "low" finds nothing.
template <typename E, std::size_t N>
std::optional<E> fromRaw(const std::array<std::pair<E, const char*>, N>& table, const QString& raw)
{
    for (const auto& [item, text] : table)
        if (raw == QString::fromUtf8(text))
            return item;
    return std::nullopt;
}

// The order of the rows is the order of the result, so moving a row reorders the public lists.
template <typename E, std::size_t N>
QList<E> casesOf(const std::array<std::pair<E, const char*>, N>& table)
{
    QList<E> cases;
    for (const auto& entry : table)
        cases.append(entry.first);
    return cases;
}

using S = FeedbackSeverity;
constexpr std::array severities{std::pair{S::low, "Low"}, std::pair{S::medium, "Medium"}, std::pair{S::high, "High"},
                                std::pair{S::appUnusable, "App unusable"}};

using G = FeedbackSectionGroup;
constexpr std::array groups{std::pair{G::coreApp, "Core App"}, std::pair{G::funReactions, "Fun Reactions"},
                            std::pair{G::utilities, "Utilities"}, std::pair{G::other, "Other"}};

using F = FeedbackSection;
// These texts go into the report as they stand, so rewording one changes what the service
// receives. "Other" also occurs in the tables for groups and problems; the lookups stay apart
// because each one searches a single table.
constexpr std::array sections{
    std::pair{F::generalApp, "General App"},
    std::pair{F::home, "Home"},
    std::pair{F::onboarding, "Onboarding"},
    std::pair{F::settings, "Settings"},
    std::pair{F::appUpdates, "App Updates"},
    std::pair{F::permissions, "Permissions"},
    std::pair{F::accessibility, "Accessibility"},
    std::pair{F::knockTheMac, "Dudar Udi Dev"},
    std::pair{F::soundReactions, "Sound Reactions"},
    std::pair{F::batteryReactions, "Battery Reactions"},
    std::pair{F::customAudio, "Custom Audio"},
    std::pair{F::playSound, "Play Sound"},
    std::pair{F::didoduzeViriruro, "Download Videos"},
    std::pair{F::varaVadidEdod, "RID Adazi"},
    std::pair{F::dazurAdazo, "Zuzeda"},
    std::pair{F::keyboardLock, "Keyboard Lock"},
    std::pair{F::screenClean, "Screen Clean"},
    std::pair{F::darkModeToggle, "Dark Mode Toggle"},
    std::pair{F::hideDesktopIcons, "Hide Desktop Icons"},
    std::pair{F::keepAwake, "Keep Awake"},
    std::pair{F::emptyTrash, "Empty Trash"},
    std::pair{F::ejectDisks, "Eject Disks"},
    std::pair{F::hideDock, "Hide Dock"},
    std::pair{F::crash, "Crash"},
    std::pair{F::uiProblem, "UI Problem"},
    std::pair{F::performance, "Performance"},
    std::pair{F::other, "Other"},
};

using P = FeedbackProblemType;
constexpr std::array problems{
    std::pair{P::notWorking, "Something is not working"},
    std::pair{P::crashed, "App crashed"},
    std::pair{P::downloadFailed, "Download failed"},
    std::pair{P::fileExportFailed, "File export failed"},
    std::pair{P::wrongOutput, "Wrong output/result"},
    std::pair{P::uiLooksBroken, "UI looks broken"},
    std::pair{P::featureConfusing, "Feature is confusing"},
    std::pair{P::permissionIssue, "Permission issue"},
    std::pair{P::suggestion, "Suggestion"},
    std::pair{P::compliment, "Compliment"},
    std::pair{P::other, "Other"},
};

} // namespace

QString toRaw(FeedbackSeverity value) { return rawOf(severities, value); }
QString toRaw(FeedbackSectionGroup value) { return rawOf(groups, value); }
QString toRaw(FeedbackSection value) { return rawOf(sections, value); }
QString toRaw(FeedbackProblemType value) { return rawOf(problems, value); }
std::optional<FeedbackSeverity> feedbackSeverityFromRaw(const QString& raw) { return fromRaw(severities, raw); }
std::optional<FeedbackSectionGroup> feedbackSectionGroupFromRaw(const QString& raw) { return fromRaw(groups, raw); }
std::optional<FeedbackSection> feedbackSectionFromRaw(const QString& raw) { return fromRaw(sections, raw); }
std::optional<FeedbackProblemType> feedbackProblemTypeFromRaw(const QString& raw) { return fromRaw(problems, raw); }
QList<FeedbackSeverity> allFeedbackSeverities() { return casesOf(severities); }
QList<FeedbackSectionGroup> allFeedbackSectionGroups() { return casesOf(groups); }
QList<FeedbackSection> allFeedbackSections() { return casesOf(sections); }
QList<FeedbackProblemType> allFeedbackProblemTypes() { return casesOf(problems); }

// Sections not named here fall to `utilities`, from F::didoduzeViriruro to F::hideDock at present.
// A new section therefore lands there silently until it gets a case of its own.
FeedbackSectionGroup groupOf(FeedbackSection section)
{
    switch (section) {
    case F::generalApp:
    case F::home:
    case F::onboarding:
    case F::settings:
    case F::appUpdates:
    case F::permissions:
    case F::accessibility:
        return G::coreApp;
    case F::knockTheMac:
    case F::soundReactions:
    case F::batteryReactions:
    case F::customAudio:
    case F::playSound:
        return G::funReactions;
    case F::crash:
    case F::uiProblem:
    case F::performance:
    case F::other:
        return G::other;
    default:
        return G::utilities;
    }
}

// Filters the full list through groupOf(), so the grouping is defined in one place and each
// section belongs to exactly one group.
QList<FeedbackSection> sectionsOf(FeedbackSectionGroup group)
{
    QList<FeedbackSection> result;
    for (const FeedbackSection section : allFeedbackSections())
        if (groupOf(section) == group)
            result.append(section);
    return result;
}

// Fills `text` only for the kinds whose message() returns it; the others get their sentence there.
// For validation this is the general text, used when the service gave no usable message of its
// own.
FeedbackSubmissionError FeedbackSubmissionError::of(Kind kind)
{
    switch (kind) {
    case Kind::rateLimited:
        return {kind, rateLimitedText};
    case Kind::server:
        return {kind, serverText};
    case Kind::validation:
        return {kind, fallbackText};
    default:
        return {kind, {}};
    }
}

// Validation may carry the service's own words, which are returned unchanged.
QString FeedbackSubmissionError::message() const
{
    switch (kind) {
    case Kind::rateLimited:
    case Kind::validation:
    case Kind::server:
        return text;
    case Kind::invalidResponse:
        return fallbackText;
    case Kind::network:
        return u"Could not send feedback. Check your internet and try again."_s;
    case Kind::timeout:
        return u"Upload took too long. Try fewer or smaller screenshots."_s;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new kind is not handled.
    return fallbackText;
}

QString FeedbackSubmissionError::caseName() const
{
    switch (kind) {
    case Kind::rateLimited:
        return u"rateLimited"_s;
    case Kind::validation:
        return u"validation"_s;
    case Kind::server:
        return u"server"_s;
    case Kind::invalidResponse:
        return u"invalidResponse"_s;
    case Kind::network:
        return u"network"_s;
    case Kind::timeout:
        return u"timeout"_s;
    }
    return u"invalidResponse"_s;
}

// Built once, on the first call; the reference stays valid until the program's static objects are
// destroyed.
const QSet<QString>& feedbackImageExtensions()
{
    static const QSet<QString> extensions{u"png"_s, u"jpg"_s, u"jpeg"_s, u"heic"_s, u"heif"_s};
    return extensions;
}

bool isFeedbackImageFile(const QString& path)
{
    // Only the part after the last dot counts: "shot.old.PNG" passes, "shot.png.zip" does not. The
    // content is not looked at here; a file that is no image fails later, when
    // makeFeedbackAttachment() decodes it.
    return feedbackImageExtensions().contains(QFileInfo(path).suffix().toLower());
}

// Nothing when no date is stored; FeedbackSender::send() writes it after a successful report.
std::optional<QDateTime> lastFeedbackSentAt(const Preferences& preferences)
{
    return preferences.dateValue(prefkeys::feedbackLastSentAt);
}

namespace {
// Milliseconds left of the pause, 0 when no report was sent or the pause is over. A report sent 5
// minutes ago gives 1200000 - 300000 = 900000.
qint64 remainingPause(const Preferences& preferences, const QDateTime& now)
{
    const std::optional<QDateTime> last = lastFeedbackSentAt(preferences);
    if (!last)
        return 0;
    const qint64 elapsedMs = last->msecsTo(now);
    return std::max<qint64>(feedbackCooldownSeconds * 1000 - elapsedMs, 0);
}
} // namespace

bool isFeedbackCoolingDown(const Preferences& preferences, const QDateTime& now)
{
    return remainingPause(preferences, now) > 0;
}

// Rounds up, so the count does not reach 0 while isFeedbackCoolingDown() is still true: 1 ms gives
// 1, 60000 gives 1, 60001 gives 2, and 0 stays 0.
int feedbackCooldownMinutesRemaining(const Preferences& preferences, const QDateTime& now)
{
    const qint64 ms = remainingPause(preferences, now);
    return int((ms + 59999) / 60000);
}

// FeedbackAppDetails::current() takes the report's version from here, so the substitute text keeps
// that field from being blank.
QString appShortVersionString()
{
    const QString version = build::shortVersion();
    return version.isEmpty() ? u"unknown"_s : version;
}

QString appBuildVersionString()
{
    const QString number = build::buildNumber();
    return number.isEmpty() ? u"unknown"_s : number;
}

QString hardwareModelIdentifier() { return hardware::modelIdentifier(); }

} // namespace tolvane
