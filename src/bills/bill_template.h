#pragma once
// A bill template as its four tables describe it: the bill's size, its ruled
// lines, fixed texts and content fields, all in millimetres from the bill's
// top-left corner, and the sheet a bill is filled into and printed from.
#include <QList>
#include <QString>
#include <optional>

#include "platform/printer.h"

namespace bills {

struct TemplateLine {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int width = 1;  // device pixels: screen pixels in the preview, printer dots on paper
};

struct TemplateText {
    QString text;
    double left = 0, top = 0;
    platform::PrintFont font;
};

// The box families of content fields: one per item-row key, and the header
// boxes (Text1) for every other key.
enum class Family { Header, Item, Summary, Unit, Quantity, UnitPrice, Amount, Rate, Tax };

// The family a field key selects; the comparison is exact, so a key that
// differs from a row key by a blank is a header key.
Family familyOf(const QString& key);
// Right-aligned in the preview: quantity, unit price and amount.
bool previewRightAligned(Family f);

struct TemplateField {
    QString key;  // 内容
    Family family = Family::Header;
    double left = 0, top = 0, width = 0;
    int row = 0;  // the item row a row box shows, from 1
    platform::PrintFont font;
};

// A content box as the bill holds it: its field and the text it shows.
struct BillBox {
    TemplateField field;
    QString text;
    bool rightAligned = false;  // the header boxes the data source right-aligns
};

struct BillTemplate {
    qint64 id = 0;
    QString prefix;            // 编号字: the book of program-made numbers
    bool bookManaged = false;  // 票据管理: bills come from bill books
    double height = 0, width = 0;
    QList<TemplateLine> lines;
    QList<TemplateText> texts;
    QList<TemplateField> fields;
};

// The active template of that name: the department's own, or of any
// department when `anyDepartment` (bill-book templates); the first row found
// when several match. nullopt when none. A database error, or an empty size,
// position, font or font size, throws with its description.
std::optional<BillTemplate> loadBillTemplate(const QString& name, const QString& deptCode, bool anyDepartment);

// One bill: the template's lines and fixed texts and a box per content field,
// in the template's order (the order boxes are numbered and printed in).
struct BillSheet {
    QList<TemplateLine> lines;
    QList<TemplateText> texts;
    QList<BillBox> boxes;
};
BillSheet sheetOf(const BillTemplate& t);

}  // namespace bills
