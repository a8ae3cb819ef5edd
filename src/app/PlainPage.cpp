/*
 * Lays out a page that consists of a header over an empty, painted background. The constructor
 * taking an item looks up its title and subtitle and delegates to the one taking texts, so both
 * give the same layout.
 */
#include "app/PlainPage.h"

#include "kit/Cards.h"
#include "platform/Palette.h"
#include "system/MacControlService.h"

#include <QBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace tolvane {

PlainPage::PlainPage(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"PlainPage"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    auto* header = new PageHeader(title, subtitle);
    // Hidden rather than left blank, since a hidden widget takes no room in a Qt layout.
    if (subtitle.isEmpty())
        header->subtitleLabel()->hide();
    column->addWidget(header);
    // Takes up the spare height, which keeps the header at the top.
    column->addStretch(1);
}

PlainPage::PlainPage(NavItem item, QWidget* parent) : PlainPage(navItemTitle(item), subtitleFor(item), parent) {}

QString PlainPage::subtitleFor(NavItem item)
{
    switch (item) {
    case NavItem::macControls:
        // Asked for at each call because the wording depends on the desktop's dock name; the other
        // subtitles are fixed.
        return desktopControlsSubtitle(currentDesktopDockName());
    case NavItem::battery:
        return u"Turn battery and charger moments into sounds."_s;
    case NavItem::vaduDeRuz:
        return u"Choose what happens when your computer detects a real knock or tap."_s;
    case NavItem::didoduzeViriruro:
        return u"Paste a supported public video link and save it as video or audio."_s;
    case NavItem::varaVadidEdod:
        return u"Simple tools to fix, merge, compress, and convert everyday files."_s;
    case NavItem::dazurAdazo:
        return u"Convert, compress, resize, and clean up images on your computer."_s;
    // Listed instead of using a default, so that leaving out a new item can be noticed by the
    // compiler; these give an empty subtitle, which the constructor hides.
    case NavItem::home:
    case NavItem::settings:
    case NavItem::feedback:
    case NavItem::about:
        break;
    }
    return {};
}

void PlainPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), palette::appBackground()); }

} // namespace tolvane
