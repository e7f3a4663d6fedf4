#pragma once
// A contract row for the tests, with the receipt or payment plan rows that
// belong to it:
//
//     const int id = testsupport::ContractBuilder("HT-1").type("R").department("02")
//                        .set("合同金额", "1000").receiptPlan(QDate(2024, 1, 1), "1000").insert();
//
// The defaults fill only what a contract row needs to be found (its number,
// a name made from it and the state 履行中); set() adds or replaces any
// column. A QVariant() is stored as NULL on both back ends, and dates and
// date-times are bound the way the program binds them, so a builder written
// for SQLite inserts the same row on PostgreSQL.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QVariant>
#include <stdexcept>

#include "db/query.h"

namespace testsupport {

namespace contractbuilder_detail {

// Column names come from the test's own text, but they still end up in SQL.
inline const QString& checkedColumn(const QString& column) {
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}\\p{N}_]+$"));
    if (!plain.match(column).hasMatch())
        throw std::invalid_argument("not a column name: " + column.toStdString());
    return column;
}

inline void bindValue(db::Query& q, const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::QDate: q.bind(v.toDate()); break;
    case QMetaType::QDateTime: q.bind(v.toDateTime()); break;
    default: q.bind(v); break;
    }
}

using Columns = QList<QPair<QString, QVariant>>;

// INSERT of `cols` into `table`, returning the row's identity column.
inline qint64 insertReturning(const QString& table, const Columns& cols, const QString& identity) {
    QStringList names, marks;
    for (const auto& [name, value] : cols) {
        names << checkedColumn(name);
        marks << QStringLiteral("?");
    }
    db::Query q(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                    .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), identity));
    for (const auto& [name, value] : cols) contractbuilder_detail::bindValue(q, value);
    q.exec();
    return db::scalar(q).toLongLong();
}

}  // namespace contractbuilder_detail

enum class PlanSide { Receipt, Payment };

// One plan row of `contract`: its date, amount and balance (QVariant() for
// a NULL balance). Returns the row's ID.
inline qint64 addPlanRow(PlanSide side, const QString& contract, const QDate& date, const QVariant& amount,
                         const QVariant& balance) {
    const bool receipt = side == PlanSide::Receipt;
    return contractbuilder_detail::insertReturning(
        receipt ? QStringLiteral("合同收款计划表") : QStringLiteral("合同付款计划表"),
        {{QStringLiteral("合同编号"), contract},
         {receipt ? QStringLiteral("收款日期") : QStringLiteral("付款日期"), date},
         {receipt ? QStringLiteral("收款金额") : QStringLiteral("付款金额"), amount},
         {QStringLiteral("余额"), balance}},
        QStringLiteral("ID"));
}
// The same with the balance equal to the amount, as a new plan row has it.
inline qint64 addPlanRow(PlanSide side, const QString& contract, const QDate& date, const QString& amount) {
    return addPlanRow(side, contract, date, amount, amount);
}

class ContractBuilder {
public:
    explicit ContractBuilder(const QString& number)
        : number_(number),
          cols_{{QStringLiteral("合同编号"), number},
                {QStringLiteral("合同名称"), QStringLiteral("名称") + number},
                {QStringLiteral("合同状态"), QStringLiteral("履行中")}} {}

    // Adds the column, or replaces the value it has.
    ContractBuilder& set(const QString& column, const QVariant& value) {
        if (column == QStringLiteral("合同编号")) number_ = value.toString();
        for (auto& c : cols_)
            if (c.first == column) {
                c.second = value;
                return *this;
            }
        cols_.append({contractbuilder_detail::checkedColumn(column), value});
        return *this;
    }
    ContractBuilder& name(const QVariant& v) { return set(QStringLiteral("合同名称"), v); }
    ContractBuilder& state(const QVariant& v) { return set(QStringLiteral("合同状态"), v); }
    ContractBuilder& type(const QVariant& v) { return set(QStringLiteral("合同类型"), v); }
    ContractBuilder& department(const QVariant& v) { return set(QStringLiteral("对应部门"), v); }

    // Plan rows inserted after the contract, in the order given; the balance
    // is the amount unless given (QVariant() for NULL).
    ContractBuilder& receiptPlan(const QDate& date, const QString& amount) {
        return plan(PlanSide::Receipt, date, amount, amount);
    }
    ContractBuilder& receiptPlan(const QDate& date, const QString& amount, const QVariant& balance) {
        return plan(PlanSide::Receipt, date, amount, balance);
    }
    ContractBuilder& paymentPlan(const QDate& date, const QString& amount) {
        return plan(PlanSide::Payment, date, amount, amount);
    }
    ContractBuilder& paymentPlan(const QDate& date, const QString& amount, const QVariant& balance) {
        return plan(PlanSide::Payment, date, amount, balance);
    }

    // Inserts the contract and then its plan rows; returns the contract's id.
    int insert() {
        const int id = int(contractbuilder_detail::insertReturning(QStringLiteral("合同信息"), cols_, QStringLiteral("id")));
        planIds_.clear();
        for (const Plan& p : plans_) planIds_ << addPlanRow(p.side, number_, p.date, p.amount, p.balance);
        return id;
    }
    // The IDs of the plan rows the last insert() wrote, in order.
    const QList<qint64>& planIds() const { return planIds_; }

private:
    struct Plan {
        PlanSide side;
        QDate date;
        QString amount;
        QVariant balance;
    };
    ContractBuilder& plan(PlanSide side, const QDate& date, const QString& amount, const QVariant& balance) {
        plans_.append({side, date, amount, balance});
        return *this;
    }

    QString number_;
    contractbuilder_detail::Columns cols_;
    QList<Plan> plans_;
    QList<qint64> planIds_;
};

}  // namespace testsupport
