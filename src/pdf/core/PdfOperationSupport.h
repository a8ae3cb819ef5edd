#pragma once

#include "pdf/core/VaraVadidEdodModels.h"
#include "platform/Expected.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <variant>

namespace tolvane {

// A cooperative stop request shared between the caller and an operation running on another thread.
// A default-made token is never cancelled.
class CancelToken {
public:
    CancelToken() = default;
    static CancelToken make()
    {
        CancelToken t;
        t.m_flag = std::make_shared<std::atomic_bool>(false);
        return t;
    }
    void cancel() const
    {
        if (m_flag)
            m_flag->store(true);
    }
    bool isCancelled() const { return m_flag && m_flag->load(); }

private:
    std::shared_ptr<std::atomic_bool> m_flag;
};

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
