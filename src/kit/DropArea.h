#pragma once

#include <QColor>
#include <QList>
#include <QUrl>
#include <QWidget>

class QMimeData;

namespace tolvane {

// A drop target drawn as a dashed 1.5-wide frame, navy-tinted with a navy frame while a drag it wants hovers
// it. By default it wants drags that carry URLs (anything else is refused) and a drop goes to takeDrop; a
// subclass lays out what is inside and says what it takes. Three frame variants: `card` (white, radius 16,
// dashes of 7 and gaps of 5), `intake` (light, radius 16 on a face inset by half the line, 6 and 4) and
// `panel` (light, radius 18, 6 and 4).
class DropArea : public QWidget {
    Q_OBJECT
public:
    struct Frame {
        QColor fill;
        qreal radius;
        qreal dash;
        qreal gap;
        // Where the fill lies: on the face inset by half the line (under the frame), or to the edge with the
        // frame inset; an edge fill either clipped to the shape or filled as a path.
        enum class Fill { insetFace, clippedEdge, pathEdge } fillMode;
    };
    static Frame card();
    static Frame intake();
    static Frame panel();

    explicit DropArea(Frame frame, QWidget* parent = nullptr);

    bool isTargeted() const { return m_targeted; }
    // Shows the hover look without a drag (galleries and tests).
    void setTargeted(bool targeted);

    // Whether a drag of `data` is wanted (it then shows the hover look).
    virtual bool wantsDrag(const QMimeData& data) const;
    // What a drop of `data` does: true takes it (the drop is answered as accepted), false refuses it.
    virtual bool takeDrop(const QMimeData* data);

    // The local files of a drop, in the order the items were dropped; items that are not local files are
    // left out (an empty list when none is).
    static QList<QUrl> localFiles(const QList<QUrl>& items);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Frame m_frame;
    bool m_targeted = false;
};

} // namespace tolvane
