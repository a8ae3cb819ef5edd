#pragma once

#include <QString>

namespace tolvane::downloads {

// Whether a link's host names this computer or a machine on a local or private network: "localhost",
// "*.localhost", "*.local", and loopback, private, link-local and unique-local IPv4/IPv6 literals (also
// written in brackets, also IPv4-mapped IPv6), plus the unspecified addresses 0.0.0.0 and "::", which
// reach this computer. One trailing "." is dropped first ("localhost." is "localhost"). Pure: no name
// resolution, no network, any thread; a host it cannot classify is not local.
bool isLocalOrPrivateHost(const QString& host);

} // namespace tolvane::downloads
