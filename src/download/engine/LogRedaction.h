#pragma once

#include <QString>

namespace tolvane::redaction {

// What of a text may reach a log line or a report:
// - web links keep scheme and host ("https://host/[redacted]"); any other "http(s)://" text is cut from
//   there to the end of its piece as "[redacted-url]";
// - links of any other scheme, scheme-relative links ("//host/…") and links with escaped slashes
//   ("https:\/\/host\/…") keep scheme and host when they carry a user name, a query or a fragment;
// - the values of Cookie, Set-Cookie, Authorization and Proxy-Authorization headers become "[redacted]".
QString redactSecrets(const QString& text);

} // namespace tolvane::redaction
