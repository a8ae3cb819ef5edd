#pragma once

#include <algorithm>
#include <map>
#include <set>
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
    // The explicit destination in its document: the page, then the view (of which the output takes the names,
    // numbers and nulls only, when it is written).
    QPDFObjectHandle destination;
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

// A document's bookmarks indexed by the page each leads to, made once for all outputs built from the
// document: the outline of one output costs in proportion to the bookmarks that lead to its pages, not to
// the whole outline (a long document split into many parts).
class OutlineIndex {
public:
    OutlineIndex() = default;
    explicit OutlineIndex(const std::vector<OutlineEntry>& outline);
    // The bookmarks an output holding `pages` keeps, in reading order (a parent before its children): each
    // that leads to a kept page, each without children that leads to no page of the document (a note, a web
    // link), and every parent of those (one whose page stayed behind then leads nowhere). A heading over
    // others that leads nowhere stays while one below it does.
    std::vector<int> kept(const PageMap& pages) const;

    struct Item {
        OutlineEntry entry; // without its children
        int parent = -1;
    };
    const Item& item(int index) const { return m_items[static_cast<size_t>(index)]; }

private:
    void add(const std::vector<OutlineEntry>& entries, int parent);

    std::vector<Item> m_items; // in reading order
    std::vector<std::pair<int, int>> m_byPage; // (page, item), sorted
    std::vector<int> m_pageless; // the items that lead to no page
};

// A name that bookmarks, links and the opening action can lead to instead of a page: a PDF name in the
// catalog's /Dests dictionary, or a string in the /Dests name tree of the catalog's /Names.
struct DestinationName {
    std::string name; // the name's bytes (a PDF name with its slash)
    bool inTree = true; // a string of the name tree rather than a name of the catalog's /Dests
    bool operator<(const DestinationName& other) const
    {
        return inTree != other.inTree ? inTree < other.inTree : name < other.name;
    }
};

// One named destination of a document, resolved to a page index and the rest of the destination.
struct NamedDestination {
    DestinationName key;
    int targetPage = -1; // -1 when it leads to no page of the document
    QPDFObjectHandle destination; // as OutlineEntry's
};

// The named destinations of `document`, each resolved (its value an explicit destination or a dictionary
// whose /D is one). Empty when it has none or they cannot be read.
std::vector<NamedDestination> readNamedDestinations(QPDF& document);

// A document's named destinations with the ones of each page found at once, made once for all outputs
// built from the document.
class NamedDestinationIndex {
public:
    NamedDestinationIndex() = default;
    explicit NamedDestinationIndex(std::vector<NamedDestination> destinations);
    const std::vector<NamedDestination>& all() const { return m_all; }
    // Calls `visit` with each destination that leads to page `page`.
    template <typename Visit>
    void forPage(int page, Visit&& visit) const
    {
        auto at = std::lower_bound(m_byPage.begin(), m_byPage.end(), std::pair<int, int>(page, -1));
        for (; at != m_byPage.end() && at->first == page; ++at)
            visit(m_all[static_cast<size_t>(at->second)]);
    }

private:
    std::vector<NamedDestination> m_all;
    std::vector<std::pair<int, int>> m_byPage; // (page, destination), sorted
};

// What outputs built from one document need of its bookmarks and names, read once.
struct DocumentIndex {
    OutlineIndex outline;
    NamedDestinationIndex names;
};
DocumentIndex readDocumentIndex(QPDF& document);

// Names a document's links used that now stand under another name, old to new.
using DestinationRenames = std::map<DestinationName, DestinationName>;

// Collects the named destinations of an output built from the pages of several documents.
class DestinationNames {
public:
    // Takes one document's named destinations with the map of its pages: each whose page came along leads to
    // that output page. A name an earlier document already used gets a free one; the renames are returned.
    // Only the names of the pages that came along are looked at, unless a document came before.
    DestinationRenames add(const NamedDestinationIndex& destinations, const PageMap& pages);
    // Whether `name` (a PDF name or string, as a link holds it) is written.
    bool leadsSomewhere(QPDFObjectHandle name) const;
    // Sets the output's catalog /Dests and the /Dests tree of its /Names; removes what is empty.
    void write(QPDF& output) const;

private:
    void takeFirstNames();

    std::map<DestinationName, QPDFObjectHandle> m_written; // name → explicit destination in the output
    std::set<DestinationName> m_taken;
    const NamedDestinationIndex* m_first = nullptr; // the first document's names, taken once another comes
    bool m_any = false;
};

// Points the links of `page` (a /Dest or a go-to action's /D) that use a renamed name at its new name. An
// annotation listed in `done` is left alone; the ones changed are added.
void renameLinkDestinations(QPDFObjectHandle page, const DestinationRenames& renames, std::set<QPDFObjGen>& done);

// Writes `sources` (each document's bookmarks with the map of its pages) as the outline of `output`,
// one document after the other. An entry that leads to no page (a heading, a web link) stays as it is; an
// entry whose page did not come along stays, leading nowhere, while an entry below it stays, and goes
// otherwise. Removes the output's outline when nothing is left.
void writeOutline(QPDF& output, const std::vector<std::pair<const OutlineIndex*, const PageMap*>>& sources);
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

// Copies the document information (the plain entries of its dictionary; none when /Info is not one), the
// XMP metadata stream and the language of `from` into `to`, a different document.
void copyDocumentDescription(QPDF& from, QPDF& to);

} // namespace tolvane::pdfParts
