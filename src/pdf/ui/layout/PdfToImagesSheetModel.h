#pragma once

#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/layout/LayoutSheetModel.h"

#include <QSet>

namespace tolvane {

// The PDF to Images sheet's state: one PDF, the pages to export, PNG or JPG and the output folder. A run
// renders the pages at 150 dpi as a job of the job service from its own copy of the file and writes them all or
// none ("<name>-page-<n>.png"); nothing cancels it but quitting. The marks belong to one file: loading
// another file (or removing it) clears them, and the page grid then marks every page again.
class PdfToImagesSheetModel : public LayoutSheetModel {
    Q_OBJECT
public:
    static constexpr double dotsPerInch = 150.0;

    explicit PdfToImagesSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent = nullptr);

    VaraVadidEdodLoadedPDF& loader() { return m_loader; }
    QSet<int> selected() const { return m_selected; }
    void setSelected(const QSet<int>& pages);
    VaraVadidEdodImageFormat format() const { return m_format; }
    void setFormat(VaraVadidEdodImageFormat format);

    // "<selected> of <pages> pages selected".
    QString countLine() const;
    bool canExport() const { return !m_selected.isEmpty(); }

    void startRun();
    void runAgain();
    QStringList reportFileNames() const override;

private:
    VaraVadidEdodLoadedPDF m_loader;
    QSet<int> m_selected;
    VaraVadidEdodImageFormat m_format = VaraVadidEdodImageFormat::png;
};

} // namespace tolvane
