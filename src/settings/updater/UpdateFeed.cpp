/*
 * Turns the bytes of a release feed into a list of items and picks the newest one above the
 * running build. Each entry passes through one strict filter that yields a complete item or
 * nothing, so later steps need not recheck its format. Version order comes from a single
 * comparison that the selection uses both against the current build and between candidates.
 */
#include "settings/updater/UpdateFeed.h"

#include "settings/updater/Ed25519.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

std::optional<UpdateItem> itemFrom(const QJsonObject& object, const QUrl& feedURL)
{
    static const QRegularExpression versionPattern(u"^[0-9]+(\\.[0-9]+)*$"_s);
    static const QRegularExpression hexPattern(u"^[0-9a-fA-F]{64}$"_s);
    UpdateItem item;
    item.version = object.value(u"version"_s).toString();
    item.displayVersion = object.value(u"displayVersion"_s).toString(item.version);
    item.notes = object.value(u"notes"_s).toString();
    const QString link = object.value(u"url"_s).toString();
    const QString digest = object.value(u"sha256"_s).toString();
    const double length = object.value(u"length"_s).toDouble(-1);
    // A missing length reads as -1 and fails here. The range test comes before the cast, so the
    // conversion to qint64 is defined; the last test refuses fractions: 1000.5 becomes 1000 and no
    // longer matches.
    if (!versionPattern.match(item.version).hasMatch() || !hexPattern.match(digest).hasMatch() || length <= 0
        || length > double(largestReleaseBytes) || length != double(qint64(length)))
        return std::nullopt;
    const std::optional<QByteArray> signature = ed25519::signatureFromBytes(
        object.value(u"ed25519"_s).toString().toLatin1());
    if (!signature)
        return std::nullopt;
    // A relative link is read against the feed's own address; only https (or the feed's own scheme) is taken.
    item.url = feedURL.resolved(QUrl(link));
    // An empty link would resolve to the feed's own address and pass the other tests, so it is
    // refused by itself.
    if (link.isEmpty() || !item.url.isValid() || item.url.host().isEmpty()
        || (item.url.scheme() != u"https"_s && item.url.scheme() != feedURL.scheme()))
        return std::nullopt;
    item.length = qint64(length);
    item.sha256 = QByteArray::fromHex(digest.toLatin1());
    item.ed25519 = *signature;
    return item;
}

} // namespace

Expected<QList<UpdateItem>, UpdaterError> parseUpdateFeed(const QByteArray& bytes, const QUrl& feedURL)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()
        || !document.object().value(u"items"_s).isArray())
        return Unexpected(UpdaterError::of(UpdaterError::feedParseFailed, error.errorString()));
    QList<UpdateItem> items;
    // An entry that is no object becomes an empty one and is dropped for its missing version.
    for (const QJsonValue& value : document.object().value(u"items"_s).toArray())
        if (std::optional<UpdateItem> item = itemFrom(value.toObject(), feedURL))
            items.append(*item);
    return items;
}

int compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    // "1.10" beats "1.9" because 10 > 9, and "1.2" equals "1.2.0". A part too large for 64 bits
    // counts as not a number.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        bool leftOk = true;
        bool rightOk = true;
        const qulonglong l = i < left.size() ? left[i].toULongLong(&leftOk) : 0;
        const qulonglong r = i < right.size() ? right[i].toULongLong(&rightOk) : 0;
        if (leftOk != rightOk)
            return leftOk ? 1 : -1;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

std::optional<UpdateItem> bestUpdate(const QList<UpdateItem>& items, const QString& currentBuild)
{
    std::optional<UpdateItem> best;
    // The strict comparison keeps the first of equal versions.
    for (const UpdateItem& item : items)
        if (compareVersions(item.version, currentBuild) > 0
            && (!best || compareVersions(item.version, best->version) > 0))
            best = item;
    return best;
}

} // namespace tolvane
