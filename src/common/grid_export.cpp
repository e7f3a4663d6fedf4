#include "common/grid_export.h"

#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "common/xlsx_package.h"
#include "files/replace_file.h"
#include "values/values.h"

namespace gridexport {
namespace {

using xlsx::Error;
using xlsx::Range;
using xlsx::Sheet;
using xlsx::Style;

const QString kMoneyFormat = QStringLiteral("0.00_ ");
const QString kTextFormat = QStringLiteral("@");

// A text entered into a cell as a user types it: under the text format it
// stays text, blanks at either end included; otherwise a number becomes a
// number.
void enter(Sheet& sheet, int row, int col, const QString& text, bool asText) {
    if (text.isEmpty()) {
        sheet.setBlank(row, col);
        return;
    }
    if (!asText && values::isNumeric(text)) {
        // The number as the grid holds it, every digit: an amount's six
        // places would cut a rate or a quantity short.
        QByteArray digits = text.trimmed().toLatin1();
        if (digits.startsWith('+')) digits.remove(0, 1);
        double value = 0;
        if (std::from_chars(digits.constData(), digits.constData() + digits.size(), value).ec == std::errc()) {
            sheet.setNumber(row, col, value);
            return;
        }
    }
    sheet.setText(row, col, text);
}

// A cell's value as the header merging compares it.
bool sameValue(const Sheet& sheet, int r1, int c1, int r2, int c2) {
    const xlsx::Cell* a = sheet.cell(r1, c1);
    const xlsx::Cell* b = sheet.cell(r2, c2);
    const bool aEmpty = !a || a->type == xlsx::Cell::Type::Blank;
    const bool bEmpty = !b || b->type == xlsx::Cell::Type::Blank;
    if (aEmpty || bEmpty) return aEmpty == bEmpty;
    if (a->type != b->type) return false;
    return a->type == xlsx::Cell::Type::Number ? a->number == b->number : a->text == b->text;
}

// Merges the header cells of a grid with two fixed rows, which stand in sheet
// rows `top` and `top + 1`: runs of equal texts in the first header row join
// across, and a column whose two header texts are equal joins downwards.
void mergeHeader(Sheet& sheet, int top, int columns) {
    int a = 0;
    while (a < columns) {
        int e = a;
        while (e + 1 < columns && sameValue(sheet, top, e + 1, top, a)) ++e;
        int current = a;
        if (e > a) {
            for (int c = e; c > a; --c) sheet.setBlank(top, c);
            sheet.merge({top, a, top, e});
            current = e;
        }
        if (sameValue(sheet, top, current, top + 1, current)) {
            sheet.setBlank(top + 1, current);
            sheet.merge({top, current, top + 1, current});
        }
        a = current + 1;
    }
}

void setTitle(Sheet& sheet, int row, const QString& text) {
    if (text.isEmpty()) sheet.setBlank(row, 0);
    else sheet.setText(row, 0, text);
}

void ruleBlock(Style& s, double fontSize) {
    s.setAllBorders(1);  // continuous thin lines
    s.fontSize = fontSize;
}

bool isWide(char32_t u) {
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
           (u >= 0xFFE0 && u <= 0xFFE6) || u >= 0x20000;
}

// The width a text takes in a cell, in the sheet's width unit (the default
// font's digit): Chinese characters take two, the marker nothing.
double textUnits(const QString& text) {
    double units = 0;
    for (char32_t u : text.toUcs4()) {
        if (u == kTextMarker) continue;
        units += isWide(u) ? 2 : 1;
    }
    return units;
}

}  // namespace

void tickChoiceColumn(platform::GridModel& choice, int col) {
    choice.setTextMatrix(1, col, QStringLiteral("√"));
    choice.setColAlignment(col, platform::AlignCenterCenter);
}

void untickChoiceColumn(platform::GridModel& choice, int col) { choice.setTextMatrix(1, col, QString()); }

std::vector<int> tickedColumns(const platform::GridModel& choice, int sourceCols) {
    std::vector<int> out;
    if (choice.rows() < 2) return out;
    for (int c = 0; c < sourceCols && c < choice.cols(); ++c)
        if (!choice.textView(1, c).isEmpty()) out.push_back(c);
    return out;
}

QString RangeNom(int column, int row) {
    if (column < 0 || column > 155) return {};
    QString letters;
    if (column < 26) {
        letters = QChar(u'A' + column);
    } else {
        const int first = (column - 26) / 26;  // A for 26..51, ..., E for 130..155
        letters = QString(QChar(u'A' + first)) + QChar(u'A' + (column - 26 - first * 26));
    }
    return letters + QString::number(row);
}

void writeGridSheet(Sheet& sheet, xlsx::StyleTable& styles, const GridSheet& layout) {
    const platform::GridModel& grid = *layout.grid;
    const int k = int(layout.columns.size());
    if (k == 0) throw Error(QStringLiteral("没有选择要输出的列"));
    const int n = grid.rows();
    const int top = 3;  // sheet row 4 holds the grid's row 0

    setTitle(sheet, 0, layout.title);
    setTitle(sheet, 1, layout.subtitle);
    sheet.setText(2, 0, QStringLiteral("打印日期：") + layout.printDate.toString(QStringLiteral("yyyy年MM月dd日")));

    // Widths: twips / 100 as characters, up to the spreadsheet's 255; a
    // column of width 0 is hidden.
    for (int j = 0; j < k; ++j) {
        const int twips = grid.colWidth(layout.columns[size_t(j)]);
        xlsx::ColumnInfo& info = sheet.columnInfo(j);
        if (twips <= 0) {
            info.width = 0;
            info.hidden = true;
        } else {
            info.width = std::min(twips / 100.0, 255.0);
        }
    }

    // Cells, each under the format of its column: right and general
    // alignments take amounts, the others text.
    std::vector<int> cellStyle(static_cast<size_t>(k));
    std::vector<bool> asText(static_cast<size_t>(k));
    for (int j = 0; j < k; ++j) {
        Style s;
        asText[size_t(j)] = grid.colAlignment(layout.columns[size_t(j)]) <= 5;
        s.numFmt = asText[size_t(j)] ? kTextFormat : kMoneyFormat;
        cellStyle[size_t(j)] = styles.intern(s);
    }
    // Cells are addressed by RangeNom, which ends at column EZ.
    const bool beyondEZ = n > 0 && RangeNom(k - 1, top + 1).isEmpty();
    for (int r = 0; r < n; ++r) {
        for (int j = 0; j < k; ++j) {
            if (beyondEZ && RangeNom(j, r + top + 1).isEmpty())
                throw Error(QStringLiteral("输出的列超出了EZ列（最多156列）"));
            QString text = grid.textMatrix(r, layout.columns[size_t(j)]);
            if (layout.headingsPadded && r < grid.fixedRows())
                while (text.endsWith(u' ')) text.chop(1);
            enter(sheet, r + top, j, text, asText[size_t(j)]);
            sheet.at(r + top, j).style = cellStyle[size_t(j)];
        }
    }

    for (int r = 0; r < 3; ++r) sheet.merge({r, 0, r, k - 1});
    sheet.formatRows(0, 0, [](Style& s) { s.hAlign = xlsx::HAlign::Center; s.vAlign = xlsx::VAlign::Distributed; s.fontSize = 18; });
    sheet.formatRows(1, 1, [](Style& s) { s.hAlign = xlsx::HAlign::Center; s.vAlign = xlsx::VAlign::Distributed; s.fontSize = 12; });
    sheet.formatRows(2, 2, [](Style& s) { s.hAlign = xlsx::HAlign::Right; s.vAlign = xlsx::VAlign::Distributed; s.fontSize = 10; });
    sheet.formatRows(top, top, [](Style& s) { s.hAlign = xlsx::HAlign::Center; s.vAlign = xlsx::VAlign::Distributed; });
    if (n > 0) sheet.formatRange({top, 0, top + n - 1, k - 1}, [](Style& s) { ruleBlock(s, 10.5); });

    if (grid.fixedRows() == 2) mergeHeader(sheet, top, k);
}

void writeFormattedGridSheet(Sheet& sheet, xlsx::StyleTable& styles, const FormattedGridSheet& layout) {
    const platform::GridModel& grid = *layout.grid;
    const int n = grid.rows();
    const int c = grid.cols();
    if (c == 0) throw Error(QStringLiteral("表格中没有可输出的列"));
    const int top = 2;  // sheet row 3 holds the grid's row 0

    setTitle(sheet, 0, layout.title);
    setTitle(sheet, 1, layout.subtitle);

    // Cell looks: italic and back colour; the classic back colour 0 (the
    // grid's own, or black) leaves the cell without a fill.
    std::map<std::pair<bool, xlsx::Rgb>, int> looks;
    auto lookStyle = [&](bool italic, xlsx::Rgb fill) {
        auto it = looks.find({italic, fill});
        if (it != looks.end()) return it->second;
        Style s;
        s.italic = italic;
        if (fill != 0) s.setSolidFill(fill);
        return looks.emplace(std::make_pair(italic, fill), styles.intern(s)).first->second;
    };
    for (int r = 0; r < n; ++r) {
        for (int i = 0; i < c; ++i) {
            QString text = grid.textMatrix(r, i);
            if (layout.markSecondColumn && i == 1) text += QChar(kTextMarker);
            enter(sheet, r + top, i, text, false);
            const platform::CellStyle look = grid.cellStyle(r, i);
            const xlsx::Rgb fill = look.backColor.isValid() ? xlsx::Rgb(look.backColor.rgb() & 0xFFFFFF) : 0;
            sheet.at(r + top, i).style = lookStyle(look.fontItalic, fill);
        }
    }

    for (int r = 0; r < 2; ++r) sheet.merge({r, 0, r, c - 1});
    sheet.formatRows(0, 0, [](Style& s) { s.hAlign = xlsx::HAlign::Center; s.vAlign = xlsx::VAlign::Distributed; s.fontSize = 18; });
    sheet.formatRows(1, 1, [](Style& s) { s.hAlign = xlsx::HAlign::Center; s.vAlign = xlsx::VAlign::Distributed; s.fontSize = 12; });
    if (n == 0) return;
    sheet.formatRange({top, 0, top + n - 1, c - 1}, [](Style& s) { ruleBlock(s, 10.5); });

    // The columns fitted to the block's contents; an empty column keeps its
    // width, as the spreadsheet's own fitting leaves it.
    for (int i = 0; i < c; ++i) {
        double widest = 0;
        for (int r = 0; r < n; ++r) widest = std::max(widest, textUnits(grid.textMatrix(r, i)));
        if (widest > 0) sheet.columnInfo(i).width = std::ceil(widest * 10.5 / 11 * 100) / 100 + 0.71;
    }
}

void refuseSheetWithTable(xlsx::WorkbookPackage& book, int index, const QString& sheetName) {
    // A table's headings are part of its definition: writing other cells
    // under it would leave the workbook for the spreadsheet to repair. The
    // outline is enough to see it, and the sheet's cells are read only later,
    // by a caller that keeps them.
    if (book.sheet(index, false).has(QStringLiteral("tableParts")))
        throw Error(QStringLiteral("工作表“%1”中有表格（列表），不能整表写入，请输出到另一个工作表").arg(sheetName));
}

void exportSheet(const QString& path, const QString& sheetName,
                 const std::function<void(Sheet&, xlsx::StyleTable&)>& fill) {
    // What a killed save of this name left there (empty or part-written,
    // which no spreadsheet reads) is written over as if the name were free;
    // anything else that is no workbook is refused.
    std::optional<xlsx::WorkbookPackage> existing;
    if (QFileInfo::exists(path)) {
        try {
            existing.emplace(path);
        } catch (const Error&) {
            if (!platform::leftByKilledSave(path)) throw;
        }
    }
    if (!existing) {
        xlsx::Workbook book;
        fill(book.addSheet(sheetName), book.styles());
        book.save(path);
        return;
    }
    // An existing workbook is edited in place: the sheet is made on its own
    // and written into the file, whose other parts stay exactly as they are.
    xlsx::WorkbookPackage& book = *existing;
    const int index = book.findSheet(sheetName);
    if (index < 0) {
        if (const QString problem = book.newSheetNameProblem(sheetName); !problem.isEmpty()) throw Error(problem);
    } else {
        refuseSheetWithTable(book, index, sheetName);
    }
    xlsx::StyleTable styles;
    Sheet sheet(sheetName, &styles);
    fill(sheet, styles);
    // Everything the export makes on the way lies in the save's own folder
    // beside the workbook and goes with it, also when the export is killed.
    xlsx::saveThroughTemp(path, [&](const QString& temp) {
        book.putSheet(index, sheetName, sheet, styles, QFileInfo(temp).path());
        book.writeTo(temp, path);
    });
}

}  // namespace gridexport
