#include "download/engine/HostCheck.h"
#include "download/engine/PastedLinks.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

TEST(HostCheck, ClassifiesNamesAndAddresses)
{
    const struct {
        QString host;
        bool local;
    } cases[] = {
        // names
        {u"localhost"_s, true},
        {u"LOCALHOST"_s, true},
        {u"printer.local"_s, true},
        {u"dev.localhost"_s, true},
        {u"localhost.example.com"_s, false},
        {u"www.example.com"_s, false},
        {u"local"_s, false},
        // one trailing dot is the same host
        {u"localhost."_s, true},
        {u"printer.local."_s, true},
        {u"127.0.0.1."_s, true},
        {u"localhost.."_s, false},
        // IPv4 private, loopback, link-local; the unspecified address reaches this computer
        {u"10.1.2.3"_s, true},
        {u"127.0.0.1"_s, true},
        {u"172.16.0.1"_s, true},
        {u"172.31.255.255"_s, true},
        {u"192.168.1.1"_s, true},
        {u"169.254.10.20"_s, true},
        {u"0.0.0.0"_s, true},
        {u"172.32.0.1"_s, false},
        {u"172.15.255.255"_s, false},
        {u"100.64.0.1"_s, false},
        {u"8.8.8.8"_s, false},
        {u"224.0.0.1"_s, false},
        // not dotted-decimal with four parts
        {u"127.1"_s, false},
        {u"0x7f.0.0.1"_s, false},
        {u"2130706433"_s, false},
        // IPv6, with and without brackets
        {u"[::1]"_s, true},
        {u"::1"_s, true},
        {u"fe80::1"_s, true},
        {u"[fe80::1]"_s, true},
        {u"febf::1"_s, true},
        {u"fec0::1"_s, false},
        {u"FD12:3456::1"_s, true},
        {u"fc00::1"_s, true},
        {u"::ffff:192.168.0.1"_s, true},
        {u"[::ffff:127.0.0.1]"_s, true},
        {u"::ffff:8.8.8.8"_s, false},
        {u"::"_s, true},
        {u"[::]"_s, true},
        {u"2001:db8::1"_s, false},
        {u"::2"_s, false},
        // brackets without an address, odd inputs
        {u"[]"_s, false},
        {u"[localhost]"_s, true},
        {u"[example.com]"_s, false},
        {u"[not an address]"_s, false},
        {u""_s, false},
        {u"."_s, false},
        {u"127.0.0.1\u0000.example.com"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloads::isLocalOrPrivateHost(c.host), c.local) << c.host.toStdString();
}

TEST(PastedLinks, KeepsHttpLinksInTextOrder)
{
    const struct {
        QString text;
        QStringList links;
    } cases[] = {
        {u"first https://a.example/v/1, then http://b.example/watch?v=2 and (https://c.example/3)."_s,
         {u"https://a.example/v/1"_s, u"http://b.example/watch?v=2"_s, u"https://c.example/3"_s}},
        {u"  https://video.example/x  \n"_s, {u"https://video.example/x"_s}},
        // other schemes and mail addresses are left out
        {u"mailto:me@example.com ftp://files.example/x me@example.com https://ok.example/"_s,
         {u"https://ok.example/"_s}},
        // a link without a scheme becomes an http link
        {u"see www.example.com/watch?v=1"_s, {u"http://www.example.com/watch?v=1"_s}},
        {u"HTTPS://Video.Example.COM/Path"_s, {u"https://video.example.com/Path"_s}},
        {u"just words"_s, {}},
        {u""_s, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloads::extractLinks(c.text), c.links) << c.text.toStdString();
}
