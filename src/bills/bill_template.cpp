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

QString requiredText(const db::Query& q, int col, const char* what) {
    const QString v = q.text(col);
    if (v.trimmed().isEmpty())
        throw std::runtime_error(QStringLiteral("票据格式的%1为空").arg(QString::fromUtf8(what)).toStdString());
    return v;
}

platform::PrintFont fontOf(const db::Query& q, int nameCol) {
    platform::PrintFont f;
    f.name = requiredText(q, nameCol, "字体");
    f.size = required(q, nameCol + 1, "字号");
    f.bold = q.toInt(nameCol + 2) != 0;
    return f;
}

}  // namespace

Family familyOf(const QString& key) { return rowKeys().value(key, Family::Header); }

bool previewRightAligned(Family f) {
    return f == Family::Quantity || f == Family::UnitPrice || f == Family::Amount;
}

std::optional<BillTemplate> loadBillTemplate(const QString& name, const QString& deptCode, bool anyDepartment) {
    QString which = QStringLiteral("FROM 票据自定义格式 WHERE 格式名称 = ? AND 停用日期 IS NULL");
    if (!anyDepartment) which += QStringLiteral(" AND 部门编号 = ?");
    which += QStringLiteral(" ORDER BY ID");
    const auto bindWhich = [&](db::Query& q) -> db::Query& {
        q.bind(name);
        if (!anyDepartment) q.bind(deptCode);
        return q;
    };
    // The template and its three detail tables in one round trip: the
    // details name the template as its row is found. Each detail row says
    // whose it is, so a template changed between the reads is read again
    // by its ID rather than mixed with another's details.
    const auto addDetails = [](db::Reads& reads, BillTemplate& t, const QString& owner,
                               const std::function<void(db::Query&)>& bindOwner, bool& others) {
        const auto mine = [&t, &others](const db::Query& row, int col) {
            if (row.toLongLong(col) != t.id) others = true;
        };
        bindOwner(reads.add(QStringLiteral("SELECT X1, Y1, X2, Y2, W, 格式ID FROM 票据自定义格式线 WHERE 格式ID = %1").arg(owner),
                            [&t, mine](db::Query& q) {
                                t.lines.clear();
                                while (q.next()) {
                                    mine(q, 5);
                                    t.lines.push_back(TemplateLine{required(q, 0, "X1"), required(q, 1, "Y1"),
                                                                   required(q, 2, "X2"), required(q, 3, "Y2"),
                                                                   int(required(q, 4, "W"))});
                                }
                            }));
        bindOwner(reads.add(QStringLiteral("SELECT 内容, L, T, 字体, 字号, 粗体, 格式ID FROM 票据自定义格式文字 WHERE 格式ID = %1").arg(owner),
                            [&t, mine](db::Query& q) {
                                t.texts.clear();
                                while (q.next()) {
                                    mine(q, 6);
                                    t.texts.push_back(TemplateText{q.text(0), required(q, 1, "L"), required(q, 2, "T"), fontOf(q, 3)});
                                }
                            }));
        bindOwner(reads.add(QStringLiteral("SELECT 内容, L, T, W, 行, 字体, 字号, 粗体, 格式ID FROM 票据自定义格式内容 WHERE 格式ID = %1").arg(owner),
                            [&t, mine](db::Query& q) {
                                t.fields.clear();
                                while (q.next()) {
                                    mine(q, 8);
                                    TemplateField f;
                                    f.key = q.text(0);
                                    f.family = familyOf(f.key);
                                    f.left = required(q, 1, "L");
                                    f.top = required(q, 2, "T");
                                    f.width = required(q, 3, "W");
                                    f.row = q.toInt(4);
                                    f.font = fontOf(q, 5);
                                    t.fields.push_back(f);
                                }
                            }));
    };
    BillTemplate t;
    bool found = false, others = false;
    {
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
    if (others) {
        others = false;
        db::Reads reads;
        addDetails(reads, t, QStringLiteral("?"), [&t](db::Query& q) { q.bind(t.id); }, others);
        reads.run();
    }
    return t;
}

BillSheet sheetOf(const BillTemplate& t) {
    BillSheet s;
    s.lines = t.lines;
    s.texts = t.texts;
    for (const TemplateField& f : t.fields) s.boxes << BillBox{f, QString(), false};
    return s;
}

}  // namespace bills
