/*
 * Inserts bill layouts straight into the template tables, for tests that print. A layout is one
 * format row plus lines, fixed texts and data boxes, and the ID returned for the format row ties
 * the others to it, so that row has to come first. A test can build a new layout, or add boxes to
 * the A01 and B01 rows already in the database.
 */
#pragma once
// Template rows for the bill printer tests.
#include <QString>
#include <QVariant>

#include "db/query.h"
#include "receipts/receipt_seed.h"

namespace billseed {

using receiptseed::row;
using receiptseed::Values;

inline qint64 tmpl(const QString& dept, const QString& name, const QString& prefix, int bookManaged,
                   const Values& more = {}) {
    Values v{{"部门编号", dept}, {"格式名称", name}, {"编号字", prefix}, {"票据管理", bookManaged},
             {"高", 100.0}, {"宽", 200.0}};
    v << more;
    return row(QStringLiteral("票据自定义格式"), v, "ID");
}

inline void line(qint64 id, double x1, double y1, double x2, double y2, int w) {
    row(QStringLiteral("票据自定义格式线"), {{"格式ID", id}, {"X1", x1}, {"Y1", y1}, {"X2", x2}, {"Y2", y2}, {"W", w}});
}

inline void text(qint64 id, const QString& content, double l, double t, double size = 12, int bold = 0) {
    row(QStringLiteral("票据自定义格式文字"), {{"格式ID", id}, {"内容", content}, {"L", l}, {"T", t},
                                               {"字体", QStringLiteral("宋体")}, {"字号", size}, {"粗体", bold}});
}

// Row 0, the default, is used for boxes that occur once on the bill; item boxes pass their row
// number, counted from 1.
inline void field(qint64 id, const QString& key, double l, double t, double w, int rowNo = 0, double size = 10) {
    row(QStringLiteral("票据自定义格式内容"), {{"格式ID", id}, {"内容", key}, {"L", l}, {"T", t}, {"W", w},
                                               {"行", rowNo}, {"字体", QStringLiteral("宋体")}, {"字号", size},
                                               {"粗体", 0}});
}

// A full receipt template: header boxes and two item rows.
inline qint64 receiptTemplate(const QString& dept, const QString& name, const QString& prefix, int bookManaged) {
    const qint64 id = tmpl(dept, name, prefix, bookManaged);
    line(id, 10, 10, 190, 10, 2);
    text(id, QStringLiteral("收款收据"), 80, 2, 16, 1);
    const QStringList headers{"付款人", "合计金额", "大写", "备注", "开票日期", "票据编号",
                              "开票人", "地址", "户名", "收款方式", "开票方式"};
    // Tops run from 60 to 90 in steps of 3, below the item rows and within the height of 100.
    for (int i = 0; i < headers.size(); ++i) field(id, headers[i], 10, 60 + 3 * i, 40);
    const QStringList rowKeys{"项目", "摘要", "计量单位", "数量", "单价", "金额", "税率", "税额"};
    // Row 1 sits at 23 and row 2 at 31; the eighth column starts at 164 and ends at 184, inside
    // the width of 200.
    for (int r = 1; r <= 2; ++r)
        for (int k = 0; k < rowKeys.size(); ++k) field(id, rowKeys[k], 10 + 22 * k, 15 + 8 * r, 20, r);
    return id;
}

// The receipt tests' templates A01 (numbers made here) and B01 (from bill
// books) laid out for printing: payer, number, total and one item row; and
// book BK7 of B01, issued to department 02, with bills 0001 and 0002.
inline void printableTemplates() {
    // Without a WHERE this resizes every template present, so the A01 and B01 rows must be seeded
    // before this call.
    db::Query size(QStringLiteral("UPDATE 票据自定义格式 SET 高 = 100, 宽 = 200"));
    size.exec();
    for (const char* prefix : {"A01", "B01"}) {
        db::Query q(QStringLiteral("SELECT ID FROM 票据自定义格式 WHERE 编号字 = ?"));
        q.bind(QString::fromLatin1(prefix)).exec();
        const qint64 id = db::scalar(q).toLongLong();
        field(id, QStringLiteral("付款人"), 20, 10, 60);
        field(id, QStringLiteral("票据编号"), 150, 10, 40);
        field(id, QStringLiteral("合计金额"), 150, 80, 40);
        field(id, QStringLiteral("项目"), 20, 30, 40, 1);
        field(id, QStringLiteral("金额"), 150, 30, 40, 1);
    }
    receiptseed::book("BK7", "B01", "02", "R7");
    // Two bills, so that voiding 0001 still leaves 0002 to be listed as the next free one.
    for (const char* n : {"0001", "0002"}) receiptseed::bill("BK7", n);
}

}  // namespace billseed
