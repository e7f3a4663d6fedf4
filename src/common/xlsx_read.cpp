// Reading .xlsx files into the workbook model.
#include <QColor>
#include <QFile>
#include <QSet>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <cmath>
#include <minizip/unzip.h>

#include "common/xlsx_package.h"
#include "common/xlsx_workbook.h"

namespace xlsx {
namespace {

// ---- The zip container -----------------------------------------------------

class Zip {
public:
    explicit Zip(const QString& path) : zip_(path) {}

    bool has(const QString& name) const { return zip_.has(name); }
    QByteArray read(const QString& name) const { return zip_.read(name); }

private:
    ZipReader zip_;
};

// ---- XML helpers -------------------------------------------------------------

QStringView attr(const QXmlStreamReader& x, QLatin1StringView localName) {
    // Matches on the local name, so the workbook's r:id is found as "id" whatever prefix the file
    // uses. The returned view does not own its text, so a caller that needs the value after moving
    // the reader on must copy it with toString() first. A missing attribute gives an empty view.
    for (const auto& a : x.attributes())
        if (a.name() == localName) return a.value();
    return {};
}

// Tells a missing attribute from one that is present but empty; attr() gives an empty view for
// both.
bool hasAttr(const QXmlStreamReader& x, QLatin1StringView localName) {
    for (const auto& a : x.attributes())
        if (a.name() == localName) return true;
    return false;
}

// A boolean attribute; an element written without it (<b/>) means true.
bool flag(const QXmlStreamReader& x, QLatin1StringView localName, bool absent) {
    // The default covers absence alone: <b val="0"/> has the attribute and so reads as false even
    // where the caller passes true.
    if (!hasAttr(x, localName)) return absent;
    const QStringView v = attr(x, localName);
    return v == u"1" || v == u"true";
}

// A missing, empty or malformed number gives the fallback, because toInt fails on all three.
// Callers pass -1 where 0 is itself a valid index, as with theme colours and shared formula ids.
int intAttr(const QXmlStreamReader& x, QLatin1StringView localName, int fallback = 0) {
    bool ok = false;
    const int v = attr(x, localName).toInt(&ok);
    return ok ? v : fallback;
}

double numAttr(const QXmlStreamReader& x, QLatin1StringView localName, double fallback = 0) {
    bool ok = false;
    const double v = attr(x, localName).toDouble(&ok);
    return ok ? v : fallback;
}

// "B2:D5" fills both corners as written, without sorting them; a lone "B2" becomes a range whose
// first and last cells are the same. After a false return the range may be half filled, so use it
// only on success.
bool parseRangeRef(QStringView ref, Range& out) {
    const qsizetype colon = ref.indexOf(u':');
    if (colon < 0) {
        if (!parseCellRef(ref, out.firstRow, out.firstCol)) return false;
        out.lastRow = out.firstRow;
        out.lastCol = out.firstCol;
        return true;
    }
    return parseCellRef(ref.left(colon), out.firstRow, out.firstCol) &&
           parseCellRef(ref.mid(colon + 1), out.lastRow, out.lastCol);
}

// A part's folder, for relative targets ("xl/worksheets/sheet1.xml" -> "xl/worksheets/").
QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// Part names in the zip have no leading slash, so an absolute target just loses it. A relative one
// is joined to the folder and its dot segments are folded: "xl/worksheets/" with
// "../drawings/drawing1.xml" gives "xl/drawings/drawing1.xml". A ".." at the root is dropped, so
// the result cannot climb above it.
QString resolvePart(const QString& base, const QString& target) {
    if (target.startsWith(u'/')) return target.mid(1);
    QStringList parts = (base + target).split(u'/');
    QStringList out;
    for (const QString& p : parts) {
        if (p == u"..") {
            if (!out.isEmpty()) out.removeLast();
        } else if (p != u"." && !p.isEmpty()) {
            out << p;
        }
    }
    return out.join(u'/');
}

// Relationships sit in a _rels folder beside their part: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels".
QString relsOf(const QString& part) { return folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) + QStringLiteral(".rels"); }

struct Rel {
    QString kind;    // the last segment of the relationship type ("worksheet", "drawing", ...)
    QString target;  // the part it points to, resolved; empty for external targets
};

// ---- Colours -----------------------------------------------------------------

// Excel's default palette of indexed colours.
const Rgb kDefaultPalette[64] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Changes the HSL lightness and leaves hue and saturation alone. A negative tint scales towards
// black: lightness 0.8 at -0.25 becomes 0.6. A positive one moves towards white: lightness 0.5 at
// 0.4 becomes 0.5 * 0.6 + 0.4 = 0.7. Rgb carries no alpha, so opaque bits are added for QColor and
// masked off again on return.
Rgb applyTint(Rgb rgb, double tint) {
    if (tint == 0) return rgb;
    QColor c = QColor::fromRgb(QRgb(rgb | 0xFF000000u)).toHsl();
    double l = c.lightnessF();
    l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
    c.setHslF(c.hslHueF(), c.hslSaturationF(), std::clamp(l, 0.0, 1.0));
    return Rgb(c.rgb() & 0xFFFFFF);
}

// ---- The reader --------------------------------------------------------------

class Reader {
public:
    explicit Reader(const QString& path) : path_(path), zip_(path) {}

    // The order matters. Style colours are resolved while the styles are parsed, so the theme gets
    // a pass of its own first: the map is sorted by relationship id, which says nothing about
    // kind. Cells look up style ids and shared strings as they are read, so readWorkbook comes
    // last. The workbook is moved out at the end, so call this once per Reader.
    Workbook run() {
        const QString wbPart = officeDocument();
        const auto wbRels = rels(wbPart);
        for (const auto& [id, rel] : wbRels) {
            if (rel.kind == u"theme") readTheme(rel.target);
        }
        for (const auto& [id, rel] : wbRels) {
            if (rel.kind == u"styles") readStyles(rel.target);
            else if (rel.kind == u"sharedStrings") readSharedStrings(rel.target);
            else if (QString what = unsupportedWorkbookPart(rel.kind); !what.isEmpty()) note(book_.unsupportedContent, what);
        }
        if (xfStyle_.empty()) xfStyle_.push_back(0);
        readWorkbook(wbPart, wbRels);
        return std::move(book_);
    }

private:
    // Keeps each label once, so ten drawings on a sheet give one entry, and kinds that share a
    // label merge.
    static void note(QStringList& list, const QString& what) {
        if (!list.contains(what)) list << what;
    }

    // An empty result means there is nothing to report: the kind is either read elsewhere, like
    // worksheets, or passed over silently.
    static QString unsupportedWorkbookPart(const QString& kind) {
        if (kind == u"chartsheet") return QStringLiteral("图表工作表");
        if (kind == u"dialogsheet" || kind == u"xlMacrosheet" || kind == u"xlIntlMacrosheet") return QStringLiteral("宏表");
        if (kind == u"vbaProject") return QStringLiteral("宏");
        if (kind == u"externalLink") return QStringLiteral("外部链接");
        if (kind == u"connections") return QStringLiteral("数据连接");
        if (kind == u"slicerCache" || kind == u"timelineCache") return QStringLiteral("切片器");
        return {};
    }

    // Judged by relationship kind alone; the related part itself is not opened. Kinds not listed,
    // such as hyperlinks, return empty and go unreported.
    static QString unsupportedSheetPart(const QString& kind) {
        if (kind == u"drawing") return QStringLiteral("图片或图表");
        if (kind == u"comments") return QStringLiteral("批注");
        if (kind == u"vmlDrawing" || kind == u"control") return QStringLiteral("控件或批注");
        if (kind == u"table") return QStringLiteral("表格（列表）");
        if (kind == u"pivotTable") return QStringLiteral("数据透视表");
        if (kind == u"oleObject" || kind == u"package") return QStringLiteral("嵌入对象");
        if (kind == u"slicer" || kind == u"timeline") return QStringLiteral("切片器");
        if (kind == u"queryTable") return QStringLiteral("外部数据查询");
        return {};
    }

    // For parts the workbook cannot be read without: a missing one is an error naming the part.
    // Optional parts, the theme and the relationship files, are tested with has() and skipped when
    // absent.
    QByteArray part(const QString& name) const {
        if (!zip_.has(name)) throw Error(QStringLiteral("工作簿“%1”已损坏（缺少 %2）").arg(path_, name));
        return zip_.read(name);
    }

    // Call after the read loop. QXmlStreamReader reports atEnd() on an error too, so a truncated
    // or malformed part ends the loop just as a complete one does, and this check is what tells
    // them apart.
    void checkXml(const QXmlStreamReader& x, const QString& name) const {
        if (x.hasError())
            throw Error(QStringLiteral("工作簿“%1”已损坏（%2：%3）").arg(path_, name, x.errorString()));
    }

    // Maps relationship id to target for one part; an empty source means the package itself.
    // Having no relationship file is normal and gives an empty map, while a malformed one throws.
    // If an id is repeated, the last entry wins.
    std::map<QString, Rel> rels(const QString& source) const {
        std::map<QString, Rel> out;
        const QString name = source.isEmpty() ? QStringLiteral("_rels/.rels") : relsOf(source);
        if (!zip_.has(name)) return out;
        const QByteArray data = zip_.read(name);
        QXmlStreamReader x(data);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"Relationship") {
                Rel r;
                const QString type = attr(x, QLatin1StringView("Type")).toString();
                // The type is a long URI and its last segment is enough to tell the kinds apart.
                // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole string.
                r.kind = type.mid(type.lastIndexOf(u'/') + 1);
                if (attr(x, QLatin1StringView("TargetMode")) != u"External")
                    r.target = resolvePart(folderOf(source), attr(x, QLatin1StringView("Target")).toString());
                out[attr(x, QLatin1StringView("Id")).toString()] = r;
            }
        }
        checkXml(x, name);
        return out;
    }

    // Finds the main workbook part through the package relationships instead of assuming
    // "xl/workbook.xml". The content types entry is what sets an Office package apart from an
    // ordinary zip, so its absence gives the "not an Excel workbook" message rather than one about
    // damage.
    QString officeDocument() const {
        if (!zip_.has(QStringLiteral("[Content_Types].xml")))
            throw Error(QStringLiteral("“%1”不是Excel工作簿（.xlsx）文件").arg(path_));
        for (const auto& [id, rel] : rels(QString()))
            if (rel.kind == u"officeDocument" && zip_.has(rel.target)) return rel.target;
        throw Error(QStringLiteral("“%1”不是Excel工作簿（.xlsx）文件").arg(path_));
    }

    // -- colours

    std::optional<Rgb> color(const QXmlStreamReader& x) const {
        // No value means "automatic": the caller leaves the colour unset. The sources are tried in
        // the order rgb, indexed, theme, and the tint applies to whichever is found.
        if (flag(x, QLatin1StringView("auto"), false)) return std::nullopt;
        const double tint = numAttr(x, QLatin1StringView("tint"));
        if (hasAttr(x, QLatin1StringView("rgb"))) {
            bool ok = false;
            // The value is written as ARGB, so "FF1F4E79" is masked down to 1F4E79. If it does not
            // parse as hexadecimal, the indexed and theme attributes are still tried.
            const uint v = attr(x, QLatin1StringView("rgb")).toUInt(&ok, 16);
            if (ok) return applyTint(Rgb(v & 0xFFFFFF), tint);
        }
        if (hasAttr(x, QLatin1StringView("indexed"))) {
            const int i = intAttr(x, QLatin1StringView("indexed"), -1);
            if (i >= 0 && i < int(palette_.size())) return applyTint(palette_[size_t(i)], tint);
            return std::nullopt;  // 64/65: the system's text and window colours
        }
        if (hasAttr(x, QLatin1StringView("theme"))) {
            const int i = intAttr(x, QLatin1StringView("theme"), -1);
            if (i >= 0 && i < int(theme_.size())) return applyTint(theme_[size_t(i)], tint);
        }
        return std::nullopt;
    }

    // Collects the scheme colours in document order, because cells refer to them by position.
    // Without a usable theme theme_ stays empty, and color() then returns no value for theme
    // references.
    void readTheme(const QString& name) {
        if (!zip_.has(name)) return;
        const QByteArray data = zip_.read(name);
        QXmlStreamReader x(data);
        // dk1 lt1 dk2 lt2 accent1..6 hlink folHlink, as the theme lists them.
        std::vector<Rgb> scheme;
        bool inScheme = false;
        while (!x.atEnd()) {
            x.readNext();
            // Colours outside clrScheme also use srgbClr, so collecting starts at the scheme's
            // start tag and stops for good at its end tag.
            if (x.isStartElement() && x.name() == u"clrScheme") inScheme = true;
            else if (x.isEndElement() && x.name() == u"clrScheme") break;
            else if (inScheme && x.isStartElement() && (x.name() == u"srgbClr" || x.name() == u"sysClr")) {
                const QStringView v = x.name() == u"srgbClr" ? attr(x, QLatin1StringView("val"))
                                                               : attr(x, QLatin1StringView("lastClr"));
                // An unreadable value counts as 0, black, but still takes its place in the list,
                // so the colours after it keep their index.
                scheme.push_back(Rgb(v.toUInt(nullptr, 16)));
            }
        }
        // The swaps below touch entries 0 to 3, so a shorter scheme is ignored as a whole.
        if (scheme.size() < 4) return;
        // Cells number the first four the other way round: lt1 dk1 lt2 dk2.
        std::swap(scheme[0], scheme[1]);
        std::swap(scheme[2], scheme[3]);
        theme_ = scheme;
    }

    // -- styles

    // A custom palette stands at the end of the styles, after the colours
    // that refer to it.
    void readPalette(const QByteArray& data) {
        // A plain byte search spares most workbooks a second parse of the styles. XML errors are
        // not checked here, as readStyles parses the same bytes and checks them.
        if (!data.contains("indexedColors")) return;
        QXmlStreamReader x(data);
        std::vector<Rgb> palette;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"rgbColor")
                palette.push_back(Rgb(attr(x, QLatin1StringView("rgb")).toUInt(nullptr, 16) & 0xFFFFFF));
        }
        // A custom palette replaces the default one outright, and an index past its end then gives
        // no colour. An empty list keeps the default.
        if (!palette.empty()) palette_ = palette;
    }

    // Works in two stages. The loop gathers fonts, fills, borders and xfs into separate lists,
    // using container to know which group it is in; then each xf's indexes are resolved into one
    // Style and interned. xfStyle_ gets one id per xf in file order, which is what the "s"
    // attribute of a cell counts on.
    void readStyles(const QString& name) {
        const QByteArray data = part(name);
        readPalette(data);
        QXmlStreamReader x(data);
        QHash<int, QString> numFmts;
        std::vector<Style> fonts, fills, borders;  // each holds only its own fields
        struct Xf { int numFmt = 0, font = 0, fill = 0, border = 0; Style align; };
        std::vector<Xf> xfs;
        QString container;  // numFmts, fonts, fills, borders, cellXfs, colors, or other
        // Points at the newest entry of the list being filled. It must be taken again after each
        // emplace_back, since a growing vector may move its elements.
        Style* cur = nullptr;
        QString borderSide;
        bool inPatternFill = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement()) {
                const auto n = x.name();
                if (n == u"numFmts" || n == u"fonts" || n == u"fills" || n == u"borders" || n == u"cellXfs" ||
                    n == u"cellStyleXfs" || n == u"dxfs" || n == u"colors" || n == u"cellStyles")
                    container.clear();
                else if (n == u"patternFill") inPatternFill = false;
                else if (container == u"borders" && n == borderSide) borderSide.clear();
                continue;
            }
            if (!x.isStartElement()) continue;
            const auto n = x.name();
            // Only the outermost group is remembered. The fonts, fills and borders nested in dxfs,
            // and the xfs in cellStyleXfs, therefore match no branch below and cannot shift the
            // indexes that cellXfs uses.
            if (container.isEmpty()) {
                if (n == u"numFmts" || n == u"fonts" || n == u"fills" || n == u"borders" || n == u"cellXfs" ||
                    n == u"cellStyleXfs" || n == u"dxfs" || n == u"colors" || n == u"cellStyles")
                    container = n.toString();
                continue;
            }
            if (container == u"numFmts" && n == u"numFmt") {
                numFmts[intAttr(x, QLatin1StringView("numFmtId"))] = attr(x, QLatin1StringView("formatCode")).toString();
            } else if (container == u"fonts") {
                if (n == u"font") { fonts.emplace_back(); cur = &fonts.back(); }
                else if (!cur) continue;
                else if (n == u"b") cur->bold = flag(x, QLatin1StringView("val"), true);
                else if (n == u"i") cur->italic = flag(x, QLatin1StringView("val"), true);
                else if (n == u"strike") cur->strike = flag(x, QLatin1StringView("val"), true);
                else if (n == u"u") {
                    // A bare <u/> means a single underline. The numbers run 1 single, 2 double, 3
                    // and 4 their accounting forms; "none" and unknown values give 0.
                    const QStringView v = attr(x, QLatin1StringView("val"));
                    cur->underline = v.isEmpty() || v == u"single" ? 1 : v == u"double" ? 2
                                   : v == u"singleAccounting" ? 3 : v == u"doubleAccounting" ? 4 : 0;
                } else if (n == u"sz") cur->fontSize = numAttr(x, QLatin1StringView("val"));
                else if (n == u"name") cur->fontName = attr(x, QLatin1StringView("val")).toString();
                else if (n == u"color") {
                    // The theme's dark text colour is the default font colour.
                    const bool defaultText = attr(x, QLatin1StringView("theme")) == u"1" && !hasAttr(x, QLatin1StringView("tint"));
                    if (!defaultText) cur->fontColor = color(x);
                }
            } else if (container == u"fills") {
                if (n == u"fill") { fills.emplace_back(); cur = &fills.back(); }
                else if (!cur) continue;
                else if (n == u"patternFill") {
                    inPatternFill = true;
                    cur->pattern = patternNumber(attr(x, QLatin1StringView("patternType")));
                } else if (inPatternFill && n == u"fgColor") cur->fgColor = color(x);
                else if (inPatternFill && n == u"bgColor") cur->bgColor = color(x);
            } else if (container == u"borders") {
                if (n == u"border") { borders.emplace_back(); cur = &borders.back(); }
                else if (!cur) continue;
                else if (n == u"left" || n == u"right" || n == u"top" || n == u"bottom" || n == u"start" || n == u"end") {
                    // Remembers which side a following <color> belongs to until that side's end
                    // tag clears it. A diagonal sets no side, so its colour is ignored instead of
                    // landing on the previous one.
                    borderSide = n.toString();
                    side(*cur, borderSide).style = borderStyleNumber(attr(x, QLatin1StringView("style")));
                } else if (n == u"color" && !borderSide.isEmpty()) {
                    side(*cur, borderSide).color = color(x);
                }
            } else if (container == u"cellXfs") {
                if (n == u"xf") {
                    xfs.emplace_back();
                    Xf& xf = xfs.back();
                    xf.numFmt = intAttr(x, QLatin1StringView("numFmtId"));
                    xf.font = intAttr(x, QLatin1StringView("fontId"));
                    xf.fill = intAttr(x, QLatin1StringView("fillId"));
                    xf.border = intAttr(x, QLatin1StringView("borderId"));
                    cur = &xf.align;
                } else if (!cur) continue;
                else if (n == u"alignment") {
                    cur->hAlign = hAlignOf(attr(x, QLatin1StringView("horizontal")));
                    cur->vAlign = vAlignOf(attr(x, QLatin1StringView("vertical")));
                    cur->wrap = flag(x, QLatin1StringView("wrapText"), false);
                    cur->shrink = flag(x, QLatin1StringView("shrinkToFit"), false);
                    // The clamp comes before the narrowing cast, so an indent of 300 becomes 255
                    // and not the wrapped value 44.
                    cur->indent = quint8(std::clamp(intAttr(x, QLatin1StringView("indent")), 0, 255));
                    cur->rotation = qint16(intAttr(x, QLatin1StringView("textRotation")));
                } else if (n == u"protection") {
                    // Cells are locked unless the file says otherwise, so a protection element
                    // without the attribute still means locked.
                    cur->locked = flag(x, QLatin1StringView("locked"), true);
                    cur->formulaHidden = flag(x, QLatin1StringView("hidden"), false);
                }
            }
        }
        checkXml(x, name);
        for (const Xf& xf : xfs) {
            Style s = xf.align;
            // An index outside the list leaves this group of fields at the Style defaults; it is
            // not treated as damage. Fills and borders are handled the same way.
            if (xf.font >= 0 && size_t(xf.font) < fonts.size()) {
                const Style& f = fonts[size_t(xf.font)];
                // Calibri at 11 points is stored as an empty name and size 0. Calibri at 12 points
                // gives an empty name and 12.
                s.fontName = f.fontName == u"Calibri" ? QString() : f.fontName;
                s.fontSize = f.fontSize == 11 ? 0 : f.fontSize;
                s.bold = f.bold;
                s.italic = f.italic;
                s.strike = f.strike;
                s.underline = f.underline;
                s.fontColor = f.fontColor;
            }
            if (xf.fill >= 0 && size_t(xf.fill) < fills.size()) {
                const Style& f = fills[size_t(xf.fill)];
                s.pattern = f.pattern;
                if (f.pattern != 0) {
                    s.fgColor = f.fgColor;
                    // A solid fill (pattern 1) shows only its foreground, so its background is
                    // dropped and cannot make two identical-looking fills differ.
                    s.bgColor = f.pattern == 1 ? std::nullopt : f.bgColor;
                }
                // A solid fill whose foreground is automatic, for instance indexed 64, has no
                // colour to paint and is turned into no fill.
                if (f.pattern == 1 && !s.fgColor) s.pattern = 0;
            }
            if (xf.border >= 0 && size_t(xf.border) < borders.size()) {
                const Style& b = borders[size_t(xf.border)];
                s.left = b.left;
                s.right = b.right;
                s.top = b.top;
                s.bottom = b.bottom;
            }
            // A code given in the file wins, even for an id below 164, the first id for custom
            // formats. Other ids from 1 to 163 are kept as numbers, which fit a quint8. Id 0, and
            // a higher id without a code, leave both fields unset.
            if (auto it = numFmts.find(xf.numFmt); it != numFmts.end()) s.numFmt = *it;
            else if (xf.numFmt > 0 && xf.numFmt < 164) s.builtinNumFmt = quint8(xf.numFmt);
            xfStyle_.push_back(book_.styles().intern(s));
        }
    }

    // Treats start as left and end as right. Anything unrecognised falls through to bottom, so
    // pass only the six side names that readStyles checks for.
    static Border& side(Style& s, const QString& name) {
        if (name == u"left" || name == u"start") return s.left;
        if (name == u"right" || name == u"end") return s.right;
        if (name == u"top") return s.top;
        return s.bottom;
    }

    // The position in the table is the stored number, so the order must not change: readStyles
    // relies on 0 being none and 1 being solid. A missing or unknown type gives 0.
    static quint8 patternNumber(QStringView t) {
        static const char* const names[] = {"none", "solid", "mediumGray", "darkGray", "lightGray",
                                            "darkHorizontal", "darkVertical", "darkDown", "darkUp", "darkGrid",
                                            "darkTrellis", "lightHorizontal", "lightVertical", "lightDown",
                                            "lightUp", "lightGrid", "lightTrellis", "gray125", "gray0625"};
        for (quint8 i = 0; i < std::size(names); ++i)
            if (t == QLatin1StringView(names[i])) return i;
        return 0;
    }

    // The stored number is again the table position, from 0 for none to 13 for slantDashDot; a
    // missing or unknown style gives 0.
    static quint8 borderStyleNumber(QStringView t) {
        static const char* const names[] = {"none", "thin", "medium", "dashed", "dotted", "thick", "double",
                                            "hair", "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot",
                                            "mediumDashDotDot", "slantDashDot"};
        for (quint8 i = 0; i < std::size(names); ++i)
            if (t == QLatin1StringView(names[i])) return i;
        return 0;
    }

    static HAlign hAlignOf(QStringView t) {
        if (t == u"left") return HAlign::Left;
        if (t == u"center") return HAlign::Center;
        if (t == u"right") return HAlign::Right;
        if (t == u"fill") return HAlign::Fill;
        if (t == u"justify") return HAlign::Justify;
        if (t == u"centerContinuous") return HAlign::CenterContinuous;
        if (t == u"distributed") return HAlign::Distributed;
        return HAlign::General;
    }

    static VAlign vAlignOf(QStringView t) {
        if (t == u"top") return VAlign::Top;
        if (t == u"center") return VAlign::Center;
        if (t == u"justify") return VAlign::Justify;
        if (t == u"distributed") return VAlign::Distributed;
        return VAlign::Bottom;
    }

    // Turns a file's xf index into the workbook's own style id. An index that is out of range
    // falls back to style 0 rather than failing the load.
    int styleOfXf(int xf) const {
        return xf >= 0 && size_t(xf) < xfStyle_.size() ? xfStyle_[size_t(xf)] : 0;
    }

    // -- strings

    // The text of an <si> or <is> element: its <t> and its runs' <t>, without
    // the phonetic runs (<rPh>). The reader stands on the start element.
    static QString richText(QXmlStreamReader& x) {
        // Copied, because the name's view is good only while the reader stands on this token.
        // Stopping at the matching end tag leaves the caller's loop just after this string.
        const QString end = x.name().toString();
        QString out;
        int phonetic = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                // Text is taken only outside phonetic runs. Two runs "Hel" and "lo" give "Hello",
                // while the <t> of an <rPh> is stepped over because the counter is then 1.
                if (x.name() == u"rPh") ++phonetic;
                else if (x.name() == u"t" && phonetic == 0) out += unescapeCellText(x.readElementText());
            } else if (x.isEndElement()) {
                if (x.name() == u"rPh") --phonetic;
                else if (x.name() == end) break;
            }
        }
        return out;
    }

    // Each <si> adds one entry, even an empty one, because cells refer to strings by position.
    void readSharedStrings(const QString& name) {
        const QByteArray data = part(name);
        QXmlStreamReader x(data);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si") shared_ << richText(x);
        }
        checkXml(x, name);
    }

    // -- workbook and sheets

    void readWorkbook(const QString& name, const std::map<QString, Rel>& wbRels) {
        const QByteArray data = part(name);
        QXmlStreamReader x(data);
        struct Entry { QString name, rel; bool hidden; };
        std::vector<Entry> entries;
        std::vector<DefinedName> names;
        int activeTab = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            if (x.name() == u"sheet") {
                const QStringView state = attr(x, QLatin1StringView("state"));
                entries.push_back({attr(x, QLatin1StringView("name")).toString(), attr(x, QLatin1StringView("id")).toString(),
                                   state == u"hidden" || state == u"veryHidden"});
            } else if (x.name() == u"workbookView") {
                activeTab = intAttr(x, QLatin1StringView("activeTab"));
            } else if (x.name() == u"workbookPr") {
                if (flag(x, QLatin1StringView("date1904"), false)) note(book_.unsupportedContent, QStringLiteral("1904日期系统"));
            } else if (x.name() == u"definedName") {
                DefinedName d;
                d.name = attr(x, QLatin1StringView("name")).toString();
                // -1 marks a name that belongs to the whole workbook.
                d.localSheet = intAttr(x, QLatin1StringView("localSheetId"), -1);
                d.formula = x.readElementText();
                // Print areas, print titles and filters belong to settings
                // that are not written back.
                if (!d.name.startsWith(QLatin1StringView("_xlnm."), Qt::CaseInsensitive)) names.push_back(d);
            }
        }
        checkXml(x, name);

        for (const Entry& e : entries) {
            auto it = wbRels.find(e.rel);
            if (it == wbRels.end() || it->second.kind != u"worksheet") continue;  // chart and macro sheets: noted above
            Sheet& s = book_.addSheet(e.name);
            s.hidden = e.hidden;
            readSheet(s, it->second.target);
        }
        // Also reached when the workbook holds sheets but none is a worksheet, for example chart
        // sheets alone.
        if (book_.sheetCount() == 0) throw Error(QStringLiteral("工作簿“%1”中没有工作表").arg(path_));
        // Names and the active tab count every sheet, chart sheets included;
        // map them onto the worksheets kept.
        std::vector<int> keptIndex;
        int kept = 0;
        for (const Entry& e : entries) {
            auto it = wbRels.find(e.rel);
            // For a worksheet, a chart sheet and a worksheet this builds 0, -1, 1, so file index 2
            // becomes 1. The condition must match the one in the loading loop above, or the
            // positions drift away from the sheets added.
            keptIndex.push_back(it != wbRels.end() && it->second.kind == u"worksheet" ? kept++ : -1);
        }
        const int active = activeTab >= 0 && size_t(activeTab) < keptIndex.size() ? keptIndex[size_t(activeTab)] : 0;
        // An active tab that was not kept maps to -1, and the first worksheet is opened instead.
        book_.activeSheet = std::max(active, 0);
        for (DefinedName& d : names) {
            if (d.localSheet >= 0) {
                d.localSheet = size_t(d.localSheet) < keptIndex.size() ? keptIndex[size_t(d.localSheet)] : -1;
                // A name local to a sheet that was not kept is dropped. Leaving it at -1 would
                // turn it into a workbook-wide name.
                if (d.localSheet < 0) continue;
            }
            book_.definedNames.push_back(d);
        }
    }

    void readSheet(Sheet& s, const QString& name) {
        for (const auto& [id, rel] : rels(name))
            if (QString what = unsupportedSheetPart(rel.kind); !what.isEmpty()) note(s.unsupportedContent, what);

        const QByteArray data = part(name);
        QXmlStreamReader x(data);
        struct SharedFormula { QString formula; int row, col; };
        // Shared formula ids count within one sheet, so the table is local and starts empty for
        // each.
        QHash<int, SharedFormula> sharedFormulas;
        // Both are zero-based and start one before the first position, so rows and cells written
        // without a reference can simply count on from the previous one.
        int row = -1, col = -1;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            const auto n = x.name();
            if (n == u"col") {
                // min and max are one-based and inclusive: min="2" max="4" sets columns 1 to 3.
                // Without max only the first column is set, and the limit keeps an oversized max
                // from running past the sheet.
                const int first = intAttr(x, QLatin1StringView("min"), 1) - 1;
                const int last = std::min(intAttr(x, QLatin1StringView("max"), first + 1), kMaxCols) - 1;
                ColumnInfo info;
                if (hasAttr(x, QLatin1StringView("width"))) info.width = userWidth(numAttr(x, QLatin1StringView("width")));
                info.hidden = flag(x, QLatin1StringView("hidden"), false);
                if (hasAttr(x, QLatin1StringView("style"))) info.style = styleOfXf(intAttr(x, QLatin1StringView("style")));
                info.outlineLevel = quint8(intAttr(x, QLatin1StringView("outlineLevel")));
                for (int c = std::max(first, 0); c <= last; ++c) s.columnInfo(c) = info;
            } else if (n == u"row") {
                // "r" is one-based, so r="5" gives row 4; without it the row follows the previous
                // one. The column restarts for each row.
                row = hasAttr(x, QLatin1StringView("r")) ? intAttr(x, QLatin1StringView("r")) - 1 : row + 1;
                col = -1;
                if (row < 0 || row >= kMaxRows) throw damagedSheet(s);
                const bool custom = flag(x, QLatin1StringView("customHeight"), false);
                const bool hidden = flag(x, QLatin1StringView("hidden"), false);
                const bool formatted = flag(x, QLatin1StringView("customFormat"), false);
                const int level = intAttr(x, QLatin1StringView("outlineLevel"));
                // A RowInfo is made only for a row that carries some setting, so plain rows add
                // none. A height without customHeight is an automatic one and is not kept.
                if (custom || hidden || formatted || level) {
                    RowInfo& info = s.rowInfo(row);
                    if (custom) info.height = numAttr(x, QLatin1StringView("ht"));
                    info.hidden = hidden;
                    if (formatted) info.style = styleOfXf(intAttr(x, QLatin1StringView("s")));
                    info.outlineLevel = quint8(level);
                }
            } else if (n == u"c") {
                if (hasAttr(x, QLatin1StringView("r"))) {
                    int r;
                    if (!parseCellRef(attr(x, QLatin1StringView("r")), r, col)) throw damagedSheet(s);
                    // A cell's own reference overrides the position counted so far, for the row as
                    // well as the column, and later cells without one continue from it.
                    row = r;
                } else {
                    ++col;
                }
                if (row < 0 || col < 0 || col >= kMaxCols) throw damagedSheet(s);
                readCell(x, s, row, col, sharedFormulas);
            } else if (n == u"mergeCell") {
                Range r;
                // An unreadable merge reference is skipped, whereas a bad cell reference fails the
                // load.
                if (parseRangeRef(attr(x, QLatin1StringView("ref")), r)) s.merge(r);
            }
        }
        checkXml(x, name);
    }

    // Builds the error without throwing it; the caller writes the throw, which keeps the exit
    // visible there.
    Error damagedSheet(const Sheet& s) const {
        return Error(QStringLiteral("工作簿“%1”已损坏（工作表“%2”）").arg(path_, s.name()));
    }

    // A template because the map's value type is declared inside readSheet and cannot be named
    // here. On entry the reader stands on <c>; on return it has consumed the matching end tag, so
    // the sheet loop goes on with the next cell.
    template <class Shared>
    void readCell(QXmlStreamReader& x, Sheet& s, int row, int col, Shared& sharedFormulas) {
        const QString type = attr(x, QLatin1StringView("t")).toString();
        const int style = styleOfXf(intAttr(x, QLatin1StringView("s")));
        QString value, formula;
        bool hasValue = false, hasFormula = false, inline_ = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement() && x.name() == u"c") break;
            if (!x.isStartElement()) continue;
            if (x.name() == u"v") {
                value = x.readElementText();
                hasValue = true;
            } else if (x.name() == u"is") {
                value = richText(x);
                hasValue = inline_ = true;
            } else if (x.name() == u"f") {
                const QString ft = attr(x, QLatin1StringView("t")).toString();
                const int si = intAttr(x, QLatin1StringView("si"), -1);
                formula = x.readElementText();
                hasFormula = true;
                // The first cell of a shared group carries the text, and later ones only the id.
                // With the text stored at row 1, column 1, an empty formula at row 4, column 1 is
                // shifted by 3 rows and 0 columns. The text must come earlier in the sheet than
                // the cells using it; otherwise the formula stays empty and the cell keeps its
                // value.
                if (ft == u"shared" && si >= 0) {
                    if (!formula.isEmpty()) sharedFormulas[si] = {formula, row, col};
                    else if (auto it = sharedFormulas.find(si); it != sharedFormulas.end())
                        formula = shiftFormula(it->formula, row - it->row, col - it->col);
                }
                if (formula.isEmpty()) hasFormula = false;  // a data table's cells: keep the value
            }
        }
        // Done even when the cell has no value, so that a blank cell keeps its style.
        Cell& c = s.at(row, col);
        c.style = style;
        if (hasFormula) {
            c.type = Cell::Type::Formula;
            c.formula = formula;
            // The stored result is kept beside the formula: strings and errors as text, booleans
            // as 1 or 0, the rest as a number.
            if (type == u"str" || type == u"e") c.text = value;
            else if (type == u"b") c.number = value == u"1" ? 1 : 0;
            else c.number = value.toDouble();
            return;
        }
        if (!hasValue) return;  // a formatted blank
        if (type == u"s") {
            bool ok = false;
            const int i = value.toInt(&ok);
            // The value is an index into the shared strings. One that does not fit means the text
            // is lost, so the load fails instead of leaving a wrong or empty cell.
            if (!ok || i < 0 || i >= shared_.size()) throw damagedSheet(s);
            c.type = Cell::Type::Text;
            c.text = shared_[i];
        } else if (type == u"inlineStr" || type == u"str" || type == u"d" || inline_) {
            // The string stands in the cell itself. ISO dates (type "d") also come here and stay
            // text as written.
            c.type = Cell::Type::Text;
            c.text = value;
        } else if (type == u"b") {
            c.type = Cell::Type::Boolean;
            c.number = value == u"1" ? 1 : 0;
        } else if (type == u"e") {
            c.type = Cell::Type::Error;
            c.text = value;
        } else {
            // No type means a number. Content that does not parse as one is kept as text, so
            // nothing is lost.
            bool ok = false;
            c.number = value.toDouble(&ok);
            c.type = ok ? Cell::Type::Number : Cell::Type::Text;
            if (!ok) c.text = value;
        }
    }

    // Stored column widths include the cell padding (5 pixels at Excel's
    // default font, whose digits are 7 pixels wide); a user's width does not.
    static double userWidth(double stored) {
        // Rounds to whole pixels first. A stored 9.140625 is 63.98, so 64 pixels, and (64 - 5) / 7
        // gives about 8.43. Up to 12 pixels the width is a plain fraction, 6 pixels giving 0.5;
        // both formulas give 1 at 12 pixels, so there is no jump.
        const double pixels = std::floor(stored * 7 + 0.5);
        return pixels <= 12 ? pixels / 12 : (pixels - 5) / 7;
    }

    QString path_;
    Zip zip_;
    Workbook book_;
    QStringList shared_;
    // Style ids by cellXfs index; cells, rows and columns are looked up here through styleOfXf.
    std::vector<int> xfStyle_;
    // Empty until readTheme succeeds, and already in the order cells use, light before dark.
    std::vector<Rgb> theme_;
    std::vector<Rgb> palette_{std::begin(kDefaultPalette), std::end(kDefaultPalette)};
};

}  // namespace

Workbook Workbook::load(const QString& path) {
    // The checks go from general to specific so that the message fits the case: a folder exists
    // and passes the first test, then is refused by the second. All of them run before the Reader
    // opens the path as a zip.
    const QFileInfo info(path);
    if (!info.exists()) throw Error(QStringLiteral("找不到文件“%1”").arg(path));
    if (!info.isFile()) throw Error(QStringLiteral("“%1”不是文件").arg(path));
    refuseLegacyWorkbook(path);
    return Reader(path).run();
}

}  // namespace xlsx
