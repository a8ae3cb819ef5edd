#include "app/MainWindow.h"

#include "kit/WindowFit.h"
#include "platform/Assets.h"
#include "platform/Palette.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QKeySequence>
#include <QMessageBox>
#include <QPalette>
#include <QShortcut>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace tolvane {

QIcon applicationIcon()
{
    QIcon bundled;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        const QPixmap logo = assets::image(u"AppLogo"_s, QSize(side, side));
        if (!logo.isNull())
            bundled.addPixmap(logo);
    }
    return QIcon::fromTheme(u"com.tolvane.Tolvane"_s, QIcon::fromTheme(u"tolvane"_s, bundled));
}

QMessageBox* showFolderNotOpened(const QString& folder)
{
    auto* box = new QMessageBox(QMessageBox::Information, u"Tolvane"_s, u"No file manager opened the folder."_s,
                                QMessageBox::Ok, QApplication::activeWindow());
    box->setInformativeText(u"You can find it at %1"_s.arg(QDir::toNativeSeparators(folder)));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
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
    setCentralWidget(content);
}

void MainWindow::reopen()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

} // namespace tolvane
