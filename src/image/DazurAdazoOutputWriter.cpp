/*
 * Names an output after its item and the run options, then puts the finished bytes under a name
 * still free in the folder. The stem joins the cleaned display name and a suffix telling what the
 * run did; the extension is the output format's raw value. outputFilePath only predicts a path, so
 * writeOutput rebuilds the stem and asks for a free name again on each attempt. The bytes are
 * written, flushed and synced before the commit, so the final name does not appear ahead of its
 * content.
 */
#include "image/DazurAdazoOutputWriter.h"

#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tolvane {

QString DazurAdazoOutputWriter::baseName(const QString& displayName)
{
    QString name = displayName;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is kept, so ".png" stays whole, while "a.tar.gz" loses only ".gz".
    if (dot > 0)
        name.truncate(dot);
    name = name.trimmed();
    // A display name is one path component; never let it point elsewhere.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name.isEmpty() ? QStringLiteral("image") : name;
}

QString DazurAdazoOutputWriter::outputSuffix(const QString& sourceExtension, const DazurAdazoRunOptions& options)
{
    const QString raw = rawValue(options.outputFormat);
    // Case is ignored, but spelling is not: against a raw value of "jpg", a "jpeg" source counts
    // as a format change.
    if (raw.compare(sourceExtension, Qt::CaseInsensitive) != 0)
        return raw;
    if (options.resizeMode != DazurAdazoResizeMode::original)
        return QStringLiteral("resized");
    if (options.compressionLevel == DazurAdazoCompressionLevel::light
        && options.metadataOption == DazurAdazoMetadataOption::remove)
        return QStringLiteral("clean");
    return QStringLiteral("compressed");
}

namespace {

QString sourceExtensionOf(const DazurAdazoItem& item, const DazurAdazoRunOptions& options)
{
    // Without a source, the output's own extension is returned, so outputSuffix sees no format
    // change and goes on to its other cases.
    if (item.sourceURL.isEmpty())
        return rawValue(options.outputFormat);
    const QString name = QFileInfo(item.sourceURL.path()).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QString outputStem(const DazurAdazoItem& item, const DazurAdazoRunOptions& options)
{
    return DazurAdazoOutputWriter::baseName(item.displayName) + QLatin1Char('-')
        + DazurAdazoOutputWriter::outputSuffix(sourceExtensionOf(item, options), options);
}

} // namespace

QString DazurAdazoOutputWriter::outputFilePath(const DazurAdazoItem& item, const DazurAdazoRunOptions& options,
                                               const QString& folder)
{
    return files::availablePath(folder, outputStem(item, options), rawValue(options.outputFormat));
}

Expected<QString, QString> DazurAdazoOutputWriter::writeOutput(
    const DazurAdazoItem& item, const DazurAdazoRunOptions& options, const QString& folder, const QByteArray& bytes,
    const std::function<void(const QString& path)>& beforeMove)
{
    if (!QDir().mkpath(folder))
        return Unexpected(QStringLiteral("Could not create the folder %1").arg(folder));
    // Runs before this call creates its own partial, which the sweep therefore cannot meet.
    files::removeStalePartials(folder);
    const QString stem = outputStem(item, options);
    const QString extension = rawValue(options.outputFormat);
    // Unnamed until it is complete (where the folder's file system allows), so a run that is killed
    // leaves nothing; discarded when this returns without a result.
    files::PartialFile partial(QDir(folder).filePath(stem + QLatin1Char('.') + extension));
    if (!partial.isOpen())
        return Unexpected(QString::fromLocal8Bit(strerror(partial.openError())));
    QFile output(partial.path());
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Unexpected(output.errorString());
    // A short write counts as a failure. The flush hands Qt's buffer to the kernel, because the
    // fsync below covers only what the kernel already has.
    if (output.write(bytes) != bytes.size() || !output.flush())
        return Unexpected(output.errorString());
    if (::fsync(output.handle()) != 0)
        return Unexpected(QString::fromLocal8Bit(strerror(errno)));
    output.close();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path = files::availablePath(folder, stem, extension);
        if (beforeMove)
            beforeMove(path);
        const files::MoveResult moved = partial.commitAt(path);
        if (moved)
            return path;
        // An error without an errno is reported as EIO, so the message never reads as success.
        if (moved.error != files::MoveError::destinationExists)
            return Unexpected(QString::fromLocal8Bit(strerror(moved.errnoValue ? moved.errnoValue : EIO)));
        // Someone took the name between the test and the move: take the next number.
    }
    return Unexpected(QStringLiteral("No free file name in %1").arg(folder));
}

} // namespace tolvane
