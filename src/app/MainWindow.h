#pragma once

#include "kit/WindowPalette.h"

#include <QMainWindow>

class QIcon;
class QMessageBox;

namespace tolvane {

// The application's icon for the title bar, the task bar and Alt+Tab: the desktop theme's
// "com.tolvane.Tolvane" (or "tolvane") where one is installed, else the bundled logo at the usual sizes.
QIcon applicationIcon();

// Tells the user that no file manager opened `folder` ("Show in Folder" on a desktop without one), with the
// folder's path to find it by hand. Not modal; it closes itself.
QMessageBox* showFolderNotOpened(const QString& folder);

// The main window: titled "Tolvane", 1280×820 by default (less when the screen's work area has no room for
// that and its frame), at least 1180×560, always drawn light on the palette's background. The shell fills its
// content; pages scroll what does not fit.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1280, 820};
    static constexpr QSize minimumWindowSize{1180, 560};

    explicit MainWindow(QWidget* parent = nullptr);

    // Replaces what the window shows (the root view).
    void setContent(QWidget* content);
    // Brings the window back: restored when minimised, shown, raised and made active.
    void reopen();

protected:
    // Closing only hides the window; the application keeps running with its tray item.
    void closeEvent(QCloseEvent* event) override;
};

} // namespace tolvane
