/*
 * Checks how application details are looked up, how HTML notes become plain text, and when a
 * what's-new announcement is shown. The announcement depends on one stored value, the last seen
 * version, which the last test carries from one manager to the next, so the order of its blocks
 * matters.
 */
#include "TestSupport.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "settings/BundleInfo.h"
#include "settings/WhatsNewManager.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tolvane;

TEST(BundleInfo, TextsAndFallbacks)
{
    // With no map given, the lookup uses the application's own information.
    EXPECT_EQ(bundleInfoString(u"CFBundleShortVersionString"_s), u"1.0.0"_s);
    const QVariantMap info{
        {u"text"_s, u"abc"_s}, {u"empty"_s, QString()}, {u"number"_s, 3}, {u"list"_s, QStringList{}}};
    EXPECT_EQ(bundleInfoString(u"text"_s, info), u"abc"_s);
    // An empty string is still text and is returned as it is; the dash stands for a missing key or
    // a value of another type. The number 3 gives a dash too, though QVariant could convert it.
    EXPECT_EQ(bundleInfoString(u"empty"_s, info), QString());
    EXPECT_EQ(bundleInfoString(u"number"_s, info), u"-"_s);
    EXPECT_EQ(bundleInfoString(u"list"_s, info), u"-"_s);
    EXPECT_EQ(bundleInfoString(u"CFBundleVersion"_s, {}), u"-"_s);
}

TEST(BundleInfo, PlainTextFromHtml)
{
    // "Fixes & speed" is 13 characters long, so the comparison stops before the list, whose layout
    // isn't fixed here.
    EXPECT_EQ(plainTextFromHTML(u"  <p>Fixes &amp; <b>speed</b></p>\n<ul><li>One</li></ul>  "_s).left(13),
              u"Fixes & speed"_s);
    EXPECT_EQ(plainTextFromHTML(QString()), QString());
    // Images and style sheets are never fetched; the object character is dropped.
    const QString withImage = u"<img src=\"file:///etc/passwd\"><img src=\"https://x.invalid/a.png\">Notes"_s;
    EXPECT_EQ(plainTextFromHTML(withImage), u"Notes"_s);
    // Two spaces on top of the largest input put it over the limit. They also show that nothing
    // was processed, since a converted text would have lost its leading spaces.
    const QString huge = u"  "_s + QString(plainTextLargestInput, u'x');
    EXPECT_EQ(plainTextFromHTML(huge), huge) << "too large: returned unchanged";
}

TEST(WhatsNew, Cases)
{
    Preferences preferences(test::makeTempFolder(u"whatsnew"_s) + u"/prefs.json"_s);
    {
        // Uses the built-in table. With no notes to show for this version, it is recorded as seen
        // straight away.
        WhatsNewManager shipped(preferences, u"2.4.0"_s);
        shipped.checkForAnnouncement();
        EXPECT_FALSE(shipped.pendingAnnouncement());
        EXPECT_EQ(preferences.stringValue(prefkeys::updatesLastSeenVersion), u"2.4.0"_s);
    }
    // Steps the stored version back, so that 2.4.0 counts as an update for the next manager.
    preferences.setString(prefkeys::updatesLastSeenVersion, u"2.3.0"_s);
    const WhatsNewManager::Table table{{u"2.4.0"_s, {u"Faster"_s, u"Fixes"_s}}, {u"2.5.0"_s, {}}};
    WhatsNewManager manager(preferences, u"2.4.0"_s, table);
    // Called before a check, so there is nothing to close and the stored version must not move.
    manager.markAnnouncementSeen();
    EXPECT_EQ(preferences.stringValue(prefkeys::updatesLastSeenVersion), u"2.3.0"_s) << "nothing pending";
    manager.checkForAnnouncement();
    // A second check must neither drop nor replace the pending announcement.
    manager.checkForAnnouncement();
    ASSERT_TRUE(manager.pendingAnnouncement());
    EXPECT_EQ(*manager.pendingAnnouncement(), (WhatsNewAnnouncement{u"2.4.0"_s, {u"Faster"_s, u"Fixes"_s}}));
    EXPECT_EQ(preferences.stringValue(prefkeys::updatesLastSeenVersion), u"2.3.0"_s) << "stored only once closed";
    manager.markAnnouncementSeen();
    EXPECT_EQ(preferences.stringValue(prefkeys::updatesLastSeenVersion), u"2.4.0"_s);
    manager.checkForAnnouncement();
    EXPECT_FALSE(manager.pendingAnnouncement());

    // Version 2.5.0 is in the table but has an empty list of notes, which is treated like no
    // entry: nothing to show, version stored at once.
    WhatsNewManager empty(preferences, u"2.5.0"_s, table);
    empty.checkForAnnouncement();
    EXPECT_FALSE(empty.pendingAnnouncement());
    EXPECT_EQ(preferences.stringValue(prefkeys::updatesLastSeenVersion), u"2.5.0"_s);

    // The stored version is now 2.5.0, newer than this manager's 2.3.0. It is overwritten with the
    // lower one, so a later update counts as new again.
    WhatsNewManager downgrade(preferences, u"2.3.0"_s, table);
    downgrade.checkForAnnouncement();
    EXPECT_EQ(preferences.stringValue(prefkeys::updatesLastSeenVersion), u"2.3.0"_s);

    // A missing value, as opposed to an older one, is what a first start looks like.
    preferences.remove(prefkeys::updatesLastSeenVersion);
    WhatsNewManager first(preferences, u"2.4.0"_s, table);
    first.checkForAnnouncement();
    EXPECT_TRUE(first.pendingAnnouncement()) << "a first start with notes shows them";
}
