/*
 * Turns what PDF work throws into values. Work calls throwIfCancelled to stop early,
 * captureFailure catches what leaves it and stores it in the failure variant, and errorForFailure
 * reduces that variant to the error to show, using the description built here for file-system
 * errors.
 */
#include "pdf/core/PdfOperationSupport.h"

#include <QDir>
#include <cstring>
#include <exception>

namespace tolvane {

QString FileSystemError::description() const
{
    switch (code) {
    case Code::fileExists:
        return QStringLiteral("A file named \"%1\" already exists.").arg(QDir::toNativeSeparators(path));
    case Code::moveFailed:
        // Both values go into one arg call, so a "%2" inside the path is kept and not replaced by
        // the error text.
        return QStringLiteral("Could not move the output to \"%1\": %2")
            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errnoValue)));
    }
    return {};
}

void throwIfCancelled(const CancelToken& token)
{
    if (token.isCancelled())
        throw OperationCancelled{};
}

Expected<Ok, PdfOperationFailure> captureFailure(const std::function<void()>& work)
{
    try {
        work();
        return Ok{};
    } catch (const VaraVadidEdodError& error) {
        return Unexpected(PdfOperationFailure{error});
    } catch (const OperationCancelled& cancelled) {
        // OperationCancelled and FileSystemError do not derive from std::exception, so without
        // their own handlers they would pass through the last one.
        return Unexpected(PdfOperationFailure{cancelled});
    } catch (const FileSystemError& error) {
        return Unexpected(PdfOperationFailure{error});
    } catch (const std::exception& error) {
        return Unexpected(PdfOperationFailure{VaraVadidEdodError::unknown(QString::fromLocal8Bit(error.what()))});
    }
}

std::optional<VaraVadidEdodError> errorForFailure(const PdfOperationFailure& failure)
{
    if (const auto* error = std::get_if<VaraVadidEdodError>(&failure))
        return *error;
    if (const auto* fs = std::get_if<FileSystemError>(&failure))
        return VaraVadidEdodError::unknown(fs->description());
    return std::nullopt;
}

} // namespace tolvane
