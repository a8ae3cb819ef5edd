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
    files::removeStalePartials(folder);
    const QString stem = outputStem(item, options);
    const QString extension = rawValue(options.outputFormat);
    const QString temporaryPath = files::partialPathFor(QDir(folder).filePath(stem + QLatin1Char('.') + extension));
    QFile temporary(temporaryPath);
    if (!temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Unexpected(temporary.errorString());
    auto fail = [&](const QString& reason) {
        temporary.close();
        QFile::remove(temporaryPath);
        return Unexpected(reason);
    };
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        return fail(temporary.errorString());
    if (::fsync(temporary.handle()) != 0)
        return fail(QString::fromLocal8Bit(strerror(errno)));
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                             | QFileDevice::ReadOther);
    temporary.close();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path = files::availablePath(folder, stem, extension);
        if (beforeMove)
            beforeMove(path);
        const files::MoveResult moved = files::moveNoReplace(temporaryPath, path);
        if (moved)
            return path;
        if (moved.error != files::MoveError::destinationExists) {
            QFile::remove(temporaryPath);
            return Unexpected(QString::fromLocal8Bit(strerror(moved.errnoValue ? moved.errnoValue : EIO)));
        }
        // Someone took the name between the test and the move: take the next number.
    }
    QFile::remove(temporaryPath);
    return Unexpected(QStringLiteral("No free file name in %1").arg(folder));
}

} // namespace tolvane
