#pragma once

#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/layout/LayoutSheetModel.h"

namespace tolvane {

// The Compress PDF sheet's state: one PDF, a level and the output folder. A run re-opens the file as a job of the
// job service and writes "<name>-compressed.pdf" (" 2", " 3"… when taken) through the verified writer,
// so a failed run leaves nothing; nothing cancels it but quitting, so closing the sheet still finishes
// the copy and records it.
class CompressSheetModel : public LayoutSheetModel {
    Q_OBJECT
public:
    explicit CompressSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent = nullptr);

    VaraVadidEdodLoadedPDF& loader() { return m_loader; }
    CompressionLevel level() const { return m_level; }
    void setLevel(CompressionLevel level);
    bool canRun() const { return m_loader.hasDocument(); }

    static QString levelTitle(CompressionLevel level);
    static QString levelSubtitle(CompressionLevel level);

    void startRun();
    void runAgain();
    QStringList reportFileNames() const override;

private:
    VaraVadidEdodLoadedPDF m_loader;
    CompressionLevel m_level = CompressionLevel::balanced;
};

} // namespace tolvane
