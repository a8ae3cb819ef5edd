#include "pdf/core/PdfDocumentParts.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFOutlineObjectHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

namespace tolvane::pdfParts {

namespace {

// Deeper outlines are cut there: no reader shows them, and the walk stays bounded.
constexpr int kMaxOutlineDepth = 64;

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

OutlineEntry readEntry(QPDFOutlineObjectHelper& item, const PageIndices& pages, int pageCount, int depth)
{
    OutlineEntry entry;
    QPDFObjectHandle dict = item.getObjectHandle();
    QPDFObjectHandle title = dict.getKey("/Title");
    if (title.isString())
        entry.title = title.getStringValue();
    QPDFObjectHandle dest = item.getDest();
    if (dest.isArray() && dest.getArrayNItems() > 0) {
        QPDFObjectHandle page = dest.getArrayItem(0);
        if (page.isIndirect()) {
            const auto found = pages.find(page.getObjGen());
            if (found != pages.end())
                entry.targetPage = found->second;
        } else if (page.isInteger() && page.getIntValue() >= 0 && page.getIntValue() < pageCount) {
            entry.targetPage = static_cast<int>(page.getIntValue()); // a page number in place of the page
        }
        for (int i = 1; i < dest.getArrayNItems(); ++i)
            entry.view.push_back(scalarOrNull(dest.getArrayItem(i)));
    }
    QPDFObjectHandle action = dict.getKey("/A");
    if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/URI") && action.getKey("/URI").isString())
        entry.uri = action.getKey("/URI").getStringValue();
    entry.open = item.getCount() > 0;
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
    if (depth < kMaxOutlineDepth)
        for (QPDFOutlineObjectHelper& kid : item.getKids())
            entry.children.push_back(readEntry(kid, pages, pageCount, depth + 1));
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

std::vector<Node> buildEntries(QPDF& output, const std::vector<OutlineEntry>& entries, const PageMap& pages)
{
    std::vector<Node> level;
    for (const OutlineEntry& entry : entries) {
        std::vector<Node> children = buildEntries(output, entry.children, pages);
        const auto target = entry.targetPage >= 0 ? pages.find(entry.targetPage) : pages.end();
        const bool leadsToPage = target != pages.end();
        const bool leadsToRemovedPage = entry.targetPage >= 0 && !leadsToPage;
        if (leadsToRemovedPage || (!leadsToPage && entry.uri.empty() && children.empty())) {
            level.insert(level.end(), children.begin(), children.end());
            continue;
        }
        QPDFObjectHandle item = output.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newString(entry.title));
        if (leadsToPage) {
            std::vector<QPDFObjectHandle> dest{target->second};
            dest.insert(dest.end(), entry.view.begin(), entry.view.end());
            if (dest.size() == 1)
                dest.push_back(QPDFObjectHandle::newName("/Fit"));
            item.replaceKey("/Dest", QPDFObjectHandle::newArray(dest));
        } else if (!entry.uri.empty()) {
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
        Node node{item, linkChildren(item, children), entry.open && !children.empty()};
        if (!children.empty())
            item.replaceKey("/Count", QPDFObjectHandle::newInteger(node.open ? node.visibleBelow : -node.visibleBelow));
        level.push_back(node);
    }
    return level;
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

std::vector<OutlineEntry> readOutline(QPDF& document)
{
    std::vector<OutlineEntry> entries;
    try {
        PageIndices pages;
        const std::vector<QPDFObjectHandle>& all = document.getAllPages();
        for (size_t i = 0; i < all.size(); ++i)
            pages.emplace(all[i].getObjGen(), static_cast<int>(i));
        QPDFOutlineDocumentHelper outlines(document);
        for (QPDFOutlineObjectHelper& item : outlines.getTopLevelOutlines())
            entries.push_back(readEntry(item, pages, static_cast<int>(all.size()), 0));
    } catch (const std::exception&) {
        // Unreadable bookmarks are left behind; the pages still come along.
    }
    return entries;
}

void writeOutline(QPDF& output, const std::vector<std::pair<std::vector<OutlineEntry>, PageMap>>& sources)
{
    std::vector<Node> top;
    for (const auto& [entries, pages] : sources) {
        std::vector<Node> built = buildEntries(output, entries, pages);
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
    QPDFObjectHandle info = from.getTrailer().getKey("/Info");
    if (info.isDictionary()) {
        if (!info.isIndirect())
            info = from.makeIndirectObject(info);
        to.getTrailer().replaceKey("/Info", to.copyForeignObject(info));
    }
    QPDFObjectHandle sourceRoot = from.getRoot();
    QPDFObjectHandle metadata = sourceRoot.getKey("/Metadata");
    if (metadata.isStream())
        to.getRoot().replaceKey("/Metadata", to.copyForeignObject(metadata));
    QPDFObjectHandle language = sourceRoot.getKey("/Lang");
    if (language.isString())
        to.getRoot().replaceKey("/Lang", QPDFObjectHandle::newString(language.getStringValue()));
}

} // namespace tolvane::pdfParts
