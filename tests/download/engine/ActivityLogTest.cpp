#include "download/engine/DownloaderEngineManager.h"
#include "download/engine/LinkScanner.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

TEST(ActivityLog, KeepsTheNewestSixtyLines)
{
    for (int i = 0; i < 61; ++i)
        DownloaderEngineManager::appendLog(u"ring %1"_s.arg(i));
    const QStringList lines = DownloaderEngineManager::activityLog();
    ASSERT_EQ(lines.size(), 60);
    EXPECT_TRUE(lines.first().endsWith(u"] ring 1"_s));
    EXPECT_TRUE(lines.last().endsWith(u"] ring 60"_s));
    EXPECT_EQ(DownloaderEngineManager::activityLine(QTime(9, 5, 3, 7), u"hello"_s), u"[09:05:03.007] hello"_s);
}

TEST(ActivityLog, RedactsLinks)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {u"see https://www.Example.com/watch?v=abc&t=1 now"_s, u"see https://www.Example.com/[redacted] now"_s},
        {u"HTTPS://Video.Example.ORG:8443/a/b"_s, u"https://Video.Example.ORG/[redacted]"_s},
        {u"user https://me:secret@host.test/x."_s, u"user https://host.test/[redacted]."_s},
        {u"bare example.com/path?q=1 here"_s, u"bare http://example.com/[redacted] here"_s},
        {u"(see https://a.example/x)"_s, u"(see https://a.example/[redacted])"_s},
        {u"ftp://files.example.com/x stays"_s, u"ftp://files.example.com/x stays"_s},
        {u"broken https:// and the rest\nof it"_s, u"broken [redacted-url]"_s},
        {u"two http://a.test/1 and http://b.test/2"_s, u"two http://a.test/[redacted] and http://b.test/[redacted]"_s},
        {u"clip.mp4 and 1.5 and mail me@example.com"_s, u"clip.mp4 and 1.5 and mail me@example.com"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloaderEngineManager::redactURLs(c.in), c.out) << c.in.toStdString();
}

TEST(LinkScanner, KeepsHostCaseAndDropsTrailingPunctuation)
{
    const auto found = links::scan(u"Try HTTP://WWW.Site.TEST/x, or www.Other.test."_s);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].scheme, u"http"_s);
    EXPECT_EQ(found[0].host, u"WWW.Site.TEST"_s);
    EXPECT_EQ(found[0].text, u"HTTP://WWW.Site.TEST/x"_s);
    EXPECT_FALSE(found[1].hadScheme);
    EXPECT_EQ(found[1].host, u"www.Other.test"_s);
}
