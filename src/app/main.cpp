#include "app/AppRootView.h"
#include "app/AppServices.h"
#include "app/LiveShellServices.h"
#include "app/MainWindow.h"
#include "app/MenuBarController.h"
#include "app/MenuBarPanelView.h"
#include "app/PageFactory.h"
#include "pdf/conversion/DocumentConversion.h"
#include "platform/Allocator.h"
#include "platform/BuildInfo.h"
#include "platform/Fonts.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/SingleInstance.h"
#include "platform/Workspace.h"
#include "platform/ui/DialogFileChooser.h"

#include <QApplication>
#include <QDateTime>
#include <QScreen>
#include <QTimer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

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

// What runs once this copy is the one that runs, made in this order and ended in the opposite one.
struct RunningApplication {
    tolvane::DialogFileChooser dialogs;
    std::unique_ptr<tolvane::AppServices> appServices;
    std::unique_ptr<tolvane::LiveShellServices> services;
    std::unique_ptr<tolvane::MainWindow> mainWindow;
    std::unique_ptr<tolvane::MenuBarController> menuBar;
    std::unique_ptr<FirstPaintReporter> reporter;
};

// Exit code of a start-up that cannot build the main window's pages.
constexpr int kMissingServicesExitCode = 70;

// Makes the services and shows the main window; ends the event loop with an error when a page's service is
// missing.
void startApplication(QApplication& app, std::unique_ptr<RunningApplication>& running)
{
    tolvane::fonts::registerBundledFonts();
    QApplication::setWindowIcon(tolvane::applicationIcon());
    tolvane::workspace::setRevealFailureNotice([](const QString& folder) { tolvane::showFolderNotOpened(folder); });
    tolvane::installDocumentConversion();
    running = std::make_unique<RunningApplication>();
    tolvane::FileChooser::setShared(&running->dialogs);
    tolvane::Preferences& preferences = tolvane::Preferences::shared();
    tolvane::NotificationCenter& center = tolvane::NotificationCenter::shared();

    running->appServices = std::make_unique<tolvane::AppServices>(preferences);
    running->services = std::make_unique<tolvane::LiveShellServices>(running->appServices->shellServices());
    tolvane::LiveShellServices& services = *running->services;
    const QStringList missing = tolvane::missingPageServices(services.pageServices());
    if (!missing.isEmpty()) {
        tolvane::log::warning(u"[Tolvane] Start-up failed: the pages cannot be built without these services: %1"_s.arg(
            missing.join(u", "_s)));
        QCoreApplication::exit(kMissingServicesExitCode);
        return;
    }

    running->mainWindow = std::make_unique<tolvane::MainWindow>();
    tolvane::MainWindow& mainWindow = *running->mainWindow;
    mainWindow.setContent(
        new tolvane::AppRootView(services, running->appServices->onboardingProgress(), preferences, center));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        mainWindow.move(screen->availableGeometry().center() - mainWindow.rect().center());

    running->menuBar = std::make_unique<tolvane::MenuBarController>(
        [&services, &preferences] { return new tolvane::MenuBarPanelView(services, preferences); }, preferences,
        center);
    running->reporter = std::make_unique<FirstPaintReporter>(&mainWindow);
    if (qEnvironmentVariableIsSet("TOLVANE_REPORT_STARTUP"))
        app.installEventFilter(running->reporter.get());
    mainWindow.show();
}

// Claims the single-instance name, then exits (another copy runs and was asked to show itself) or starts.
QCoro::Task<> claimThenStart(QApplication& app, tolvane::SingleInstance& instance,
                             std::unique_ptr<RunningApplication>& running)
{
    const tolvane::SingleInstance::Outcome outcome = co_await instance.claim();
    if (outcome == tolvane::SingleInstance::Outcome::activatedExisting) {
        QCoreApplication::exit(0);
        co_return;
    }
    startApplication(app, running);
}
} // namespace

int main(int argc, char* argv[])
{
    tolvane::allocator::tuneForManySmallObjects();
    QApplication app(argc, argv);
    QApplication::setApplicationName(tolvane::build::displayName());
    QApplication::setApplicationDisplayName(tolvane::build::displayName());
    QApplication::setApplicationVersion(tolvane::build::shortVersion());
    QApplication::setDesktopFileName(u"com.tolvane.Tolvane"_s);
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<RunningApplication> running;
    tolvane::SingleInstance instance(u"com.tolvane.Tolvane"_s, [&running] {
        if (running && running->mainWindow)
            running->mainWindow->reopen();
    });
    // Everything happens in the event loop, so an exit decided on the way ends it.
    std::optional<QCoro::Task<>> starting;
    QTimer::singleShot(0, &app, [&] { starting.emplace(claimThenStart(app, instance, running)); });
    return app.exec();
}
