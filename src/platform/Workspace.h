#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace tolvane {

// Opening links and files, revealing files, and the clipboard. Tests replace the handlers.
namespace workspace {

// Opens http, https and file links with the desktop's handler; any other scheme is refused (false).
bool openUrl(const QUrl& url);
// Opens a new message in the user's mail program; only "mailto" links are accepted (false otherwise).
bool composeMail(const QUrl& mailto);
// Shows the file selected in the file manager (org.freedesktop.FileManager1.ShowItems), else its folder through
// the desktop portal (OpenURI), else through xdg-open; when none of them opens it, the reveal failure notice
// tells the user the folder's path. Never waits: every answer arrives on the event loop.
void revealFile(const QString& path);
// What tells the user that nothing opened `folder` (the application shows a message; tests record it). Without
// one the failure is only logged.
void setRevealFailureNotice(std::function<void(const QString& folder)> notice);

// The desktop's own settings panes a page may send the user to.
enum class SettingsPane {
    keyboardAccess, // what lets an application take and post keys
};
// Whether this desktop has `pane` to open, so a page offers a button for it only where it leads somewhere. On
// Linux the session alone decides keyboard access (X11 with XTest allows it) and no settings pane changes that.
bool canOpenSettingsPane(SettingsPane pane);

struct Handlers {
    std::function<bool(const QUrl&)> open;
    std::function<void(const QString&)> reveal;
};
// Replaces the real handlers (tests); returns the previous ones.
Handlers setHandlers(Handlers handlers);

} // namespace workspace

namespace clipboard {
// Clears the clipboard, then puts plain text on it.
void setText(const QString& text);
QString text();
} // namespace clipboard

} // namespace tolvane
