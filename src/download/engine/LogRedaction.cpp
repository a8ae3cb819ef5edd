/*
 * Rewrites a text in passes that each work on the result of the one before: header values, links
 * with escaped slashes, scheme-relative links, and last the links that links::scan() finds. The
 * first three go through replaceEach(), which copies the text between matches unchanged. The last
 * pass walks the found links with a cursor and hands the text between them to fallbackRedaction(),
 * which cuts web links that the scan did not report.
 */
#include "download/engine/LogRedaction.h"

#include "download/engine/LinkScanner.h"

#include <QRegularExpression>
#include <functional>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace tolvane::redaction {

namespace {

const QString kRedacted = u"[redacted]"_s;

bool isWebScheme(const QString& lowerScheme) { return lowerScheme == "http"_L1 || lowerScheme == "https"_L1; }

// Every "http://" or "https://" (any letter case) and all after it in the piece become one "[redacted-url]".
QString fallbackRedaction(const QString& piece)
{
    // The class "[\s\S]" matches line breaks as well; a plain dot would stop at the first one and
    // leave the following lines in.
    static const QRegularExpression anyLink(u"https?://[\\s\\S]*"_s, QRegularExpression::CaseInsensitiveOption);
    QString result = piece;
    return result.replace(anyLink, u"[redacted-url]"_s);
}

// Whether what follows "scheme://" carries a user name, a query or a fragment; `slash` ends the authority.
bool carriesSecrets(QStringView afterSlashes, QStringView slash)
{
    // An "@" counts only before the first slash, so "host/@name" carries nothing, while "?" and
    // "#" count anywhere.
    const auto authorityEnd = afterSlashes.indexOf(slash);
    const QStringView authority = authorityEnd < 0 ? afterSlashes : afterSlashes.first(authorityEnd);
    return authority.contains(u'@') || afterSlashes.contains(u'?') || afterSlashes.contains(u'#');
}

// Replaces every match of `expression` by what `replace` makes of it.
QString replaceEach(const QString& text, const QRegularExpression& expression,
                    const std::function<QString(const QRegularExpressionMatch&)>& replace)
{
    QString result;
    qsizetype cursor = 0;
    auto matches = expression.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        result += QStringView(text).sliced(cursor, match.capturedStart() - cursor);
        result += replace(match);
        cursor = match.capturedEnd();
    }
    result += QStringView(text).sliced(cursor);
    return result;
}

// "Cookie: a=b", "'Authorization': 'Bearer x'", "\"Set-Cookie\":\"…\"": the value goes, the name stays.
QString redactHeaderValues(const QString& text)
{
    // A quoted value ends at its own closing quote, with escaped characters skipped, so the rest
    // of a JSON line survives. When the closing quote is missing, the bare branch takes everything
    // up to the end of the line.
    static const QRegularExpression header(
        uR"((?<![\w-])(?<name>(?:set-)?cookie|(?:proxy-)?authorization)(?<sep>['"]?[ \t]*[:=][ \t]*))"
        uR"((?:(?<quote>['"])(?:[^\\\r\n]|\\.)*?\k<quote>|(?<bare>[^\r\n]*)))"_s,
        QRegularExpression::CaseInsensitiveOption);
    return replaceEach(text, header, [](const QRegularExpressionMatch& match) {
        const QString quote = match.captured(u"quote"_s);
        return match.captured(u"name"_s) + match.captured(u"sep"_s) + quote + kRedacted + quote;
    });
}

// "https:\/\/host\/path?x" as JSON writes it.
QString redactEscapedLinks(const QString& text)
{
    static const QRegularExpression escaped(
        uR"((?<![A-Za-z0-9+.\-])(?<scheme>[A-Za-z][A-Za-z0-9+.\-]*):\\/\\/(?<rest>[^\s"'<>]*))"_s);
    return replaceEach(text, escaped, [](const QRegularExpressionMatch& match) {
        const QString scheme = match.captured(u"scheme"_s).toLower();
        const QString rest = match.captured(u"rest"_s);
        // An escaped web link is rewritten whatever it carries; a link of another scheme stays as
        // written unless it carries something.
        if (!isWebScheme(scheme) && !carriesSecrets(rest, u"\\/"))
            return match.captured(0);
        QStringView authority(rest);
        // Each stop shortens what the one before left, so the authority ends at the earliest of
        // them in whatever order they are listed.
        for (QStringView stop : std::initializer_list<QStringView>{u"\\/", u"?", u"#", u"\\"}) {
            const auto at = authority.indexOf(stop);
            if (at >= 0)
                authority = authority.first(at);
        }
        const QString host = links::hostOfAuthority(authority);
        return host.isEmpty() ? u"[redacted-url]"_s : scheme + uR"(:\/\/)"_s + host + uR"(\/)"_s + kRedacted;
    });
}

// "//cdn.example.com/a?token=S": a link that takes the scheme of the page it is on.
QString redactSchemeRelativeLinks(const QString& text)
{
    static const QRegularExpression relative(uR"((?<![A-Za-z0-9+.\-:/\\])//(?<rest>[^\s/?#"'<>]+[^\s"'<>]*))"_s);
    return replaceEach(text, relative, [](const QRegularExpressionMatch& match) {
        const QString rest = match.captured(u"rest"_s);
        if (!carriesSecrets(rest, u"/"))
            return match.captured(0);
        QStringView authority(rest);
        for (QChar stop : {u'/', u'?', u'#'}) {
            const auto at = authority.indexOf(stop);
            if (at >= 0)
                authority = authority.first(at);
        }
        const QString host = links::hostOfAuthority(authority);
        return host.isEmpty() ? u"[redacted-url]"_s : u"//"_s + host + u"/"_s + kRedacted;
    });
}

} // namespace

QString redactSecrets(const QString& input)
{
    // The innermost call runs first: a link inside a header value is already gone when the link
    // passes start.
    const QString text = redactSchemeRelativeLinks(redactEscapedLinks(redactHeaderValues(input)));
    QString result;
    qsizetype cursor = 0;
    for (const links::DetectedLink& link : links::scan(text)) {
        if (!isWebScheme(link.scheme)
            && !(link.hadScheme
                 && carriesSecrets(QStringView(link.text).sliced(link.text.indexOf(u"://"_s) + 3), u"/")))
            continue;
        result += fallbackRedaction(text.sliced(cursor, link.start - cursor));
        result += link.host.isEmpty() ? u"[redacted-url]"_s : link.scheme + u"://"_s + link.host + u"/"_s + kRedacted;
        cursor = link.start + link.length;
    }
    // The tail after the last rewritten link, or the whole text when there was none.
    result += fallbackRedaction(text.sliced(cursor));
    return result;
}

} // namespace tolvane::redaction
