// tolvane-dev verbs of Settings, feedback and updates: send a report to a loopback form service, make update
// fixtures (a throwaway key, signed feeds, good and broken releases), and check or install from a feed.

#include "dev/DevRegistry.h"

#include "platform/JobService.h"
#include "platform/Preferences.h"
#include "platform/WaitForResult.h"
#include "settings/FeedbackImages.h"
#include "settings/FeedbackSender.h"
#include "settings/updater/Updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace tolvane;
using tolvane::dev::DevArgs;
using tolvane::dev::out;

namespace {

// A private preference store, so a probe never touches the user's settings.
Preferences& scratchPreferences()
{
    // Both objects are created on the first call and last until the program ends. The folder comes
    // first so that it is removed after the preferences are gone.
    static QTemporaryDir folder;
    static Preferences preferences(folder.path() + u"/prefs.json"_s);
    return preferences;
}

// Builds a report from the options, sends it and waits for the outcome. The exit code is 0 when
// sent, 1 when the sender reports an error and 2 without --base.
int probeFeedback(const DevArgs& args)
{
    const QString base = args.value(u"base"_s);
    if (base.isEmpty()) {
        out() << "usage: probe feedback --base URL [--form ID] --message TEXT [--email E] [--section S] "
                 "[--problem P] [--severity S] [--no-details] [--screenshot FILE] [FILE…]\n";
        return 2;
    }
    FeedbackReport report;
    report.email = args.value(u"email"_s, u"someone@example.org"_s);
    report.message = args.value(u"message"_s, u"Something went wrong while I was using Tolvane."_s);
    report.includeBasicAppDetails = !args.has(u"no-details"_s);
    // Here and in the two options below, a name that isn't recognised leaves the report's default
    // in place without a message.
    if (args.has(u"section"_s))
        report.section = feedbackSectionFromRaw(args.value(u"section"_s)).value_or(report.section);
    if (args.has(u"problem"_s))
        report.problemType = feedbackProblemTypeFromRaw(args.value(u"problem"_s)).value_or(report.problemType);
    if (args.has(u"severity"_s))
        report.severity = feedbackSeverityFromRaw(args.value(u"severity"_s)).value_or(report.severity);
    QStringList files = args.positional();
    // The --screenshot file goes ahead of the positional ones, so it becomes the first attachment.
    if (args.has(u"screenshot"_s))
        files.prepend(args.value(u"screenshot"_s));
    for (const QString& file : files) {
        std::optional<FeedbackImageAttachment> made = makeFeedbackAttachment(file);
        // An unusable file is named and left out; the report still goes off with the remaining
        // ones.
        if (!made) {
            out() << "skipped " << file << " (not a readable image)\n";
            continue;
        }
        out() << "attached " << made->filename << " " << made->data.size() << " bytes\n";
        report.images.append(*made);
    }
    FeedbackSender::Options options;
    const FeedbackEndpoint endpoint{base, args.value(u"form"_s, u"qolvenub"_s), true};
    // The sender asks for its endpoint through a function, which holds its own copy of the value.
    options.endpoint = [endpoint] { return endpoint; };
    FeedbackSender sender(scratchPreferences(), options);
    const auto result = waitForResult(sender.send(report));
    if (result) {
        out() << "sent\n";
        return 0;
    }
    out() << result.error().caseName() << ": " << result.error().message() << "\n";
    return 1;
}

int writeUpdateFixtures(const QString& folder, const DevArgs& args)
{
    // The script's path is built in from the source tree, so this verb needs that tree to be
    // present at run time.
    QStringList arguments{QStringLiteral(TOLVANE_SOURCE_DIR "/tests/settings/update_fixtures.py"), folder,
                          u"--version"_s, args.value(u"version"_s, u"2"_s)};
    if (args.has(u"display"_s))
        arguments << u"--display"_s << args.value(u"display"_s);
    QProcess process;
    // The script's output and errors go straight to the terminal, so its own messages explain a
    // failure and this function only returns 1.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(u"/usr/bin/python3"_s, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return 1;
    // A fixed summary; the folder isn't listed to produce it.
    out() << "wrote " << folder << ": public.txt, release.tar.xz, feed-<case>.json(.sig), cases.json\n";
    return 0;
}

// Goes through one update in steps: find, download and stage, install. Each step runs only if the
// one before it succeeded, and an error prints its code and detail and returns 1.
int probeUpdate(const DevArgs& args)
{
    const QString action = args.positional().value(0);
    const QString feed = args.value(u"feed"_s);
    QString key = args.value(u"key"_s);
    if ((action != u"check"_s && action != u"install"_s) || feed.isEmpty() || key.isEmpty()) {
        out() << "usage: probe update check|install --feed URL --key KEY|FILE [--prefix DIR] [--build N]\n";
        return 2;
    }
    // KEY may be the key itself or the name of a file holding it. File contents are trimmed, as a
    // trailing newline would otherwise become part of the key.
    if (QFileInfo(key).isFile()) {
        QFile file(key);
        if (file.open(QIODevice::ReadOnly))
            key = QString::fromLatin1(file.readAll()).trimmed();
    }
    // Cleaning also removes a trailing slash, which the parent lookup below needs: "/tmp/t/app/"
    // becomes "/tmp/t/app" with parent "/tmp/t", whereas with the slash the parent would come out
    // as the folder itself.
    const QString prefix = QDir::cleanPath(QFileInfo(args.value(u"prefix"_s)).absoluteFilePath());
    UpdaterConfig config;
    config.feedURL = [feed] { return QUrl(feed); };
    config.publicKey = [key] { return key; };
    config.admitLoopbackHttp = true;
    // The default of 1 lies below the fixtures' default version of 2.
    config.currentBuild = args.value(u"build"_s, u"1"_s);
    config.installFolder = prefix;
    // The prefix's own parent is the install root, so any folder can stand for an install here.
    config.roots = {QString(), QFileInfo(prefix).absolutePath()};
    // Stands in for the real start of a program: it prints the name and reports success, so
    // nothing is launched.
    config.launch = [](const QString& program) {
        out() << "would start " << program << "\n";
        return true;
    };
    // Declared before the updater so that the staged files are still there when install() needs
    // them.
    QTemporaryDir downloads;
    config.downloadFolder = downloads.path();
    JobService jobs;
    Updater updater(scratchPreferences(), jobs, config, nullptr);
    const auto found = waitForResult(updater.findUpdate());
    if (!found) {
        out() << "error " << found.error().code << " (" << found.error().detail << ")\n";
        return 1;
    }
    // The result has two levels: the outer one says whether the search worked, the inner one
    // whether it found an update. An empty inner value is therefore a success and returns 0.
    if (!found->has_value()) {
        out() << "up to date\n";
        return 0;
    }
    const UpdateItem item = **found;
    out() << "update " << item.version << " (" << item.displayVersion << ") " << item.url.toString() << " "
          << item.length << " bytes\n";
    if (action == u"check"_s)
        return 0;
    // Only install needs a prefix, so this is tested after check has returned; the found update
    // has been printed by then.
    if (args.value(u"prefix"_s).isEmpty()) {
        out() << "install needs --prefix DIR (a folder holding bin/tolvane)\n";
        return 2;
    }
    const auto staged = waitForResult(updater.downloadAndStage(item));
    if (!staged) {
        out() << "error " << staged.error().code << " (" << staged.error().detail << ")\n";
        return 1;
    }
    // Unlike the two steps before it, this one gives its result directly, with nothing to wait
    // for.
    const auto installed = updater.install(*staged);
    if (!installed) {
        out() << "error " << installed.error().code << " (" << installed.error().detail << ")\n";
        return 1;
    }
    out() << "installed " << item.version << " into " << prefix << "\n";
    return 0;
}

} // namespace

TOLVANE_DEV_PROBE("feedback", "feedback --base URL --message TEXT [--screenshot FILE…]: posts one report",
                  probeFeedback);
TOLVANE_DEV_FIXTURES("update", "update DIR --version V: a throwaway key, signed feeds, good and broken releases",
                     writeUpdateFixtures);
TOLVANE_DEV_PROBE("update", "update check|install --feed URL --key KEY --prefix DIR: one update cycle", probeUpdate);
