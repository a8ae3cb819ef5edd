#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tolvane::helper {

// Who may command the daemon: root, or the allowed user running one of the allowed executables
// (/proc/<pid>/exe, resolved, compared with the resolved allowed paths).
struct PeerPolicy {
    std::optional<uid_t> allowedUid;
    std::vector<std::string> allowedExecutables;
    std::string procRoot = "/proc";
};

// True when the caller may use the daemon; otherwise `reason` says why not.
bool peerAllowed(const PeerPolicy& policy, uid_t uid, pid_t pid, std::string* reason);

} // namespace tolvane::helper
