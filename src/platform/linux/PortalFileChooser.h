#pragma once

#include "platform/Choosers.h"
#include "platform/Expected.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

namespace tolvane::portal {

// What is asked of the desktop's file dialog.
enum class FileDialogKind { openFile, openFiles, chooseFolder, saveFile };

// One name filter of a chooser request as the portal takes it: "PDF documents (*.pdf *.PDF)" becomes the name
// "PDF documents" and its patterns; a filter without patterns in brackets is one pattern of its own.
struct PortalFilter {
    QString name;
    QStringList patterns;
    bool operator==(const PortalFilter&) const = default;
};
QList<PortalFilter> portalFilters(const QStringList& nameFilters);

// The outcome of one question to the portal.
struct PortalAnswer {
    QStringList paths; // empty: the user cancelled
};
// Why the portal could not be asked; `unavailable` when no portal with a file chooser answers on the session bus,
// so the caller shows its own dialog instead.
struct PortalFailure {
    bool unavailable = false;
    QString message;
};

// Asks org.freedesktop.portal.FileChooser (OpenFile or SaveFile) on the session bus without blocking: the call is
// awaited (at most `callTimeoutMs` for the portal to take the question), then its Request's Response, which comes
// when the user has answered (no time limit). `parentWindow` is the portal's window identifier ("x11:1a00007" or
// empty). The request's start folder, suggested name, accept label and filters go with the question; local paths
// come back (non-local answers are dropped).
QCoro::Task<Expected<PortalAnswer, PortalFailure>> askFileChooser(FileDialogKind kind, ChooserRequest request,
                                                                  QString parentWindow, int callTimeoutMs = 5000);

} // namespace tolvane::portal
