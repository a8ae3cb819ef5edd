#pragma once

#include <QWidget>

namespace tolvane {

// The small banner shown while the keyboard is locked: frameless, always on top, never activated.
class KeyboardLockBannerView : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardLockBannerView(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {400, 72}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The keyboard lock's banner (KeyboardLockService::Options::showBanner): one window at the top centre of
// the primary screen while shown.
void showKeyboardLockBanner(bool shown);

} // namespace tolvane
