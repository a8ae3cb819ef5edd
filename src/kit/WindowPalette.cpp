/*
 * Maps the application's named colours onto Qt's palette roles, so that standard widgets match the
 * custom-painted ones. Roles not set here are left to Qt.
 */
#include "kit/WindowPalette.h"

#include "platform/Palette.h"

namespace tolvane {

QPalette lightWindowPalette()
{
    QPalette p;
    // Without a group argument, setColor sets the role for the active, inactive and disabled
    // states alike.
    p.setColor(QPalette::Window, palette::appBackground());
    p.setColor(QPalette::Base, palette::surface());
    p.setColor(QPalette::AlternateBase, palette::softSurface());
    p.setColor(QPalette::WindowText, palette::textPrimary());
    p.setColor(QPalette::Text, palette::textPrimary());
    p.setColor(QPalette::ButtonText, palette::textPrimary());
    p.setColor(QPalette::Button, palette::softSurface());
    p.setColor(QPalette::PlaceholderText, palette::textTertiary());
    p.setColor(QPalette::Highlight, palette::accent());
    p.setColor(QPalette::HighlightedText, palette::textOnDark());
    p.setColor(QPalette::ToolTipBase, palette::surface());
    p.setColor(QPalette::ToolTipText, palette::textPrimary());
    p.setColor(QPalette::Link, palette::accent());
    p.setColor(QPalette::Mid, palette::border());
    p.setColor(QPalette::Dark, palette::borderStrong());
    // These overrides must follow the general text colours above, which would otherwise write over
    // them and leave disabled text looking enabled.
    p.setColor(QPalette::Disabled, QPalette::WindowText, palette::textTertiary());
    p.setColor(QPalette::Disabled, QPalette::Text, palette::textTertiary());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, palette::textTertiary());
    return p;
}

} // namespace tolvane
