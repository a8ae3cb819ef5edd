/*
 * Turns the way an operation ended into values a test can assert on, and reads, writes and lists
 * files for tests. The predicates run the work through failureOf, so a success and a failure of
 * another type both come out as false.
 */
#pragma once

#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/PdfOperationSupport.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace tolvane::test {

// The failure of the given type `work` ended with, or null (it succeeded or failed otherwise).
template <typename Failure>
inline std::optional<Failure> failureOf(const std::function<void()>& work)
{
    const auto outcome = captureFailure(work);
    // The failure is a variant: asking for a type it does not hold gives null. error() is read
    // only when the outcome is not a success.
    const auto* failure = outcome ? nullptr : std::get_if<Failure>(&outcome.error());
    return failure ? std::optional<Failure>(*failure) : std::nullopt;
}

inline bool cancels(const std::function<void()>& work) { return failureOf<OperationCancelled>(work).has_value(); }

inline bool failsWith(const std::function<void()>& work, const VaraVadidEdodError& expected)
{
    const auto error = failureOf<VaraVadidEdodError>(work);
    return error && *error == expected;
}

inline bool failsWithKind(const std::function<void()>& work, VaraVadidEdodError::Kind kind)
{
    const auto error = failureOf<VaraVadidEdodError>(work);
    return error && error->kind() == kind;
}

inline bool failsWithFileExists(const std::function<void()>& work)
{
    const auto error = failureOf<FileSystemError>(work);
    return error && error->code == FileSystemError::Code::fileExists;
}

inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// ASSERT_TRUE returns from this function only, so after a failed open the calling test carries on.
inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tolvane::test
