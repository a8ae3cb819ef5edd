#include "pdf/core/PdfDocumentParts.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include <algorithm>
#include <optional>

namespace tolvane::pdfParts {

namespace {

// Deeper outlines are cut there (as qpdf's outline helper cuts them): no reader shows them, and the walk stays
// bounded.
constexpr int kMaxOutlineDepth = 50;
// Name trees deeper than this are not read; a destination reaches its page in at most this many steps
// (a name, its value, a dictionary's /D).
constexpr int kMaxNameTreeDepth = 32;
constexpr int kMaxDestinationSteps = 4;

using PageIndices = std::map<QPDFObjGen, int>;

QPDFObjectHandle scalarOrNull(QPDFObjectHandle value)
{
    if (value.isName())
        return QPDFObjectHandle::newName(value.getName());
    if (value.isInteger())
        return QPDFObjectHandle::newInteger(value.getIntValue());
    if (value.isReal())
        return QPDFObjectHandle::newReal(value.getRealValue());
    return QPDFObjectHandle::newNull();
}

// Where a destination leads: a page of the document (-1 for none), and the explicit destination.
struct Target {
    int page = -1;
    QPDFObjectHandle destination;
};

// Adds the entries of a name tree below `node` (its /Names pairs, then its /Kids) to `out`; the first entry
// of a name wins.
void collectTreeNames(QPDFObjectHandle node, std::map<std::string, QPDFObjectHandle>& out, std::set<QPDFObjGen>& seen,
                      int depth)
{
    if (!node.isDictionary() || depth > kMaxNameTreeDepth)
        return;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
        return;
    QPDFObjectHandle names = node.getKey("/Names");
    if (names.isArray()) {
        const int count = names.getArrayNItems();
        for (int i = 0; i + 1 < count; i += 2) {
            QPDFObjectHandle key = names.getArrayItem(i);
            if (key.isString())
                out.emplace(key.getStringValue(), names.getArrayItem(i + 1));
        }
    }
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray())
        for (QPDFObjectHandle kid : kids.aitems())
            collectTreeNames(kid, out, seen, depth + 1);
}

// Resolves destinations of one document: explicit arrays, names of the catalog's /Dests, strings of the
// /Dests name tree, and dictionaries whose /D is one of those. The page index and the name tree are read
// on first need.
class DestinationResolver {
public:
    explicit DestinationResolver(QPDF& document) : m_document(document) {}

    std::optional<Target> resolve(QPDFObjectHandle dest, int steps = 0)
    {
        if (steps > kMaxDestinationSteps)
            return std::nullopt;
        if (dest.isArray())
            return explicitTarget(dest);
        if (dest.isDictionary())
            return resolve(dest.getKey("/D"), steps + 1);
        if (dest.isName()) {
            QPDFObjectHandle dests = m_document.getRoot().getKey("/Dests");
            return dests.isDictionary() ? resolve(dests.getKey(dest.getName()), steps + 1) : std::nullopt;
        }
        if (dest.isString()) {
            const auto found = tree().find(dest.getStringValue());
            return found != tree().end() ? resolve(found->second, steps + 1) : std::nullopt;
        }
        return std::nullopt;
    }

    // The /Dests name tree of the catalog's /Names: name bytes → value.
    const std::map<std::string, QPDFObjectHandle>& tree()
    {
        if (!m_tree) {
            std::map<std::string, QPDFObjectHandle> tree; // kept once read whole: a read that fails fails again
            std::set<QPDFObjGen> seen;
            collectTreeNames(m_document.getRoot().getKey("/Names").getKey("/Dests"), tree, seen, 0);
            m_tree = std::move(tree);
        }
        return *m_tree;
    }

private:
    Target explicitTarget(QPDFObjectHandle dest)
    {
        Target target;
        target.destination = dest;
        if (dest.getArrayNItems() == 0)
            return target;
        QPDFObjectHandle page = dest.getArrayItem(0);
        if (page.isIndirect()) {
            const auto found = pages().find(page.getObjGen());
            if (found != pages().end())
                target.page = found->second;
        } else if (page.isInteger() && page.getIntValue() >= 0
                   && page.getIntValue() < static_cast<long long>(pages().size())) {
            target.page = static_cast<int>(page.getIntValue()); // a page number in place of the page
        }
        return target;
    }

    const PageIndices& pages()
    {
        if (!m_pages) {
            PageIndices pages;
            const std::vector<QPDFObjectHandle>& all = m_document.getAllPages();
            for (size_t i = 0; i < all.size(); ++i)
                pages.emplace(all[i].getObjGen(), static_cast<int>(i));
            m_pages = std::move(pages);
        }
        return *m_pages;
    }

    QPDF& m_document;
    std::optional<PageIndices> m_pages;
    std::optional<std::map<std::string, QPDFObjectHandle>> m_tree;
};

// An explicit destination in the output: the page, then the view of `source` (a destination of the source
// document; a whole page when it has no view).
QPDFObjectHandle explicitDestination(QPDFObjectHandle page, QPDFObjectHandle source)
{
    std::vector<QPDFObjectHandle> dest{page};
    const int count = source.isArray() ? source.getArrayNItems() : 0;
    for (int i = 1; i < count; ++i)
        dest.push_back(scalarOrNull(source.getArrayItem(i)));
    if (dest.size() == 1)
        dest.push_back(QPDFObjectHandle::newName("/Fit"));
    return QPDFObjectHandle::newArray(dest);
}

// The named destination `source` as it is when it already leads to `page` with a view of plain values only: what
// explicitDestination would make of it, without making it again (most names of a document that keeps its pages).
QPDFObjectHandle destinationLeadingTo(QPDFObjectHandle page, QPDFObjectHandle source)
{
    const int count = source.isArray() ? source.getArrayNItems() : 0;
    if (count < 2)
        return explicitDestination(page, source);
    QPDFObjectHandle first = source.getArrayItem(0);
    if (!first.isIndirect() || !page.isIndirect() || first.getObjGen() != page.getObjGen()
        || first.getOwningQPDF() != page.getOwningQPDF())
        return explicitDestination(page, source);
    for (int i = 1; i < count; ++i) {
        QPDFObjectHandle item = source.getArrayItem(i);
        if (item.isIndirect() || !(item.isName() || item.isInteger() || item.isReal() || item.isNull()))
            return explicitDestination(page, source);
    }
    return source;
}

// Reads the outline item `dict` at `depth` (1 at the top) and the items below it, as qpdf's outline helper walks
// them: no deeper than 50 levels, and an item met before (a loop) read without what is below it. A list of items
// that leads back into itself ends there.
OutlineEntry readEntry(QPDFObjectHandle dict, DestinationResolver& destinations, int depth, std::set<QPDFObjGen>& seen)
{
    OutlineEntry entry;
    QPDFObjectHandle title = dict.getKey("/Title");
    if (title.isString())
        entry.title = title.getStringValue();
    QPDFObjectHandle action = dict.getKey("/A");
    QPDFObjectHandle dest = dict.getKey("/Dest");
    if (dest.isNull() && action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
        dest = action.getKey("/D");
    if (const std::optional<Target> target = destinations.resolve(dest)) {
        entry.targetPage = target->page;
        entry.destination = target->destination;
    }
    if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/URI") && action.getKey("/URI").isString())
        entry.uri = action.getKey("/URI").getStringValue();
    QPDFObjectHandle count = dict.getKey("/Count");
    entry.open = count.isInteger() && count.getIntValue() > 0;
    QPDFObjectHandle color = dict.getKey("/C");
    if (color.isArray() && color.getArrayNItems() == 3) {
        for (QPDFObjectHandle part : color.aitems())
            if (part.isNumber())
                entry.color.push_back(part.getNumericValue());
        if (entry.color.size() != 3)
            entry.color.clear();
    }
    if (dict.getKey("/F").isInteger())
        entry.flags = dict.getKey("/F").getIntValue() & 3;
    if (depth > kMaxOutlineDepth || !seen.insert(dict.getObjGen()).second)
        return entry;
    std::set<QPDFObjGen> listed;
    for (QPDFObjectHandle kid = dict.getKey("/First"); !kid.isNull(); kid = kid.getKey("/Next")) {
        if (kid.isIndirect() && !listed.insert(kid.getObjGen()).second)
            break;
        entry.children.push_back(readEntry(kid, destinations, depth + 1, seen));
    }
    return entry;
}

// A written outline item and how many items below it show when it is open.
struct Node {
    QPDFObjectHandle item;
    long long visibleBelow = 0;
    bool open = false;
};

// Links `children` below `parent` (/First, /Last, /Prev, /Next, /Parent) and returns how many of them
// show when the parent is open.
long long linkChildren(QPDFObjectHandle parent, const std::vector<Node>& children)
{
    long long visible = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        QPDFObjectHandle item = children[i].item;
        item.replaceKey("/Parent", parent);
        if (i > 0)
            item.replaceKey("/Prev", children[i - 1].item);
        if (i + 1 < children.size())
            item.replaceKey("/Next", children[i + 1].item);
        visible += 1 + (children[i].open ? children[i].visibleBelow : 0);
    }
    if (!children.empty()) {
        parent.replaceKey("/First", children.front().item);
        parent.replaceKey("/Last", children.back().item);
    }
    return visible;
}

// Writes item `at` of `kept` (positions in it by `children`) and the kept items below it.
Node buildItem(QPDF& output, const OutlineIndex& index, const std::vector<int>& kept,
               const std::vector<std::vector<size_t>>& children, size_t at, const PageMap& pages)
{
    std::vector<Node> below;
    below.reserve(children[at].size());
    for (size_t child : children[at])
        below.push_back(buildItem(output, index, kept, children, child, pages));
    const OutlineEntry& entry = index.item(kept[at]).entry;
    const auto target = entry.targetPage >= 0 ? pages.find(entry.targetPage) : pages.end();
    QPDFObjectHandle item = output.makeIndirectObject(QPDFObjectHandle::newDictionary());
    item.replaceKey("/Title", QPDFObjectHandle::newString(entry.title));
    if (target != pages.end()) {
        item.replaceKey("/Dest", explicitDestination(target->second, entry.destination));
    } else if (entry.targetPage < 0 && !entry.uri.empty()) {
        QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
        action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
        action.replaceKey("/URI", QPDFObjectHandle::newString(entry.uri));
        item.replaceKey("/A", action);
    }
    if (!entry.color.empty()) {
        std::vector<QPDFObjectHandle> color;
        for (double part : entry.color)
            color.push_back(QPDFObjectHandle::newReal(part, 4));
        item.replaceKey("/C", QPDFObjectHandle::newArray(color));
    }
    if (entry.flags != 0)
        item.replaceKey("/F", QPDFObjectHandle::newInteger(entry.flags));
    Node node{item, linkChildren(item, below), entry.open && !below.empty()};
    if (!below.empty())
        item.replaceKey("/Count", QPDFObjectHandle::newInteger(node.open ? node.visibleBelow : -node.visibleBelow));
    return node;
}

// The kept bookmarks of one document, written as items of `output`: the top level's.
std::vector<Node> buildEntries(QPDF& output, const OutlineIndex& index, const PageMap& pages)
{
    const std::vector<int> kept = index.kept(pages);
    std::vector<std::vector<size_t>> children(kept.size());
    std::vector<size_t> top;
    for (size_t i = 0; i < kept.size(); ++i) {
        const int parent = index.item(kept[i]).parent;
        if (parent < 0) {
            top.push_back(i);
            continue;
        }
        // A parent is kept with its children and comes before them.
        const auto at = std::lower_bound(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i), parent);
        children[static_cast<size_t>(at - kept.begin())].push_back(i);
    }
    std::vector<Node> level;
    level.reserve(top.size());
    for (size_t at : top)
        level.push_back(buildItem(output, index, kept, children, at, pages));
    return level;
}

// The entries of an information dictionary with plain values (text, dates, names, numbers, flags), as a new
// dictionary: nothing it refers to comes along. Nothing when /Info is no information dictionary (some files
// point it at their page tree or catalog).
QPDFObjectHandle informationCopy(QPDFObjectHandle info)
{
    if (!info.isDictionary())
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle type = info.getKey("/Type");
    if (type.isNameAndEquals("/Pages") || type.isNameAndEquals("/Page") || type.isNameAndEquals("/Catalog"))
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
    for (auto [key, value] : info.ditems()) {
        if (value.isString())
            copy.replaceKey(key, QPDFObjectHandle::newString(value.getStringValue()));
        else if (value.isBool())
            copy.replaceKey(key, QPDFObjectHandle::newBool(value.getBoolValue()));
        else if (value.isName() || value.isNumber())
            copy.replaceKey(key, scalarOrNull(value));
    }
    return copy;
}

QPDFObjectHandle labelCopy(QPDFObjectHandle label)
{
    QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
    if (!label.isDictionary())
        return copy;
    if (label.getKey("/S").isName())
        copy.replaceKey("/S", QPDFObjectHandle::newName(label.getKey("/S").getName()));
    if (label.getKey("/P").isString())
        copy.replaceKey("/P", QPDFObjectHandle::newString(label.getKey("/P").getStringValue()));
    if (label.getKey("/St").isInteger() && label.getKey("/St").getIntValue() >= 1)
        copy.replaceKey("/St", QPDFObjectHandle::newInteger(label.getKey("/St").getIntValue()));
    return copy;
}

} // namespace

namespace {

std::vector<OutlineEntry> readOutline(QPDF& document, DestinationResolver& destinations)
{
    std::vector<OutlineEntry> entries;
    try {
        QPDFObjectHandle outlines = document.getRoot().getKey("/Outlines");
        if (!outlines.isDictionary())
            return entries;
        std::set<QPDFObjGen> seen;
        std::set<QPDFObjGen> listed;
        for (QPDFObjectHandle item = outlines.getKey("/First"); !item.isNull(); item = item.getKey("/Next")) {
            if (!listed.insert(item.getObjGen()).second)
                break;
            entries.push_back(readEntry(item, destinations, 1, seen));
        }
    } catch (const std::exception&) {
        // Unreadable bookmarks are left behind; the pages still come along.
    }
    return entries;
}

} // namespace

std::vector<OutlineEntry> readOutline(QPDF& document)
{
    DestinationResolver destinations(document);
    return readOutline(document, destinations);
}

OutlineIndex::OutlineIndex(const std::vector<OutlineEntry>& outline)
{
    add(outline, -1);
    std::vector<bool> hasChildren(m_items.size(), false);
    for (const Item& item : m_items) {
        if (item.parent >= 0)
            hasChildren[static_cast<size_t>(item.parent)] = true;
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        const int page = m_items[i].entry.targetPage;
        if (page >= 0)
            m_byPage.emplace_back(page, static_cast<int>(i));
        else if (!hasChildren[i]) // a heading over others stays while something below it does
            m_pageless.push_back(static_cast<int>(i));
    }
    std::sort(m_byPage.begin(), m_byPage.end());
}

void OutlineIndex::add(const std::vector<OutlineEntry>& entries, int parent)
{
    for (const OutlineEntry& entry : entries) {
        const int index = static_cast<int>(m_items.size());
        Item item;
        item.entry.title = entry.title;
        item.entry.targetPage = entry.targetPage;
        item.entry.destination = entry.destination;
        item.entry.uri = entry.uri;
        item.entry.open = entry.open;
        item.entry.color = entry.color;
        item.entry.flags = entry.flags;
        item.parent = parent;
        m_items.push_back(std::move(item));
        add(entry.children, index);
    }
}

std::vector<int> OutlineIndex::kept(const PageMap& pages) const
{
    std::vector<int> kept;
    const auto keep = [&](int index) {
        for (; index >= 0; index = m_items[static_cast<size_t>(index)].parent)
            kept.push_back(index);
    };
    for (int index : m_pageless)
        keep(index);
    for (const auto& page : pages) {
        auto at = std::lower_bound(m_byPage.begin(), m_byPage.end(), std::pair<int, int>(page.first, -1));
        for (; at != m_byPage.end() && at->first == page.first; ++at)
            keep(at->second);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

void writeOutline(QPDF& output, const std::vector<std::pair<const OutlineIndex*, const PageMap*>>& sources)
{
    std::vector<Node> top;
    for (const auto& [index, pages] : sources) {
        std::vector<Node> built = buildEntries(output, *index, *pages);
        top.insert(top.end(), built.begin(), built.end());
    }
    QPDFObjectHandle root = output.getRoot();
    if (top.empty()) {
        root.removeKey("/Outlines");
        return;
    }
    QPDFObjectHandle outlines = output.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(linkChildren(outlines, top)));
    root.replaceKey("/Outlines", outlines);
}

void writeOutline(QPDF& output, const std::vector<std::pair<std::vector<OutlineEntry>, PageMap>>& sources)
{
    std::vector<OutlineIndex> indices;
    indices.reserve(sources.size());
    std::vector<std::pair<const OutlineIndex*, const PageMap*>> indexed;
    for (const auto& [entries, pages] : sources) {
        indices.emplace_back(entries);
        indexed.emplace_back(&indices.back(), &pages);
    }
    writeOutline(output, indexed);
}

namespace {

std::vector<NamedDestination> readNamedDestinations(QPDF& document, DestinationResolver& destinations)
{
    std::vector<NamedDestination> result;
    try {
        const auto add = [&](DestinationName key, QPDFObjectHandle value) {
            NamedDestination named{std::move(key), -1, {}};
            if (const std::optional<Target> target = destinations.resolve(value, 1)) {
                named.targetPage = target->page;
                named.destination = target->destination;
            }
            result.push_back(std::move(named));
        };
        QPDFObjectHandle dests = document.getRoot().getKey("/Dests");
        if (dests.isDictionary())
            for (const auto& [name, value] : dests.ditems())
                add(DestinationName{name, false}, value);
        for (const auto& [name, value] : destinations.tree())
            add(DestinationName{name, true}, value);
    } catch (const std::exception&) {
        // Unreadable names are left behind like unreadable bookmarks; links that used them lead nowhere.
    }
    return result;
}

} // namespace

std::vector<NamedDestination> readNamedDestinations(QPDF& document)
{
    DestinationResolver destinations(document);
    return readNamedDestinations(document, destinations);
}

NamedDestinationIndex::NamedDestinationIndex(std::vector<NamedDestination> destinations)
    : m_all(std::move(destinations))
{
    for (size_t i = 0; i < m_all.size(); ++i)
        if (m_all[i].targetPage >= 0)
            m_byPage.emplace_back(m_all[i].targetPage, static_cast<int>(i));
    std::sort(m_byPage.begin(), m_byPage.end());
}

DocumentIndex readDocumentIndex(QPDF& document)
{
    // The bookmarks and the names resolve their destinations with one page index and one read of the name tree.
    DestinationResolver destinations(document);
    OutlineIndex outline(readOutline(document, destinations));
    return DocumentIndex{std::move(outline), NamedDestinationIndex(readNamedDestinations(document, destinations))};
}

void DestinationNames::takeFirstNames()
{
    if (!m_first)
        return;
    for (const NamedDestination& destination : m_first->all())
        m_taken.insert(destination.key);
    m_first = nullptr;
}

DestinationRenames DestinationNames::add(const NamedDestinationIndex& destinations, const PageMap& pages)
{
    DestinationRenames renames;
    if (!m_any) {
        // Nothing is taken yet: no name is renamed, and the names are read only if another document comes.
        m_any = true;
        m_first = &destinations;
    } else {
        takeFirstNames();
        std::set<DestinationName> own;
        for (const NamedDestination& destination : destinations.all())
            own.insert(destination.key);
        for (const NamedDestination& destination : destinations.all()) {
            DestinationName key = destination.key;
            if (m_taken.count(key) != 0) {
                for (int n = 2;; ++n) {
                    key.name = destination.key.name + "-" + std::to_string(n);
                    if (m_taken.count(key) == 0 && own.count(key) == 0)
                        break;
                }
                renames.emplace(destination.key, key);
            }
            m_taken.insert(key);
        }
    }
    for (const auto& [index, page] : pages) {
        destinations.forPage(index, [&](const NamedDestination& destination) {
            const auto renamed = renames.find(destination.key);
            const DestinationName& key = renamed == renames.end() ? destination.key : renamed->second;
            m_written.emplace(key, destinationLeadingTo(page, destination.destination));
        });
    }
    return renames;
}

namespace {

std::optional<DestinationName> destinationNameOf(QPDFObjectHandle value)
{
    if (value.isName())
        return DestinationName{value.getName(), false};
    if (value.isString())
        return DestinationName{value.getStringValue(), true};
    return std::nullopt;
}

void renameIn(QPDFObjectHandle dict, const char* key, const DestinationRenames& renames)
{
    const std::optional<DestinationName> name = destinationNameOf(dict.getKey(key));
    const auto renamed = name ? renames.find(*name) : renames.end();
    if (renamed == renames.end())
        return;
    dict.replaceKey(key,
                    renamed->second.inTree ? QPDFObjectHandle::newString(renamed->second.name)
                                           : QPDFObjectHandle::newName(renamed->second.name));
}

} // namespace

bool DestinationNames::leadsSomewhere(QPDFObjectHandle name) const
{
    const std::optional<DestinationName> key = destinationNameOf(name);
    return key && m_written.count(*key) != 0;
}

void DestinationNames::write(QPDF& output) const
{
    QPDFObjectHandle dests = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle treeNames = QPDFObjectHandle::newArray();
    for (const auto& [key, dest] : m_written) { // in byte order, as a name tree keeps them
        if (!key.inTree) {
            dests.replaceKey(key.name, dest);
        } else {
            treeNames.appendItem(QPDFObjectHandle::newString(key.name));
            treeNames.appendItem(dest);
        }
    }
    QPDFObjectHandle root = output.getRoot();
    if (dests.getKeys().empty())
        root.removeKey("/Dests");
    else
        root.replaceKey("/Dests", output.makeIndirectObject(dests));
    QPDFObjectHandle names = root.getKey("/Names");
    if (treeNames.getArrayNItems() > 0) {
        if (!names.isDictionary()) {
            names = QPDFObjectHandle::newDictionary();
            root.replaceKey("/Names", names);
        }
        QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
        tree.replaceKey("/Names", treeNames);
        names.replaceKey("/Dests", output.makeIndirectObject(tree));
    } else if (names.isDictionary()) {
        names.removeKey("/Dests");
        if (names.getKeys().empty())
            root.removeKey("/Names");
    }
}

void renameLinkDestinations(QPDFObjectHandle page, const DestinationRenames& renames, std::set<QPDFObjGen>& done)
{
    QPDFObjectHandle annotations = page.getKey("/Annots");
    if (!annotations.isArray())
        return;
    for (QPDFObjectHandle annotation : annotations.aitems()) {
        if (!annotation.isDictionary() || (annotation.isIndirect() && !done.insert(annotation.getObjGen()).second))
            continue;
        renameIn(annotation, "/Dest", renames);
        QPDFObjectHandle action = annotation.getKey("/A");
        if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
            renameIn(action, "/D", renames);
    }
}

void PageLabels::add(QPDF& source, int sourceIndex, int outputIndex)
{
    QPDFPageLabelDocumentHelper labels(source);
    m_any = m_any || labels.hasPageLabels();
    const size_t before = m_numbers.size();
    try {
        labels.getLabelsForPageRange(sourceIndex, sourceIndex, outputIndex, m_numbers);
    } catch (const std::exception&) {
        m_numbers.resize(before);
        return;
    }
    // Plain values only: nothing of the source document is referenced from the output.
    for (size_t i = before; i + 1 < m_numbers.size(); i += 2) {
        m_numbers[i] = QPDFObjectHandle::newInteger(m_numbers[i].isInteger() ? m_numbers[i].getIntValue()
                                                                             : outputIndex);
        m_numbers[i + 1] = labelCopy(m_numbers[i + 1]);
    }
}

void PageLabels::write(QPDF& output) const
{
    QPDFObjectHandle root = output.getRoot();
    if (!m_any || m_numbers.empty()) {
        root.removeKey("/PageLabels");
        return;
    }
    QPDFObjectHandle labels = QPDFObjectHandle::newDictionary();
    labels.replaceKey("/Nums", QPDFObjectHandle::newArray(m_numbers));
    root.replaceKey("/PageLabels", labels);
}

void copyDocumentDescription(QPDF& from, QPDF& to)
{
    QPDFObjectHandle info = informationCopy(from.getTrailer().getKey("/Info"));
    if (info.isDictionary())
        to.getTrailer().replaceKey("/Info", to.makeIndirectObject(info));
    QPDFObjectHandle sourceRoot = from.getRoot();
    QPDFObjectHandle metadata = sourceRoot.getKey("/Metadata");
    if (metadata.isStream())
        to.getRoot().replaceKey("/Metadata", to.copyForeignObject(metadata));
    QPDFObjectHandle language = sourceRoot.getKey("/Lang");
    if (language.isString())
        to.getRoot().replaceKey("/Lang", QPDFObjectHandle::newString(language.getStringValue()));
}

} // namespace tolvane::pdfParts
