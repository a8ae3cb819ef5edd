#include "settings/BundleInfo.h"

#include "platform/BuildInfo.h"

#include <QTextDocument>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

// A document that never fetches what the HTML points at (images, style sheets): every resource is empty.
class ResourceFreeDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        Q_UNUSED(type);
        Q_UNUSED(name);
        return {};
    }
};

} // namespace

QVariantMap applicationInfo()
{
    return {{u"CFBundleShortVersionString"_s, build::shortVersion()}, {u"CFBundleVersion"_s, build::buildNumber()}};
}

QString bundleInfoString(const QString& key) { return bundleInfoString(key, applicationInfo()); }

QString bundleInfoString(const QString& key, const QVariantMap& info)
{
    const auto found = info.constFind(key);
    if (found == info.constEnd() || found->typeId() != QMetaType::QString)
        return u"-"_s;
    return found->toString();
}

QString plainTextFromHTML(const QString& html)
{
    if (html.size() > plainTextLargestInput)
        return html;
    ResourceFreeDocument document;
    document.setHtml(html);
    QString text = document.toPlainText();
    text.remove(QChar(0xFFFC)); // where an image or other object stood
    text.replace(QChar::Nbsp, u' ');
    return text.trimmed();
}

} // namespace tolvane
