/*
 * Builds a page body as an outer layout holding a scroll area, which holds a page widget with the
 * content column.
 */
#include "kit/PageScroll.h"

#include "platform/Palette.h"

#include <QFrame>
#include <QPalette>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane {

QVBoxLayout* installScrollingPage(QWidget* owner)
{
    // `owner` must not have a layout yet, since Qt does not install a second one.
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page follow the viewport's width and fill its height when the content is short.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette background = page->palette();
    background.setColor(QPalette::Window, palette::appBackground());
    page->setPalette(background);
    scroll->setPalette(background);
    scroll->viewport()->setPalette(background);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(18);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    return column;
}

} // namespace tolvane
