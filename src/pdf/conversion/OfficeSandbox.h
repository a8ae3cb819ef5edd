#pragma once

#include "pdf/core/PdfOperationSupport.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tolvane::pdfConversionDocumentRenderer {

// The sentences one kind of document uses for the sandboxed office converter's failures.
struct OfficeSandboxSentences {
    QString unavailable; // no office program or no working sandbox
    QString launchFailed; // the sandbox could not be started
    QString tooLong; // the time limit passed
    QString unreadable; // the converter wrote nothing
};

// Where the programs are and what the run may use. Tests point `office` at stand-ins.
struct OfficeSandboxOptions {
    QString office = QStringLiteral("/usr/bin/soffice");
    QString bubblewrap = QStringLiteral("/usr/bin/bwrap");
    QString prlimit = QStringLiteral("/usr/bin/prlimit");
    double timeoutSeconds = 60;
    // Read-only folders the sandbox also sees (a stand-in's own folder).
    QStringList extraReadOnlyFolders;
    // Caps of the converter process (prlimit).
    qint64 addressSpaceBytes = 4LL * 1024 * 1024 * 1024;
    qint64 fileSizeBytes = 512LL * 1024 * 1024;
    int cpuSeconds = 120;
    int openFiles = 512;
};

// Converts `input` with the office program inside bubblewrap: no network, no home, a cleared environment,
// read-only /usr and the few /etc files fonts and the loader need, and a private 0700 working folder
// ("Tolvane<purpose>-UUID") holding a copy of the input and the program's own profile. The import filter is
// pinned. `consume` receives the converted file while the folder still exists; the folder is removed on
// every path. Without the programs, or when the sandbox does not work, the run is refused
// (`sentences.unavailable`); it never runs unsandboxed.
void convertInOfficeSandbox(const QString& input, const QString& purpose, const QString& importFilter,
                            const QString& targetFormat, const OfficeSandboxSentences& sentences,
                            const CancelToken& cancel, const std::function<void(const QString& converted)>& consume,
                            const OfficeSandboxOptions& options = {});

// Whether bubblewrap can start a sandbox here (a trivial program inside it).
bool officeSandboxWorks(const OfficeSandboxOptions& options = {});

} // namespace tolvane::pdfConversionDocumentRenderer
