#include "system/PermissionStatus.h"

using namespace Qt::StringLiterals;

namespace tolvane {

bool isSatisfied(PermissionStatus status)
{
    return status == PermissionStatus::active || status == PermissionStatus::granted;
}

const char* toRaw(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::active:
        return "active";
    case PermissionStatus::granted:
        return "granted";
    case PermissionStatus::needed:
        return "needed";
    case PermissionStatus::needsRepair:
        return "needsRepair";
    case PermissionStatus::updateAvailable:
        return "updateAvailable";
    case PermissionStatus::unknown:
        return "unknown";
    }
    return "unknown";
}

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
