/*
 * Reads a contract's termination data, stores its ending, and creates the contract that renews it.
 * Ending and renewing are separate operations: storeTermination records the renewal flag but
 * creates nothing, and createRenewal leaves the old contract's row as it is. Each works in one
 * transaction that commits after its last statement, so a refusal thrown on the way comes before
 * anything is committed. Refusals are exceptions whose text is written for the user, and the
 * window shows it.
 */
#include "statistics/expiry_rules.h"

#include <stdexcept>

#include "contract/contract_store.h"
#include "db/connection.h"
#include "db/numbering.h"
#include "db/query.h"
#include "plans/plan_records.h"
#include "values/values.h"

namespace statistics {

// Positions matter: the window passes its combo index on as kindIndex, and stateForKind gives
// index 0 the completed state, so a category inserted before 合同到期 would take over that meaning.
// The text itself is what gets stored, so a renamed category would no longer be found for
// contracts already ended under the old name.
const QStringList& terminationKinds() {
    static const QStringList k{QStringLiteral("合同到期"), QStringLiteral("合同无法履行"), QStringLiteral("合同履行基础变化"),
                               QStringLiteral("存在争议"), QStringLiteral("对方违约"),   QStringLiteral("本方违约"),
                               QStringLiteral("双方违约"), QStringLiteral("其他原因")};
    return k;
}

QStringList penaltyHandlings() {
    return {QStringLiteral("无"), QStringLiteral("收取违约金"), QStringLiteral("支付违约金")};
}

QString stateForKind(int index) { return index == 0 ? QStringLiteral("履行完成") : QStringLiteral("中止"); }

// The two tests differ on one day. 1978-01-01 passes as a termination date here, yet
// isEmptyPickerDate counts it as no date for the penalty; 1977-12-31 is refused by the first and
// empty for the second.
bool isBeforeValidDates(const QDate& d) { return !d.isValid() || d < QDate(1978, 1, 1); }
bool isEmptyPickerDate(const QDate& d) { return !d.isValid() || d <= QDate(1978, 1, 1); }

namespace {
std::optional<QDate> optDate(const db::Query& q, int c) {
    if (q.isNull(c)) return std::nullopt;
    const QDate d = q.date(c);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}
std::optional<Decimal> optDec(const db::Query& q, int c) {
    return q.isNull(c) ? std::nullopt : std::optional<Decimal>(q.dec(c));
}
}  // namespace

// The column numbers below follow the order of the SELECT list, so a column put in the middle
// shifts every number after it. No value is returned when the contract does not exist.
std::optional<ExpiryContract> readExpiryContract(const QString& number) {
    db::Query q(QStringLiteral("SELECT 合同金额, 合同生效日期, 合同终止日期, 中止类别, 合同中止日期, 中止原因, 违约金处理方式, "
                               "违约金, 违约金收付日期, 余款勾销, 合同续签 FROM 合同信息 WHERE 合同编号 = ?"));
    q.bind(number).exec();
    if (!q.next()) return std::nullopt;
    ExpiryContract c;
    c.amount = optDec(q, 0);
    c.effective = values::formatDate(q.date(1));
    const auto end = optDate(q, 2);
    // An empty end date reads as 长期. Renewals made without a usable term are stored that way by
    // tryRenewal.
    c.end = end ? values::formatDate(*end) : QStringLiteral("长期");
    c.kind = q.text(3);
    c.terminated = optDate(q, 4);
    c.reason = q.text(5);
    c.penaltyHandling = q.text(6);
    c.penalty = optDec(q, 7);
    c.penaltyDate = optDate(q, 8);
    c.writeOff = q.toInt(9) == 1;
    c.renew = q.toInt(10) == 1;

    db::Query b(QStringLiteral("SELECT SUM(余额) FROM 合同付款计划表 WHERE 合同编号 = ?"));
    b.bind(number).exec();
    // SUM over no rows still returns one row, holding NULL, so the balance stays without a value
    // instead of becoming zero.
    if (b.next()) c.openBalance = optDec(b, 0);
    return c;
}

int renewalCount(const QString& number) {
    db::Query q(QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 对应续约合同编号 = ?"));
    q.bind(number).exec();
    return db::scalar(q).toInt();
}

QString storeTermination(const Termination& t) {
    std::optional<Decimal> penalty;
    // The penalty is checked before the transaction opens, so a refused figure costs no lock and
    // no write. Empty text skips both checks and is stored as NULL.
    if (!t.penaltyText.isEmpty()) {
        penalty = values::parseNumber(t.penaltyText);
        if (!penalty) throw std::runtime_error("违约金必须是数字");
        // More places than the amount keeps would be stored rounded.
        if (!values::boxAmount(t.penaltyText))
            throw std::runtime_error(values::amountRefusal(QStringLiteral("违约金"), t.penaltyText).toStdString());
    }
    const QString state = stateForKind(t.kindIndex);
    db::Transaction tx;
    if (t.writeOff) {
        // Untouched rows only: a payment lowers 余额, so a row still at its
        // planned amount has none. Receipts leave 余额 as planned, so a
        // receipt row counts as untouched only while no valid receipt
        // settles it; a receipt or payment being recorded is waited for.
        contract::lockPlanRows(t.number);
        // A row planned at 1000 with 余额 1000 is deleted; one with 余额 400 has had 600 paid and
        // stays. A row where either figure is NULL also stays, because the comparison is then not
        // true.
        db::Query(QStringLiteral("DELETE FROM 合同付款计划表 WHERE 合同编号 = ? AND 付款金额 = 余额")).bind(t.number).exec();
        db::Query(QStringLiteral("DELETE FROM 合同收款计划表 WHERE 合同编号 = ? AND 收款金额 = 余额 AND NOT ") +
                  plans::hasValidRecord(plans::PlanTable::receipt(), QStringLiteral("合同收款计划表.ID")))
            .bind(t.number).exec();
    }
    db::Query u(QStringLiteral("UPDATE 合同信息 SET 合同状态 = ?, 中止类别 = ?, 中止原因 = ?, 合同中止日期 = ?, "
                               "违约金处理方式 = ?, 违约金 = ?, 违约金收付日期 = ?, 余款勾销 = ?, 合同续签 = ? WHERE 合同编号 = ?"));
    // The values are bound in the order of the SET list, with the contract number last for the
    // WHERE; a new column needs its bind at the same place.
    u.bind(state).bind(terminationKinds().value(t.kindIndex)).bindTextOrNull(t.reason).bind(t.date).bind(t.penaltyHandling);
    if (penalty) u.bind(*penalty);
    else u.bindNull();
    if (isEmptyPickerDate(t.penaltyDate)) u.bindNull();
    else u.bind(t.penaltyDate);
    u.bind(t.writeOff ? 1 : 0).bind(t.renew ? 1 : 0).bind(t.number).exec();
    // Thrown before the commit, so the plan rows deleted above are not given up for a contract
    // that is gone.
    if (u.rowsAffected() == 0) throw db::Error(0, QStringLiteral("合同【") + t.number + QStringLiteral("】已不存在"));
    // Stored as this termination wrote it: what a COMMIT whose answer was
    // lost has kept. Written twice, it reads the same.
    tx.commit();
    return state;
}

// Zeros pad the serial to seven digits, so within a year the numbers sort as text in the order of
// their serials.
QString renewalNumber(int year, int serial) {
    return QString::number(year) + u'-' + QStringLiteral("%1").arg(serial, 7, 10, QChar(u'0'));
}

// The end falls on the same day of the month as the start: 2024-03-01 plus 1 年 is 2025-03-01.
// Where that day does not exist, Qt takes the last day of the month, so 2024-01-31 plus 1 月 is
// 2024-02-29. A term of 1.5 年 is refused, but with an unknown unit no date is worked out and
// nothing is thrown.
std::optional<QDate> renewalEndDate(const QDate& start, const std::optional<Decimal>& term, const QString& unit) {
    if (!term || (unit != u"年" && unit != u"月" && unit != u"日")) return std::nullopt;
    const QString stated = term->toString() + unit;
    if (term->raw() % Decimal::kOne != 0)
        throw std::runtime_error((QStringLiteral("原合同的合同期限为") + stated +
                                  QStringLiteral("，不是整数，无法推算续签合同的终止日期，续签合同没有生成。"
                                                 "请将合同期限改为整数后再续签。"))
                                     .toStdString());
    // Beyond any calendar a date column keeps; checked before the step so
    // that the count fits the date functions.
    constexpr std::int64_t kLongestStep = 10'000'000;
    const std::int64_t n = term->integerPart();
    QDate end;
    // A count outside the limit leaves `end` invalid, so it meets the same refusal as a date
    // outside the years 1 to 9999.
    if (n >= -kLongestStep && n <= kLongestStep) {
        if (unit == u"年") end = start.addYears(int(n));
        else if (unit == u"月") end = start.addMonths(int(n));
        else end = start.addDays(n);
    }
    if (!end.isValid() || end.year() < 1 || end.year() > 9999)
        throw std::runtime_error((QStringLiteral("原合同的合同期限为") + stated +
                                  QStringLiteral("，超出了日期范围，无法推算续签合同的终止日期，续签合同没有生成。"))
                                     .toStdString());
    return end;
}

namespace {

constexpr int kLastSerial = 32767;

bool numberInUse(const QString& number) {
    db::Query q(QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ?"));
    q.bind(number).exec();
    return db::scalar(q).toInt() > 0;
}

// One attempt at the renewal, in its own transaction. The old contract is read first, as nearly
// all the new row's fields come from it, and `date` decides the year the new number belongs to.
QString tryRenewal(const QString& oldNumber, const QDate& date, const QString& userCode, const QDate& today) {
    db::Transaction tx;
    db::Query old(QStringLiteral("SELECT 对方单位, 对方开户行, 对方帐号, 是否是合格供方, 合格供方代码, 合同类型, 合同名称, "
                                 "合同期限, 字, 主要条款, 合同金额, 对应部门, 签约人, 对方签约人 FROM 合同信息 WHERE 合同编号 = ?"));
    old.bind(oldNumber).exec();
    if (!old.next()) throw db::Error(0, QStringLiteral("合同【") + oldNumber + QStringLiteral("】已不存在"));

    const int year = date.year();
    db::serialiseNumbering(contract::kContractNumbering);
    // Checked after the wait, so that two presses (or two users) cannot both
    // renew the same contract.
    if (renewalCount(oldNumber) > 0)
        throw db::Error(0, QStringLiteral("合同【") + oldNumber + QStringLiteral("】已经续签，不能再次续签"));
    db::Query top(QStringLiteral("SELECT MAX(流水号) FROM 合同信息 WHERE 年份 = ?"));
    top.bind(year).exec();
    // MAX gives NULL for a year without contracts, so the first serial is 1. With 41 as the
    // highest the search starts at 42, and steps to 43 if some contract already carries the number
    // made from 42.
    int serial = (top.next() && !top.isNull(0) ? top.toInt(0) : 0) + 1;
    QString number = renewalNumber(year, serial);
    while (numberInUse(number)) number = renewalNumber(year, ++serial);
    // Checked after the stepping, so it covers a serial pushed past the limit by numbers in use as
    // well as one that started beyond it.
    if (serial > kLastSerial) throw std::runtime_error("溢出");

    const std::optional<Decimal> term = old.isNull(7) ? std::nullopt : std::optional<Decimal>(old.dec(7));
    const std::optional<QDate> end = renewalEndDate(date, term, old.text(8));
    db::Query add(QStringLiteral(
        "INSERT INTO 合同信息 (合同编号, 合同名称, 对方单位, 对方开户行, 对方帐号, 是否是合格供方, 合格供方代码, 合同类型, "
        "合同签订日期, 合同生效日期, 合同期限, 字, 合同终止日期, 主要条款, 合同金额, 对应部门, 签约人, 对方签约人, 合同状态, "
        "年份, 流水号, 对应续约合同编号, updatedate, CzyDH) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The suffix is added to whatever name the old contract has, so renewing a renewal gives a
    // name ending in (续)(续).
    add.bind(number).bind(old.text(6) + QStringLiteral("(续)"));
    for (int c : {0, 1, 2, 3, 4, 5}) add.bind(old.value(c));
    // The signing date and the effective date are both the start of the renewal.
    add.bind(date).bind(date);
    if (term) add.bind(*term);
    else add.bindNull();
    add.bind(old.value(8));
    if (end) add.bind(*end);
    else add.bindNull();
    add.bind(old.value(9));
    if (old.isNull(10)) add.bindNull();
    else add.bind(old.dec(10));
    for (int c : {11, 12, 13}) add.bind(old.value(c));
    // The old number stored here is what renewalCount looks for; without it the same contract
    // could be renewed again.
    add.bind(QStringLiteral("签约中")).bind(year).bind(serial).bind(oldNumber).bind(QDateTime(today, QTime(0, 0)))
        .bind(userCode).exec();
    tx.commit();
    return number;
}

}  // namespace

// Each pass runs the whole of tryRenewal again, so the old contract, the renewal check and the
// highest serial are read afresh. A unique clash is tried again up to 20 times after the first
// attempt, then passed on; other errors leave at once.
QString createRenewal(const QString& oldNumber, const QDate& date, const QString& userCode, const QDate& today) {
    for (int attempt = 0;; ++attempt) {
        try {
            return tryRenewal(oldNumber, date, userCode, today);
        } catch (const db::Error& e) {
            // Another user took the number between our look and our insert.
            if (!e.isUniqueViolation() || attempt >= 20) throw;
        }
    }
}

}  // namespace statistics
