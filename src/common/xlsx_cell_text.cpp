// Cell references, and cell texts as the workbook stores them.
#include "common/xlsx_package_internal.h"

namespace xlsx {

// Reads the letters as a base 26 number with A as 1, then the rest as the row: for "BC12", 2 * 26
// + 3 gives column 55 and the result is row 11, col 54, both counted from 0. On false, row and col
// are left as they were.
bool parseCellRef(QStringView ref, int& row, int& col) {
    int i = 0, c = 0;
    // A fourth letter is left for toInt, which then fails, so a longer column name is refused.
    while (i < ref.size() && ref[i].isLetter() && i < 3) {
        c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (i == 0 || !ok || r < 1 || r > kMaxRows || c > kMaxCols) return false;
    row = r - 1;
    col = c - 1;
    return true;
}

namespace internal {
QString cellRef(int row, int col) { return columnLetters(col) + QString::number(row + 1); }
}  // namespace internal

using namespace internal;

// Text that already looks like an escape would be decoded on reading, so its first underscore is
// escaped: "_x0041_" becomes "_x005F_x0041_", which unescapeCellText turns back into "_x0041_".
QString cellTextEscapes(const QString& text) {
    auto isHex = [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); };
    auto escapes = [&](qsizetype i) {
        return text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_' &&
               isHex(text[i + 2]) && isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]);
    };
    // Most texts need nothing: they are returned as they are, unCopied.
    qsizetype first = 0;
    while (first < text.size() && !escapes(first) && !xmlCannotHold(text, first)) ++first;
    if (first == text.size()) return text;
    QString out = text.left(first);
    out.reserve(text.size() + 14);
    for (qsizetype i = first; i < text.size(); ++i) {
        if (escapes(i))
            out += QLatin1StringView("_x005F_");
        else if (xmlCannotHold(text, i))
            out += QStringLiteral("_x%1_").arg(QString::number(text[i].unicode(), 16).toUpper().rightJustified(4, u'0'));
        else
            out += text[i];
    }
    return out;
}

QString unescapeCellText(const QString& t) {
    if (!t.contains(QLatin1StringView("_x"))) return t;
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u'_' && i + 6 < t.size() && t[i + 1] == u'x' && t[i + 6] == u'_') {
            bool ok = false;
            const ushort code = QStringView(t).mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                // With the loop's own step this passes all seven characters, so a decoded
                // underscore never starts another escape.
                i += 6;
                continue;
            }
        }
        out += t[i];
    }
    return out;
}

// The cell escapes come first, while the text is still raw; escapeXml then gets no character that
// XML cannot hold.
QString escapeCellText(const QString& text) { return escapeXml(cellTextEscapes(text), false); }

void checkCellText(const QString& sheetName, int row, int col, const QString& text) {
    if (text.size() <= kMaxCellText) return;
    // size() counts UTF-16 units, but the limit is in characters, so each surrogate pair counts
    // once. The shorter test above spares ordinary texts this scan.
    qsizetype characters = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) --characters;
    if (characters <= kMaxCellText) return;
    throw Error(QStringLiteral("工作表“%1”单元格 %2 的文字超过32767个字符").arg(sheetName, cellRef(row, col)));
}

namespace internal {
QString sharedStringItem(const QString& text) {
    return QStringLiteral("<si><t xml:space=\"preserve\">") + escapeCellText(text) + QStringLiteral("</t></si>");
}
}  // namespace internal

// Items keep the order of the list, since cells refer to a shared string by its index. The head
// takes refs first, then the number of texts.
QByteArray newSharedStringsPart(const QStringList& texts, qint64 refs) {
    QString xml = kNewSharedStringsHead.arg(refs).arg(texts.size());
    for (const QString& t : texts) xml += sharedStringItem(t);
    xml += QLatin1StringView("</sst>");
    return xml.toUtf8();
}

}  // namespace xlsx
