#pragma once

#include "pdf/ui/pages/SelectionPageToolModel.h"

namespace tolvane {

// Extract Pages: copies the selected pages, in ascending document order, into a new PDF
// ("<name>-extracted.pdf") in the output folder. The export opens the file again from disk with the
// password that unlocked it and writes through the verified writer.
class ExtractPagesSheetModel : public SelectionPageToolModel {
    Q_OBJECT
public:
    ExtractPagesSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailRenderer& renderer,
                           QObject* parent = nullptr);

    // "<selected> of <total> pages".
    QString chipText() const;
    // "Selected pages: 1–3, 5", or the warning while nothing is selected.
    QString hintText() const;
    bool hintIsWarning() const;
    bool canRun() const;
    void startRun();
};

} // namespace tolvane
