#include "app/MainWindow.h"

#include "platform/Palette.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QPalette>
#include <QShortcut>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace tolvane {

QPalette lightWindowPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, palette::appBackground());
    p.setColor(QPalette::Base, palette::surface());
    p.setColor(QPalette::AlternateBase, palette::softSurface());
    p.setColor(QPalette::WindowText, palette::textPrimary());
    p.setColor(QPalette::Text, palette::textPrimary());
    p.setColor(QPalette::ButtonText, palette::textPrimary());
    p.setColor(QPalette::Button, palette::softSurface());
    p.setColor(QPalette::PlaceholderText, palette::textTertiary());
    p.setColor(QPalette::Highlight, palette::accent());
    p.setColor(QPalette::HighlightedText, palette::textOnDark());
    p.setColor(QPalette::ToolTipBase, palette::surface());
    p.setColor(QPalette::ToolTipText, palette::textPrimary());
    p.setColor(QPalette::Link, palette::accent());
    p.setColor(QPalette::Mid, palette::border());
    p.setColor(QPalette::Dark, palette::borderStrong());
    p.setColor(QPalette::Disabled, QPalette::WindowText, palette::textTertiary());
    p.setColor(QPalette::Disabled, QPalette::Text, palette::textTertiary());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, palette::textTertiary());
    return p;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(u"Tolvane"_s);
    setObjectName(u"TolvaneMainWindow"_s);
    setPalette(lightWindowPalette());
    setAutoFillBackground(true);
    setMinimumSize(minimumWindowSize);
    resize(defaultSize);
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
