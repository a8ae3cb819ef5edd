#pragma once

#include "pdf/core/PdfOperationSupport.h"
#include "pdf/core/PdfSampleBuilder.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace tolvane::test {

// The failure `work` ended with (or nothing).
inline std::optional<PdfOperationFailure> failureOf(const std::function<void()>& work) { return captureFailure(work); }

inline bool failsWith(const std::function<void()>& work, const VaraVadidEdodError& expected) {
    const auto failure = captureFailure(work);
    if (!failure)
        return false;
    const auto* error = std::get_if<VaraVadidEdodError>(&*failure);
    return error && *error == expected;
}

inline bool failsWithKind(const std::function<void()>& work, VaraVadidEdodError::Kind kind) {
    const auto failure = captureFailure(work);
    if (!failure)
        return false;
    const auto* error = std::get_if<VaraVadidEdodError>(&*failure);
    return error && error->kind() == kind;
}

inline bool failsWithFileExists(const std::function<void()>& work) {
    const auto failure = captureFailure(work);
    const auto* error = failure ? std::get_if<FileSystemError>(&*failure) : nullptr;
    return error && error->code == FileSystemError::Code::fileExists;
}

inline QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace tolvane::test
