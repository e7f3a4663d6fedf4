/*
 * Loads a bill template by name from the database and lays it out as a sheet whose boxes are still
 * empty. loadBillTemplate queues the template row and its three detail tables in one db::Reads;
 * the callbacks, run by reads.run(), fill a shared BillTemplate and raise a shared flag when
 * details belong to a different template. In that case the details are read once more by ID. A
 * missing position, size or font name throws, so no partly filled template is returned. sheetOf
 * then copies the result into the form that is printed.
 */
#include "bills/bill_template.h"

#include <functional>

#include <QHash>
#include <stdexcept>

#include "db/query.h"

namespace bills {

namespace {

const QHash<QString, Family>& rowKeys() {
    static const QHash<QString, Family> keys{
        {QStringLiteral("项目"), Family::Item},         {QStringLiteral("摘要"), Family::Summary},
        {QStringLiteral("计量单位"), Family::Unit},     {QStringLiteral("数量"), Family::Quantity},
        {QStringLiteral("单价"), Family::UnitPrice},    {QStringLiteral("金额"), Family::Amount},
        {QStringLiteral("税率"), Family::Rate},         {QStringLiteral("税额"), Family::Tax},
    };
    return keys;
}

// A column the template cannot do without: its value, or the load fails.
double required(const db::Query& q, int col, const char* what) {
    const QVariant v = q.value(col);
    if (v.isNull() || v.toString().trimmed().isEmpty())
        throw std::runtime_error(QStringLiteral("票据格式的%1为空").arg(QString::fromUtf8(what)).toStdString());
    return v.toDouble();
}

// Only the test trims: the text is returned with its blanks.
QString requiredText(const db::Query& q, int col, const char* what) {
    const QString v = q.text(col);
    if (v.trimmed().isEmpty())
        throw std::runtime_error(QStringLiteral("票据格式的%1为空").arg(QString::fromUtf8(what)).toStdString());
    return v;
}

// Reads three adjacent columns starting at nameCol: name, size, bold. The SELECT lists must keep
// them together and in that order; for the fixed texts nameCol is kDetail + 3 = 5, so columns 5, 6
// and 7 are read.
platform::PrintFont fontOf(const db::Query& q, int nameCol) {
    platform::PrintFont f;
    f.name = requiredText(q, nameCol, "字体");
    f.size = required(q, nameCol + 1, "字号");
    f.bold = q.toInt(nameCol + 2) != 0;
    return f;
}

}  // namespace

// A key outside the eight row keys, even an empty one, counts as a header box.
Family familyOf(const QString& key) { return rowKeys().value(key, Family::Header); }

// Rate and Tax give false here, although the printing code sets them flush right, so the two rules
// are not interchangeable.
bool previewRightAligned(Family f) {
    return f == Family::Quantity || f == Family::UnitPrice || f == Family::Amount;
}

namespace {

// One detail table of the template `owner` names (a subquery giving its ID),
// each row handed to `take` standing on its own columns from kDetail on.
// The owner's ID comes with every row, and once alone when the table has
// none: a template other than `t`, or none at all, sets `others`.
constexpr int kDetail = 2;
void addDetail(db::Reads& reads, const QString& table, const QString& columns, const QString& owner,
               const std::function<void(db::Query&)>& bindOwner, const BillTemplate& t, bool& others,
               std::function<void()> clear, std::function<void(const db::Query&)> take) {
    // The LEFT JOIN keeps the owner's row when the table has no details for it; column 1 is then
    // NULL. That tells "no details" apart from "no such template".
    db::Query& q = reads.add(QStringLiteral("SELECT s.ID, d.格式ID, %1 FROM %2 s LEFT JOIN %3 d ON d.格式ID = s.ID")
                                 .arg(columns, owner, table),
                             [&t, &others, clear, take](db::Query& row) {
                                 // Emptied first so that a second read replaces the rows of the
                                 // first instead of adding to them.
                                 clear();
                                 bool owned = false;
                                 while (row.next()) {
                                     owned = true;
                                     if (row.toLongLong(0) != t.id) others = true;
                                     if (!row.isNull(1)) take(row);
                                 }
                                 if (!owned) others = true;
                             });
    bindOwner(q);
}

}  // namespace

std::optional<BillTemplate> loadBillTemplate(const QString& name, const QString& deptCode, bool anyDepartment) {
    QString which = QStringLiteral("FROM 票据自定义格式 WHERE 格式名称 = ? AND 停用日期 IS NULL");
    if (!anyDepartment) which += QStringLiteral(" AND 部门编号 = ?");
    // When several templates share the name, the lowest ID wins. The detail subqueries reuse this
    // text, so they choose by the same rule.
    which += QStringLiteral(" ORDER BY ID");
    // Binds in the order of the placeholders in `which`; the department is bound only when its
    // condition was added.
    const auto bindWhich = [&](db::Query& q) -> db::Query& {
        q.bind(name);
        if (!anyDepartment) q.bind(deptCode);
        return q;
    };
    // The template and its three detail tables in one round trip: the
    // details name the template as its row is found. Should that find
    // another template (the first retired between the reads), the details
    // are read again by the first one's ID rather than mixed with another's.
    const auto addDetails = [](db::Reads& reads, BillTemplate& t, const QString& owner,
                               const std::function<void(db::Query&)>& bindOwner, bool& others) {
        addDetail(reads, QStringLiteral("票据自定义格式线"), QStringLiteral("d.X1, d.Y1, d.X2, d.Y2, d.W"), owner, bindOwner, t,
                  others, [&t] { t.lines.clear(); }, [&t](const db::Query& q) {
                      t.lines.push_back(TemplateLine{required(q, kDetail, "X1"), required(q, kDetail + 1, "Y1"),
                                                     required(q, kDetail + 2, "X2"), required(q, kDetail + 3, "Y2"),
                                                     int(required(q, kDetail + 4, "W"))});
                  });
        addDetail(reads, QStringLiteral("票据自定义格式文字"), QStringLiteral("d.内容, d.L, d.T, d.字体, d.字号, d.粗体"), owner,
                  bindOwner, t, others, [&t] { t.texts.clear(); }, [&t](const db::Query& q) {
                      t.texts.push_back(TemplateText{q.text(kDetail), required(q, kDetail + 1, "L"),
                                                     required(q, kDetail + 2, "T"), fontOf(q, kDetail + 3)});
                  });
        addDetail(reads, QStringLiteral("票据自定义格式内容"),
                  QStringLiteral("d.内容, d.L, d.T, d.W, d.行, d.字体, d.字号, d.粗体"), owner, bindOwner, t, others,
                  [&t] { t.fields.clear(); }, [&t](const db::Query& q) {
                      TemplateField f;
                      f.key = q.text(kDetail);
                      f.family = familyOf(f.key);
                      f.left = required(q, kDetail + 1, "L");
                      f.top = required(q, kDetail + 2, "T");
                      f.width = required(q, kDetail + 3, "W");
                      f.row = q.toInt(kDetail + 4);
                      f.font = fontOf(q, kDetail + 5);
                      t.fields.push_back(f);
                  });
    };
    BillTemplate t;
    bool found = false, others = false;
    {
        // The template row is queued ahead of the details because their callbacks compare each
        // owner ID with t.id.
        db::Reads reads;
        bindWhich(reads.add(QStringLiteral("SELECT ID, 高, 宽, 编号字, 票据管理 ") + which, [&](db::Query& q) {
            if (!q.next()) return;
            found = true;
            t.id = q.toLongLong(0);
            t.height = required(q, 1, "高");
            t.width = required(q, 2, "宽");
            t.prefix = q.text(3);
            t.bookManaged = q.toInt(4) != 0;
        }));
        addDetails(reads, t, QStringLiteral("(SELECT ID ") + which + QStringLiteral(" LIMIT 1)"),
                   [&](db::Query& q) { bindWhich(q); }, others);
        reads.run();
    }
    if (!found) return std::nullopt;
    // Example: template 7 is found, then retired, and the details come back for 9. The second read
    // clears those and fetches 7's by ID, without the retirement condition.
    if (others) {
        db::Reads reads;
        bool ignored = false;
        addDetails(reads, t, QStringLiteral("(SELECT ID FROM 票据自定义格式 WHERE ID = ?)"),
                   [&t](db::Query& q) { q.bind(t.id); }, ignored);
        reads.run();
    }
    return t;
}

// Boxes keep the order of t.fields, which decides the box boxTooNarrow reports first.
BillSheet sheetOf(const BillTemplate& t) {
    BillSheet s;
    s.lines = t.lines;
    s.texts = t.texts;
    for (const TemplateField& f : t.fields) s.boxes << BillBox{f, QString(), false};
    return s;
}

}  // namespace bills
