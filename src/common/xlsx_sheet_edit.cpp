// A worksheet part edited where it stands: its cells, columns and merged
// ranges are read and written again, every other element kept as stored.
#include "common/xlsx_package_internal.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>

namespace xlsx {

using namespace internal;

namespace {

// Child order of a worksheet, as the file format requires it.
int worksheetOrder(const QString& name) {
    // A name's place in this list is its rank, so cols (4) comes before sheetData (5) and
    // mergeCells (14).
    static const QStringList order =
        QStringLiteral("sheetPr dimension sheetViews sheetFormatPr cols sheetData sheetCalcPr sheetProtection "
                       "protectedRanges scenarios autoFilter sortState dataConsolidate customSheetViews mergeCells "
                       "phoneticPr conditionalFormatting dataValidations hyperlinks printOptions pageMargins "
                       "pageSetup headerFooter rowBreaks colBreaks customProperties cellWatches ignoredErrors "
                       "smartTags drawing legacyDrawing legacyDrawingHF drawingHF picture oleObjects controls "
                       "webPublishItems tableParts extLst")
            .split(u' ');
    // A name not in the list gives -1, which ranks below sheetPr at 0.
    return int(order.indexOf(name));
}

// The stored results of a cell's formula: a cell's inner XML without its
// value when it holds a formula, so that the spreadsheet computes it again.
QString withoutFormulaResult(const QString& inner) {
    // The character class after f ends the element name, so <f>, <f t="shared"> and <x:f/> match
    // while a longer name that begins with f does not.
    static const QRegularExpression formula(QStringLiteral("<(\\w+:)?f[\\s/>]"));
    // Matches both an empty value such as <v/> and a filled one such as <v>12</v>, with or without
    // a prefix.
    static const QRegularExpression value(QStringLiteral("<(\\w+:)?v(\\s[^>]*)?(/>|>[^<]*</(\\w+:)?v>)"));
    // A plain cell's value is its content rather than a result, so it has to stay.
    if (!inner.contains(formula)) return inner;
    QString out = inner;
    return out.remove(value);
}

}  // namespace

SheetXml::SheetXml(const QString& xml, const QString& sheetName, const QString& path, bool withCells)
    : xml_(xml), sheetName_(sheetName), path_(path) {
    const Outline o = outline(xml, path, sheetName);
    if (o.rootName != u"worksheet") damaged(path, QStringLiteral("工作表“%1”").arg(sheetName));
    prefix_ = o.prefix;
    rootInnerStart_ = o.rootInnerStart;
    rootInnerEnd_ = o.rootInnerEnd;
    // The offsets point into xml_, and toUtf8 copies kept elements by them, so xml_ has to stay as
    // it was read.
    for (const auto& c : o.children) children_.push_back({c.name, c.start, c.end, c.innerStart, c.innerEnd});
    // Kept for setColumnStyle, which gives this width to a column that has no entry of its own.
    for (const Child& c : children_)
        if (c.name == u"sheetFormatPr")
            defaultColWidth_ = attrValue(attrsOfTag(QStringView(xml_).mid(c.start, c.innerStart - c.start)),
                                         QLatin1StringView("defaultColWidth"));
    // Without its cells the sheet has empty rows, cols and merges, and toUtf8 puts the stored ones
    // back. readCells must therefore run before the first edit of a cell or column, or the edit
    // does not reach the output.
    if (withCells) readCells();
}

// Fills rows, cols and merges from the stored text, with indices counted from zero. A second call
// does nothing, so edits made since the first are not read over; after replaceWith it does nothing
// either.
void SheetXml::readCells() {
    if (cellsRead_) return;
    cellsRead_ = true;
    const QString& path = path_;
    const QString& sheetName = sheetName_;
    // The inner XML needs a single root to parse, and the added d makes row depth 2 and c depth 3
    // below.
    auto fragment = [&](const Child& c) {
        return QStringLiteral("<d>") + xml_.mid(c.innerStart, c.innerEnd - c.innerStart) + QStringLiteral("</d>");
    };
    auto bad = [&] { damaged(path, QStringLiteral("工作表“%1”").arg(sheetName)); };
    auto find = [&](QLatin1StringView name) -> const Child* {
        for (const Child& c : children_)
            if (c.name == name) return &c;
        return nullptr;
    };
    // One budget serves all three elements, so it limits their total.
    ElementBudget budget(path, sheetName);

    if (const Child* data = find(QLatin1StringView("sheetData"))) {
        const QString text = fragment(*data);
        QXmlStreamReader x(text);
        // A prefix such as x: is declared on the worksheet root, which the fragment leaves out;
        // with namespace processing on, the reader would report an undeclared prefix. localPart
        // strips the prefix instead.
        x.setNamespaceProcessing(false);
        int depth = 0, row = -1, col = -1, cells = 0;
        RowX* curRow = nullptr;
        CellX* curCell = nullptr;
        qsizetype cellInner = 0;
        // Where the latest start tag ended. An empty element such as <c/> reports its end at the
        // same offset, which is how the end branch tells it from <c></c>.
        qsizetype lastStartEnd = -1;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                budget.count();
                ++depth;
                const qsizetype at = x.characterOffset();
                lastStartEnd = at;
                // Deeper elements count against the budget but are not taken apart; they travel as
                // text in the cell's inner XML.
                if (depth != 2 && depth != 3) continue;
                const QStringView qn = x.qualifiedName();
                const QStringView n = localPart(qn);
                if (depth == 2 && n == u"row") {
                    QString a = attrsOfTag(QStringView(text).mid(tagStart(text, at), at - tagStart(text, at)));
                    bool ok = true;
                    const QString r = attrValue(a, QLatin1StringView("r"));
                    // A row without a number follows the one before it: after r="5", held as 4, it
                    // becomes 5, the sixth row. An r of "0" gives -1 and is refused.
                    row = r.isEmpty() ? row + 1 : r.toInt(&ok) - 1;
                    if (!ok || row < 0 || row >= kMaxRows) bad();
                    col = -1;
                    // toUtf8 writes r from the map key, so a kept copy would appear twice. spans
                    // goes as well, because added cells could lie outside it.
                    removeAttr(a, QLatin1StringView("r"));
                    removeAttr(a, QLatin1StringView("spans"));
                    // A second row element with the same number shares this entry: its attributes
                    // replace the earlier ones and its cells join those already there.
                    curRow = &rows[row];
                    curRow->attrs = a;
                } else if (depth == 3 && n == u"c" && curRow) {
                    if (++cells > kMaxSheetCells)
                        throw Error(QStringLiteral("工作簿“%1”的工作表“%2”超过%3个单元格，太大，本程序不能处理")
                                        .arg(path, sheetName)
                                        .arg(kMaxSheetCells));
                    QString a = attrsOfTag(QStringView(text).mid(tagStart(text, at), at - tagStart(text, at)));
                    const QString r = attrValue(a, QLatin1StringView("r"));
                    if (r.isEmpty()) {
                        // A cell without a reference stands right of the one before it: after C1,
                        // column 2, it is column 3, or D.
                        ++col;
                    } else {
                        int rr;
                        // The reference must name the row the cell stands in. It also sets col,
                        // from which later cells without a reference count on.
                        if (!parseCellRef(r, rr, col) || rr != row) bad();
                        removeAttr(a, QLatin1StringView("r"));
                    }
                    if (col < 0 || col >= kMaxCols) bad();
                    curCell = &curRow->cells[col];
                    curCell->attrs = a;
                    // If a reference occurs twice the later cell wins, so nothing of the earlier
                    // content may remain.
                    curCell->inner.clear();
                    cellInner = at;
                }
            } else if (x.isEndElement()) {
                // depth is lowered after this test, so 3 here means the c itself is closing and
                // not something inside it.
                if (depth == 3 && curCell) {
                    const qsizetype at = x.characterOffset();
                    const qsizetype innerEnd = at == lastStartEnd ? at : tagStart(text, at);
                    curCell->inner = text.mid(cellInner, innerEnd - cellInner);
                    curCell = nullptr;
                } else if (depth == 2) {
                    // Cells are accepted while curRow is set, so a c under some other element at
                    // row depth is passed over.
                    curRow = nullptr;
                }
                --depth;
            }
        }
        if (x.hasError()) bad();
    }
    if (const Child* c = find(QLatin1StringView("cols"))) {
        const bool read = eachElement(fragment(*c), u"col", budget, [&](QStringView tag) {
            if (cols.size() >= size_t(kMaxListedElements)) tooMany(path, sheetName);
            QString a = attrsOfTag(tag);
            ColX col;
            // Ranges are held from zero with both ends included. A missing or unreadable min reads
            // as 0 and is clamped to the first column, and max is raised to at least min: min="3"
            // with max="0" gives first 2, last 2.
            col.first = std::clamp(attrValue(a, QLatin1StringView("min")).toInt(), 1, kMaxCols) - 1;
            col.last = std::clamp(attrValue(a, QLatin1StringView("max")).toInt(), col.first + 1, kMaxCols) - 1;
            removeAttr(a, QLatin1StringView("min"));
            removeAttr(a, QLatin1StringView("max"));
            col.attrs = a;
            cols.push_back(col);
        });
        if (!read) bad();
    }
    if (const Child* m = find(QLatin1StringView("mergeCells"))) {
        const bool read = eachElement(fragment(*m), u"mergeCell", budget, [&](QStringView tag) {
            if (merges.size() >= kMaxSheetCells) tooMany(path, sheetName);
            merges << attrValue(attrsOfTag(tag), QLatin1StringView("ref"));
        });
        if (!read) bad();
    }
}

// One past the last row that holds a cell or carries a style. Later rows with just a height do not
// count: cells down to index 4 and a bare height at index 9 give 5.
int SheetXml::usedRows() const {
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (!it->second.cells.empty() || hasAttr(it->second.attrs, QLatin1StringView("s"))) return it->first + 1;
    return 0;
}

// Finds the cell or makes it, so a call for reading alone would still add a cell to the output;
// cellStyle looks without adding.
SheetXml::CellX& SheetXml::cellAt(int row, int col) {
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxCols)
        throw Error(QStringLiteral("单元格超出工作表范围（第%1行第%2列）").arg(row + 1).arg(col + 1));
    RowX& r = rows[row];
    auto it = r.cells.find(col);
    if (it != r.cells.end()) return it->second;
    CellX& c = r.cells[col];
    // A new cell shows the format it stood under.
    const QString rowStyle = attrValue(r.attrs, QLatin1StringView("s"));
    // A row's s applies to its cells only when customFormat is on; otherwise the column's style is
    // next. Style 0 is the default and needs no attribute.
    const QString custom = attrValue(r.attrs, QLatin1StringView("customFormat"));
    const bool rowFormatted = custom == u"1" || custom == u"true";
    if (rowFormatted && !rowStyle.isEmpty()) setAttr(c.attrs, QLatin1StringView("s"), rowStyle);
    else if (const int cs = columnStyle(col); cs > 0) setAttr(c.attrs, QLatin1StringView("s"), QString::number(cs));
    return c;
}

// The style shown at a position: that of the stored cell, else of the row, else of the column,
// else 0. A stored cell without s gives 0 even in a formatted row.
int SheetXml::cellStyle(int row, int col) const {
    auto r = rows.find(row);
    if (r != rows.end()) {
        auto c = r->second.cells.find(col);
        if (c != r->second.cells.end()) return attrValue(c->second.attrs, QLatin1StringView("s")).toInt();
        const QString cf = attrValue(r->second.attrs, QLatin1StringView("customFormat"));
        if (cf == u"1" || cf == u"true") return attrValue(r->second.attrs, QLatin1StringView("s")).toInt();
    }
    return std::max(columnStyle(col), 0);
}

void SheetXml::setCellStyle(int row, int col, int xf) {
    CellX& c = cellAt(row, col);
    // A cell just made by cellAt may have taken its row's or column's style, so setting 0 has to
    // remove the attribute.
    if (xf > 0) setAttr(c.attrs, QLatin1StringView("s"), QString::number(xf));
    else removeAttr(c.attrs, QLatin1StringView("s"));
}

// Empties a cell but keeps it and its style; a cell that does not exist is not created.
void SheetXml::clearValue(int row, int col) {
    auto r = rows.find(row);
    if (r == rows.end()) return;
    auto c = r->second.cells.find(col);
    if (c == r->second.cells.end()) return;
    // These attributes describe the value. Left behind, t="s" would announce a shared string index
    // that is no longer there.
    for (const char* a : {"t", "cm", "vm", "ph"}) removeAttr(c->second.attrs, QLatin1StringView(a));
    c->second.inner.clear();
}

// index is the string's position in the workbook's shared string table. The inner XML is replaced
// whole, so a formula in the cell goes too.
void SheetXml::setSharedString(int row, int col, int index) {
    CellX& c = cellAt(row, col);
    for (const char* a : {"cm", "vm", "ph"}) removeAttr(c.attrs, QLatin1StringView(a));
    setAttr(c.attrs, QLatin1StringView("t"), QStringLiteral("s"));
    c.inner = QStringLiteral("<%1v>%2</%1v>").arg(prefix_).arg(index);
}

void SheetXml::setNumber(int row, int col, double value) {
    CellX& c = cellAt(row, col);
    // A cell without t is a number, so an old t="s" would turn the new value into a string index.
    for (const char* a : {"t", "cm", "vm", "ph"}) removeAttr(c.attrs, QLatin1StringView(a));
    // Seventeen significant digits bring any finite double back exactly; 0.1 is written as
    // 0.10000000000000001.
    c.inner = QStringLiteral("<%1v>%2</%1v>").arg(prefix_, QString::number(value, 'g', 17));
}

// The style of the first range that covers the column and has one, or -1, which keeps "no style"
// apart from an explicit 0.
int SheetXml::columnStyle(int col) const {
    for (const ColX& c : cols)
        if (col >= c.first && col <= c.last && hasAttr(c.attrs, QLatin1StringView("style")))
            return attrValue(c.attrs, QLatin1StringView("style")).toInt();
    return -1;
}

// Styles one column by splitting the range that covers it: column 3 of a range 2 to 5 leaves 2 to
// 2, 3 to 3 and 4 to 5. The outer parts keep their attributes, and the middle one differs in style
// alone.
void SheetXml::setColumnStyle(int col, int xf) {
    for (size_t i = 0; i < cols.size(); ++i) {
        // A copy, because the erase below would leave a reference pointing at a removed element.
        ColX c = cols[i];
        if (col < c.first || col > c.last) continue;
        std::vector<ColX> parts;
        if (c.first < col) parts.push_back({c.first, col - 1, c.attrs});
        ColX mine{col, col, c.attrs};
        setAttr(mine.attrs, QLatin1StringView("style"), QString::number(xf));
        parts.push_back(mine);
        if (col < c.last) parts.push_back({col + 1, c.last, c.attrs});
        cols.erase(cols.begin() + qsizetype(i));
        cols.insert(cols.begin() + qsizetype(i), parts.begin(), parts.end());
        return;
    }
    // No range covers the column, so it gets an entry of its own, with a width beside the style.
    ColX mine{col, col, {}};
    setAttr(mine.attrs, QLatin1StringView("width"),
            defaultColWidth_.isEmpty() ? QStringLiteral("9.140625") : defaultColWidth_);
    setAttr(mine.attrs, QLatin1StringView("style"), QString::number(xf));
    cols.push_back(mine);
    // toUtf8 writes cols in vector order, and the file needs the ranges ascending.
    std::sort(cols.begin(), cols.end(), [](const ColX& a, const ColX& b) { return a.first < b.first; });
}

// Just a flag; toUtf8 takes the attribute out of the stored sheetViews.
void SheetXml::unselectTab() { unselectTab_ = true; }

// Looks at the elements as stored, so cols or merges added since do not show here.
bool SheetXml::has(const QString& element) const {
    return std::any_of(children_.begin(), children_.end(), [&](const Child& c) { return c.name == element; });
}

// Takes finished XML for the whole grid. From here on toUtf8 writes these bytes and ignores rows,
// cols and merges, so later cell edits have no effect.
void SheetXml::replaceWith(QByteArray sheetData, QByteArray colsXml, QByteArray mergeCells, QByteArray dimension) {
    rows.clear();
    cols.clear();
    merges.clear();
    cellsRead_ = true;
    replacement_ = Replacement{std::move(sheetData), std::move(colsXml), std::move(mergeCells), std::move(dimension)};
}

QByteArray SheetXml::toUtf8() const {
    const QString p = prefix_;
    QString data, colsText, mergeText, dimension;
    // A replaced sheet's data can be large: it joins the rest as bytes, where
    // a character XML cannot hold stands in for it.
    const QString dataMark = QStringLiteral("\x01");
    if (replacement_) {
        data = dataMark;
        colsText = QString::fromUtf8(replacement_->cols);
        mergeText = QString::fromUtf8(replacement_->mergeCells);
        dimension = replacement_->dimension.isEmpty() ? QStringLiteral("<%1dimension ref=\"A1\"/>").arg(p)
                                                      : QString::fromUtf8(replacement_->dimension);
    } else {
        data = QStringLiteral("<%1sheetData>").arg(p);
        int minRow = -1, maxRow = -1, minCol = kMaxCols, maxCol = -1;
        for (const auto& [r, row] : rows) {
            // The attributes are joined with + and not through arg, so a % in them is not taken
            // for a placeholder. They follow the closing quote directly and must bring their own
            // leading space.
            data += QStringLiteral("<%1row r=\"%2\"").arg(p).arg(r + 1) + row.attrs;
            if (row.cells.empty()) {
                data += QStringLiteral("/>");
                continue;
            }
            data += u'>';
            // Rows without cells were passed above, so they do not widen the dimension. The map
            // runs in ascending order, which makes the first row seen the smallest.
            if (minRow < 0) minRow = r;
            maxRow = r;
            minCol = std::min(minCol, row.cells.begin()->first);
            maxCol = std::max(maxCol, row.cells.rbegin()->first);
            for (const auto& [c, cell] : row.cells) {
                data += QStringLiteral("<%1c r=\"%2\"").arg(p, cellRef(r, c)) + cell.attrs;
                // Edited cells may feed any formula, so a stored result could be out of date.
                const QString inner = withoutFormulaResult(cell.inner);
                if (inner.isEmpty()) data += QStringLiteral("/>");
                else data += u'>' + inner + QStringLiteral("</%1c>").arg(p);
            }
            data += QStringLiteral("</%1row>").arg(p);
        }
        data += QStringLiteral("</%1sheetData>").arg(p);

        if (!cols.empty()) {
            colsText = QStringLiteral("<%1cols>").arg(p);
            for (const ColX& c : cols)
                colsText += QStringLiteral("<%1col min=\"%2\" max=\"%3\"").arg(p).arg(c.first + 1).arg(c.last + 1) +
                            c.attrs + QStringLiteral("/>");
            colsText += QStringLiteral("</%1cols>").arg(p);
        }
        if (!merges.isEmpty()) {
            mergeText = QStringLiteral("<%1mergeCells count=\"%2\">").arg(p).arg(merges.size());
            for (const QString& m : merges) mergeText += QStringLiteral("<%1mergeCell ref=\"%2\"/>").arg(p, escapeXml(m, true));
            mergeText += QStringLiteral("</%1mergeCells>").arg(p);
        }
        // Cells at B2 and D5 give B2:D5, a lone B2 gives B2, and a sheet without cells gives A1.
        dimension = QStringLiteral("<%1dimension ref=\"%2\"/>")
                        .arg(p, minRow < 0 ? QStringLiteral("A1")
                                           : cellRef(minRow, minCol) + (minRow == maxRow && minCol == maxCol
                                                                            ? QString()
                                                                            : u':' + cellRef(maxRow, maxCol)));
    }

    std::map<QString, QString> replace;
    const bool rewritten = cellsRead_ || replacement_;  // else the data stands as stored
    if (rewritten)
        replace = {{QStringLiteral("sheetData"), data}, {QStringLiteral("cols"), colsText}, {QStringLiteral("mergeCells"), mergeText}};
    Outline o;
    o.rootInnerStart = rootInnerStart_;
    o.rootInnerEnd = rootInnerEnd_;
    for (const Child& c : children_) {
        o.children.push_back({c.name, c.start, c.start, c.end, c.end});
        // Rewritten where the sheet already has a dimension; one is not added to a sheet stored
        // without it.
        if (c.name == u"dimension" && rewritten) replace[QStringLiteral("dimension")] = dimension;
        if (c.name == u"sheetViews" && unselectTab_) {
            // The leading \s takes the space before the attribute along with it.
            static const QRegularExpression tab(QStringLiteral("\\stabSelected=\"(1|true)\""));
            replace[QStringLiteral("sheetViews")] = xml_.mid(c.start, c.end - c.start).replace(tab, QString());
        }
    }
    const QString xml = rebuild(xml_, o, replace, worksheetOrder);
    if (!replacement_) return xml.toUtf8();
    // The mark cannot occur in stored XML, so the first one found is where the data belongs. The
    // data is spliced in as UTF-8 without passing through a QString.
    const qsizetype at = xml.indexOf(dataMark);
    return xml.left(at).toUtf8() + replacement_->sheetData + xml.mid(at + 1).toUtf8();
}

}  // namespace xlsx
