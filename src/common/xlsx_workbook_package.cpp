// A workbook edited in place: its sheet list, relationships, content types,
// shared strings and formats take what a sheet written into it needs.
#include "common/xlsx_package_internal.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>
#include <limits>
#include <numeric>
#include <set>

namespace xlsx {

using namespace internal;

namespace {

const QString kRelsNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kRelTypeBase = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

// The place of a child element within the style sheet, whose schema fixes this order.
// Styles::toXml() hands it to rebuild() along with the lists. A name not listed gives -1.
int stylesOrder(const QString& name) {
    static const QStringList order =
        QStringLiteral("numFmts fonts fills borders cellStyleXfs cellXfs cellStyles dxfs tableStyles colors extLst")
            .split(u' ');
    return int(order.indexOf(name));
}

}  // namespace

// ---- Shared strings and styles --------------------------------------------

class WorkbookPackage::Strings {
public:
    // The part's name in the package, to be set before load(), whose messages use it. `xml` stays
    // as loaded; changes are kept beside it in `order` and `texts`, and toXml() joins the two, so
    // it can run more than once.
    QString part;
    // Stays set after a save, because toXml() then builds the whole part instead of patching
    // `xml`. `registered` keeps a second save from entering the part in the package's lists again.
    bool isNew = false;
    bool registered = false;
    QString xml;
    QString prefix;
    // These cut the root's start tag and its content out of `xml`; toXml() replaces both and keeps
    // what lies before and after.
    qsizetype rootStart = 0, rootInnerStart = 0, rootInnerEnd = 0;
    // The stored items, as offsets into `xml`.
    struct Item {
        qsizetype start, end;
    };
    std::vector<Item> stored;
    QString trailing;  // the list's elements that are not texts
    // The list as it is written: each slot a stored item (its index) or a
    // text new to the list (-1 - its index in `texts`), or kUnfilled.
    static constexpr int kUnfilled = std::numeric_limits<int>::min();
    std::vector<int> order;
    QStringList texts;
    // The index of each plain text in the list (the first, when a text is
    // there twice); a text with runs of its own formats is never matched.
    QHash<QString, int> byText;
    // Free order a new text takes before the list grows.
    std::vector<int> holes;
    size_t nextHole = 0;
    // Calls of get() since loading, one for each cell given a text, also when the text was in the
    // list already.
    qint64 refs = 0;
    qint64 refsElsewhere = -1;  // by cells of sheets not written, when counted
    // Tells whether the list's entries differ from `xml`. A changed number of uses alone does not
    // set it; needsWriting() looks at that separately.
    bool changed = false;

    // Reads the list in one pass and follows the depth by hand: the root is 1, an item 2, an
    // item's content 3. Each item is remembered as a stretch of the original text, so its runs and
    // formats come through a save as they were.
    void load(const QString& text, const QString& path) {
        xml = text;
        const Outline o = openedOutline(xml, path, part, QLatin1StringView("si"));
        prefix = o.prefix;
        rootStart = o.rootStart;
        rootInnerStart = o.rootInnerStart;
        rootInnerEnd = o.rootInnerEnd;
        QXmlStreamReader x(xml);
        x.setNamespaceProcessing(false);
        ElementBudget budget(path, part);
        int depth = 0;
        qsizetype start = 0;
        int children = 0;
        bool plain = false;
        QString t;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                budget.count();
                ++depth;
                if (depth == 2) {
                    // The reader stands behind the start tag at this point, so the item's
                    // beginning has to be found from there.
                    start = tagStart(xml, x.characterOffset());
                    children = 0;
                    plain = localPart(x.qualifiedName()) == u"si";
                    t.clear();
                } else if (depth == 3) {
                    ++children;
                    // An item is plain when a single t is all it holds. Any further child clears
                    // `plain`, which keeps a text with formats of its own out of byText, where a
                    // plain cell would pick it up.
                    if (localPart(x.qualifiedName()) == u"t" && children == 1) {
                        t = x.readElementText(QXmlStreamReader::IncludeChildElements);
                        // readElementText() has consumed the end tag too, so the branch for end
                        // elements will not see it and cannot lower the depth.
                        --depth;
                    } else {
                        plain = false;
                    }
                }
            } else if (x.isEndElement()) {
                if (depth-- != 2) continue;
                if (localPart(x.qualifiedName()) != u"si") {
                    // Not a text (the list's extensions): kept after the texts.
                    trailing += QStringView(xml).mid(start, x.characterOffset() - start);
                    continue;
                }
                const int index = int(stored.size());
                stored.push_back({start, x.characterOffset()});
                if (plain && children == 1) {
                    const QString text = unescapeCellText(t);
                    if (!byText.contains(text)) byText.insert(text, index);
                }
            }
        }
        if (x.hasError()) damaged(path, part);
        // At first each slot holds the stored item of the same number, so the indexes in the
        // sheets are right as long as nothing is rearranged.
        order.resize(stored.size());
        std::iota(order.begin(), order.end(), 0);
    }

    // Gives the index a cell is to store. An unknown text takes the next hole, and the list grows
    // at its end when there is none, so indexes handed out before do not shift.
    int get(const QString& text) {
        ++refs;
        if (auto it = byText.constFind(text); it != byText.constEnd()) return *it;
        int index;
        if (nextHole < holes.size()) {
            index = holes[nextHole++];
        } else {
            index = int(order.size());
            order.push_back(0);
        }
        // Texts are folded below zero to tell them from stored items: text 0 becomes -1 and text 2
        // becomes -3. toXml() undoes this with the same sum, -1 - s.
        order[size_t(index)] = -1 - int(texts.size());
        texts << text;
        byText.insert(text, index);
        changed = true;
        return index;
    }

    // Makes the list hold only the stored items that `usedElsewhere` marks
    // and the texts `coming` (the texts of the sheet about to be written),
    // each once: a stored item moves only when the list shrinks below it.
    // Returns where each moved item of `usedElsewhere` now stands. Called
    // before any text is asked for.
    QHash<int, int> keepOnly(const std::vector<bool>& usedElsewhere, const QSet<QString>& coming) {
        // Take five stored items, with 1 and 4 used elsewhere, and one new text. The new size is 2
        // + 1 = 3 and slots 0 and 2 are free. Item 1 stays, item 4 moves to slot 0, and slot 2 is
        // left as a hole, so `order` becomes 4, 1, kUnfilled and the result says 4 -> 0.
        const int n = int(stored.size());
        std::vector<bool> keep(usedElsewhere);
        keep.resize(size_t(n), false);
        int newTexts = 0;
        for (const QString& text : coming) {
            if (auto it = byText.constFind(text); it != byText.constEnd()) keep[size_t(*it)] = true;
            else ++newTexts;
        }
        const int kept = int(std::count(keep.begin(), keep.end(), true));
        const int size = kept + newTexts;
        std::vector<int> free;
        // Slots at or above the new size go away, so free ones are sought below it. They suffice
        // for the items that must move: when the list shrinks, those number the free slots less
        // the new texts.
        for (int i = 0; i < std::min(n, size); ++i)
            if (!keep[size_t(i)]) free.push_back(i);
        size_t nextFree = 0;
        QHash<int, int> moved;
        std::vector<int> at(size_t(n), -1);  // where each kept item stands
        for (int i = 0; i < n; ++i) {
            if (!keep[size_t(i)]) continue;
            at[size_t(i)] = i < size ? i : free[nextFree++];
            // An item kept only for the incoming sheet may move without being reported, since that
            // sheet gets its indexes later from get(), through the rebuilt byText.
            if (at[size_t(i)] != i && i < int(usedElsewhere.size()) && usedElsewhere[size_t(i)]) moved.insert(i, at[size_t(i)]);
        }
        const int dropped = n - kept;
        // When nothing is dropped nothing moves either; `order` stays as load() left it and new
        // texts go to its end.
        if (dropped == 0 && moved.isEmpty()) return moved;
        changed = changed || dropped > 0;
        order.assign(size_t(size), kUnfilled);
        for (int i = 0; i < n; ++i)
            if (at[size_t(i)] >= 0) order[size_t(at[size_t(i)])] = i;
        // The free slots no moved item took, and those past the old end, are together as many as
        // the new texts.
        holes.assign(free.begin() + qsizetype(nextFree), free.end());
        for (int p = n; p < size; ++p) holes.push_back(p);
        nextHole = 0;
        QHash<QString, int> kept2;
        // A dropped text must leave the index, or get() would hand out a slot that now belongs to
        // another text.
        for (auto it = byText.constBegin(); it != byText.constEnd(); ++it)
            if (at[size_t(*it)] >= 0) kept2.insert(it.key(), at[size_t(*it)]);
        byText = std::move(kept2);
        return moved;
    }

    // Whether the part must be written again: texts came or went, or the
    // cells that name them are counted differently now.
    bool needsWriting() const {
        // A new list that got no text is not written at all. In an existing one, a different
        // number of uses matters only if the other sheets were counted and the file states a
        // count.
        if (changed) return true;
        if (refsElsewhere < 0 || isNew) return false;
        const QString count = tagAttr(xml.mid(rootStart, rootInnerStart - rootStart), QStringLiteral("count"));
        return !count.isEmpty() && count.toLongLong() != refsElsewhere + refs;
    }

    QString toXml() const {
        QString items;
        items.reserve(rootInnerEnd - rootInnerStart + texts.size() * 40);
        // A text's index is its place in the list, so an unfilled slot is written as an empty text
        // to keep those behind it in place.
        for (int s : order) {
            if (s >= 0) items += QStringView(xml).mid(stored[size_t(s)].start, stored[size_t(s)].end - stored[size_t(s)].start);
            else if (s == kUnfilled) items += prefixed(sharedStringItem(QString()), prefix);
            else items += prefixed(sharedStringItem(texts[-1 - s]), prefix);
        }
        items += trailing;
        if (isNew) return kNewSharedStringsHead.arg(refs).arg(order.size()) + items + QStringLiteral("</sst>");
        QString tag = xml.mid(rootStart, rootInnerStart - rootStart);
        // `count` is the number of cells using the list, `uniqueCount` the number of entries. With
        // the other sheets counted, 40 uses there and 12 here give 52; without that, the new uses
        // are added to the count the file states, if any.
        const QString count = tagAttr(tag, QStringLiteral("count"));
        if (refsElsewhere >= 0) tag = setTagAttr(tag, QStringLiteral("count"), QString::number(refsElsewhere + refs));
        else if (!count.isEmpty()) tag = setTagAttr(tag, QStringLiteral("count"), QString::number(count.toLongLong() + refs));
        tag = setTagAttr(tag, QStringLiteral("uniqueCount"), QString::number(order.size()));
        return xml.left(rootStart) + tag + items + xml.mid(rootInnerEnd);
    }
};

// The style part taken apart into the lists named by lists(), with each item kept as raw XML.
// Items are only ever appended, because sheets and other items name them by position. The rest of
// the part stays in `xml`, and toXml() has the lists put back into it.
class WorkbookPackage::Styles {
public:
    QString part;
    bool isNew = false;
    QString xml;
    QString prefix;
    Outline o;
    // The items of each list the program adds to.
    std::map<QString, QStringList> items;
    // The start tags are kept so that attributes other than the count survive. `original` holds
    // the number of items at loading, which changed() compares with.
    std::map<QString, QString> startTags;
    std::map<QString, int> original;
    // What withNumberFormat() found for a cell format and number format id, as many cells may ask
    // for the same pair.
    std::map<std::pair<int, int>, int> derived;

    static const QStringList& lists() {
        static const QStringList l = {QStringLiteral("numFmts"), QStringLiteral("fonts"), QStringLiteral("fills"),
                                      QStringLiteral("borders"), QStringLiteral("cellXfs")};
        return l;
    }

    void load(const QString& text, const QString& path) {
        xml = text;
        o = outline(xml, path, part);
        prefix = o.prefix;
        for (const auto& c : o.children) {
            // If a list occurs twice, the first one is taken.
            if (!lists().contains(c.name) || items.count(c.name)) continue;
            QString tag = xml.mid(c.start, c.innerStart - c.start);
            // An empty list may be a single self-closing tag. It is made an opening tag here,
            // because toXml() puts items and an end tag behind it.
            if (tag.endsWith(QLatin1StringView("/>"))) tag = tag.left(tag.size() - 2) + u'>';
            startTags[c.name] = tag;
            QStringList& list = items[c.name];
            const QString inner = xml.mid(c.innerStart, c.innerEnd - c.innerStart);
            // The inside of a list has no single root, which the reader needs, so a d element is
            // put around it. The offsets below therefore count in `frag`, not in `xml`.
            const QString frag = QStringLiteral("<d>") + inner + QStringLiteral("</d>");
            QXmlStreamReader x(frag);
            x.setNamespaceProcessing(false);
            ElementBudget budget(path, part);
            int depth = 0;
            qsizetype start = 0;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement()) {
                    budget.count();
                    if (++depth == 2) start = tagStart(frag, x.characterOffset());
                } else if (x.isEndElement()) {
                    // Only elements right below the wrapper are items; what they contain goes
                    // along as part of their text.
                    if (depth-- != 2) continue;
                    if (list.size() >= kMaxListedElements) tooMany(path, part);
                    list << frag.mid(start, x.characterOffset() - start);
                }
            }
            if (x.hasError()) damaged(path, part);
            original[c.name] = int(list.size());
        }
    }

    int count(const QString& list) const {
        auto it = items.find(list);
        return it == items.end() ? 0 : int(it->second.size());
    }

    // Appends without looking for an equal item. The index used by addOnceRaw() takes such an item
    // in at its next call.
    int add(const QString& list, const QString& rawUnprefixed) {
        items[list] << prefixed(rawUnprefixed, prefix);
        return int(items[list].size()) - 1;
    }

    // Gives a cell format that is `xf` in all but its number format, so the cell keeps its font,
    // fill and border. A position outside the list counts as 0, and if `xf` already has the number
    // format it is returned itself.
    int withNumberFormat(int xf, int numFmtId) {
        const QStringList& xfs = items[QStringLiteral("cellXfs")];
        if (xf < 0 || xf >= xfs.size()) xf = 0;
        if (xfs.isEmpty()) return 0;
        if (auto it = derived.find({xf, numFmtId}); it != derived.end()) return it->second;
        QString raw = xfs[xf];
        // Only the start tag is edited. Child elements behind it, such as the alignment, are
        // carried over as they are.
        const qsizetype tagEnd = raw.indexOf(u'>') + 1;
        QString tag = raw.left(tagEnd);
        if (tagAttr(tag, QStringLiteral("numFmtId")).toInt() == numFmtId) return xf;
        tag = setTagAttr(tag, QStringLiteral("numFmtId"), QString::number(numFmtId));
        tag = setTagAttr(tag, QStringLiteral("applyNumberFormat"), QStringLiteral("1"));
        const int index = addOnceRaw(QStringLiteral("cellXfs"), tag + raw.mid(tagEnd));
        derived[{xf, numFmtId}] = index;
        return index;
    }

    // Brings the formats of a workbook written by libxlsxwriter in; returns
    // the new index of each of its cell formats.
    std::vector<int> graft(const Styles& from) {
        std::vector<int> map;
        const QStringList& theirXfs = from.items.count(QStringLiteral("cellXfs")) ? from.items.at(QStringLiteral("cellXfs")) : QStringList();
        std::map<int, int> numFmtMap;
        // New ids start at 164 or one past the highest the workbook uses: with 164 and 170
        // present, the next is 171.
        int nextId = 164;
        for (const QString& nf : items[QStringLiteral("numFmts")]) nextId = std::max(nextId, tagAttr(nf, QStringLiteral("numFmtId")).toInt() + 1);
        if (from.items.count(QStringLiteral("numFmts")))
            for (const QString& nf : from.items.at(QStringLiteral("numFmts"))) {
                const int id = tagAttr(nf, QStringLiteral("numFmtId")).toInt();
                const QString code = tagAttr(nf, QStringLiteral("formatCode"));
                // The two workbooks number their formats independently, so formats are matched by
                // their code. One the workbook has already is used under its own id, and numFmtMap
                // leads from their id to ours.
                int mine = -1;
                for (const QString& own : items[QStringLiteral("numFmts")])
                    if (tagAttr(own, QStringLiteral("formatCode")) == code) mine = tagAttr(own, QStringLiteral("numFmtId")).toInt();
                if (mine < 0) {
                    mine = nextId++;
                    add(QStringLiteral("numFmts"), setTagAttr(nf, QStringLiteral("numFmtId"), QString::number(mine)));
                }
                numFmtMap[id] = mine;
            }
        // A format the workbook already holds, as written, is used where it
        // stands: a workbook written into again does not gather copies.
        auto carry = [&](const QString& list) {
            std::vector<int> to;
            if (from.items.count(list))
                for (const QString& item : from.items.at(list)) to.push_back(addOnce(list, item));
            return to;
        };
        auto mapped = [](const std::vector<int>& to, const QString& id) {
            // A position that is missing or out of range falls back to item 0.
            const int i = id.toInt();
            return QString::number(i >= 0 && size_t(i) < to.size() ? to[size_t(i)] : 0);
        };
        // These three must come before the cell formats, which name fonts, fills and borders by
        // position and need the new positions.
        const std::vector<int> fonts = carry(QStringLiteral("fonts"));
        const std::vector<int> fills = carry(QStringLiteral("fills"));
        const std::vector<int> borders = carry(QStringLiteral("borders"));
        for (int i = 0; i < theirXfs.size(); ++i) {
            // Their format 0 is the default and becomes the workbook's own format 0, so nothing is
            // added for it.
            if (i == 0) {
                map.push_back(0);
                continue;
            }
            QString raw = theirXfs[i];
            const qsizetype tagEnd = raw.indexOf(u'>') + 1;
            QString tag = raw.left(tagEnd);
            tag = setTagAttr(tag, QStringLiteral("fontId"), mapped(fonts, tagAttr(tag, QStringLiteral("fontId"))));
            tag = setTagAttr(tag, QStringLiteral("fillId"), mapped(fills, tagAttr(tag, QStringLiteral("fillId"))));
            tag = setTagAttr(tag, QStringLiteral("borderId"), mapped(borders, tagAttr(tag, QStringLiteral("borderId"))));
            // An id that the other workbook does not define is a built-in format, which means the
            // same in both, and stays as it is.
            const int nf = tagAttr(tag, QStringLiteral("numFmtId")).toInt();
            if (auto it = numFmtMap.find(nf); it != numFmtMap.end())
                tag = setTagAttr(tag, QStringLiteral("numFmtId"), QString::number(it->second));
            // Their base styles in cellStyleXfs are not brought over, so each format is tied to
            // the workbook's first one.
            tag = setTagAttr(tag, QStringLiteral("xfId"), QStringLiteral("0"));
            map.push_back(addOnce(QStringLiteral("cellXfs"), tag + raw.mid(tagEnd)));
        }
        return map;
    }

    // The index of an item equal to `rawUnprefixed` in the list, added when
    // there is none.
    int addOnce(const QString& list, const QString& rawUnprefixed) { return addOnceRaw(list, prefixed(rawUnprefixed, prefix)); }
    // The hash is brought up to date before the lookup: `scanned` tells how many items it covers,
    // and those appended since are taken in now, whichever method added them. This holds only
    // while items already in a list are neither changed nor removed.
    int addOnceRaw(const QString& list, const QString& raw) {
        auto& [index, scanned] = known[list];
        QStringList& l = items[list];
        for (; scanned < l.size(); ++scanned)
            if (!index.contains(l[scanned])) index.insert(l[scanned], int(scanned));  // the first of equal items
        if (auto it = index.constFind(raw); it != index.constEnd()) return *it;
        l << raw;
        return int(l.size()) - 1;
    }
    // addOnce's index of each list, and how many of its items it holds.
    std::map<QString, std::pair<QHash<QString, int>, qsizetype>> known;

    // Comparing the sizes is enough, because items are appended and not edited in place.
    bool changed() const {
        for (const auto& [list, l] : items)
            if (l.size() != (original.count(list) ? original.at(list) : 0)) return true;
        return false;
    }

    QString toXml() const {
        std::map<QString, QString> replace;
        for (const auto& [list, l] : items) {
            // Looking a list up through items[] can leave an empty one behind that the file never
            // had; it is not written.
            if (l.isEmpty() && !original.count(list)) continue;
            QString tag = startTags.count(list) ? startTags.at(list) : QStringLiteral("<%1%2>").arg(prefix, list);
            tag = setTagAttr(tag, QStringLiteral("count"), QString::number(l.size()));
            replace[list] = tag + l.join(QString()) + QStringLiteral("</%1%2>").arg(prefix, list);
        }
        return rebuild(xml, o, replace, stylesOrder);
    }
};

// ---- WorkbookPackage -------------------------------------------------------

namespace {

struct RelInfo {
    QString id, type, target;
};

// `source` is the part the relationships belong to, empty for the package itself, and targets are
// resolved against its folder. An external target names no part of the package, so it is left
// empty.
std::vector<RelInfo> parseRels(const QString& xml, const QString& source, const QString& path, const QString& part) {
    std::vector<RelInfo> out;
    ElementBudget budget(path, part);
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) budget.count();
        if (x.isStartElement() && x.name() == u"Relationship") {
            if (out.size() >= size_t(kMaxListedElements)) tooMany(path, part);
            const auto a = x.attributes();
            RelInfo r{a.value(QLatin1StringView("Id")).toString(), a.value(QLatin1StringView("Type")).toString(), {}};
            if (a.value(QLatin1StringView("TargetMode")) != u"External")
                r.target = resolvePart(folderOf(source), a.value(QLatin1StringView("Target")).toString());
            out.push_back(r);
        }
    }
    if (x.hasError()) damaged(path, part);
    return out;
}

// Compares only the last piece of the type's address, so another base address in front of it makes
// no difference. The slash makes sure that the whole piece matches and not just its ending.
bool relIs(const RelInfo& r, QLatin1StringView kind) { return r.type.endsWith(u'/' + QString(kind)); }

// Whether a relationship of the workbook names a part of cells, whose
// cells may name shared strings.
bool holdsCells(const RelInfo& r) {
    return relIs(r, QLatin1StringView("worksheet")) || relIs(r, QLatin1StringView("xlMacrosheet")) ||
           relIs(r, QLatin1StringView("xlIntlMacrosheet")) || relIs(r, QLatin1StringView("dialogsheet"));
}

// Calls `each` with the shared-string index of every cell of a sheet's XML
// that holds one, and where that number stands in the text.
void eachStringRef(const QString& xml, const QString& path, const QString& part,
                   const std::function<void(int index, qsizetype start, qsizetype end)>& each) {
    // The offsets handed to `each` enclose just the content of the v element, so a caller can
    // replace the number and leave all else alone.
    ElementBudget budget(path, part);
    QXmlStreamReader x(xml);
    x.setNamespaceProcessing(false);
    int depth = 0, cellDepth = -1;
    qsizetype vStart = -1;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            budget.count();
            ++depth;
            const QStringView n = localPart(x.qualifiedName());
            if (n == u"c") {
                // Set only within a cell of type s. Otherwise it is -1, and as no element has
                // depth 0, the values of other cells are passed over.
                cellDepth = x.attributes().value(QLatin1StringView("t")) == u"s" ? depth : -1;
            } else if (depth == cellDepth + 1 && n == u"v") {
                vStart = x.characterOffset();
            }
        } else if (x.isEndElement()) {
            if (depth == cellDepth + 1 && vStart >= 0 && localPart(x.qualifiedName()) == u"v") {
                const qsizetype vEnd = tagStart(xml, x.characterOffset());
                bool ok = false;
                // An empty value, or one that is not a number, is skipped and not reported.
                const int index = vEnd > vStart ? QStringView(xml).mid(vStart, vEnd - vStart).trimmed().toInt(&ok) : -1;
                if (ok && index >= 0) each(index, vStart, vEnd);
                vStart = -1;
            }
            if (depth == cellDepth) cellDepth = -1;
            --depth;
        }
    }
    if (x.hasError()) damaged(path, part + QStringLiteral("：") + x.errorString());
}

}  // namespace

WorkbookPackage::WorkbookPackage(const QString& path) : path_(path), pkg_(std::make_unique<Package>(path)) {
    const QString notWorkbook = QStringLiteral("“%1”不是Excel工作簿（.xlsx）文件").arg(path);
    // A package of this kind holds both parts, so a zip that lacks either is refused before
    // anything is parsed.
    if (!pkg_->has(QStringLiteral("[Content_Types].xml")) || !pkg_->has(QStringLiteral("_rels/.rels"))) throw Error(notWorkbook);
    typesXml_ = partText(QStringLiteral("[Content_Types].xml"));
    // The workbook part is found through its relationship, as its path is not fixed.
    for (const RelInfo& r : parseRels(partText(QStringLiteral("_rels/.rels")), QString(), path, QStringLiteral("_rels/.rels")))
        if (relIs(r, QLatin1StringView("officeDocument")) && pkg_->has(r.target)) wbPart_ = r.target;
    if (wbPart_.isEmpty()) throw Error(notWorkbook);
    wbXml_ = partText(wbPart_);
    const QString relsPart = relsOf(wbPart_);
    if (!pkg_->has(relsPart)) damaged(path, relsPart);
    relsXml_ = partText(relsPart);
    // relById points into this vector, so it must stay unchanged while the sheets are read.
    const auto rels = parseRels(relsXml_, wbPart_, path, relsPart);
    // Each sheet finds its relationship by id; the last of an id counts.
    QHash<QString, const RelInfo*> relById;
    for (const RelInfo& r : rels) relById.insert(r.id, &r);

    ElementBudget budget(path, wbPart_);
    QXmlStreamReader x(wbXml_);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) budget.count();
        if (!x.isStartElement() || x.name() != u"sheet") continue;
        if (sheets_.size() >= size_t(kMaxListedElements)) tooMany(path, wbPart_);
        const auto a = x.attributes();
        SheetEntry e;
        e.name = a.value(QLatin1StringView("name")).toString();
        const QString state = a.value(QLatin1StringView("state")).toString();
        e.hidden = state == u"hidden" || state == u"veryHidden";
        const QString rid = a.value(kRelsNs, QLatin1StringView("id")).toString();
        // A sheet of another kind keeps an empty part but still gets its entry: positions in
        // sheets_ must match the workbook's sheet list, which unhideSheet() counts along.
        if (const RelInfo* r = relById.value(rid); r && relIs(*r, QLatin1StringView("worksheet"))) e.part = r->target;
        sheets_.push_back(e);
    }
    if (x.hasError()) damaged(path, wbPart_);
    if (sheets_.empty()) throw Error(QStringLiteral("工作簿“%1”中没有工作表").arg(path));

    strings_ = std::make_unique<Strings>();
    styles_ = std::make_unique<Styles>();
    for (const RelInfo& r : rels) {
        // The first relationship of each kind whose part exists is used. Without one for styles,
        // styles_->part stays empty, and withNumberFormat() or putSheet() supplies a style part
        // when it is needed.
        if (relIs(r, QLatin1StringView("sharedStrings")) && strings_->part.isEmpty() && pkg_->has(r.target)) {
            strings_->part = r.target;
            strings_->load(partText(r.target), path);
        } else if (relIs(r, QLatin1StringView("styles")) && styles_->part.isEmpty() && pkg_->has(r.target)) {
            styles_->part = r.target;
            styles_->load(partText(r.target), path);
        }
    }
    if (strings_->part.isEmpty()) {
        // Only chosen here; writeTo() registers and writes the new list once it holds a text.
        strings_->part = folderOf(wbPart_) + QStringLiteral("sharedStrings.xml");
        strings_->isNew = true;
    }
}

WorkbookPackage::~WorkbookPackage() = default;

int WorkbookPackage::findSheet(const QString& name) const {
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].name == name) return int(i);
    return -1;
}

QString WorkbookPackage::newSheetNameProblem(const QString& name) const {
    // An empty workbook lends its name rules. It knows no sheets, so clashes with those of the
    // file are looked for below.
    Workbook names;
    QString problem = names.sheetNameProblem(name);
    if (!problem.isEmpty()) return problem;
    for (const SheetEntry& e : sheets_)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("工作簿中已有名为“%1”的工作表").arg(e.name);
    return {};
}

// Parses a sheet on first use and keeps it in open_, from which writeTo() writes it. A sheet
// opened without its cells reads them once a caller wants them. The reference stays valid while
// others are opened, since the map holds pointers.
SheetXml& WorkbookPackage::sheet(int index, bool withCells) {
    if (auto it = open_.find(index); it != open_.end()) {
        if (withCells) it->second->readCells();
        return *it->second;
    }
    const SheetEntry& e = sheets_.at(size_t(index));
    if (e.part.isEmpty() || !pkg_->has(e.part))
        throw Error(QStringLiteral("“%1”不是普通工作表（是图表工作表或宏表），本程序不能写入").arg(e.name));
    // Two entries of the workbook's sheet list that name one part would be
    // written twice; the spreadsheet would not open such a workbook either.
    for (const auto& [i, open] : open_)
        if (partKey(sheets_[size_t(i)].part) == partKey(e.part)) damaged(path_, e.part);
    auto s = std::make_unique<SheetXml>(partText(e.part), e.name, path_, withCells);
    return *open_.emplace(index, std::move(s)).first->second;
}

// `type` is the last piece of the type's address, and `target` is relative to the workbook's
// folder. The ids are read from relsXml_ each time, so those added before are seen: with rId1 and
// rId3 taken, the new one is rId2.
QString WorkbookPackage::addRelationship(const QString& type, const QString& target) {
    QSet<QString> ids;
    for (const RelInfo& r : parseRels(relsXml_, wbPart_, path_, relsOf(wbPart_))) ids.insert(r.id);
    int n = 1;
    while (ids.contains(QStringLiteral("rId%1").arg(n))) ++n;
    const QString id = QStringLiteral("rId%1").arg(n);
    const Outline o = openedOutline(relsXml_, path_, relsOf(wbPart_));
    relsXml_.insert(o.rootInnerEnd, prefixed(QStringLiteral("<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"/>")
                                                 .arg(id, kRelTypeBase + type, escapeXml(target, true)),
                                             o.prefix));
    relsDirty_ = true;
    return id;
}

// Expects the part's name without a leading slash; the slash that the content types list requires
// is added here.
void WorkbookPackage::addOverride(const QString& partName, const QString& contentType) {
    const Outline o = openedOutline(typesXml_, path_, QStringLiteral("[Content_Types].xml"));
    typesXml_.insert(o.rootInnerEnd, prefixed(QStringLiteral("<Override PartName=\"/%1\" ContentType=\"%2\"/>")
                                                  .arg(escapeXml(partName, true), contentType),
                                              o.prefix));
    typesDirty_ = true;
}

int WorkbookPackage::addSheet(const QString& name, const QString& xml) {
    // Checked before anything is altered, so a refused name leaves the workbook as it was.
    if (const QString problem = newSheetNameProblem(name); !problem.isEmpty()) throw Error(problem);
    const QString folder = folderOf(wbPart_);
    // The first free file number is taken; it need not match the sheet's position in the workbook.
    int n = 1;
    while (pkg_->has(folder + QStringLiteral("worksheets/sheet%1.xml").arg(n))) ++n;
    const QString part = folder + QStringLiteral("worksheets/sheet%1.xml").arg(n);
    const QString rid = addRelationship(QStringLiteral("worksheet"), QStringLiteral("worksheets/sheet%1.xml").arg(n));
    addOverride(part, QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"));

    const Outline o = outline(wbXml_, path_, wbPart_);
    const Outline::Child* sheetsEl = o.find(QLatin1StringView("sheets"));
    if (!sheetsEl) damaged(path_, wbPart_);
    // Sheet ids must be unique but say nothing about position, so the new sheet takes one above
    // the highest: ids 1, 2 and 7 give 8.
    int sheetId = 0;
    QXmlStreamReader x(wbXml_);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"sheet")
            sheetId = std::max(sheetId, x.attributes().value(QLatin1StringView("sheetId")).toInt());
    }
    // The id attribute has to be in the relationships namespace. A prefix the root declares for it
    // is used; without one, the new element declares r for itself.
    QString relPrefix;
    for (const auto& ns : o.namespaces)
        if (ns.namespaceUri() == kRelsNs && !ns.prefix().isEmpty()) relPrefix = ns.prefix().toString();
    const QString idAttr = relPrefix.isEmpty()
                               ? QStringLiteral("xmlns:r=\"%1\" r:id").arg(kRelsNs)
                               : relPrefix + QStringLiteral(":id");
    const QString el = QStringLiteral("<%1sheet name=\"%2\" sheetId=\"%3\" %4=\"%5\"/>")
                           .arg(o.prefix, escapeXml(name, true))
                           .arg(sheetId + 1)
                           .arg(idAttr, rid);
    if (sheetsEl->innerStart == sheetsEl->end) damaged(path_, wbPart_);
    wbXml_.insert(sheetsEl->innerEnd, el);
    wbDirty_ = true;

    // An empty part holds the name, so that the next addSheet() picks another number and the
    // package knows of the part. The content comes from open_ when writeTo() runs.
    pkg_->write(part, QByteArray());
    sheets_.push_back({name, part, false});
    const int index = int(sheets_.size()) - 1;
    open_[index] = std::make_unique<SheetXml>(xml, name, path_, false);
    return index;
}

void WorkbookPackage::unhideSheet(int index) {
    if (!sheets_.at(size_t(index)).hidden) return;
    const Outline o = outline(wbXml_, path_, wbPart_);
    const Outline::Child* sheetsEl = o.find(QLatin1StringView("sheets"));
    if (!sheetsEl) return;
    // The white space required after the word keeps longer names, such as that of the enclosing
    // list, from matching.
    static const QRegularExpression sheetTag(QStringLiteral("<(\\w+:)?sheet\\s[^>]*>"));
    auto it = sheetTag.globalMatch(wbXml_, sheetsEl->innerStart);
    // Elements are counted in the order of the file, which is also the order in which the
    // constructor filled sheets_ and addSheet() extends it.
    for (int i = 0; it.hasNext(); ++i) {
        const auto m = it.next();
        if (m.capturedStart() >= sheetsEl->innerEnd) break;
        if (i != index) continue;
        static const QRegularExpression state(QStringLiteral("\\sstate=\"[^\"]*\""));
        // A sheet without a state is visible, so the attribute is taken out rather than set.
        wbXml_.replace(m.capturedStart(), m.capturedLength(), m.captured().replace(state, QString()));
        sheets_[size_t(index)].hidden = false;
        wbDirty_ = true;
        return;
    }
}

// Each call counts as one use of the text, so it belongs once to each cell written.
int WorkbookPackage::sharedString(const QString& text) { return strings_->get(text); }

int WorkbookPackage::withNumberFormat(int xf, int numFmtId) {
    // Made at the first request, so a workbook that needs no formats is not given a style part.
    if (styles_->part.isEmpty()) {
        // A workbook without formats gets the one every workbook starts with.
        styles_->part = folderOf(wbPart_) + QStringLiteral("styles.xml");
        styles_->isNew = true;
        styles_->load(QStringLiteral(
                          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                          "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                          "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                          "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                          "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                          "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                          "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
                          "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
                          "</styleSheet>"),
                      path_);
    }
    return styles_->withNumberFormat(xf, numFmtId);
}

namespace {

// A worksheet as libxlsxwriter begins one, for a sheet added to the workbook.
const char* const kNewWorksheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
    "</worksheet>";

}  // namespace

void WorkbookPackage::putSheet(int index, const QString& name, const Sheet& model, const StyleTable& styles,
                               const QString& scratchFolder) {
    // The formats the sheet uses: its cells', rows', columns' and merged
    // ranges'.
    std::vector<bool> used(size_t(styles.size()), false);
    // Style 0 and the -1 of rows and columns without a format are left out, as they need no format
    // of their own.
    auto use = [&](int style) {
        if (style > 0 && style < styles.size()) used[size_t(style)] = true;
    };
    model.forEachCell([&](int, int, const Cell& c) { use(c.style); });
    for (const auto& [r, info] : model.rows()) use(info.style);
    for (const auto& [c, info] : model.columns()) use(info.style);
    // The top-left cell of a merge may be blank and show its row's or column's format, so the
    // style it shows is asked for.
    for (const Range& m : model.merges()) use(model.styleIndexAt(m.firstRow, m.firstCol));

    // libxlsxwriter writes the formats' XML, in a workbook of its own that
    // holds one blank cell in each format, style n in row n; its formats are
    // then added to this workbook's. A style that looks as the default does
    // gets no format there, and no cell.
    Workbook probe;
    // The whole table is copied, so each style has the same index in the probe as in `styles`.
    probe.styles() = styles;
    Sheet& probeSheet = probe.addSheet(QStringLiteral("Sheet1"));
    for (int i = 1; i < styles.size(); ++i)
        if (used[size_t(i)]) probeSheet.at(i - 1, 0).style = i;
    const QString probePath = QDir(scratchFolder).filePath(QStringLiteral("formats.xlsx"));
    probe.writeTo(probePath, path_);
    ZipReader probeZip(probePath);

    std::vector<int> xfMap;
    Styles theirs;
    theirs.part = QStringLiteral("xl/styles.xml");
    theirs.load(decodePart(probeZip.read(theirs.part), probePath, theirs.part), probePath);
    if (styles_->part.isEmpty()) {
        // A workbook without formats takes the probe's as they are.
        styles_->part = folderOf(wbPart_) + QStringLiteral("styles.xml");
        styles_->isNew = true;
        styles_->load(theirs.xml, path_);
        // The formats were taken over unmerged, so each keeps its number.
        for (int i = 0; i < theirs.count(QStringLiteral("cellXfs")); ++i) xfMap.push_back(i);
    } else {
        xfMap = styles_->graft(theirs);
    }
    // -1 marks a style that has no cell in the probe, style 0 among them.
    std::vector<int> xfOf(size_t(styles.size()), -1);
    const QString probeCells =
        decodePart(probeZip.read(QStringLiteral("xl/worksheets/sheet1.xml")), probePath, QStringLiteral("xl/worksheets/sheet1.xml"));
    QXmlStreamReader x(probeCells);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != u"c") continue;
        int row = 0, col = 0;
        if (!parseCellRef(x.attributes().value(QLatin1StringView("r")), row, col) || row + 1 >= styles.size())
            damaged(probePath, QStringLiteral("sheet1.xml"));
        const int xf = x.attributes().value(QLatin1StringView("s")).toInt();
        // The row leads back to the style, as style i was put in row i - 1. If cell A3 has s = 2
        // and xfMap[2] is 17, style 3 is written as format 17.
        xfOf[size_t(row + 1)] = xf >= 0 && size_t(xf) < xfMap.size() ? xfMap[size_t(xf)] : 0;
    }
    if (x.hasError()) damaged(probePath, QStringLiteral("sheet1.xml"));

    // A negative index asks for a new sheet, which is added under `name`; for an existing sheet
    // the name is not used.
    if (index < 0) index = addSheet(name, QString::fromUtf8(kNewWorksheet));
    SheetXml& target = sheet(index, false);
    // Must come before sheetParts(), which asks get() for the texts: once indexes have been handed
    // out, the list can no longer be rearranged.
    keepStringsInUse(index, model);
    SheetParts parts =
        sheetParts(model, xfOf, [this](const QString& text) { return strings_->get(text); }, target.prefix());
    target.replaceWith(std::move(parts.sheetData), std::move(parts.cols), std::move(parts.mergeCells),
                       std::move(parts.dimension));
    // A sheet just written is shown, even if it was hidden before.
    unhideSheet(index);
}

void WorkbookPackage::keepStringsInUse(int index, const Sheet& model) {
    // The sheet's old cells go, and with them the texts no other sheet
    // uses; a text already in the list is used where it stands, so that a
    // workbook written again with the same grid stays as large as it was.
    Strings& strings = *strings_;
    // The list can be rearranged only while it is as loaded and no index has been handed out. When
    // several sheets are put one after another, the later ones just add their texts.
    if (strings.isNew || strings.changed || strings.refs > 0) return;
    const QString target = partKey(sheets_.at(size_t(index)).part);
    for (const auto& [i, open] : open_)
        if (i != index) return;  // a sheet edited cell by cell keeps its texts
    std::vector<QString> parts;
    // The target counts as seen from the start, so its old cells, which are about to go, keep no
    // text in the list. A part named twice is read once, or its uses would be counted double.
    std::set<QString> seen{target};
    for (const RelInfo& r : parseRels(relsXml_, wbPart_, path_, relsOf(wbPart_)))
        if (holdsCells(r) && !r.target.isEmpty() && pkg_->has(r.target) && seen.insert(partKey(r.target)).second)
            parts.push_back(r.target);
    std::vector<bool> used(strings.stored.size(), false);
    qint64 refs = 0;
    for (const QString& part : parts) {
        eachStringRef(partText(part), path_, part, [&](int i, qsizetype, qsizetype) {
            ++refs;
            // A number beyond the list still counts as a use but marks no item.
            if (size_t(i) < used.size()) used[size_t(i)] = true;
        });
    }
    QSet<QString> coming;
    model.forEachCell([&](int, int, const Cell& c) {
        if (c.type == Cell::Type::Text && !c.text.isEmpty()) coming.insert(c.text);
    });
    // keepOnly() sets a slot aside for each new text in `coming`; one that is not asked for
    // afterwards would be written as an empty text.
    const QHash<int, int> moved = strings.keepOnly(used, coming);
    strings.refsElsewhere = refs;
    if (moved.isEmpty()) return;
    // The list shrank below texts other sheets use: their cells follow.
    for (const QString& part : parts) {
        // No sheet but the target is open, as checked above, so the package holds the current text
        // of these parts and they can be changed there directly.
        const QString xml = partText(part);
        QString out;
        qsizetype done = 0;
        eachStringRef(xml, path_, part, [&](int i, qsizetype start, qsizetype end) {
            const auto it = moved.constFind(i);
            if (it == moved.constEnd()) return;
            // The stretch since the last replaced number is copied first. All offsets refer to the
            // old text, so they stay right even where a number changes its length, as when 120
            // becomes 7.
            out += QStringView(xml).mid(done, start - done);
            out += QString::number(*it);
            done = end;
        });
        if (done == 0) continue;
        out += QStringView(xml).mid(done);
        pkg_->write(part, out.toUtf8());
    }
}

void WorkbookPackage::dropCalcChain() {
    // The calculation chain lists the formula cells; after the cells change
    // it would be wrong, and the spreadsheet rebuilds it when it is missing.
    for (const RelInfo& r : parseRels(relsXml_, wbPart_, path_, relsOf(wbPart_))) {
        if (!relIs(r, QLatin1StringView("calcChain"))) continue;
        // The id comes from the file and may hold characters that mean something in a pattern, so
        // it is escaped.
        const QRegularExpression rel(QStringLiteral("<(\\w+:)?Relationship\\s[^>]*Id=\"%1\"[^>]*/>").arg(QRegularExpression::escape(r.id)));
        relsXml_.remove(rel);
        relsDirty_ = true;
        if (!r.target.isEmpty()) {
            // Part, relationship and content type go together; otherwise an entry would name a
            // part that is gone.
            pkg_->remove(r.target);
            const QRegularExpression ov(QStringLiteral("<(\\w+:)?Override\\s[^>]*PartName=\"/%1\"[^>]*/>").arg(QRegularExpression::escape(r.target)));
            if (typesXml_.contains(ov)) {
                typesXml_.remove(ov);
                typesDirty_ = true;
            }
        }
    }
}

namespace {

// Whether an XML part holds an element named "f" (a formula), by its bytes;
// a part in UTF-16 is read to see.
bool mayHoldFormula(const QByteArray& xml) {
    // A quick look at the bytes that spares decoding and parsing a sheet without formulas. A
    // needless yes does no harm, as dropResults() then looks closely. UTF-16 uses two bytes for
    // each of these characters, so the search below would miss them.
    if (xml.startsWith("\xFF\xFE") || xml.startsWith("\xFE\xFF")) return true;
    for (qsizetype i = xml.indexOf('<'); i >= 0; i = xml.indexOf('<', i + 1)) {
        qsizetype j = i + 1;
        while (j < xml.size() && (std::isalnum(uchar(xml[j])) || xml[j] == '_' || xml[j] == '.' || xml[j] == '-')) ++j;
        // With a prefix, as in x:f, the name begins behind the colon.
        const qsizetype nameStart = j < xml.size() && xml[j] == ':' ? j + 1 : i + 1;
        // The character behind the f must end the name, so that formula1 does not count.
        if (nameStart + 1 < xml.size() && xml[nameStart] == 'f' &&
            (xml[nameStart + 1] == '>' || xml[nameStart + 1] == '/' || std::isspace(uchar(xml[nameStart + 1]))))
            return true;
    }
    return false;
}

// Removes the stored result (<v>) of every formula cell of a worksheet;
// false when there was none.
bool dropResults(QString& xml, const QString& path, const QString& part) {
    ElementBudget budget(path, part);
    QXmlStreamReader x(xml);
    x.setNamespaceProcessing(false);
    std::vector<std::pair<qsizetype, qsizetype>> drop;
    int depth = 0, cellDepth = -1;
    bool formula = false;
    qsizetype vStart = -1, vEnd = -1;
    while (!x.atEnd()) {
        x.readNext();
        const qsizetype at = x.characterOffset();
        if (x.isStartElement()) {
            budget.count();
            ++depth;
            const QStringView n = localPart(x.qualifiedName());
            if (n == u"c") {
                cellDepth = depth;
                formula = false;
                // Forgotten at each new cell, so that one cell's value is not paired with the next
                // one's formula.
                vStart = vEnd = -1;
            } else if (depth == cellDepth + 1 && n == u"f") {
                formula = true;
            } else if (depth == cellDepth + 1 && n == u"v") {
                vStart = tagStart(xml, at);
            }
        } else if (x.isEndElement()) {
            if (depth == cellDepth + 1 && localPart(x.qualifiedName()) == u"v") vEnd = at;
            if (depth == cellDepth) {
                // Decided at the end of the cell, when both elements are known whatever their
                // order. A value without a formula is the cell's own content and stays.
                if (formula && vStart >= 0 && vEnd > vStart) drop.emplace_back(vStart, vEnd);
                cellDepth = -1;
            }
            --depth;
        }
    }
    if (x.hasError()) damaged(path, part + QStringLiteral("：") + x.errorString());
    // Goes from last to first, so that a removal does not shift the offsets still to be used.
    for (auto it = drop.rbegin(); it != drop.rend(); ++it) xml.remove(it->first, it->second - it->first);
    return !drop.empty();
}

}  // namespace

void WorkbookPackage::dropFormulaResults() {
    // The spreadsheet shows a formula's stored result until it calculates
    // again, and some programs never do on opening: any formula could refer
    // to the sheet just written, so none keeps its old result.
    std::set<QString> done;
    for (size_t i = 0; i < sheets_.size(); ++i) {
        const QString& part = sheets_[i].part;
        // Open sheets are left out, because writeTo() replaces their parts with what open_ holds.
        // A part that two entries name is handled once.
        if (open_.count(int(i)) || part.isEmpty() || !pkg_->has(part) || !done.insert(partKey(part)).second) continue;
        const QByteArray raw = pkg_->read(part);
        if (!mayHoldFormula(raw)) continue;
        QString xml = decodePart(raw, path_, part);
        if (dropResults(xml, path_, part)) pkg_->write(part, xml.toUtf8());
    }
}

void WorkbookPackage::save(const QString& path) {
    saveThroughTemp(path, [&](const QString& temp) { writeTo(temp, path); });
}

void WorkbookPackage::writeTo(const QString& temp, const QString& path) {
    // With no sheet open no cell has changed, so the calculation chain and the stored results are
    // still good and stay.
    if (!open_.empty()) {
        dropCalcChain();
        dropFormulaResults();
    }
    for (const auto& [index, s] : open_) pkg_->write(sheets_[size_t(index)].part, s->toUtf8());
    // Strings and styles come before the relationships and content types below, because
    // registering a new part alters both of those texts.
    if (strings_->needsWriting()) {
        if (strings_->isNew && !strings_->registered) {
            // The target is given relative to the workbook's folder: xl/sharedStrings.xml beside
            // xl/workbook.xml becomes sharedStrings.xml.
            addRelationship(QStringLiteral("sharedStrings"), strings_->part.mid(folderOf(wbPart_).size()));
            addOverride(strings_->part, QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"));
            strings_->registered = true;
        }
        pkg_->write(strings_->part, strings_->toXml().toUtf8());
    }
    if (styles_->isNew) {
        addRelationship(QStringLiteral("styles"), styles_->part.mid(folderOf(wbPart_).size()));
        addOverride(styles_->part, QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"));
        // From here on the part counts as an existing one, so a further save does not register it
        // again and writes it only if formats were added since it was loaded.
        styles_->isNew = false;
        pkg_->write(styles_->part, styles_->toXml().toUtf8());
    } else if (styles_->changed()) {
        pkg_->write(styles_->part, styles_->toXml().toUtf8());
    }
    if (wbDirty_) pkg_->write(wbPart_, wbXml_.toUtf8());
    if (relsDirty_) pkg_->write(relsOf(wbPart_), relsXml_.toUtf8());
    if (typesDirty_) pkg_->write(QStringLiteral("[Content_Types].xml"), typesXml_.toUtf8());
    pkg_->writeTo(temp, path);
}

}  // namespace xlsx
