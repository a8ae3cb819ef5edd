#include "app/MainWindow.h"

#include "kit/WindowFit.h"
#include "platform/Palette.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QPalette>
#include <QShortcut>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace tolvane {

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
