#pragma once

#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/home/FMWToolSheetModel.h"

#include <QString>

namespace tolvane {

// The state of the Page Numbers sheet: one PDF, the corner, the first number, the output folder and the
// phase its frame shows. "Add Numbers" opens its own copy of the file on a worker and writes
// "<base>-numbered.pdf" (" 2", " 3"… for a taken name) through the verified write; the run is not
// cancelled by closing the sheet and is still recorded in the history (quitting cancels it). GUI thread only.
class FMWPageNumbersSheetModel : public FMWToolSheetModel {
    Q_OBJECT
public:
    static constexpr int firstStart = 1;
    static constexpr int lastStart = 9999;

    FMWPageNumbersSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, const QString& outputFolder,
                             QObject* parent = nullptr);

    VaraVadidEdodLoadedPDF& loader() { return m_loader; }
    VaraVadidEdodCorner position() const { return m_position; }
    void setPosition(VaraVadidEdodCorner corner);
    int startAt() const { return m_startAt; }
    void setStartAt(int value); // kept within 1…9999
    QString outputFolder() const { return m_outputFolder; }
    void setOutputFolder(const QString& folder);

    // Whether "Add Numbers" may run: an open (and unlocked) document.
    bool canRun() const { return m_loader.hasDocument(); }
    // The file's name without its extension, trimmed; "document" without a file or when nothing is left.
    QString baseName() const;

    void addPageNumbers();
    void runAgain(); // the file is dropped; corner and start stay
    QStringList reportFileNames() const override;

    static QString cornerLabel(VaraVadidEdodCorner corner);
    static QString startLabel(int value); // "Start at page: N"

signals:
    void stateChanged();

private:
    VaraVadidEdodLoadedPDF m_loader;
    VaraVadidEdodCorner m_position = VaraVadidEdodCorner::bottomCenter;
    int m_startAt = 1;
    QString m_outputFolder;
};

} // namespace tolvane
