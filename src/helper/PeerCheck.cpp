/*
 * Decides whether a bus caller may command the daemon, first by user and then by the program it
 * runs. The reason is written only on refusal, so the pointer must be valid whenever the caller
 * may be refused.
 */
#include "helper/PeerCheck.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace tolvane::helper {

namespace {
std::string resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer))
        return buffer;
    // A path that cannot be resolved is compared as written.
    return path;
}
} // namespace

bool peerAllowed(const PeerPolicy& policy, uid_t uid, pid_t pid, std::string* reason)
{
    // Root passes before its pid or executable is looked at.
    if (uid == 0)
        return true;
    if (!policy.allowedUid || uid != *policy.allowedUid) {
        *reason = "uid " + std::to_string(uid) + " is not allowed";
        return false;
    }
    if (pid <= 0) {
        *reason = "the caller's process is unknown";
        return false;
    }
    char buffer[PATH_MAX];
    const std::string link = policy.procRoot + "/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) {
        *reason = "the executable of pid " + std::to_string(pid) + " cannot be read";
        return false;
    }
    // A replaced or deleted executable reads "… (deleted)" and matches nothing.
    const std::string executable(buffer, static_cast<size_t>(n));
    for (const auto& allowed : policy.allowedExecutables) {
        if (executable == resolved(allowed))
            return true;
    }
    *reason = "executable " + executable + " is not the application";
    return false;
}

} // namespace tolvane::helper
