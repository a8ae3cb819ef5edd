#pragma once

#include "pdf/ui/home/FMWToolSheetModel.h"

#include <QString>
#include <optional>

namespace tolvane {

namespace layoutRuns {
// The file's size in bytes; nothing when it cannot be read.
std::optional<qint64> fileSize(const QString& path);
// The file's name without its last extension, through outputBaseName ("document" when blank).
QString baseNameOf(const QString& path);
} // namespace layoutRuns

// What every layout sheet model shares beyond the tool sheet's model: the output folder. A layout run
// through the sheet's operation controller is cancelled when the sheet closes and then shows and records
// nothing; a run without one goes on when its sheet closes and is recorded. GUI thread only.
class LayoutSheetModel : public FMWToolSheetModel {
    Q_OBJECT
public:
    LayoutSheetModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, JobService& jobs,
                     QObject* parent = nullptr);

    QString outputFolder() const { return m_outputFolder; }
    void setOutputFolder(const QString& folder);

signals:
    void outputFolderChanged();
    // Any other state a view shows changed.
    void stateChanged();

private:
    QString m_outputFolder;
};

} // namespace tolvane
