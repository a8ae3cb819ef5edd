/*
 * Classifies a host from its text alone. The text is normalized first, then compared with the
 * local names, then parsed as an IPv4 and after that as an IPv6 literal, whose bytes are tested
 * against fixed ranges. An IPv4 address inside an IPv6 one goes through the same IPv4 test, so
 * both spellings get one answer.
 */
#include "download/engine/HostCheck.h"

#include <arpa/inet.h>
#include <array>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace tolvane::downloads {

namespace {

bool isLocalIPv4(const std::uint8_t* b)
{
    return b[0] == 10 || b[0] == 127 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168)
        || (b[0] == 169 && b[1] == 254) || (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0);
}

bool isLocalIPv6(const std::array<std::uint8_t, 16>& b)
{
    // The mask keeps the top two bits of the second byte, so fe80 to febf match.
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80)
        return true; // fe80::/10
    if (b[0] == 0xFC || b[0] == 0xFD)
        return true; // fc00::/7
    bool zeroBeforeLast = true;
    for (int i = 0; i < 15; ++i)
        zeroBeforeLast = zeroBeforeLast && b[i] == 0;
    if (zeroBeforeLast && (b[15] == 1 || b[15] == 0))
        return true; // ::1 and ::
    bool zeroPrefix = true;
    for (int i = 0; i < 10; ++i)
        zeroPrefix = zeroPrefix && b[i] == 0;
    if (zeroPrefix && b[10] == 0xFF && b[11] == 0xFF)
        return isLocalIPv4(b.data() + 12); // ::ffff:a.b.c.d
    return false;
}

} // namespace

bool isLocalOrPrivateHost(const QString& input)
{
    QString host = input;
    // The dot goes before the brackets, so that "[::1]." still ends in "]" for the next step.
    if (host.endsWith(u'.'))
        host.chop(1);
    if (host.size() >= 3 && host.startsWith(u'[') && host.endsWith(u']'))
        host = host.sliced(1, host.size() - 2);

    const QString lower = host.toLower();
    if (lower == "localhost"_L1 || lower.endsWith(".localhost"_L1) || lower.endsWith(".local"_L1))
        return true;

    // inet_pton reads NUL-terminated text: a host with an embedded NUL is no address.
    if (host.contains(QChar(0)))
        return false;
    const QByteArray text = host.toLatin1();
    std::array<std::uint8_t, 4> v4{};
    if (inet_pton(AF_INET, text.constData(), v4.data()) == 1)
        return isLocalIPv4(v4.data());
    std::array<std::uint8_t, 16> v6{};
    if (inet_pton(AF_INET6, text.constData(), v6.data()) == 1)
        return isLocalIPv6(v6);
    return false;
}

} // namespace tolvane::downloads
