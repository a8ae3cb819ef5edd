#pragma once

// Pieces shared by the office document readers (Word, OpenDocument).

#include "pdf/conversion/DocumentRenderer.h"

#include <QUrl>

namespace tolvane::pdfConversionDocumentRenderer {

// Collects paragraphs and table rows into attributed text.
class OfficeTextBuilder {
public:
    void appendText(const QString& text, const TextAttributes& attributes);
    // Ends the paragraph (an empty one too) with a line feed carrying its attributes.
    void endParagraph(const TextAttributes& attributes);
    // Ends a table cell: a space, then a tab to the next stop. The space keeps a gap between cells whose text ends
    // just before a stop, so the cells stay apart on the page and in the text that readers copy from it.
    void endTableCell();
    // Ends a table row: the cells' separators give way to one line feed.
    void endTableRow(const TextAttributes& attributes);
    const AttributedText& text() const { return m_text; }

private:
    AttributedText m_text;
};

// The numbering of one list level as a document states it.
struct ListLevelFormat {
    int start = 1;
    QString format = QStringLiteral(
        "decimal"); // decimal, bullet, lowerLetter, upperLetter, lowerRoman, upperRoman, none
    QString levelText; // "%1." (Word) or the suffix (OpenDocument)
    QString prefix;
    std::optional<QString> suffix;
};
TextListRef makeTextList(const ListLevelFormat& format, int level);

// The size of a heading of that level (1 is the largest).
double headingSize(int level);
bool isMonospacedFamily(const QString& family);
// A link kept as an attribute: http, https and mailto only; never fetched.
std::optional<QUrl> safeLink(const QString& target);

// Runs the package inspection: anything but a sound package with the required part is refused with one
// of the two sentences.
void checkOfficePackage(const QString& path, const QByteArray& required, const QString& limitSentence,
                        const QString& unreadableSentence);

// The OpenDocument text reader and Word 97-2004 (through the sandboxed office converter into ODT).
LoadedDocument readOpenDocumentText(const QString& path, const CancelToken& cancel);
LoadedDocument readWordBinaryDocument(const QString& path, const CancelToken& cancel);

} // namespace tolvane::pdfConversionDocumentRenderer
