#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane::pdfConversionDocumentRenderer {

// One ZIP package of an office document, read with the inflated bytes capped: per part and in total,
// whatever the directory claims. A part over a cap throws conversionFailed(`limitSentence`).
class OfficeArchive {
public:
    static constexpr qint64 maximumPartBytes = 64LL * 1024 * 1024;
    static constexpr qint64 maximumTotalBytes = 256LL * 1024 * 1024;

    // Opens the archive (after `inspectZipPackage` accepted it). Throws conversionFailed(`unreadableSentence`).
    OfficeArchive(const QString& path, QString limitSentence, QString unreadableSentence);
    ~OfficeArchive();
    OfficeArchive(const OfficeArchive&) = delete;
    OfficeArchive& operator=(const OfficeArchive&) = delete;

    // The part's bytes; nothing when the archive has no such part.
    std::optional<QByteArray> part(const QString& name);

    const QString& limitSentence() const { return m_limitSentence; }

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    QString m_limitSentence;
    QString m_unreadableSentence;
    qint64 m_inflated = 0;
};

// One element or text of an XML part, as the walker reports it.
struct XmlNode {
    enum class Kind { start, end, text };
    Kind kind = Kind::start;
    QString name; // qualified name as written ("w:p")
    QHash<QString, QString> attributes; // by qualified name
    QString text;
    bool empty = false; // a start element without content (its end is reported too)
    int depth = 0;
};

// Walks an XML part with libxml2's reader: no network, no DTD loading, entities never expanded.
// A document type declaration (where entity declarations live) or nesting deeper than 200 throws
// conversionFailed(`limitSentence`); malformed XML throws conversionFailed(`unreadableSentence`).
void walkXml(const QByteArray& xml, const QString& limitSentence, const QString& unreadableSentence,
             const std::function<void(const XmlNode&)>& visit);

// A length with its unit ("2.5cm", "12pt", "1in", "10mm", "1pc", "3px") in points.
std::optional<double> pointsFromLength(const QString& text);

} // namespace tolvane::pdfConversionDocumentRenderer
