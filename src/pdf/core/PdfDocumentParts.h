#pragma once

#include <map>
#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

// What a document holds beside its pages (bookmarks, page labels, information and metadata), carried
// over into the output of an operation that builds new pages or a new page order.

namespace tolvane::pdfParts {

// One bookmark read from a document: its title as stored, where it leads (a page of that document and
// the rest of the destination: view kind and numbers), its look and its children.
struct OutlineEntry {
    std::string title; // the PDF string's bytes (PDFDocEncoding or UTF-16 with its mark)
    int targetPage = -1; // the page's index in its document; -1 for an entry that leads to no page
    std::vector<QPDFObjectHandle> view; // the destination after its page: names, numbers and nulls only
    std::string uri; // a web link the entry opens instead of a page
    bool open = false;
    std::vector<double> color; // /C: three numbers or none
    long long flags = 0; // /F: italic, bold
    std::vector<OutlineEntry> children;
};

// The bookmarks of `document`, targets resolved to page indices (named destinations and go-to actions
// included). Empty when it has none or they cannot be read.
std::vector<OutlineEntry> readOutline(QPDF& document);

// Where each source page went: the output page of its first copy, by the source page's index.
using PageMap = std::map<int, QPDFObjectHandle>;

// Writes `sources` (each document's bookmarks with the map of its pages) as the outline of `output`,
// one document after the other. An entry whose page did not come along is left out and its children
// take its place; an entry that leads nowhere stays only when some child does. Removes the output's
// outline when nothing is left.
void writeOutline(QPDF& output, const std::vector<std::pair<std::vector<OutlineEntry>, PageMap>>& sources);

// Collects page labels for an output built page by page: `add` tells that output page `outputIndex`
// is page `sourceIndex` of `source`. `write` sets the output's /PageLabels when any source had labels
// and removes them otherwise.
class PageLabels {
public:
    void add(QPDF& source, int sourceIndex, int outputIndex);
    void write(QPDF& output) const;

private:
    std::vector<QPDFObjectHandle> m_numbers;
    bool m_any = false;
};

// Copies the document information dictionary, the XMP metadata stream and the language of `from`
// into `to`, a different document.
void copyDocumentDescription(QPDF& from, QPDF& to);

} // namespace tolvane::pdfParts
