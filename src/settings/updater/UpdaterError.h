#pragma once

#include <QString>

namespace tolvane {

// An updater failure: its domain and numeric code, as the update manager classifies them.
struct UpdaterError {
    static inline const QString ourDomain = QStringLiteral("TolvaneUpdaterErrorDomain");
    enum Code : qint64 {
        noPublicKey = 1, // the built-in placeholder or an unreadable key
        invalidFeedURL = 2,
        feedLoadFailed = 1000,
        noUpdateFound = 1001,
        feedParseFailed = 1002,
        wrongLocation = 1003, // not a self-contained install folder
        downloadFailed = 2001,
        signatureError = 3001, // feed or release signature missing or wrong
        validationFailed = 3002, // length or SHA-256 differ
        unpackFailed = 3003, // damaged or unsafe archive
        installFailed = 4003, // the swap or the new start failed (the old install is back in place)
        installCancelled = 4007,
        needsAdministrator = 4008, // the install folder's parent is not writable by this user
    };
    QString domain = ourDomain;
    qint64 code = feedLoadFailed;
    QString detail; // for logs; never shown

    static UpdaterError of(qint64 code, const QString& detail = {}) { return {ourDomain, code, detail}; }
    bool operator==(const UpdaterError&) const = default;
};

} // namespace tolvane
