#pragma once

// Where the image tool's outputs go: their names and the write that never replaces a file.

#include "image/DazurAdazoModels.h"
#include "platform/Expected.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace tolvane {

class DazurAdazoOutputWriter {
public:
    DazurAdazoOutputWriter() = delete;

    // Naming: "<base>-<suffix>.<ext>", then "<base>-<suffix> 2.<ext>" and so on.
    static QString baseName(const QString& displayName);
    static QString outputSuffix(const QString& sourceExtension, const DazurAdazoRunOptions& options);
    // The first free name in `folder` for the item (tested now; `writeOutput` tests again).
    static QString outputFilePath(const DazurAdazoItem& item, const DazurAdazoRunOptions& options,
                                  const QString& folder);
    // Writes the bytes under the first free name and never replaces a file: the bytes go to a
    // files::PartialFile in the folder (without a name until it is complete, where the file system
    // allows) that is then put into place without replacing; when a file took the name meanwhile, the
    // next number is used. Returns the written path or the reason it failed; a failure leaves nothing.
    // `beforeMove` is told each name just before the move (tests make a file appear there).
    static Expected<QString, QString> writeOutput(const DazurAdazoItem& item, const DazurAdazoRunOptions& options,
                                                  const QString& folder, const QByteArray& bytes,
                                                  const std::function<void(const QString& path)>& beforeMove = {});
};

} // namespace tolvane
