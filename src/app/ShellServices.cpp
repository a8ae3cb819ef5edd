#include "app/ShellServices.h"

using namespace Qt::StringLiterals;

namespace tolvane {

QString permissionStatusText(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::active:
        return u"Active"_s;
    case PermissionStatus::granted:
        return u"Granted"_s;
    case PermissionStatus::needed:
        return u"Needs setup"_s;
    case PermissionStatus::needsRepair:
        return u"Needs attention"_s;
    case PermissionStatus::updateAvailable:
        return u"Update available"_s;
    case PermissionStatus::unknown:
        return u"Unknown"_s;
    }
    return {};
}

} // namespace tolvane
