/*
 * Builds the widgets for the pages of the first-run flow, each a centred column of a header above
 * its own content. The pages know nothing of the pager: the updates page reports its answers
 * through callbacks, and the setup page takes a snapshot of the permission state. The promise and
 * proof pages hand their miniature to a shared base class, which resizes it whenever the page area
 * changes. On the proof page one selected feature drives the selector, the caption and the canvas
 * together.
 */
#include "onboarding/OnboardingPages.h"

#include "kit/KitLabel.h"
#include "onboarding/OnboardingBlocks.h"
#include "onboarding/OnboardingFlow.h"
#include "onboarding/showcase/CentredText.h"
#include "onboarding/showcase/CrossFade.h"
#include "onboarding/showcase/FeatureSelector.h"
#include "onboarding/showcase/HomeMiniPreview.h"
#include "onboarding/showcase/PermissionPurposeCard.h"
#include "onboarding/showcase/ShowcaseColors.h"
#include "onboarding/showcase/SymbolMark.h"

#include <QBoxLayout>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

// Each side is scaled and bounded on its own, so the proportions vary with the area. An area of
// 1000 by 700 gives 720 by 378; one of 800 by 500 would give 576 by 270 and is raised to the
// minimum of 700 by 320.
QSize onboardingMiniatureSize(QSize available)
{
    const qreal w = std::min(std::max(0.72 * available.width(), 700.0), 980.0);
    const qreal h = std::min(std::max(0.54 * available.height(), 320.0), 480.0);
    return {int(std::lround(w)), int(std::lround(h))};
}

OnboardingPageHeader::OnboardingPageHeader(const QString& title, const QString& copy, QWidget* parent) : QWidget(parent)
{
    const showcase::Colors c = showcase::colorsOf(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    auto* heading = new kit::KitLabel(title, showcase::font(28, QFont::DemiBold), c.textPrimary,
                                      kit::KitLabel::Lines::elide);
    // Gives assistive technology the full title, independent of how much of it the elided label
    // can draw.
    heading->setAccessibleName(title);
    // Marks the text as a heading for screen readers through the description, next to the name
    // that holds the title itself.
    heading->setAccessibleDescription(u"Heading"_s);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    auto* text = showcase::centredText(copy, showcase::font(14), c.textSecondary);
    showcase::fitWidth(text, 620);
    column->addWidget(text, 0, Qt::AlignHCenter);
}

void OnboardingMiniaturePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The miniature stays null until a subclass constructor assigns it, and a page without one
    // only gets the default handling. A fixed size is set because the columns centre the miniature
    // instead of stretching it.
    if (m_miniature)
        m_miniature->setFixedSize(onboardingMiniatureSize(event->size()));
}

OnboardingPromisePage::OnboardingPromisePage(QWidget* parent) : OnboardingMiniaturePage(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // vertically centred.
    column->addStretch(1);
    column->addWidget(
        new OnboardingPageHeader(
            onboardingPageTitle(OnboardingPage::promise),
            u"Handle PDFs, downloads, battery alerts and everyday desktop controls from one organised app."_s),
        0, Qt::AlignHCenter);
    // Assigning the base class member is what makes the miniature follow the page size; the layout
    // gives the widget its parent.
    m_miniature = new TolvaneHomeMiniPreview;
    column->addWidget(m_miniature, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

OnboardingProofPage::OnboardingProofPage(bool reduceMotion, QWidget* parent)
    : OnboardingMiniaturePage(parent), m_reduceMotion(reduceMotion)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(new OnboardingPageHeader(onboardingPageTitle(OnboardingPage::proof),
                                               u"Choose a tool and explore the workflow before you begin."_s),
                      0, Qt::AlignHCenter);
    column->addSpacing(2);
    // The selector, caption and canvas all start from m_selected, so they agree before the first
    // choice. Later choices come back through select, which keeps them in step.
    m_selector = new FeatureSelectorBar(m_selected, [this](TolvaneFeature f) { select(f); });
    column->addWidget(m_selector, 0, Qt::AlignHCenter);
    m_caption = new FeatureOutcomeCaption(m_selected);
    column->addWidget(m_caption, 0, Qt::AlignHCenter);
    m_canvas = new FeaturePreviewCanvas(m_selected);
    // The same widget under two names: the base class sizes it through m_miniature, while select
    // needs the canvas type to change its feature.
    m_miniature = m_canvas;
    column->addWidget(m_canvas, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void OnboardingProofPage::select(TolvaneFeature feature)
{
    if (feature == m_selected)
        return;
    // Updated before the children are told, so a callback arriving from them with the same feature
    // ends at the test above instead of starting another round.
    m_selected = feature;
    // The fades start while the caption and canvas still show the old feature; the setters below
    // then switch the content. A hidden page switches at once, since nobody would see the fade.
    // Only the canvas's content area fades, not the canvas as a whole.
    if (!m_reduceMotion && isVisible()) {
        showcase::crossFade(m_caption, showcase::featureFadeMs);
        showcase::crossFade(m_canvas->contentArea(), showcase::featureFadeMs);
    }
    m_selector->setSelection(feature);
    m_caption->setFeature(feature);
    m_canvas->setFeature(feature);
}

// The page neither stores the answer nor moves on by itself. Both callbacks are taken by value and
// moved into their buttons, so whatever they capture must outlive this page.
OnboardingUpdatesPage::OnboardingUpdatesPage(std::function<void()> onEnable, std::function<void()> onNotNow,
                                             QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addStretch(1);
    column->addWidget(
        new OnboardingHero(OnboardingHero::Kind::symbol, u"arrow.triangle.2.circlepath.circle.fill"_s, 116), 0,
        Qt::AlignHCenter);
    column->addWidget(new OnboardingPageHeader(onboardingPageTitle(OnboardingPage::updates),
                                               u"Tolvane can check for updates in the background and install them "
                                               "automatically. You can change this anytime in Settings."_s),
                      0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* enable = new OnboardingPrimaryButton(u"Enable Automatic Updates"_s, u"checkmark.circle.fill"_s,
                                               std::move(onEnable));
    enable->setObjectName(u"onboarding-enable-updates"_s);
    buttons->addWidget(enable, 0, Qt::AlignVCenter);
    auto* notNow = new OnboardingSecondaryButton(u"Not Now"_s, u"xmark"_s, std::move(onNotNow));
    notNow->setObjectName(u"onboarding-not-now"_s);
    buttons->addWidget(notNow, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
}

// Reads the permissions once, while building. A later change does not alter the cards of an
// existing page; a newly built page picks it up.
OnboardingSetupPage::OnboardingSetupPage(const PermissionState& permissions, QWidget* parent) : QWidget(parent)
{
    const showcase::Colors c = showcase::colorsOf(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new OnboardingPageHeader(onboardingPageTitle(OnboardingPage::setup),
                                               u"Tolvane explains each permission before the system asks for it."_s),
                      0, Qt::AlignHCenter);
    auto* cardsBox = new QWidget;
    cardsBox->setObjectName(u"onboarding-purpose-cards"_s);
    // The same 720 enters the card width calculation below, as does the spacing of 14, so these
    // numbers must change together.
    cardsBox->setFixedWidth(720);
    auto* cards = new QHBoxLayout(cardsBox);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(14);
    cards->addWidget(new PermissionPurposeCard(u"keyboard.badge.eye"_s, u"Accessibility"_s,
                                               u"Lets Tolvane perform the desktop controls you choose."_s, false));
    cards->addWidget(new PermissionPurposeCard(u"bell.badge.fill"_s, u"Notifications"_s,
                                               u"Lets Tolvane deliver battery and charging alerts."_s, false));
    // The sensor card is present either way and only changes its text and state, whereas the lid
    // card below is left out entirely where it does not apply. That gives three cards or four.
    if (permissions.knockHardwareSupported)
        cards->addWidget(new PermissionPurposeCard(u"sensor.tag.radiowaves.forward.fill"_s, u"Sensor Access"_s,
                                                   u"Enables Dudar Udi Dev on supported laptops."_s, false));
    else
        cards->addWidget(new PermissionPurposeCard(u"sensor.tag.radiowaves.forward.fill"_s, u"Sensor Access"_s,
                                                   u"Not available on this computer. Every other Tolvane tool still "
                                                   "works."_s,
                                                   true, u"Not available"_s));
    if (permissions.lidClosedAwakeApplicable)
        cards->addWidget(new PermissionPurposeCard(
            u"laptopcomputer"_s, u"Background Power Control"_s,
            u"Enables Lid-Closed Awake so your computer can keep running with the lid shut."_s, false));
    // The cards share the row equally and all take the height the tallest one's texts need.
    const auto purposeCards = cardsBox->findChildren<PermissionPurposeCard*>();
    // Four cards give (720 - 42) / 4 = 169 and three give (720 - 28) / 3 = 230, both rounded down.
    // Measuring at the slightly smaller width avoids underestimating how far the texts wrap. The
    // count comes from the children, so the cards must all have been added before this point.
    const int cardWidth = (720 - 14 * int(purposeCards.size() - 1)) / int(purposeCards.size());
    int cardHeight = 0;
    for (auto* card : purposeCards) {
        // Ignoring the width hints lets the row divide evenly; otherwise a card with longer text
        // could claim more room than its neighbours.
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Asks the card's layout directly, so each card must have one, with a height that depends
        // on its width.
        cardHeight = std::max(cardHeight, card->layout()->heightForWidth(cardWidth));
    }
    cardsBox->setFixedHeight(cardHeight);
    column->addWidget(cardsBox, 0, Qt::AlignHCenter);
    auto* note = new QHBoxLayout;
    note->setSpacing(6);
    note->addStretch(1);
    note->addWidget(new showcase::SymbolMark(u"info.circle.fill"_s, 11.5, c.textSecondary), 0, Qt::AlignVCenter);
    note->addWidget(new kit::KitLabel(u"Knock input is optional. Compatible non-knock tools remain available."_s,
                                      showcase::font(11.5, QFont::Medium), c.textSecondary,
                                      kit::KitLabel::Lines::single),
                    0, Qt::AlignVCenter);
    note->addStretch(1);
    column->addLayout(note);
    column->addStretch(1);
}

// Collects the titles from the card widgets themselves, so the list matches what the constructor
// decided to add.
QStringList OnboardingSetupPage::cardTitles() const
{
    QStringList titles;
    for (auto* card : findChildren<PermissionPurposeCard*>())
        titles << card->title();
    return titles;
}

} // namespace tolvane
