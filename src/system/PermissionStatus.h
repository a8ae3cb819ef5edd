#pragma once

#include <QString>

namespace tolvane {

// The state of one permission or set-up step, in this order; the first two count as satisfied.
enum class PermissionStatus { active, granted, needed, needsRepair, updateAvailable, unknown };

bool isSatisfied(PermissionStatus status);
// The case name ("needsRepair"), for logs and probes.
const char* toRaw(PermissionStatus status);
// What the permission lists show: "Active", "Granted", "Needs setup", "Needs attention", "Update available",
// "Unknown".
QString permissionStatusText(PermissionStatus status);

} // namespace tolvane
