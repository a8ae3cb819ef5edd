/*
 * Shows the first-run flow: one page at a time in a page area, with a navigation bar below.
 * Buttons, page dots, arrow keys and swipes all ask the flow to move, and its pageChanged signal
 * leads to changePage, which builds the new page and animates from the old one. The animation
 * paints two still pictures on a layer above the live page, and finishTransition clears up however
 * the change ends. Keyboard and accessibility focus follow through a timer once the new page is in
 * place.
 */
#include "onboarding/OnboardingView.h"

#include "kit/KitAccessible.h"
#include "kit/KitPaint.h"
#include "onboarding/OnboardingBlocks.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingPages.h"
#include "onboarding/OnboardingProgressStore.h"
#include "onboarding/OnboardingServices.h"
#include "onboarding/showcase/ShowcaseColors.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "settings/updater/SoftwareUpdateManager.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
// The still pictures of a page change, painted over the page area while it runs.
class TransitionLayer : public QWidget {
public:
    explicit TransitionLayer(OnboardingView* view, QWidget* parent) : QWidget(parent), m_view(view)
    {
        // Clicks pass through to the live page beneath, so a running change does not block it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_view->paintTransition(painter, rect());
    }

private:
    OnboardingView* m_view;
};

qint64 monotonicMs()
{
    // Starts counting at the first call, so a value means something only in comparison with
    // another. An elapsed timer is used because a change of the system clock must not look like a
    // pause between scroll events.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
} // namespace

QVector<OnboardingPage> onboardingPagesFor(const SoftwareUpdateManager* updates)
{
    QVector<OnboardingPage> pages = allOnboardingPages();
    // Without a configured updater the page's choice would have no effect. Dropping it leaves
    // three pages, and setup moves from index 3 to 2.
    if (!updates || !updates->isUpdaterConfigured())
        pages.removeAll(OnboardingPage::updates);
    return pages;
}

OnboardingView::OnboardingView(OnboardingProgressStore& progress, OnboardingServices& services, bool reduceMotion,
                               QVector<OnboardingPage> pages, QWidget* parent)
    : QWidget(parent), m_flow(progress, std::move(pages)), m_services(services), m_preferences(progress.preferences()),
      m_reduceMotion(reduceMotion)
{
    setObjectName(u"OnboardingView"_s);
    showcase::setAppearance(this, Appearance::light);
    // The flow keeps the keyboard focus for its arrow keys: it reads as a group named after the page shown.
    kit::accessibility::makeGroup(this);
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 22, 40, 24);
    column->setSpacing(0);
    column->addSpacing(4);
    column->addWidget(new OnboardingIdentityHeader, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    m_pageArea = new QWidget;
    m_pageArea->setObjectName(u"onboarding-page-area"_s);
    m_pageArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The page area is a plain widget, so its resize and wheel events are handled in eventFilter.
    // Wheel events that the page's own widgets ignore travel up to it as well.
    m_pageArea->installEventFilter(this);
    column->addWidget(m_pageArea, 1);
    m_transitionLayer = new TransitionLayer(this, m_pageArea);

    column->addSpacing(14);
    auto* bar = new QWidget;
    bar->setFixedHeight(44);
    column->addWidget(bar);
    // Two layers: the arrows and steps centred, the page buttons at the edges.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(14);
    middle->addStretch(1);
    m_previous = new OnboardingArrowButton(OnboardingArrowButton::Direction::left, [this] { m_flow.goBack(); });
    middle->addWidget(m_previous, 0, Qt::AlignVCenter);
    m_steps = new OnboardingPageSteps(m_flow.pages(), [this](int i) { m_flow.goToPage(i); });
    middle->addWidget(m_steps, 0, Qt::AlignVCenter);
    m_next = new OnboardingArrowButton(OnboardingArrowButton::Direction::right, [this] { m_flow.advance(); });
    middle->addWidget(m_next, 0, Qt::AlignVCenter);
    middle->addStretch(1);

    auto* edges = new QHBoxLayout;
    edges->setSpacing(16);
    auto* leadingBox = new QWidget;
    // As wide as the box on the trailing side, so the bar keeps its balance when the title changes
    // between "Skip introduction" and "Back".
    leadingBox->setFixedWidth(190);
    auto* leadingLine = new QHBoxLayout(leadingBox);
    leadingLine->setContentsMargins(0, 0, 0, 0);
    m_leading = new OnboardingSecondaryButton(u"Skip introduction"_s, u"forward.end.fill"_s, [this] {
        // One button serves both roles, so the role is looked up at the click and not when the
        // button is made.
        if (m_flow.navigation().leading == OnboardingNavigation::Leading::skipIntroduction)
            m_flow.finishOnboarding();
        else
            m_flow.goBack();
    });
    leadingLine->addWidget(m_leading);
    leadingLine->addStretch(1);
    edges->addWidget(leadingBox);
    edges->addStretch(1);
    edges->addSpacing(180);
    edges->addStretch(1);
    auto* trailingBox = new QWidget;
    trailingBox->setFixedWidth(190);
    auto* trailingLine = new QHBoxLayout(trailingBox);
    trailingLine->setContentsMargins(0, 0, 0, 0);
    trailingLine->addStretch(1);
    m_continue = new OnboardingPrimaryButton(u"Continue"_s, u"arrow.right"_s, [this] { m_flow.advance(); });
    m_finish = new OnboardingPrimaryButton(u"Set Up Tolvane"_s, u"checkmark"_s, [this] { m_flow.finishOnboarding(); });
    trailingLine->addWidget(m_continue);
    trailingLine->addWidget(m_finish);
    edges->addWidget(trailingBox);

    auto* stack = new QGridLayout(bar);
    stack->setContentsMargins(0, 0, 0, 0);
    // Both layouts occupy the same grid cell and each spans the whole bar, so the arrows and steps
    // stay centred whatever the edge buttons show.
    stack->addLayout(middle, 0, 0);
    stack->addLayout(edges, 0, 0);

    // Runs from 0 to 1 for either kind of change; changePage sets the duration before each start.
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setTransitionProgress(value.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, &OnboardingView::finishTransition);

    m_focusTimer = new QTimer(this);
    m_focusTimer->setSingleShot(true);
    // A zero interval defers the work to the event loop, after the page change in progress has
    // completed. Several changes in a row restart the timer and lead to one announcement.
    m_focusTimer->setInterval(0);
    connect(m_focusTimer, &QTimer::timeout, this, [this] {
        if (!m_page)
            return;
        m_focusedIndex = m_flow.currentIndex();
        // On the page dots the focus moves to the dot of the page shown, which reads "Page 2 of 4: …".
        const QList<OnboardingPageStepButton*>& steps = m_steps->steps();
        if (auto* focused = qobject_cast<OnboardingPageStepButton*>(QApplication::focusWidget());
            focused && steps.contains(focused)) {
            // The second argument is the fallback for an index without a dot: the focus then stays
            // where it is.
            OnboardingPageStepButton* current = steps.value(m_focusedIndex, focused);
            if (current != focused) {
                current->setFocus(Qt::OtherFocusReason);
            } else {
                QAccessibleEvent again(current, QAccessible::Focus); // the pressed dot, now the current page
                QAccessible::updateAccessibility(&again);
            }
            return;
        }
        // Points assistive technology at the new page without moving the real keyboard focus, so
        // the arrow keys keep working.
        QAccessibleEvent event(m_page.data(), QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    });

    connect(&m_flow, &OnboardingFlow::pageChanged, this,
            [this](int from, int to, qreal direction) { changePage(from, to, direction, true); });

    // The first page is placed directly, with no transition. It comes from the clamped stored
    // index, which is written back only when the view is first shown.
    m_page = buildPage(m_flow.currentPage());
    placePage();
    updateNavigation();
}

// The animation is a child object and would outlive the view's own members, so it is stopped while
// everything its slots use still exists.
OnboardingView::~OnboardingView() { m_animation->stop(); }

// Returns null on the updates page, where neither button is shown.
OnboardingPrimaryButton* OnboardingView::trailingButton() const
{
    switch (m_flow.navigation().trailing) {
    case OnboardingNavigation::Trailing::proceed:
        return m_continue;
    case OnboardingNavigation::Trailing::finish:
        return m_finish;
    case OnboardingNavigation::Trailing::none:
        return nullptr;
    }
    return nullptr;
}

// The accessible name takes its number from the flow, so the flow must already stand on the page
// being built. The result is parented to the page area but stays hidden until placePage shows it.
QWidget* OnboardingView::buildPage(OnboardingPage page)
{
    QWidget* widget = nullptr;
    switch (page) {
    case OnboardingPage::promise:
        widget = new OnboardingPromisePage;
        break;
    case OnboardingPage::proof:
        widget = new OnboardingProofPage(m_reduceMotion);
        break;
    case OnboardingPage::updates:
        widget = new OnboardingUpdatesPage(
            [this] {
                // The answer is applied before advance, which replaces this page. Without an
                // update manager the flow still moves on.
                if (SoftwareUpdateManager* updates = m_services.updates())
                    updates->setAutomaticUpdates(true); // checks, then downloads
                m_flow.advance();
            },
            [this] {
                // Declining records the moment in UTC and switches the reminder off in the
                // manager, if there is one, before moving on.
                m_preferences.setDate(prefkeys::updatesReminderLastShown, QDateTime::currentDateTimeUtc());
                if (SoftwareUpdateManager* updates = m_services.updates())
                    updates->setShouldShowAutomaticUpdatesReminder(false);
                m_flow.advance();
            });
        break;
    case OnboardingPage::setup:
        widget = new OnboardingSetupPage(m_services.permissions());
        break;
    }
    widget->setParent(m_pageArea);
    widget->setAccessibleName(u"Onboarding page %1 of %2"_s.arg(m_flow.currentIndex() + 1).arg(m_flow.count()));
    return widget;
}

void OnboardingView::placePage()
{
    if (m_page) {
        m_page->setGeometry(m_pageArea->rect());
        m_page->show();
    }
    // The layer was created before the page, and newer siblings stack on top, so it has to be
    // raised again after each placement.
    m_transitionLayer->setGeometry(m_pageArea->rect());
    m_transitionLayer->raise();
}

bool OnboardingView::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

// Runs after the flow has moved, so it asks the flow for the new page and ignores the two indices.
void OnboardingView::changePage(int from, int to, qreal direction, bool animate)
{
    Q_UNUSED(from);
    Q_UNUSED(to);
    // A change during a running one starts from the page shown at that moment.
    if (isAnimating()) {
        // Stopping halfway does not emit finished, so the clean-up is called explicitly.
        m_animation->stop();
        finishTransition();
    }
    m_outgoing = m_page;
    const QSize area = m_pageArea->size();
    // The old page is captured before the new one covers it. If the view is hidden or the area is
    // empty the picture stays null, and that null is what selects the immediate swap further down.
    if (m_outgoing && animate && !area.isEmpty() && isVisible())
        m_fromPicture = m_outgoing->grab();
    m_page = buildPage(m_flow.currentPage());
    placePage();
    updateNavigation();
    // Recorded even when the change is not animated. Reduced motion replaces the slide with a fade
    // and ignores the direction.
    m_lastTransition = m_reduceMotion ? Transition::fade
                                      : (direction > 0 ? Transition::slideForward : Transition::slideBackward);
    m_lastTransitionMs = m_reduceMotion ? fadeMs : slideMs;
    if (!m_fromPicture.isNull()) {
        // The new page has only just been placed; applying its layout now makes the picture match
        // the arrangement that appears when the layer goes away.
        if (QLayout* layout = m_page->layout())
            layout->activate();
        m_toPicture = m_page->grab();
        // Progress still stands at 1 from the last change, so without this reset the first painted
        // frame could show the new page in full.
        setTransitionProgress(0);
        m_transitionLayer->show();
        m_transitionLayer->raise();
        m_animation->setDuration(m_lastTransitionMs);
        m_animation->start();
    } else {
        finishTransition();
    }
    scheduleAccessibilityFocus();
}

void OnboardingView::setTransitionProgress(qreal progress)
{
    m_progress = progress;
    m_transitionLayer->update();
}

void OnboardingView::paintTransition(QPainter& painter, const QRect& area) const
{
    // An opaque base hides the live page beneath, which would otherwise shine through the
    // half-transparent pictures of a fade.
    painter.fillRect(area, showcase::Colors(Appearance::light).background);
    const qreal p = m_progress;
    const qreal w = area.width();
    switch (m_lastTransition) {
    case Transition::fade:
        painter.setOpacity(1 - p);
        painter.drawPixmap(0, 0, m_fromPicture);
        painter.setOpacity(p);
        painter.drawPixmap(0, 0, m_toPicture);
        break;
    case Transition::slideForward:
        // With a width of 1000 and progress 0.25, the old page sits at -250 and the new one at
        // 750, so their edges stay joined. The backward case mirrors this with 250 and -750.
        painter.drawPixmap(QPointF(-w * p, 0), m_fromPicture);
        painter.drawPixmap(QPointF(w * (1 - p), 0), m_toPicture);
        break;
    case Transition::slideBackward:
        painter.drawPixmap(QPointF(w * p, 0), m_fromPicture);
        painter.drawPixmap(QPointF(-w * (1 - p), 0), m_toPicture);
        break;
    case Transition::none:
        painter.drawPixmap(0, 0, m_toPicture);
        break;
    }
}

// Reached when the animation ends, when a new change or a resize interrupts it, and directly when
// nothing is animated, so it has to work in each of these states.
void OnboardingView::finishTransition()
{
    if (m_animation->state() == QAbstractAnimation::Running)
        m_animation->stop();
    m_transitionLayer->hide();
    // Clearing the pictures frees their memory and also resets the null test in changePage; a
    // leftover picture would animate a change that should be immediate.
    m_fromPicture = QPixmap();
    m_toPicture = QPixmap();
    m_progress = 1;
    // Deletion is deferred because the change may have been started by a button on this very page,
    // whose click handler is still running.
    if (m_outgoing && m_outgoing != m_page)
        m_outgoing->deleteLater();
    m_outgoing = nullptr;
}

void OnboardingView::scheduleAccessibilityFocus()
{
    // A newer change supersedes a pending move, so the focus ends on the page shown.
    m_focusTimer->start();
}

void OnboardingView::updateNavigation()
{
    const OnboardingNavigation n = m_flow.navigation();
    setAccessibleName(onboardingPageTitle(m_flow.currentPage()));
    m_previous->setEnabled(n.previousEnabled);
    m_next->setEnabled(n.nextEnabled);
    // The steps animate only on a visible view with motion allowed; the constructor's call sets
    // them at once.
    m_steps->setCurrent(m_flow.currentIndex(), !m_reduceMotion && isVisible());
    const bool skips = n.leading == OnboardingNavigation::Leading::skipIntroduction;
    m_leading->setTitle(skips ? u"Skip introduction"_s : u"Back"_s);
    m_leading->setIcon(skips ? u"forward.end.fill"_s : u"chevron.left"_s);
    // On the updates page both conditions are false and neither button shows.
    m_continue->setVisible(n.trailing == OnboardingNavigation::Trailing::proceed);
    m_finish->setVisible(n.trailing == OnboardingNavigation::Trailing::finish);
    // A button that disappears takes the keyboard focus with it; the flow keeps it.
    if (!focusWidget() || !focusWidget()->isVisibleTo(this))
        setFocus(Qt::OtherFocusReason);
}

void OnboardingView::pressPrimary()
{
    // With no trailing button, Return and Enter do nothing, so the updates page needs an explicit
    // answer.
    if (OnboardingPrimaryButton* button = trailingButton())
        button->click();
}

void OnboardingView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        m_flow.goBack();
        break;
    case Qt::Key_Right:
        m_flow.advance();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pressPrimary();
        break;
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
        break; // nothing, and the window does not close
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted even when the flow could not move, such as Left on the first page, so the key does
    // not travel on to a parent widget.
    event->accept();
}

bool OnboardingView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pageArea) {
        if (event->type() == QEvent::Resize) {
            // The pictures were taken at the old size, so a running change is completed instead of
            // being drawn at the wrong scale.
            if (isAnimating())
                finishTransition();
            placePage();
        } else if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // Only the horizontal part is passed on, so purely vertical scrolling adds nothing
            // towards a swipe.
            const SwipeTracker::Swipe swipe = m_swipe.feed(wheel->pixelDelta().x(), !wheel->pixelDelta().isNull(),
                                                           wheel->phase(), monotonicMs());
            // The content follows the fingers: moving left brings in the next page, moving right
            // the previous one.
            if (swipe == SwipeTracker::Swipe::left)
                m_flow.advance();
            else if (swipe == SwipeTracker::Swipe::right)
                m_flow.goBack();
            // Touchpad scrolling is consumed here even when no swipe fired, while an ordinary
            // wheel event goes on to the default handling.
            if (!wheel->pixelDelta().isNull())
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing writes the index back and takes the focus; hiding the view and
    // showing it again leaves both alone.
    if (!m_appeared) {
        m_appeared = true;
        m_flow.appear();
        scheduleAccessibilityFocus();
        setFocus(Qt::OtherFocusReason);
    }
}

void OnboardingView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), showcase::Colors(Appearance::light).background);
}

} // namespace tolvane
