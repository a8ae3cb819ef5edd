#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tolvane::kit {

// Repaints a widget at most once a frame however often it is asked: the thumbnails of a page grid arrive
// one by one while a document opens, and a repaint of every visible cell for each of them kept the GUI
// thread busy. The first request of a frame starts it; the repaint comes at its end, once, for all of them.
class FrameUpdate : public QObject {
    Q_OBJECT
public:
    static constexpr int frameMs = 16;

    // Owned by `target`.
    explicit FrameUpdate(QWidget* target);
    void request();
    bool isPending() const { return m_timer.isActive(); }

private:
    QPointer<QWidget> m_target;
    QTimer m_timer;
};

} // namespace tolvane::kit
