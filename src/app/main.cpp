#include "app/AppRootView.h"
#include "app/AppServices.h"
#include "app/LiveShellServices.h"
#include "app/MainWindow.h"
#include "app/MenuBarController.h"
#include "app/MenuBarPanelView.h"
#include "pdf/conversion/DocumentConversion.h"
#include "platform/BuildInfo.h"
#include "platform/Fonts.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/SingleInstance.h"
#include "platform/Workspace.h"
#include "platform/ui/DialogFileChooser.h"

#include <QApplication>
#include <QDateTime>
#include <QScreen>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
// For the start-up benchmark (TOLVANE_REPORT_STARTUP=1): prints the wall-clock time of the main window's
// first paint, in milliseconds since 1970, once.
class FirstPaintReporter : public QObject {
public:
    explicit FirstPaintReporter(QWidget* window) : m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            std::fprintf(stderr, "tolvane: main window painted at %lld\n",
                         static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            qApp->removeEventFilter(this);
        }
        return false;
    }

private:
    QWidget* m_window;
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(tolvane::build::displayName());
    QApplication::setApplicationDisplayName(tolvane::build::displayName());
    QApplication::setApplicationVersion(tolvane::build::shortVersion());
    QApplication::setDesktopFileName(u"com.tolvane.Tolvane"_s);
    QApplication::setQuitOnLastWindowClosed(false);

    tolvane::MainWindow* window = nullptr;
    tolvane::SingleInstance instance(u"com.tolvane.Tolvane"_s, [&window] {
        if (window)
            window->reopen();
    });
    if (instance.claim() == tolvane::SingleInstance::Outcome::activatedExisting)
        return 0;

    tolvane::fonts::registerBundledFonts();
    QApplication::setWindowIcon(tolvane::applicationIcon());
    tolvane::workspace::setRevealFailureNotice([](const QString& folder) { tolvane::showFolderNotOpened(folder); });
    tolvane::installDocumentConversion();
    tolvane::DialogFileChooser dialogs;
    tolvane::FileChooser::setShared(&dialogs);
    tolvane::Preferences& preferences = tolvane::Preferences::shared();
    tolvane::NotificationCenter& center = tolvane::NotificationCenter::shared();

    tolvane::AppServices appServices(preferences);
    tolvane::LiveShellServices services(appServices.shellServices());

    tolvane::MainWindow mainWindow;
    window = &mainWindow;
    mainWindow.setContent(new tolvane::AppRootView(services, appServices.onboardingProgress(), preferences, center));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        mainWindow.move(screen->availableGeometry().center() - mainWindow.rect().center());

    tolvane::MenuBarController menuBar([&] { return new tolvane::MenuBarPanelView(services, preferences); },
                                       preferences, center);
    FirstPaintReporter reporter(&mainWindow);
    if (qEnvironmentVariableIsSet("TOLVANE_REPORT_STARTUP"))
        app.installEventFilter(&reporter);
    mainWindow.show();
    return app.exec();
}
