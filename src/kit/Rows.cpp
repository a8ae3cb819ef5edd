/*
 * Builds two kinds of row from a horizontal layout: an optional icon, a column of texts, and a
 * control at the trailing end. The switch holds the on/off state of a toggle row; the row keeps no
 * copy, and reads and writes go to the switch. Its `toggled` signal comes back through one
 * connection that recolours the icon and then re-emits the signal to the row's listeners. The
 * sound row keeps no state of its own and hands its callback to its button. Widgets are created
 * without a parent and become the row's children through its layout.
 */
#include "kit/Rows.h"

#include "kit/Buttons.h"
#include "kit/Icons.h"
#include "kit/MacToggle.h"
#include "kit/PanelRows.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QBoxLayout>

namespace tolvane {

using kit::KitLabel;

namespace {
// The panel's row frame and its 32-point icon tile (a 26-point icon).
constexpr int kPanelPaddingH = 10;
// Applied above and below, so a 32-point icon makes the row at least 8 + 32 + 8 = 48 points high.
constexpr int kPanelPaddingV = 8;
} // namespace

ToggleRow::ToggleRow(const QString& title, const QString& icon, std::optional<QString> iconAssetName,
                     std::optional<QString> subtitle, bool isOn, QWidget* parent)
    : ToggleRow(Variant::settings, title, icon, std::move(iconAssetName), std::move(subtitle), isOn, parent)
{}

ToggleRow::ToggleRow(Variant variant, const QString& title, const QString& icon, std::optional<QString> iconAssetName,
                     std::optional<QString> subtitle, bool isOn, QWidget* parent)
    : QWidget(parent), m_variant(variant)
{
    auto* row = new QHBoxLayout(this);
    if (variant == Variant::panel)
        row->setContentsMargins(kPanelPaddingH, kPanelPaddingV, kPanelPaddingH, kPanelPaddingV);
    else
        row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (variant == Variant::settings)
        m_icon = new IconTile(icon, palette::textSecondary(), std::move(iconAssetName));
    else if (variant == Variant::panel)
        m_icon = new PanelIcon(icon, std::move(iconAssetName), palette::textSecondary());
    // A plain row creates no icon, so `m_icon` stays null and the icon arguments go unused.
    if (m_icon)
        row->addWidget(m_icon, 0, Qt::AlignVCenter);

    const bool plain = variant == Variant::plain;
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(variant == Variant::panel ? 1 : 2);
    // Stretches above and below centre the texts when the row is taller than they are.
    if (!plain)
        texts->addStretch(1);
    m_title = new KitLabel(title, fonts::ui(13, QFont::Medium), palette::textPrimary(),
                           variant == Variant::panel ? KitLabel::Lines::single : KitLabel::Lines::wrap);
    texts->addWidget(m_title);
    // Only a missing subtitle skips the label. An empty string still creates one, which
    // `setSubtitle` can fill later.
    if (subtitle) {
        m_subtitle = new KitLabel(*subtitle, fonts::ui(11),
                                  variant == Variant::panel ? palette::textTertiary() : palette::textSecondary());
        texts->addWidget(m_subtitle);
    }
    if (!plain)
        texts->addStretch(1);
    // A plain row's texts take the width; the others keep theirs and leave the rest empty.
    row->addLayout(texts, plain ? 1 : 0);
    // This stretch takes the spare width and pushes the switch to the trailing edge; in a plain
    // row the texts' own stretch does so.
    if (!plain)
        row->addStretch(1);
    m_toggle = new MacToggle(MacToggleStyle{});
    m_toggle->setAccessibleName(title);
    if (subtitle && !plain)
        m_toggle->setAccessibleDescription(*subtitle);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    // Set before the connection below exists, so the starting state does not emit the row's
    // `toggled`; the icon therefore needs its own `applyTint` call.
    m_toggle->setChecked(isOn);
    m_toggle->settle();
    applyTint(isOn);
    // The tint changes before the signal goes out, so a listener finds the icon already matching
    // the new state.
    connect(m_toggle, &MacToggle::toggled, this, [this](bool on) {
        applyTint(on);
        emit toggled(on);
    });
}

bool ToggleRow::isOn() const { return m_toggle->isChecked(); }

// Tint and signal are left to the connection made in the constructor, so they follow only when the
// switch emits `toggled`.
void ToggleRow::setOn(bool on) { m_toggle->setChecked(on); }

QString ToggleRow::title() const { return m_title->text(); }

void ToggleRow::setTitle(const QString& title)
{
    if (m_title->text() == title)
        return;
    m_title->setText(title);
    m_toggle->setAccessibleName(title);
}

QString ToggleRow::subtitle() const { return m_subtitle ? m_subtitle->text() : QString(); }

void ToggleRow::setSubtitle(const QString& subtitle)
{
    // A row made without a subtitle ignores the call; no label is added afterwards.
    if (!m_subtitle || m_subtitle->text() == subtitle)
        return;
    m_subtitle->setText(subtitle);
    if (m_variant != Variant::plain)
        m_toggle->setAccessibleDescription(subtitle);
}

IconTile* ToggleRow::iconTile() const
{
    // The variant check guards the downcast: a panel row's icon is a `PanelIcon`, not an
    // `IconTile`.
    return m_variant == Variant::settings ? static_cast<IconTile*>(m_icon) : nullptr;
}

void ToggleRow::applyTint(bool on)
{
    if (m_icon)
        m_icon->setTint(on ? palette::navy() : palette::textSecondary());
}

SoundRow::SoundRow(const QString& icon, std::optional<QString> iconAssetName, const QColor& accent,
                   const QString& title, const QString& detail, std::function<void()> onPlay, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new IconTile(icon, accent, std::move(iconAssetName)), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addStretch(1);
    texts->addWidget(
        new KitLabel(title, fonts::ui(13, QFont::DemiBold), palette::textPrimary(), KitLabel::Lines::elide));
    m_detail = new KitLabel(detail, fonts::ui(12), palette::textSecondary(), KitLabel::Lines::elide);
    // Cutting the middle keeps both the start and the end of a long detail readable.
    m_detail->setElideMode(Qt::ElideMiddle);
    texts->addWidget(m_detail);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    m_preview = new SecondaryButton(tr("Preview"), QStringLiteral("play.fill"), std::move(onPlay));
    // With the title in its name, each row's button can be told apart when read aloud.
    m_preview->setAccessibleName(tr("Preview %1").arg(title));
    row->addWidget(m_preview, 0, Qt::AlignVCenter);
    setAccessibleName(title);
}

} // namespace tolvane
