#pragma once

#include "pdf/ui/pages/SelectionPageToolModel.h"

#include <QMap>

namespace tolvane {

// Rotate Pages: pending quarter turns per page (90, 180 or 270 clockwise; a page without one has no
// entry), added to each page's own rotation on export. The export opens the file again, applies at most
// three passes (one per amount) and writes "<name>-rotated.pdf" through the verified writer.
class RotatePagesSheetModel : public SelectionPageToolModel {
    Q_OBJECT
public:
    RotatePagesSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailRenderer& renderer,
                          QObject* parent = nullptr);

    const QMap<int, int>& rotations() const { return m_rotations; }
    // The pending turn of one page (0 without one).
    int rotationOf(int page) const { return m_rotations.value(page, 0); }
    // Adds `turn` (−90, +90, +180) to every selected page; a sum of a whole turn removes the entry.
    void rotateSelection(int turn);
    void resetRotations();

    bool canRotate() const;
    // "<n> pages changed".
    QString chipText() const;
    // "Applies to pages …" while pages are selected; the error note otherwise.
    QString hintText() const;
    bool hintIsError() const;
    bool canRun() const;
    void startRun();

signals:
    void rotationsChanged();

protected:
    void resetToolState() override;

private:
    void setRotations(const QMap<int, int>& rotations);

    QMap<int, int> m_rotations;
};

} // namespace tolvane
