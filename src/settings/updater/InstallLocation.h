#pragma once

#include "platform/Expected.h"
#include "settings/updater/UpdaterError.h"

#include <QString>

#include <functional>

namespace tolvane {

// Where a self-contained install may live: a folder holding bin/tolvane directly under one of these roots.
struct InstallRoots {
    QString system = QStringLiteral("/opt");
    QString user; // $HOME/.local/opt
    static InstallRoots standard();
};

// The install folder of a program at `executablePath` (the folder above its bin/), or empty.
QString installFolderOf(const QString& executablePath);
// The running program's install folder (empty when it does not run from a bin/ folder).
QString currentInstallFolder();
// Whether `installFolder` lies under one of the roots: plain prefix tests on the path text, links not resolved.
bool isInApplicationsFolder(const QString& installFolder, const InstallRoots& roots);

// Starts the program of an install folder as a new process; true when it started.
using Launcher = std::function<bool(const QString& program)>;
bool launchDetached(const QString& program);

// The sibling folder a release is unpacked into before it replaces `installFolder`.
QString stagingFolderFor(const QString& installFolder, const QString& version);

// Puts a staged release in place of `installFolder`: both trees are exchanged in one step, the new program is
// started, and only then is the old tree removed. When the start fails the old tree is swapped back (then
// installFailed). A parent this user cannot write gives needsAdministrator before anything changes.
// Whether this user may change a folder (access(2) with W_OK by default).
using WritableCheck = std::function<bool(const QString& folder)>;
bool isWritableFolder(const QString& folder);
Expected<Ok, UpdaterError> installStagedRelease(const QString& stagingFolder, const QString& installFolder,
                                                const Launcher& launch,
                                                const WritableCheck& writable = isWritableFolder);

// Copies `installFolder` into roots.user under its own name (through a temporary name renamed at the end, so
// no partial copy is left), lists the copy in the user's applications menu and starts it. False when an item of that
// name is there already, or when the copy or the start fails (the copy is then removed again). True at once when it is
// already in a root.
bool moveToApplicationsFolder(const QString& installFolder, const InstallRoots& roots, const Launcher& launch);

} // namespace tolvane
