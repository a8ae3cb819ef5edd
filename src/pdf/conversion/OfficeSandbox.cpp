/*
 * Converts a document by running an office program inside a bubblewrap sandbox on a private copy
 * of the input. A conversion first checks the programs, then starts a trivial sandbox through the
 * same argument builder as the real run, so a mount that cannot be made is refused early. The real
 * run is watched for cancellation from a second thread, and its output reaches the caller through
 * a callback. The working folder belongs to a scope object, so returns and exceptions both clean
 * it up.
 */
#include "pdf/conversion/OfficeSandbox.h"

#include "pdf/conversion/DocumentRenderer.h"
#include "platform/Files.h"
#include "platform/ProcessSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <thread>

namespace tolvane::pdfConversionDocumentRenderer {

namespace {

const QString kInside = QStringLiteral("/work");

bool isExecutable(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// bubblewrap's arguments for a run of `program` with `arguments` and the work folder mounted at /work.
QStringList sandboxArguments(const QString& workFolder, const OfficeSandboxOptions& options, const QStringList& command)
{
    QStringList args = {QStringLiteral("--unshare-all"), QStringLiteral("--die-with-parent"),
                        QStringLiteral("--new-session"), QStringLiteral("--clearenv"),
                        QStringLiteral("--ro-bind"),     QStringLiteral("/usr"),
                        QStringLiteral("/usr")};
    // These are links into /usr on some systems and real folders on others, so each is recreated
    // as found and skipped when absent. A link /bin to /usr/bin becomes "--symlink usr/bin /bin":
    // mid(1) drops the leading slash.
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib64", "/lib32"}) {
        const QFileInfo info(QString::fromLatin1(top));
        if (info.isSymLink())
            args << QStringLiteral("--symlink") << info.symLinkTarget().mid(1) << info.filePath();
        else if (info.isDir())
            args << QStringLiteral("--ro-bind") << info.filePath() << info.filePath();
    }
    // What fonts, the loader and the office program's own settings need of /etc.
    for (const char* file : {"/etc/fonts", "/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d",
                             "/etc/alternatives", "/etc/libreoffice", "/etc/localtime"})
        args << QStringLiteral("--ro-bind-try") << QString::fromLatin1(file) << QString::fromLatin1(file);
    // Unlike the --ro-bind-try entries above, a missing folder here makes bubblewrap fail.
    for (const QString& folder : options.extraReadOnlyFolders)
        args << QStringLiteral("--ro-bind") << folder << folder;
    // The work folder is the one writable host mount. The --setenv options must come after
    // --clearenv, which would otherwise drop them. The closing "--" ends bubblewrap's own options.
    args << QStringLiteral("--proc") << QStringLiteral("/proc") << QStringLiteral("--dev") << QStringLiteral("/dev")
         << QStringLiteral("--tmpfs") << QStringLiteral("/tmp") << QStringLiteral("--bind") << workFolder << kInside
         << QStringLiteral("--chdir") << kInside << QStringLiteral("--setenv") << QStringLiteral("PATH")
         << QStringLiteral("/usr/bin:/bin") << QStringLiteral("--setenv") << QStringLiteral("HOME") << kInside
         << QStringLiteral("--");
    return args + command;
}

ProcessSession::Environment outsideEnvironment() { return {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}}; }

// Runs the session, cancelling it when the token is cancelled.
SystemProcessResult runWatched(const std::shared_ptr<ProcessSession>& session, const CancelToken& cancel)
{
    // The flag must be set before the join, or the watcher would keep polling until a
    // cancellation. The join in turn must come before the return, because the thread uses these
    // locals by reference. Polling every 50 ms bounds both the delay of a cancel and the wait at
    // the end.
    std::atomic_bool done = false;
    std::thread watcher([&] {
        while (!done.load()) {
            if (cancel.isCancelled()) {
                session->cancel();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    SystemProcessResult result = session->runAndWait();
    done = true;
    watcher.join();
    return result;
}

// Removes the working folder on every path.
struct WorkFolder {
    QString path;
    ~WorkFolder()
    {
        // An empty path means no folder was made; QDir would take it as the current directory and
        // delete that.
        if (!path.isEmpty())
            QDir(path).removeRecursively();
    }
};

} // namespace

bool officeSandboxWorks(const OfficeSandboxOptions& options)
{
    if (!isExecutable(options.bubblewrap))
        return false;
    WorkFolder folder{files::makePrivateTempFolder(QStringLiteral("SandboxCheck"))};
    if (folder.path.isEmpty())
        return false;
    // Only the sandbox is tried, for at most 10 seconds; the office program and prlimit are not
    // started.
    auto session = ProcessSession::create(options.bubblewrap,
                                          sandboxArguments(folder.path, options, {QStringLiteral("/usr/bin/true")}),
                                          outsideEnvironment(), 10);
    return session->runAndWait().succeeded();
}

void convertInOfficeSandbox(const QString& input, const QString& purpose, const QString& importFilter,
                            const QString& targetFormat, const OfficeSandboxSentences& sentences,
                            const CancelToken& cancel, const std::function<void(const QString& converted)>& consume,
                            const OfficeSandboxOptions& options)
{
    throwIfCancelled(cancel);
    if (!isExecutable(options.office) || !isExecutable(options.bubblewrap) || !isExecutable(options.prlimit))
        fail(sentences.unavailable);
    if (!officeSandboxWorks(options))
        fail(sentences.unavailable);
    WorkFolder folder{files::makePrivateTempFolder(purpose)};
    if (folder.path.isEmpty())
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "working folder");
    // The copy gets a fixed name, so "Report.DOCX" becomes "input.docx": the original name never
    // reaches the command line and the output name is known beforehand.
    const QString suffix = QFileInfo(input).suffix().toLower();
    const QString inputName = QStringLiteral("input.") + suffix;
    if (!QFile::copy(input, folder.path + QLatin1Char('/') + inputName))
        fail(sentences.unreadable);
    // With its own folder, the output cannot collide with the input copy when both have the same
    // extension.
    QDir(folder.path).mkdir(QStringLiteral("out"));
    QDir(folder.path).mkdir(QStringLiteral("profile"));

    // prlimit runs inside the sandbox and then starts the office program, which inherits the caps;
    // the default address space gives --as=4294967296. The target format doubles as the output's
    // extension, so it must be a plain one: "pdf" is looked for as out/input.pdf.
    const QStringList command = {
        options.prlimit,
        QStringLiteral("--as=%1").arg(options.addressSpaceBytes),
        QStringLiteral("--fsize=%1").arg(options.fileSizeBytes),
        QStringLiteral("--cpu=%1").arg(options.cpuSeconds),
        QStringLiteral("--nofile=%1").arg(options.openFiles),
        QStringLiteral("--"),
        options.office,
        QStringLiteral("--headless"),
        QStringLiteral("--norestore"),
        QStringLiteral("--nolockcheck"),
        QStringLiteral("--nodefault"),
        QStringLiteral("-env:UserInstallation=file://") + kInside + QStringLiteral("/profile"),
        QStringLiteral("--infilter=") + importFilter,
        QStringLiteral("--convert-to"),
        targetFormat,
        QStringLiteral("--outdir"),
        kInside + QStringLiteral("/out"),
        kInside + QLatin1Char('/') + inputName,
    };
    auto session = ProcessSession::create(options.bubblewrap, sandboxArguments(folder.path, options, command),
                                          outsideEnvironment(), options.timeoutSeconds);
    const SystemProcessResult result = runWatched(session, cancel);
    // The exit code is not looked at. The cases that call fail have no break and rely on it not
    // returning.
    switch (result.outcome) {
    case SystemProcessResult::Outcome::cancelled:
        throw OperationCancelled{};
    case SystemProcessResult::Outcome::timedOut:
        fail(sentences.tooLong);
    case SystemProcessResult::Outcome::launchFailed:
        fail(sentences.launchFailed);
    case SystemProcessResult::Outcome::exited:
        break;
    }
    throwIfCancelled(cancel);
    // Success is judged by the output alone: one regular file of the target type.
    const QString converted = folder.path + QStringLiteral("/out/input.") + targetFormat;
    const QFileInfo info(converted);
    // isFile follows links, so a link written in the sandbox would be resolved against the host's
    // files; hence the separate check.
    if (!info.isFile() || info.isSymLink() || info.size() <= 0)
        fail(sentences.unreadable);
    consume(converted);
}

} // namespace tolvane::pdfConversionDocumentRenderer
