#pragma once

#include "pdf/core/VaraVadidEdodModels.h"
#include "platform/CancelToken.h"
#include "platform/Expected.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <variant>

namespace tolvane {

// Thrown when an operation saw its token cancelled.
struct OperationCancelled {};

// Errors of the file system that pass beside VaraVadidEdodError: a destination that exists and a move
// that failed.
struct FileSystemError {
    enum class Code { fileExists, moveFailed };
    Code code = Code::fileExists;
    QString path;
    int errnoValue = 0;
    QString description() const;
    bool operator==(const FileSystemError& other) const { return code == other.code && path == other.path; }
};

// Throws OperationCancelled when the token was cancelled.
void throwIfCancelled(const CancelToken& token);

// Every way an operation of the PDF tools can end without a result.
using PdfOperationFailure = std::variant<VaraVadidEdodError, OperationCancelled, FileSystemError>;

// Runs `work`: `Ok`, or the failure it threw. Unexpected exceptions become `unknown`.
Expected<Ok, PdfOperationFailure> captureFailure(const std::function<void()>& work);

// The error a failure card shows for a failure (cancellation has none; a file-system error is `unknown`
// carrying its description).
std::optional<VaraVadidEdodError> errorForFailure(const PdfOperationFailure& failure);

} // namespace tolvane
