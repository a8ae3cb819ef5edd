/*
 * Converts one input into a PDF that reaches the output path only after it has been validated.
 * convertToPDF turns away blocked inputs and an output that is the source, then gives
 * writeConvertedPDF a producer that runs renderDocumentToPDF on a partial file; the installed
 * backend validates that file before it replaces the output. A backend with a validator must be
 * installed first, even for images. The renderer's sample reaches the validator through a variable
 * that convertToPDF owns and both sides reference.
 */
#include "pdf/core/ConvertToPDF.h"

#include "pdf/core/ImagesAndPdf.h"
#include "pdf/core/VerifiedOutput.h"
#include "platform/Files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <sys/stat.h>

namespace tolvane {

namespace {

using Kind = VaraVadidEdodError::Kind;

QMutex& backendLock()
{
    static QMutex lock;
    return lock;
}

// Built on first use, so it is ready however early a backend is installed. Touch it only while
// holding backendLock.
std::shared_ptr<const DocumentConversionBackend>& installedBackend()
{
    static std::shared_ptr<const DocumentConversionBackend> backend;
    return backend;
}

// Returns a copy taken under the lock, so a caller's backend stays alive even if another thread
// installs a new one meanwhile.
std::shared_ptr<const DocumentConversionBackend> backend()
{
    QMutexLocker locker(&backendLock());
    return installedBackend();
}

// The path with every symbolic link of its folder resolved, and of the file itself when it exists.
QString resolvedPath(const QString& path)
{
    // `exists` follows links, so a dangling link takes the second route: its folder is resolved
    // and its own name kept.
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // Empty when the folder does not exist; the plain absolute path then has to do.
    const QString folder = QDir(info.absolutePath()).canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

// Whether writing `output` would replace `source`: the same resolved path, or (when both exist) the same
// file reached another way, such as a hard link or a bind mount.
bool isSameFile(const QString& source, const QString& output)
{
    if (resolvedPath(source) == resolvedPath(output))
        return true;
    // Device and inode together identify a file whatever its path. An output that does not exist
    // yet fails `stat` and so counts as different.
    struct stat a {};
    struct stat b {};
    return ::stat(QFile::encodeName(source).constData(), &a) == 0
        && ::stat(QFile::encodeName(output).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

void setDocumentConversionBackend(std::shared_ptr<const DocumentConversionBackend> backend)
{
    QMutexLocker locker(&backendLock());
    installedBackend() = std::move(backend);
}

// `sample` is set only by a document renderer; the image branch leaves it as it was.
void renderDocumentToPDF(const QString& temporaryPath, const PDFConversionInput& input, std::optional<QString>& sample,
                         const CancelToken& cancel)
{
    throwIfCancelled(cancel);
    const auto installed = backend();
    // The validator is required before rendering starts, so no time goes into a file that could
    // not be checked afterwards.
    if (!installed || !installed->validateGeneratedPDF)
        throw VaraVadidEdodError(Kind::unsupportedConversionFileType);
    if (input.type == PDFConversionType::image) {
        FMWImagePDFItem item;
        item.sourceURL = input.sourceURL;
        item.settings = FMWImagePDFSettings{FMWImagePageSize::image(), FMWImageOrientation::automatic,
                                            FMWImageFitMode::fit, FMWImageMargins{}};
        throwIfCancelled(cancel);
        writeImagesPDF(temporaryPath, {item}, cancel);
        throwIfCancelled(cancel);
        checkWrittenPDF(temporaryPath, 1);
    } else {
        // A type registered with an empty function is treated like one that is not registered.
        const auto renderer = installed->renderers.constFind(input.type);
        if (renderer == installed->renderers.constEnd() || !*renderer)
            throw VaraVadidEdodError(Kind::unsupportedConversionFileType);
        sample = (*renderer)(input, temporaryPath, cancel);
    }
    throwIfCancelled(cancel);
}

// `sample` must stay a reference to the variable the producer fills: it is still empty at the call
// and is read only after the producer has run.
GeneratedPDFMeasure writeConvertedPDF(const QString& outputPath,
                                      const std::function<void(const QString& temporaryPath)>& producer,
                                      const std::optional<QString>& sample, const CancelToken& cancel)
{
    if (!QFileInfo(QFileInfo(outputPath).absolutePath()).isDir())
        throw VaraVadidEdodError::conversionFailed(QStringLiteral("Choose an existing output folder and try again."));
    throwIfCancelled(cancel);
    removeStalePartialsBeside({outputPath});
    files::PartialFile partial(outputPath); // discarded on every way out but the replace
    if (!partial.isOpen())
        throw VaraVadidEdodError::unknown(QStringLiteral("Could not create the output file."));
    producer(partial.path());
    throwIfCancelled(cancel);
    // Fetched again after the producer, so a backend installed during rendering is the one that
    // validates.
    const auto installed = backend();
    if (!installed || !installed->validateGeneratedPDF)
        throw VaraVadidEdodError(Kind::unsupportedConversionFileType);
    // Runs on the partial file, so a rejected PDF leaves an existing output untouched.
    const GeneratedPDFMeasure measure = installed->validateGeneratedPDF(partial.path(), sample);
    // The last point at which cancelling has an effect; once the output is replaced, the
    // conversion counts as done.
    throwIfCancelled(cancel);
    if (const files::MoveResult replaced = partial.commitReplacing(); !replaced)
        throw FileSystemError{FileSystemError::Code::moveFailed, outputPath, replaced.errnoValue};
    return measure;
}

PDFConversionResult convertToPDF(const PDFConversionInput& input, const QString& outputPath, const CancelToken& cancel)
{
    if (input.unavailableReason)
        throw VaraVadidEdodError::conversionBlocked(*input.unavailableReason);
    // Must come before any writing, since the final replace would destroy the source.
    if (isSameFile(input.sourceURL.toLocalFile(), outputPath))
        throw VaraVadidEdodError::conversionFailed(
            QStringLiteral("The PDF output must not overwrite the source file."));
    QElapsedTimer clock;
    clock.start();
    GeneratedPDFMeasure measure;
    // The three known error types pass through unchanged, so a caller can tell a cancellation or a
    // file system error from a failed conversion. They must be caught before the general handlers,
    // which turn everything else into a conversion failure.
    try {
        std::optional<QString> sample;
        measure = writeConvertedPDF(
            outputPath, [&](const QString& temporary) { renderDocumentToPDF(temporary, input, sample, cancel); },
            sample, cancel);
    } catch (const VaraVadidEdodError&) {
        throw;
    } catch (const OperationCancelled&) {
        throw;
    } catch (const FileSystemError&) {
        throw;
    } catch (const std::exception& error) {
        throw VaraVadidEdodError::conversionFailed(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        throw VaraVadidEdodError::conversionFailed(QStringLiteral("The converter failed with an unknown error."));
    }
    PDFConversionResult result;
    result.outputURL = QUrl::fromLocalFile(outputPath);
    result.inputType = input.type;
    result.pageCount = measure.pageCount;
    result.byteCount = measure.byteCount;
    // Covers rendering, validation and the replace, converted from nanoseconds: 2,500,000,000
    // becomes 2.5.
    result.durationSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return result;
}

} // namespace tolvane
