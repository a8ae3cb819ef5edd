/*
 * Finds links in free text with one expression of two alternatives, with and without a scheme, and
 * then narrows each match in code. scan() trims the match, splits off its host and drops what does
 * not qualify as a link. The offsets it returns refer to the caller's text and rise from link to
 * link, so a caller can cut around the links.
 */
#include "download/engine/LinkScanner.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tolvane::links {

namespace {

const QRegularExpression& linkExpression()
{
    static const QRegularExpression expression(
        uR"((?<![A-Za-z0-9+.\-])(?<scheme>[A-Za-z][A-Za-z0-9+.\-]*)://(?<rest>[^\s<>"]+))"
        uR"(|(?<![\w@.\-/:])(?<bare>(?:[A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?\.)+[A-Za-z]{2,24}(?::\d{1,5})?(?:[/?#][^\s<>"]*)?))"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// Drops trailing punctuation that belongs to the sentence, and closing brackets without an opening one.
qsizetype trimmedLength(const QString& text, qsizetype begin, qsizetype length)
{
    while (length > 0) {
        const QChar last = text.at(begin + length - 1);
        if (QStringView(u".,;:!?'\"").contains(last)) {
            --length;
            continue;
        }
        const auto closing = QStringView(u")]}").indexOf(last);
        if (closing >= 0) {
            const QChar opening = u"([{"[closing];
            const QStringView piece(text.constData() + begin, length);
            if (piece.count(opening) < piece.count(last)) {
                --length;
                continue;
            }
        }
        break;
    }
    return length;
}

} // namespace

QString hostOfAuthority(QStringView authority)
{
    const auto at = authority.lastIndexOf(u'@');
    if (at >= 0)
        authority = authority.sliced(at + 1);
    // Brackets come before the search for a port, because an IPv6 literal contains colons itself.
    // A "[" that is never closed gives an empty host.
    if (authority.startsWith(u'[')) {
        const auto close = authority.indexOf(u']');
        return close < 0 ? QString() : authority.first(close + 1).toString();
    }
    const auto colon = authority.indexOf(u':');
    return (colon < 0 ? authority : authority.first(colon)).toString();
}

QList<DetectedLink> scan(const QString& text)
{
    QList<DetectedLink> found;
    auto matches = linkExpression().globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        DetectedLink link;
        link.start = match.capturedStart();
        link.length = trimmedLength(text, link.start, match.capturedLength());
        if (link.length <= 0)
            continue;
        link.text = text.sliced(link.start, link.length);
        if (match.hasCaptured(u"scheme"_s) && !match.captured(u"scheme"_s).isEmpty()) {
            const QString scheme = match.captured(u"scheme"_s);
            link.scheme = scheme.toLower();
            const QStringView rest = QStringView(link.text).sliced(scheme.size() + 3);
            qsizetype authorityEnd = rest.size();
            for (QChar stop : {u'/', u'?', u'#'}) {
                const auto at = rest.indexOf(stop);
                if (at >= 0 && at < authorityEnd)
                    authorityEnd = at;
            }
            link.host = hostOfAuthority(rest.first(authorityEnd));
            if (link.host.isEmpty() && (link.scheme == "http"_L1 || link.scheme == "https"_L1))
                continue; // "https://" with nothing after it is no link
        } else {
            const QString bare = link.text;
            // A port, query or fragment ends the host too, so "example.com:8080" passes the test
            // below while "readme.txt" does not.
            qsizetype hostEnd = bare.size();
            for (QChar stop : {u'/', u'?', u'#', u':'}) {
                const auto at = bare.indexOf(stop);
                if (at >= 0 && at < hostEnd)
                    hostEnd = at;
            }
            // Without a scheme only a path or a leading "www." makes a host name a link.
            if (hostEnd == bare.size() && !bare.startsWith("www."_L1, Qt::CaseInsensitive))
                continue;
            // The scheme is set only in the field; `text` still has no "://". Code that cuts
            // `text` after the scheme has to look at hadScheme first.
            link.hadScheme = false;
            link.scheme = u"http"_s;
            link.host = bare.first(hostEnd);
        }
        found.append(link);
    }
    return found;
}

} // namespace tolvane::links
