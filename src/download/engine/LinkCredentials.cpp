/*
 * Removes credentials from links by cutting the text, without parsing or re-encoding it as a URL,
 * so the kept parts stay as written. identityOf() runs its input through withoutUserInfo() first
 * and then rebuilds the query from the pairs that namesCredential() does not pick out, in their
 * old order.
 */
#include "download/engine/LinkCredentials.h"

#include <QStringList>
#include <array>

using namespace Qt::StringLiterals;

namespace tolvane::downloads {

namespace {

// Parts of a query name that mark its value as a credential (compared in lower case).
constexpr std::array kCredentialNameParts{u"auth", u"token",   u"key", u"pass", u"pwd", u"secret",
                                          u"sig",  u"session", u"sid", u"cred", u"jwt", u"ticket"};

// A part anywhere in the name is enough, so "access_token" goes for "token". A pair without "=" is
// judged by its whole text.
bool namesCredential(QStringView pair)
{
    const qsizetype equals = pair.indexOf(u'=');
    const QString name = (equals < 0 ? pair : pair.first(equals)).toString().toLower();
    for (const char16_t* part : kCredentialNameParts)
        if (name.contains(QStringView(part)))
            return true;
    return false;
}

} // namespace

QString withoutUserInfo(const QString& link)
{
    const qsizetype separator = link.indexOf(u"://"_s);
    if (separator <= 0)
        return link;
    const qsizetype start = separator + 3;
    qsizetype end = link.size();
    for (QChar stop : {u'/', u'?', u'#', u'\\'}) {
        const qsizetype at = link.indexOf(stop, start);
        if (at >= 0 && at < end)
            end = at;
    }
    const qsizetype at = link.lastIndexOf(u'@', end - 1);
    if (at < start)
        return link;
    return link.left(start) + link.mid(at + 1);
}

QString identityOf(const QString& id)
{
    const QString link = withoutUserInfo(id);
    const qsizetype question = link.indexOf(u'?');
    if (question < 0)
        return link;
    qsizetype fragment = link.indexOf(u'#', question);
    if (fragment < 0)
        fragment = link.size();
    // For example "v?id=7&token=S#t" keeps "id=7" and becomes "v?id=7#t".
    const QStringView query = QStringView(link).sliced(question + 1, fragment - question - 1);
    QStringList kept;
    for (const QStringView pair : query.tokenize(u'&')) {
        if (!pair.isEmpty() && !namesCredential(pair))
            kept.append(pair.toString());
    }
    QString result = link.left(question);
    if (!kept.isEmpty())
        result += u'?' + kept.join(u'&');
    return result + link.mid(fragment);
}

} // namespace tolvane::downloads
