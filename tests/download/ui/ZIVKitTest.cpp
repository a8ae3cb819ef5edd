// The download screens' kit: the formatters, the bar's fill, the buttons while disabled, the choice row, the four
// problem cards and the sign-in help.
#include "download/ui/ZIVKit.h"
#include "download/ui/ZIVNoticeCards.h"
#include "kit/KitColors.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tolvane;
using namespace Qt::StringLiterals;
using K = DownloaderError::Kind;

// Pairs inputs with exact labels. Missing, zero, negative, NaN and infinite lengths share the
// placeholder, but a positive value under one second counts as known and reads 0:00. Fractions are
// cut, not rounded, so 59.9 stays 0:59. The hour part appears from 3600 on, and the minutes are
// then padded to two digits.
TEST(ZIVFormatters, ClockDurationTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 1e19 is finite but beyond the signed 64-bit range (about 9.2e18), where a cast to an integer
    // is undefined, so it must take the placeholder as well.
    const std::vector<std::pair<std::optional<double>, QString>> cases{
        {std::nullopt, u"--:--"_s}, {0.0, u"--:--"_s},    {-3.0, u"--:--"_s},     {nan, u"--:--"_s},
        {inf, u"--:--"_s},          {1e19, u"--:--"_s},   {0.4, u"0:00"_s},       {59.9, u"0:59"_s},
        {60.0, u"1:00"_s},          {3599.0, u"59:59"_s}, {3600.0, u"1:00:00"_s}, {36000.0, u"10:00:00"_s}};
    // An absent input has no number to print, so a failure shows -1 for it; no row uses -1 itself.
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(ziv::formatClockDuration(input), expected) << (input ? *input : -1);
}

// Three formatters that treat zero differently: a rate of 0.0 is unknown, zero seconds left is
// still being calculated, and a fraction of 0.0 is a real 0%. Keep these rules apart when sharing
// code between them.
TEST(ZIVFormatters, RateTimeLeftAndPercentTables)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The unknown check looks at the raw value, before truncation. That is why 0.0 gives the
    // dashes here while 0.9, which also truncates to 0 bytes, gives a real rate below.
    for (std::optional<double> none :
         {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(-5.0), std::optional<double>(nan),
          std::optional<double>(std::numeric_limits<double>::infinity())})
        EXPECT_EQ(ziv::formatTransferRate(none), u"--"_s);
    // Truncated to whole bytes: 0.9 is the byte rule's zero.
    EXPECT_EQ(ziv::formatTransferRate(0.9), u"Zero KB/s"_s);
    // Units are decimal: 1'500'000.7 truncates to 1,500,000 bytes, which divided by 1,000,000 is
    // 1.5 MB.
    EXPECT_EQ(ziv::formatTransferRate(1'500'000.7), u"1.5 MB/s"_s);

    // Minutes do not roll over into hours: 3661 is 61 × 60 + 1 and reads 61m 1s, and 7200 reads
    // 120m 0s. Seconds are not padded, and from 60 on they are shown even when they are 0.
    const std::vector<std::pair<std::optional<int>, QString>> left{{std::nullopt, u"Calculating\u2026"_s},
                                                                   {0, u"Calculating\u2026"_s},
                                                                   {-4, u"Calculating\u2026"_s},
                                                                   {1, u"1s"_s},
                                                                   {59, u"59s"_s},
                                                                   {60, u"1m 0s"_s},
                                                                   {61, u"1m 1s"_s},
                                                                   {3661, u"61m 1s"_s},
                                                                   {7200, u"120m 0s"_s}};
    for (const auto& [input, expected] : left)
        EXPECT_EQ(ziv::formatTimeLeft(input), expected);

    // Percent rounds to the nearest whole number, unlike the clock: 0.005 is 0.5 % and reads 1%,
    // while 0.994 is 99.4 % and reads 99%. 1e30 is finite but far too large for an integer
    // percentage, so it is treated like NaN.
    const std::vector<std::pair<std::optional<double>, QString>> percent{
        {std::nullopt, u"--"_s}, {0.0, u"0%"_s}, {0.005, u"1%"_s}, {0.994, u"99%"_s},
        {1.0, u"100%"_s},        {nan, u"--"_s}, {1e30, u"--"_s}};
    for (const auto& [input, expected] : percent)
        EXPECT_EQ(ziv::formatPercent(input), expected);
}

// Both the received and the total count must be known for a fraction to exist. An unknown fraction
// then still has a width of its own, so the bar can show that something is going on.
TEST(ZIVProgress, FractionRuleAndFillWidth)
{
    EXPECT_FALSE(ziv::progressFraction(std::nullopt, 100));
    EXPECT_FALSE(ziv::progressFraction(10, std::nullopt));
    EXPECT_FALSE(ziv::progressFraction(10, 0)); // a total below 1 is unknown
    EXPECT_DOUBLE_EQ(*ziv::progressFraction(25, 100), 0.25);
    EXPECT_DOUBLE_EQ(*ziv::progressFraction(150, 100), 1.0); // capped at 1

    // 0.06 × 200 = 12. A known 0.0 draws nothing, so "not known yet" and "nothing received yet"
    // look different.
    EXPECT_DOUBLE_EQ(ziv::progressFillWidth(std::nullopt, 200), 12); // the 6 % stub
    EXPECT_DOUBLE_EQ(ziv::progressFillWidth(0.0, 200), 0);
    EXPECT_DOUBLE_EQ(ziv::progressFillWidth(1.0, 200), 200);
    // The width is capped here too, although progressFraction already stops at 1, because a caller
    // may pass a fraction from elsewhere.
    EXPECT_DOUBLE_EQ(ziv::progressFillWidth(1.7, 200), 200);
}

// Takes both buttons through the disabled state and back, with one shared counter. Mouse, keyboard
// and click() are separate ways in, and the disabled state has to stop those tried here.
TEST(ZIVButtons, DisabledFacesCallNothing)
{
    int calls = 0;
    ZIVPrimaryButton primary(u"Fetch Video"_s, u"arrow.down.circle"_s, true, [&] { ++calls; });
    ZIVSecondaryButton secondary(u"Choose Folder"_s, u"folder"_s, true, [&] { ++calls; });
    // mouseClick aims at the centre of the widget by default, so the buttons get their natural
    // size before they are shown and clicked.
    primary.resize(primary.sizeHint());
    secondary.resize(secondary.sizeHint());
    primary.show();
    secondary.show();
    QTest::mouseClick(&primary, Qt::LeftButton);
    primary.click();
    secondary.click();
    EXPECT_EQ(calls, 0);
    // The primary shows it only by its grey fill; the secondary fades to half.
    EXPECT_EQ(primary.look().disabledFill, kit::colors::disabledFill());
    // No effect on the primary: fading it as well would dim the grey fill a second time.
    EXPECT_EQ(primary.graphicsEffect(), nullptr);
    ASSERT_NE(secondary.graphicsEffect(), nullptr);
    EXPECT_EQ(primary.focusPolicy(), Qt::NoFocus);

    primary.setUnavailable(false);
    secondary.setUnavailable(false);
    // Enabling removes the effect altogether instead of leaving one at full opacity.
    EXPECT_EQ(secondary.graphicsEffect(), nullptr);
    QTest::mouseClick(&primary, Qt::LeftButton);
    primary.setFocus();
    QTest::keyClick(&primary, Qt::Key_Space);
    secondary.click();
    // One mouse click and one Space on the primary plus one click() on the secondary make 3; the
    // earlier disabled clicks added nothing.
    EXPECT_EQ(calls, 3);
}

// The row gets a getter and a setter, and the value itself lives in the test. A click goes out
// through the setter, and the selection is taken from the getter, so the row follows its owner.
TEST(ZIVChoiceRowTest, SelectionFollowsTheValueAndOutsideValuesSelectNothing)
{
    int value = 1;
    std::vector<int> set;
    ZIVChoiceRow<int> row(
        {0, 1, 2}, [](int i) { return QString::number(i); }, [&] { return value; },
        [&](int v) {
            set.push_back(v);
            value = v;
        });
    EXPECT_EQ(row.selectedIndex(), 1);
    // Clicking the selected chip is not filtered out: the setter receives 1 again, which is why
    // the list below starts with 1.
    row.chips()[1]->click(); // the selected one sets again
    row.chips()[2]->click();
    EXPECT_EQ(set, (std::vector<int>{1, 2}));
    EXPECT_EQ(row.selectedIndex(), 2);
    // This changes the value without a click, so sync() has to tell the row. 9 is not among the
    // choices 0, 1 and 2, and the index becomes -1 instead of staying at 2.
    value = 9;
    row.sync();
    EXPECT_EQ(row.selectedIndex(), -1);
}

// A secondary button needs both a title and something to call. With just one of them the card
// leaves it out and keeps the primary, so no button appears without a label or an effect.
TEST(ZIVNoticeCardsTest, CustomerErrorCardShowsTheSecondaryOnlyWithTitleAndAction)
{
    int primary = 0;
    int secondary = 0;
    ZIVCustomerErrorCard both(
        u"T"_s, u"M"_s, u"Try Again"_s, [&] { ++primary; }, u"Contact Support"_s, [&] { ++secondary; }, {});
    ASSERT_EQ(both.buttons().size(), 2);
    both.button(u"Contact Support"_s)->click();
    both.button(u"Try Again"_s)->click();
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(secondary, 1);
    EXPECT_EQ(both.tint(), kit::colors::danger());
    // An empty function object stands for "no action" here, and std::nullopt in the next card for
    // "no title".
    ZIVCustomerErrorCard titleOnly(u"T"_s, u"M"_s, u"Try Again"_s, {}, u"Contact Support"_s, {}, {});
    ZIVCustomerErrorCard actionOnly(u"T"_s, u"M"_s, u"Try Again"_s, {}, std::nullopt, [] {}, {});
    EXPECT_EQ(titleOnly.buttons().size(), 1);
    EXPECT_EQ(actionOnly.buttons().size(), 1);
    ASSERT_NE(both.details(), nullptr);
    EXPECT_FALSE(both.details()->isExpanded());
}

// Maps each engine status to the card's text, button, spinner and details. Three statuses give the
// same "needs an update" card, among them a ready engine whose second argument is true.
TEST(ZIVNoticeCardsTest, EngineNoticeRows)
{
    struct Case {
        DownloaderEngineStatus status;
        QString title;
        QString message;
        QString button;
        bool disabled;
        bool spinner;
        bool details;
    };
    const QString needs = u"Tolvane needs to update its video engine before checking this link."_s;
    const std::vector<Case> cases{{DownloaderEngineStatus::updateFailed({}),
                                   u"Could not update downloader"_s,
                                   {},
                                   u"Try Again"_s,
                                   false,
                                   false,
                                   true},
                                  {DownloaderEngineStatus::updating(), u"Updating downloader\u2026"_s,
                                   u"Downloading the latest video engine. This won't take long."_s, u"Updating\u2026"_s,
                                   true, true, false},
                                  {DownloaderEngineStatus::ready(u"1"_s, true), u"Downloader needs an update"_s, needs,
                                   u"Update Downloader"_s, false, false, false},
                                  {DownloaderEngineStatus::unknown(), u"Downloader needs an update"_s, needs,
                                   u"Update Downloader"_s, false, false, false},
                                  {DownloaderEngineStatus::updateRequired(), u"Downloader needs an update"_s, needs,
                                   u"Update Downloader"_s, false, false, false}};
    for (const Case& c : cases) {
        // Counter and card are new for each row, so a click in one row cannot count in the next.
        int updates = 0;
        ZIVEngineUpdateNotice card(c.status, [&] { ++updates; }, {});
        EXPECT_EQ(card.title(), c.title);
        EXPECT_EQ(card.messages(), QStringList{c.message});
        ASSERT_EQ(card.buttons().size(), 1);
        EXPECT_EQ(card.buttons()[0]->text(), c.button);
        EXPECT_EQ(card.buttons()[0]->isUnavailable(), c.disabled);
        EXPECT_EQ(card.spinner() != nullptr, c.spinner);
        EXPECT_EQ(card.details() != nullptr, c.details);
        // The click is sent in the updating row too, where the button is disabled and the count
        // must stay 0.
        card.buttons()[0]->click();
        EXPECT_EQ(updates, c.disabled ? 0 : 1);
        EXPECT_EQ(card.tint(), kit::colors::gold());
    }
}

// Goes through the four combinations of the two flags. The cool-down alone picks the retry text,
// retrying alone picks the spinner, and either of them disables the button. So {true, false} reads
// Retry, yet is disabled and spinning.
TEST(ZIVNoticeCardsTest, BlockedSiteCardPerRetryAndCooldown)
{
    struct Case {
        bool retrying;
        bool cooldown;
        QString retry;
        bool disabled;
    };
    for (const Case& c : {Case{true, true, u"Wait a moment\u2026"_s, true}, Case{true, false, u"Retry"_s, true},
                          Case{false, true, u"Wait a moment\u2026"_s, true}, Case{false, false, u"Retry"_s, false}}) {
        ZIVBlockedSiteRecoveryCard card(c.retrying, c.cooldown, {}, {}, {}, {});
        ASSERT_EQ(card.buttons().size(), 3);
        EXPECT_EQ(card.buttons()[0]->text(), c.retry);
        EXPECT_EQ(card.buttons()[0]->isUnavailable(), c.disabled);
        EXPECT_EQ(card.spinner() != nullptr, c.retrying);
        // The other two ways out stay usable in each state, so a running retry or cool-down does
        // not leave the user stuck.
        EXPECT_FALSE(card.button(u"Open Link in Browser"_s)->isUnavailable());
        EXPECT_FALSE(card.button(u"Update Downloader"_s)->isUnavailable());
        EXPECT_EQ(card.button(u"Open Link in Browser"_s)->icon(), u"safari"_s);
        EXPECT_EQ(card.messages().size(), 2);
        EXPECT_NE(card.details(), nullptr);
    }
}

// The kind of error decides which repairs are offered. A damaged override can be reset or tried
// again, a damaged bundled runtime offers a download of the application, and the network and
// unknown errors get no button.
TEST(ZIVNoticeCardsTest, StartupCardTitlesAndActions)
{
    struct Case {
        DownloaderError error;
        QString title;
        QStringList buttons;
        QList<kit::Button::Style> kinds;
    };
    using BK = kit::Button::Style;
    const std::vector<Case> cases{{K::downloaderOverrideDamaged,
                                   u"The downloader could not start"_s,
                                   {u"Reset Downloader"_s, u"Try Again"_s},
                                   {BK::pagePrimary, BK::pageSecondary}},
                                  {K::bundledRuntimeMissingOrDamaged,
                                   u"Download Videos needs to be repaired"_s,
                                   {u"Download Tolvane"_s},
                                   {BK::pagePrimary}},
                                  {K::network, u"Downloader could not start"_s, {}, {}},
                                  {DownloaderError::unknown(u"x"_s), u"Downloader could not start"_s, {}, {}}};
    for (const Case& c : cases) {
        ZIVDownloaderStartupFailureCard card(c.error, {}, {}, {}, {});
        EXPECT_EQ(card.title(), c.title);
        // The expected message comes from the error itself, so rewording it there does not break
        // this test.
        EXPECT_EQ(card.messages(), QStringList{c.error.userMessage()});
        QStringList titles;
        QList<BK> kinds;
        for (kit::Button* b : card.buttons()) {
            titles << b->text();
            kinds << b->style().value();
        }
        // Whole lists are compared, so the order and number of buttons count too; a card without
        // buttons must give two empty lists.
        EXPECT_EQ(titles, c.buttons);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_NE(card.details(), nullptr);
    }
}

// The section reads and sets the source through callbacks, like the choice row, but the custom row
// goes to the file chooser instead of the setter.
TEST(ZIVAdvancedAccess, RowsSetTheSourceAndTheCustomRowOnlyAsksForAFile)
{
    // Starts on the custom source, so the missing file name below is due to no file being stored,
    // not to the source.
    DownloadCookieSource source = DownloadCookieSource::customFile;
    std::vector<DownloadCookieSource> set;
    int chooser = 0;
    ZIVAdvancedAccessSection section([&] { return source; },
                                     [&](DownloadCookieSource s) {
                                         set.push_back(s);
                                         source = s;
                                     },
                                     std::nullopt, [&] { ++chooser; });
    EXPECT_FALSE(section.isExpanded());
    // Custom selected, no file stored: no name.
    EXPECT_FALSE(section.shownFileName());
    section.sync(u"cookies.txt"_s);
    EXPECT_EQ(section.shownFileName(), u"cookies.txt"_s);

    // Each click asks for a file, even with custom already selected, so the user can replace the
    // stored one. The source is not set by the click itself.
    section.row(DownloadCookieSource::customFile)->click();
    section.row(DownloadCookieSource::customFile)->click();
    EXPECT_EQ(chooser, 2);
    EXPECT_TRUE(set.empty());

    section.row(DownloadCookieSource::firefox)->click();
    section.row(DownloadCookieSource::firefox)->click(); // the same value once more
    EXPECT_EQ(set, (std::vector{DownloadCookieSource::firefox, DownloadCookieSource::firefox}));
    // The file name shows only while the custom source is chosen.
    EXPECT_FALSE(section.shownFileName());

    // Safari's cookies cannot be read here: listed, disabled, and a click changes nothing.
    QAbstractButton* safari = section.row(DownloadCookieSource::safari);
    EXPECT_FALSE(safari->isEnabled());
    safari->click();
    EXPECT_EQ(set.size(), 2u);
    // The disabled row blocks choosing Safari, not holding it: sync() accepts the value, and the
    // file name stays hidden because the source is not custom.
    source = DownloadCookieSource::safari; // a stored value stays valid
    section.sync(u"cookies.txt"_s);
    EXPECT_FALSE(section.shownFileName());
}
