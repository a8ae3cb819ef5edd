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

TEST(ActivityLog, RedactsSecretsOfEveryLinkKindAndHeader)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        // Other schemes: masked when they carry a user name, a query or a fragment.
        {u"get ftp://user:SECRET@files.example.com/f now"_s, u"get ftp://files.example.com/[redacted] now"_s},
        {u"rtmp://live.example.com/app?token=SECRET"_s, u"rtmp://live.example.com/[redacted]"_s},
        {u"wss://push.example.com/socket#SECRET"_s, u"wss://push.example.com/[redacted]"_s},
        {u"sftp://files.example.com/pub/file.iso"_s, u"sftp://files.example.com/pub/file.iso"_s},
        // Scheme-relative links.
        {u"src=//cdn.example.com/a.m3u8?token=SECRET end"_s, u"src=//cdn.example.com/[redacted] end"_s},
        {u"at //me:SECRET@cdn.example.com/a"_s, u"at //cdn.example.com/[redacted]"_s},
        {u"a // comment and //plain.example.com/x"_s, u"a // comment and //plain.example.com/x"_s},
        // JSON with escaped slashes.
        {uR"({"url": "https:\/\/cdn.example.com\/v\/1?token=SECRET", "n": 1})"_s,
         uR"({"url": "https:\/\/cdn.example.com\/[redacted]", "n": 1})"_s},
        {uR"("ftp:\/\/u:SECRET@h.example.com\/f")"_s, uR"("ftp:\/\/h.example.com\/[redacted]")"_s},
        // Header values.
        {u"Cookie: session=SECRET; id=SECRET2\nnext line"_s, u"Cookie: [redacted]\nnext line"_s},
        {u"Set-Cookie: a=SECRET; Path=/; HttpOnly"_s, u"Set-Cookie: [redacted]"_s},
        {u"authorization: Bearer SECRET"_s, u"authorization: [redacted]"_s},
        {u"Proxy-Authorization: Basic SECRET"_s, u"Proxy-Authorization: [redacted]"_s},
        {uR"({'User-Agent': 'x', 'Cookie': 'a=SECRET', 'Accept': '*/*'})"_s,
         uR"({'User-Agent': 'x', 'Cookie': '[redacted]', 'Accept': '*/*'})"_s},
        {uR"({"Authorization":"Bearer SECRET","X":"y"})"_s, uR"({"Authorization":"[redacted]","X":"y"})"_s},
        {u"Cookies are off and cookie jar is empty"_s, u"Cookies are off and cookie jar is empty"_s},
    };
    for (const auto& c : cases) {
        const QString out = DownloaderEngineManager::redactURLs(c.in);
        EXPECT_EQ(out, c.out) << c.in.toStdString();
        EXPECT_FALSE(out.contains(u"SECRET"_s)) << c.in.toStdString();
    }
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
