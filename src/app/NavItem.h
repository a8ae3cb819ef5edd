#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace tolvane {

// The ten destinations of the main window. The raw value is the page title, also the text form that
// "tolvane.navigation.pending" stores.
enum class NavItem {
    home,
    macControls,
    battery,
    vaduDeRuz,
    didoduzeViriruro,
    varaVadidEdod,
    dazurAdazo,
    settings,
    feedback,
    about
};

QString toRaw(NavItem item);
QString navItemTitle(NavItem item); // the name users read
// Exact, case-sensitive, no trimming.
std::optional<NavItem> navItemFromRaw(const QString& raw);
QString navItemIcon(NavItem item); // system symbol (fallback)
QString navItemIconAssetName(NavItem item); // asset image (preferred)

// Declared order.
const std::vector<NavItem>& allNavItems();
// The sidebar's order: the main list, then the footer.
const std::vector<NavItem>& sidebarMainItems();
const std::vector<NavItem>& sidebarFooterItems();

} // namespace tolvane
