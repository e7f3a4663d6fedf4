#pragma once
// Rows for the receipt tests: a department with its staff, a receipt
// contract with plan rows and receipt records, a management office with its
// charge items and rates, payment methods, bill types, templates and books.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "db/query.h"
#include "support/contract_builder.h"

namespace receiptseed {

using Values = QList<QPair<QString, QVariant>>;

// Inserts one row; returns the identity when `identity` names it.
inline qint64 row(const QString& table, const Values& values, const QString& identity = QString()) {
    QStringList cols, marks;
    for (const auto& [c, v] : values) {
        cols << c;
        marks << QStringLiteral("?");
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    if (!identity.isEmpty()) sql += QStringLiteral(" RETURNING ") + identity;
    db::Query q(sql);
    for (const auto& [c, v] : values) {
        if (v.metaType().id() == QMetaType::QDate) q.bind(v.toDate());
        else if (v.metaType().id() == QMetaType::QDateTime) q.bind(v.toDateTime());
        else q.bind(v);
    }
    q.exec();
    return identity.isEmpty() ? 0 : db::scalar(q).toLongLong();
}

inline qint64 plan(const QString& contract, const QDate& date, const QString& amount) {
    return testsupport::addPlanRow(testsupport::PlanSide::Receipt, contract, date, amount);
}

inline void record(qint64 planId, const QString& amount, int voided = 0, const QString& book = "BK0",
                   const QString& number = "1") {
    row(QStringLiteral("合同收款记录"), {{"合同收款计划ID", planId},
                                        {"收款日期", QDateTime(QDate(2024, 1, 1), QTime(9, 0))},
                                        {"收款金额", amount},
                                        {"作废", voided},
                                        {"入库单编号", book},
                                        {"票据编号", number}});
}

inline qint64 bill(const QString& book, const QString& number, const Values& more = {}) {
    Values v{{"入库单编号", book}, {"票据编号", number}};
    v << more;
    return row(QStringLiteral("票据"), v, "ID");
}

inline void contract(const QString& number, const Values& more = {}) {
    testsupport::ContractBuilder c(number);
    c.type("R").department("02");
    for (const auto& [col, value] : more) c.set(col, value);
    c.insert();
}

// A book of `type` issued to `dept` on issue record `issue`.
inline void book(const QString& number, const QString& type, const QString& dept, const QString& issue,
                 const Values& line = {}) {
    row(QStringLiteral("票据入库单"), {{"入库单编号", number}, {"票据类型编号", type}});
    db::Query has(QStringLiteral("SELECT COUNT(*) FROM 票据领用记录 WHERE 票据领用记录编号 = ?"));
    has.bind(issue).exec();
    if (db::scalar(has).toInt() == 0)
        row(QStringLiteral("票据领用记录"), {{"票据领用记录编号", issue}, {"领用部门代号", dept}});
    Values v{{"领用记录编号", issue}, {"入库单编号", number}};
    v << line;
    row(QStringLiteral("票据领用清单"), v);
}

// The organisation the window tests work in: department 02 财务部 with its
// staff, contract C1 of type R, office G1 with charge items and rates,
// payment methods, bill types 01 and 02 (VAT), 09 (print export) and 05
// (fixed amount, not offered), the department's template A01 (numbers made
// here) and 03's template B01 (from bill books), book BK1 of type 01 with
// three free bills.
inline void organisation() {
    row("职能部门new", {{"职能部门编号", "02"}, {"职能部门名称", QStringLiteral("财务部")}});
    row("职能部门new", {{"职能部门编号", "03"}, {"职能部门名称", QStringLiteral("工程部")}});
    row("员工档案", {{"工号", "E1"}, {"姓名", QStringLiteral("张三")}});
    row("员工档案", {{"工号", "E2"}, {"姓名", QStringLiteral("李四")}});
    row("岗位信息new", {{"岗位代号", "P02"}, {"职能部门代号", "02"}, {"工号", "E2"}});
    row("岗位信息new", {{"岗位代号", "P01"}, {"职能部门代号", "02"}, {"工号", "E1"}});
    row("岗位信息new", {{"岗位代号", "P03"}, {"职能部门代号", "02"}, {"工号", "E9"}});
    row("合同类型", {{"合同类型编号", "R"}, {"合同类型", QStringLiteral("服务合同")}, {"合同类别", QStringLiteral("收款合同")}});
    contract("C1", {{"对方单位", QStringLiteral("甲公司")}, {"对方开户行", QStringLiteral("工行")}});

    row("设置管理处", {{"GYD_DH", "G1"}, {"GYD_Name", QStringLiteral("一号管理处")}, {"对应部门代号", "02"}});
    row("SETUPSFXM", {{"DH", "F01"}, {"XM", QStringLiteral("物业费")}, {"对应科目", "6001"}, {"收费类别", QStringLiteral("物业")}});
    row("SETUPSFXM", {{"DH", "F02"}, {"XM", QStringLiteral("停车费")}, {"收费类别", QStringLiteral("物业")}});
    row("SETUPSFXM", {{"DH", "F03"}, {"XM", QStringLiteral("水费")}});
    row("SETUPSFXM", {{"DH", "F04"}, {"XM", QStringLiteral("旧费")}, {"收费类别", QStringLiteral("物业")},
                      {"终止日期", QDate(2020, 1, 1)}});
    row("税控盘收费项目设置", {{"管理处", "G1"}, {"DH", "F01"}, {"SKDH", "SK01"}, {"SKXM", QStringLiteral("物业服务")},
                               {"税率", "6"}, {"应税科目", "A1"}});
    row("税控盘收费项目设置", {{"管理处", "G1"}, {"DH", "F02"}, {"SKDH", "SK02"}, {"SKXM", QStringLiteral("停车服务")},
                               {"税率", "9"}, {"应税科目", "A2"}});

    row("收款方式列表", {{"收款方式", QStringLiteral("现金")}});
    row("收款方式列表", {{"收款方式", QStringLiteral("转账")}});

    row("票据类型", {{"票据类型代号", "01"}, {"票据类型", QStringLiteral("增值税普通发票")}, {"无票据编号", 0}, {"定额", 0}});
    row("票据类型", {{"票据类型代号", "02"}, {"票据类型", QStringLiteral("电子发票")}, {"定额", 0}});
    row("票据类型", {{"票据类型代号", "09"}, {"票据类型", QStringLiteral("打印导出")}, {"无票据编号", 1}, {"定额", 0}});
    row("票据类型", {{"票据类型代号", "05"}, {"票据类型", QStringLiteral("定额票")}, {"定额", 1}});
    row("票据自定义格式", {{"部门编号", "02"}, {"格式名称", QStringLiteral("收据")}, {"编号字", "A01"}, {"票据管理", 0}});
    row("票据自定义格式", {{"部门编号", "03"}, {"格式名称", QStringLiteral("收款收据")}, {"编号字", "B01"}, {"票据管理", 1}});

    book("BK1", "01", "02", "R1");
    for (const char* n : {"00000101", "00000102", "00000103"}) bill("BK1", n);
}

}  // namespace receiptseed
