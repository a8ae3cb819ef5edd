#include "app/MainWindow.h"
#include "app/MenuBarController.h"
#include "app/Navigation.h"
#include "platform/BuildInfo.h"
#include "platform/Fonts.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The panel until the full menu-bar panel exists: open the window, or quit.
QWidget* makeBasicPanel()
{
    auto* panel = new QWidget;
    panel->setFixedWidth(320);
    panel->setPalette(tolvane::lightWindowPalette());
    panel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(14, 14, 14, 14);
    auto* open = new QPushButton(u"Open Tolvane"_s, panel);
    auto* quit = new QPushButton(u"Quit Tolvane"_s, panel);
    QObject::connect(open, &QPushButton::clicked, panel, [] { tolvane::navigation::showMainWindowFromPanel(); });
    QObject::connect(quit, &QPushButton::clicked, qApp, &QApplication::quit);
    layout->addWidget(open);
    layout->addWidget(quit);
    return panel;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(tolvane::build::displayName());
    QApplication::setApplicationDisplayName(tolvane::build::displayName());
    QApplication::setApplicationVersion(tolvane::build::shortVersion());
    QApplication::setDesktopFileName(u"tolvane"_s);
    QApplication::setQuitOnLastWindowClosed(false);

    tolvane::MainWindow* window = nullptr;
    tolvane::SingleInstance instance(u"com.tolvane.Tolvane"_s, [&window] {
        if (window)
            window->reopen();
    });
    if (instance.claim() == tolvane::SingleInstance::Outcome::activatedExisting)
        return 0;

    tolvane::fonts::registerBundledFonts();

    tolvane::MainWindow mainWindow;
    window = &mainWindow;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        mainWindow.move(screen->availableGeometry().center() - mainWindow.rect().center());

    tolvane::MenuBarController menuBar(makeBasicPanel, tolvane::Preferences::shared(),
                                       tolvane::NotificationCenter::shared());
    mainWindow.show();
    return app.exec();
}
