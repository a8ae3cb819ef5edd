#pragma once

#include "platform/Expected.h"

#include <QString>

namespace tolvane {
class Preferences;
}

namespace tolvane::pdfOutput {

// The folder stored in `preferences` when it is an existing folder; otherwise the default (Documents).
QString outputFolderPath(const Preferences& preferences);
// Stores the folder the user chose; the next sheet starts there.
void storeOutputFolder(Preferences& preferences, const QString& folder);
// The user's Documents folder, else ~/Documents.
QString defaultOutputFolderPath();
// Makes `folder` ready to take outputs: the default output folder is created when it is missing; any other
// folder that is missing, or a folder that cannot take new files, is refused with `conversionBlocked`
// "Choose an existing output folder and try again." (the sentence a failure card shows).
void prepareOutputFolder(const QString& folder);
// <data folder>/Tolvane/VaraVadidEdod, created on demand; a readable reason on failure.
Expected<QString, QString> supportFolderPath();
// The name trimmed of white space and line breaks; "document" when nothing is left.
QString outputBaseName(const QString& name);
// outputBaseName(name) + "-" + suffix + ".pdf" in `folder`, with " 2", " 3"… for a taken name.
QString availableOutputPath(const QString& folder, const QString& name, const QString& suffix,
                            const QString& extension = QStringLiteral("pdf"));

} // namespace tolvane::pdfOutput
