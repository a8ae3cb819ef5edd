#include "app/MainWindow.h"
#include "platform/Fonts.h"
#include "platform/BuildInfo.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(tolvane::build::displayName());
    QApplication::setApplicationDisplayName(tolvane::build::displayName());
    QApplication::setApplicationVersion(tolvane::build::shortVersion());
    QApplication::setOrganizationName(tolvane::build::displayName());
    QApplication::setDesktopFileName(QStringLiteral("tolvane"));
    tolvane::fonts::registerBundledFonts();

    tolvane::MainWindow window;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
