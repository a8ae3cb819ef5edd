/*
 * Supplies the application icon, the notice shown when a folder could not be opened, and the main
 * window itself. The icon is looked up in the desktop theme first and falls back to an engine that
 * draws the bundled logo on demand. The window starts with an empty central widget, which
 * setContent() later replaces. Closing it only hides it, so the same object and its content are
 * there when reopen() shows it again.
 */
#include "app/MainWindow.h"

#include "kit/WindowFit.h"
#include "platform/Assets.h"
#include "platform/Palette.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QIconEngine>
#include <QKeySequence>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
// The bundled logo, drawn at a size only when one is asked for (the window system asks for few), so start-up
// draws none of them.
class BundledLogoEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // The logo is square, so the shorter side decides: a request for 32×24 gives a 24×24
        // image.
        const int side = std::min(size.width(), size.height());
        return assets::image(u"AppLogo"_s, QSize(side, side));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        // These sizes are only announced here; an image is made when pixmap() is called for one of
        // them.
        for (const int side : {16, 24, 32, 48, 64, 128, 256})
            sizes.append(QSize(side, side));
        return sizes;
    }
    // QIcon clones its engine when a shared icon has to detach. This engine holds no state, so a
    // new one is an equal copy.
    QIconEngine* clone() const override { return new BundledLogoEngine; }
    QString key() const override { return u"tolvane-bundled-logo"_s; }
};
} // namespace

QIcon applicationIcon()
{
    // QIcon takes ownership of the engine. If the logo asset does not exist the fallback is a null
    // icon.
    const QIcon bundled = assets::exists(u"AppLogo"_s) ? QIcon(new BundledLogoEngine) : QIcon();
    // The inner lookup is the fallback of the outer one, so the order is the full application id,
    // then the short name, then the bundled logo.
    return QIcon::fromTheme(u"com.tolvane.Tolvane"_s, QIcon::fromTheme(u"tolvane"_s, bundled));
}

QMessageBox* showFolderNotOpened(const QString& folder)
{
    auto* box = new QMessageBox(QMessageBox::Information, u"Tolvane"_s, u"No file manager opened the folder."_s,
                                QMessageBox::Ok, QApplication::activeWindow());
    box->setInformativeText(u"You can find it at %1"_s.arg(QDir::toNativeSeparators(folder)));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The box deletes itself once closed and open() returns at once, so a caller may use the
    // returned pointer only while the box is still open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(u"Tolvane"_s);
    setObjectName(u"TolvaneMainWindow"_s);
    setPalette(lightWindowPalette());
    setAutoFillBackground(true);
    setMinimumSize(minimumWindowSize);
    kit::fitToWorkArea(this, defaultSize);
    auto* content = new QWidget(this);
    content->setAutoFillBackground(true);
    setCentralWidget(content);

    // Without a tray host there must still be a way out.
    auto* quit = new QShortcut(QKeySequence::Quit, this);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, qApp, &QApplication::quit);
}

void MainWindow::setContent(QWidget* content)
{
    content->setAutoFillBackground(true);
    // QMainWindow takes ownership of the new widget and deletes the previous one, so pointers into
    // the old content must not be kept.
    setCentralWidget(content);
}

void MainWindow::reopen()
{
    // show() on its own would leave a minimised window minimised, hence showNormal() for that
    // case.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Ignoring the event stops Qt from closing the window itself; hiding it then keeps the object
    // ready for reopen().
    event->ignore();
    hide();
}

} // namespace tolvane
