/*
 * Answers the lookups about destinations from one static table, built on first use. Going from an
 * item to its texts indexes the table by the enum's number; going back from stored text scans the
 * rows. The full list is derived from the table, but the two sidebar lists are written out by
 * hand, so a new destination needs an enumerator, a row and a place in one of those lists.
 */
#include "app/NavItem.h"

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
struct Row {
    NavItem item;
    QString raw; // stored in preferences (a pending page); never changes
    // Can differ from raw: macControls is stored as "Mac Controls" but shown as "Desktop
    // Controls", so navItemFromRaw does not find it by its title.
    QString title; // what the sidebar and the page header say
    QString icon;
    QString asset;
};

const std::vector<Row>& rows()
{
    // Rows must stand in the order of the enumerators, because rowOf uses the enum value as the
    // index: battery has the value 2 and must be the third row.
    static const std::vector<Row> table{
        {NavItem::home, u"Home"_s, u"Home"_s, u"macwindow"_s, u"ComputerIcon"_s},
        {NavItem::macControls, u"Mac Controls"_s, u"Desktop Controls"_s, u"slider.horizontal.3"_s, u"ControlsIcon"_s},
        {NavItem::battery, u"Battery"_s, u"Battery"_s, u"battery.100.bolt"_s, u"BatterySoundIcon"_s},
        {NavItem::vaduDeRuz, u"Dudar Udi Dev"_s, u"Dudar Udi Dev"_s, u"hand.tap.fill"_s, u"KnockIcon"_s},
        {NavItem::didoduzeViriruro, u"Download Videos"_s, u"Download Videos"_s, u"arrow.down.circle.fill"_s,
         u"DidoduzeViriruroNavIcon"_s},
        {NavItem::varaVadidEdod, u"RID Adazi"_s, u"RID Adazi"_s, u"wand.and.stars"_s, u"VaraVadidEdodIcon"_s},
        {NavItem::dazurAdazo, u"Zuzeda"_s, u"Zuzeda"_s, u"photo.on.rectangle.angled"_s, u"DazurAdazoIcon"_s},
        {NavItem::settings, u"Settings"_s, u"Settings"_s, u"gearshape.fill"_s, u"SettingsIcon"_s},
        {NavItem::feedback, u"Feedback"_s, u"Feedback"_s, u"bubble.left.and.exclamationmark.bubble.right.fill"_s,
         u"FeedbackIcon"_s},
        {NavItem::about, u"About"_s, u"About"_s, u"info.circle.fill"_s, u"AboutIcon"_s},
    };
    return table;
}

const Row& rowOf(NavItem item) { return rows()[static_cast<size_t>(item)]; }
} // namespace

QString toRaw(NavItem item) { return rowOf(item).raw; }
QString navItemTitle(NavItem item) { return rowOf(item).title; }
QString navItemIcon(NavItem item) { return rowOf(item).icon; }
QString navItemIconAssetName(NavItem item) { return rowOf(item).asset; }

std::optional<NavItem> navItemFromRaw(const QString& raw)
{
    for (const Row& row : rows()) {
        if (row.raw == raw)
            return row.item;
    }
    return std::nullopt;
}

const std::vector<NavItem>& allNavItems()
{
    // The lambda runs once, on the first call; later calls return a reference to the same vector.
    static const std::vector<NavItem> items = [] {
        std::vector<NavItem> list;
        for (const Row& row : rows())
            list.push_back(row.item);
        return list;
    }();
    return items;
}

const std::vector<NavItem>& sidebarMainItems()
{
    // Display order, independent of the enum: battery is third there but seventh here.
    static const std::vector<NavItem> items{NavItem::home,          NavItem::macControls, NavItem::didoduzeViriruro,
                                            NavItem::varaVadidEdod, NavItem::dazurAdazo,  NavItem::vaduDeRuz,
                                            NavItem::battery,       NavItem::settings};
    return items;
}

const std::vector<NavItem>& sidebarFooterItems()
{
    static const std::vector<NavItem> items{NavItem::feedback, NavItem::about};
    return items;
}

} // namespace tolvane
