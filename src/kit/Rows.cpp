#include "kit/Rows.h"

#include "kit/Buttons.h"
#include "kit/Icons.h"
#include "kit/MacToggle.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QBoxLayout>

namespace tolvane {

using kit::KitLabel;

ToggleRow::ToggleRow(const QString& title, const QString& icon, std::optional<QString> iconAssetName,
                     std::optional<QString> subtitle, bool isOn, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_icon = new IconTile(icon, palette::textSecondary(), std::move(iconAssetName));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Stretches above and below centre the texts when the row is taller than they are.
    texts->addStretch(1);
    texts->addWidget(new KitLabel(title, fonts::ui(13, QFont::Medium), palette::textPrimary()));
    if (subtitle) {
        m_subtitle = new KitLabel(*subtitle, fonts::ui(11), palette::textSecondary());
        texts->addWidget(m_subtitle);
    }
    texts->addStretch(1);
    row->addLayout(texts, 0);
    row->addStretch(1);
    m_toggle = new MacToggle(MacToggleStyle{});
    m_toggle->setAccessibleName(title);
    if (subtitle)
        m_toggle->setAccessibleDescription(*subtitle);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    m_toggle->setChecked(isOn);
    m_toggle->settle();
    applyTint(isOn);
    connect(m_toggle, &MacToggle::toggled, this, [this](bool on) {
        applyTint(on);
        emit toggled(on);
    });
}

bool ToggleRow::isOn() const { return m_toggle->isChecked(); }

void ToggleRow::setOn(bool on) { m_toggle->setChecked(on); }

void ToggleRow::applyTint(bool on) { m_icon->setTint(on ? palette::textPrimary() : palette::textSecondary()); }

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
    m_detail->setElideMode(Qt::ElideMiddle);
    texts->addWidget(m_detail);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    m_preview = new SecondaryButton(tr("Preview"), QStringLiteral("play.fill"), std::move(onPlay));
    m_preview->setAccessibleName(tr("Preview %1").arg(title));
    row->addWidget(m_preview, 0, Qt::AlignVCenter);
    setAccessibleName(title);
}

} // namespace tolvane
