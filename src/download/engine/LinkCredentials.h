#pragma once

#include <QString>

namespace tolvane::downloads {

// A link as it may be kept: without the user name and password of its authority ("scheme://user:pw@host/…"
// becomes "scheme://host/…"); the rest stays as written. Text without "://" is returned as it is.
QString withoutUserInfo(const QString& link);

// A video id or link as it may be kept for identity: withoutUserInfo(), and the query pairs whose name
// says they carry a credential ("auth", "token", "key", "password", "secret", "signature", "session"…)
// left out, with the "?" when none stays.
QString identityOf(const QString& id);

} // namespace tolvane::downloads
