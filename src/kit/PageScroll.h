#pragma once

class QVBoxLayout;
class QWidget;

namespace tolvane {

// Gives a page its scrolling body: a frameless scroll area filling `owner`, on the app background,
// whose content column has 32-point margins and 18-point spacing. Returns that column; the page adds
// its header and cards to it. Scroll bars stay hidden; the wheel, touchpad and keys still scroll.
QVBoxLayout* installScrollingPage(QWidget* owner);

} // namespace tolvane
