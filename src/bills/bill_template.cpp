#include "bills/bill_template.h"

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
    BillTemplate t;
    {
        QString sql = QStringLiteral("SELECT ID, 高, 宽, 编号字, 票据管理 FROM 票据自定义格式 "
                                     "WHERE 格式名称 = ? AND 停用日期 IS NULL");
        if (!anyDepartment) sql += QStringLiteral(" AND 部门编号 = ?");
        sql += QStringLiteral(" ORDER BY ID");
        db::Query q(sql);
        q.bind(name);
        if (!anyDepartment) q.bind(deptCode);
        q.exec();
        if (!q.next()) return std::nullopt;
        t.id = q.toLongLong(0);
        t.height = required(q, 1, "高");
        t.width = required(q, 2, "宽");
        t.prefix = q.text(3);
        t.bookManaged = q.toInt(4) != 0;
    }
    {
        // The three detail tables are read together. They have no order of
        // their own; the order the rows come in only numbers the elements.
        db::Reads reads;
        reads.addRows(QStringLiteral("SELECT X1, Y1, X2, Y2, W FROM 票据自定义格式线 WHERE 格式ID = ?"), t.lines, [](const db::Query& row) {
            return TemplateLine{required(row, 0, "X1"), required(row, 1, "Y1"), required(row, 2, "X2"),
                                required(row, 3, "Y2"), int(required(row, 4, "W"))};
        }).bind(t.id);
        reads.addRows(QStringLiteral("SELECT 内容, L, T, 字体, 字号, 粗体 FROM 票据自定义格式文字 WHERE 格式ID = ?"), t.texts,
                      [](const db::Query& row) {
                          return TemplateText{row.text(0), required(row, 1, "L"), required(row, 2, "T"), fontOf(row, 3)};
                      })
            .bind(t.id);
        reads.addRows(QStringLiteral("SELECT 内容, L, T, W, 行, 字体, 字号, 粗体 FROM 票据自定义格式内容 WHERE 格式ID = ?"), t.fields,
                      [](const db::Query& row) {
            TemplateField f;
            f.key = row.text(0);
            f.family = familyOf(f.key);
            f.left = required(row, 1, "L");
            f.top = required(row, 2, "T");
            f.width = required(row, 3, "W");
            f.row = row.toInt(4);
            f.font = fontOf(row, 5);
            return f;
        }).bind(t.id);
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
