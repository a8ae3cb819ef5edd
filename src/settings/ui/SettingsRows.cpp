/*
 * Builds the rows that the settings cards stack up: an icon tile, a title over a description that
 * takes the spare width, then a status pill or buttons where the row has them. A permission row
 * holds its check button in two looks and swaps them for a moment after a press, which serves as
 * the confirmation. A link row settles while it is constructed whether it has anything to run or
 * open, and its button's text, colours and enabled state follow from that.
 */
#include "settings/ui/SettingsRows.h"

#include "kit/Buttons.h"
#include "kit/Cards.h"
#include "kit/Icons.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "platform/Palette.h"
#include "platform/Workspace.h"

#include <QBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::label;
using namespace kit::colors;

namespace {

// The title over a wrapping description, both as tall as they need.
QVBoxLayout* texts(const QString& title, const QString& description)
{
    auto* stack = new QVBoxLayout;
    stack->setSpacing(3);
    // Equal stretches above and below keep the two texts centred against the tile when the row is
    // taller than they are.
    stack->addStretch(1);
    stack->addWidget(label(title, 13, QFont::DemiBold, ink()));
    stack->addWidget(label(description, 12, QFont::Normal, slate()));
    stack->addStretch(1);
    return stack;
}

} // namespace

QColor PermissionSettingsRow::tileTint(bool isInfo, bool isReady)
{
    // This test comes first, so an informational row that is not ready is still slate and not
    // gold.
    if (isInfo)
        return slate();
    return isReady ? ink() : gold();
}

PermissionSettingsRow::PermissionSettingsRow(Fields fields, QWidget* parent)
    : QWidget(parent), m_fields(std::move(fields))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_tile = new IconTile(m_fields.icon, tileTint(m_fields.isInfo, m_fields.isReady));
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    row->addLayout(texts(m_fields.title, m_fields.description), 1);
    row->addSpacing(12);
    row->addWidget(new StatusPill(m_fields.status, m_fields.isReady, false), 0, Qt::AlignVCenter);
    // For an informational row the three button pointers stay null, so callers of the accessors
    // have to check them.
    if (!m_fields.isInfo) {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        m_check = new SecondaryButton(m_fields.secondaryTitle, u"arrow.clockwise"_s,
                                      [this] { performSecondaryAction(); });
        // Runs the same action as the plain button, so a press during the confirmation checks
        // again.
        m_checked = new SecondaryButton(u"Checked"_s, u"checkmark"_s, [this] { performSecondaryAction(); });
        m_checked->hide();
        buttons->addWidget(m_check);
        buttons->addWidget(m_checked);
        if (m_fields.primaryTitle) {
            m_primary = new PrimaryButton(*m_fields.primaryTitle, u"arrow.right"_s, m_fields.primaryAction);
            m_primary->setEnabled(!m_fields.primaryDisabled);
            buttons->addWidget(m_primary);
        }
        row->addLayout(buttons);
    }
    setAccessibleName(m_fields.title);
}

void PermissionSettingsRow::performSecondaryAction()
{
    if (m_fields.secondaryAction)
        m_fields.secondaryAction();
    setJustChecked(true);
    // Each press clears its own confirmation: a second press does not extend the first one.
    QPointer<PermissionSettingsRow> self(this);
    // With presses at 0 and 600 ms, the first timer ends the confirmation at 900 ms; the one due
    // at 1500 ms then finds nothing to change.
    QTimer::singleShot(confirmationMs, this, [self] {
        if (self)
            self->setJustChecked(false);
    });
}

void PermissionSettingsRow::setJustChecked(bool checked)
{
    if (!m_check || checked == m_justChecked)
        return;
    // Read before the swap, because hiding a focused button moves the focus elsewhere and keyboard
    // users would lose their place.
    const bool hadFocus = m_check->hasFocus() || m_checked->hasFocus();
    m_justChecked = checked;
    m_check->setVisible(!checked);
    m_checked->setVisible(checked);
    if (hadFocus)
        (checked ? m_checked : m_check)->setFocus();
}

SettingsInfoRow::SettingsInfoRow(const QString& icon, std::optional<QString> iconAssetName, const QString& title,
                                 const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (iconAssetName && iconAssetName->isEmpty())
        iconAssetName.reset();
    row->addWidget(new IconTile(icon, ink(), std::move(iconAssetName)), 0, Qt::AlignVCenter);
    row->addLayout(texts(title, subtitle), 1);
}

LegalSupportRow::LegalSupportRow(const QString& icon, const QString& title, const QString& subtitle,
                                 const QString& buttonTitle, const QString& urlString, std::function<void()> action,
                                 QWidget* parent)
    : QWidget(parent), m_urlString(urlString), m_action(std::move(action))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new IconTile(icon, ink()), 0, Qt::AlignVCenter);
    row->addLayout(texts(title, subtitle), 1);
    row->addSpacing(12);
    // Without an action or an address the button stays in the row but is disabled, muted and reads
    // "Unavailable".
    const bool target = hasTarget();
    kit::Button::Look look{target ? ink() : muted(), palette::softSurface(), line(), 12, 12, 8, true};
    look.disabledFill = palette::softSurface();
    look.disabledText = muted();
    m_button = new kit::Button(target ? buttonTitle : u"Unavailable"_s,
                               target ? u"arrow.up.right"_s : u"minus.circle"_s, look, [this] { performAction(); });
    m_button->setEnabled(target);
    // Gives "Privacy Policy: Open", so a screen reader can tell apart rows whose buttons share a
    // caption.
    m_button->setAccessibleName(title + u": "_s + m_button->text());
    row->addWidget(m_button, 0, Qt::AlignVCenter);
}

void LegalSupportRow::performAction()
{
    // The action wins when a row has both an action and an address.
    if (m_action) {
        m_action();
        return;
    }
    // hasTarget() asks only for a non-empty string; whether it parses as a URL is decided here,
    // and an invalid one opens nothing.
    const QUrl url(m_urlString, QUrl::StrictMode);
    if (m_urlString.isEmpty() || !url.isValid())
        return;
    workspace::openUrl(url);
}

} // namespace tolvane
