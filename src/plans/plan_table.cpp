#include "plans/plan_table.h"

#include <optional>
#include <vector>

#include "db/connection.h"
#include "db/query.h"
#include "values/values.h"

namespace plans {

QString keyContract(const QString& number, bool supplement, bool mergedPlan, const QString& mainNumber) {
    return supplement && mergedPlan ? mainNumber : number;
}

namespace {

// One row's values ready to bind; nothing means Null.
struct PlanValues {
    std::optional<QDate> date;
    std::optional<Decimal> amount;
    std::optional<Decimal> balance;
    QString condition;
};

// The grid may hold a date in any form the editor, the load or a generator
// wrote ("2009-03-25", "2009-03-5", "2009/01/08"); all of them go in as a
// date. A text that is neither a date nor empty stops the save before
// anything is written.
PlanValues convert(const PlanTable& t, const PlanCells& c, int rowNumber) {
    auto bad = [&](const QString& column, const QString& text, const QString& what) {
        return PlanError(QStringLiteral("第%1行的%2“%3”不是%4，计划未保存").arg(rowNumber).arg(column, text, what));
    };
    PlanValues v;
    if (!c.date.isEmpty()) {
        v.date = values::parseDate(c.date);
        if (!v.date) throw bad(t.date, c.date, QStringLiteral("正确的日期"));
    }
    if (!c.amount.isEmpty()) {
        v.amount = values::parseNumber(c.amount);
        if (!v.amount) throw bad(t.amount, c.amount, QStringLiteral("数字"));
    }
    if (!c.balance.isEmpty()) {
        v.balance = values::parseNumber(c.balance);
        if (!v.balance) throw bad(t.balance, c.balance, QStringLiteral("数字"));
    }
    v.condition = c.condition;
    return v;
}

// An amount typed with more places than the plan keeps would be stored
// rounded unseen; one the load brought back, as stored, goes back as it is.
void checkPlaces(const PlanTable& t, const PlanCells& c, const PlanCells* before, int rowNumber) {
    const auto check = [&](const QString& column, const QString& text, const QString* loaded) {
        if ((loaded && text == *loaded) || text.isEmpty() || values::boxAmount(text)) return;
        throw PlanError(QStringLiteral("第%1行的%2“%3”的小数位数超过%4位，计划未保存")
                            .arg(rowNumber)
                            .arg(column, text)
                            .arg(values::kMoneyPlaces));
    };
    check(t.amount, c.amount, before ? &before->amount : nullptr);
    check(t.balance, c.balance, before ? &before->balance : nullptr);
}

void bindValues(db::Query& q, const PlanValues& v) {
    if (v.date) q.bind(*v.date);
    else q.bindNull();
    if (v.amount) q.bind(*v.amount);
    else q.bindNull();
    if (v.balance) q.bind(*v.balance);
    else q.bindNull();
    q.bindTextOrNull(v.condition);
}

QString numberText(const db::Query& q, int col) { return q.isNull(col) ? QString() : q.dec(col).toString(); }

}  // namespace

const PlanTable& PlanTable::receipt() {
    static const PlanTable t{QStringLiteral("合同收款计划表"), QStringLiteral("收款日期"), QStringLiteral("收款金额"),
                             QStringLiteral("收款条件"), QStringLiteral("余额"), QStringLiteral("合同收款记录"),
                             QStringLiteral("合同收款计划ID")};
    return t;
}

const PlanTable& PlanTable::payment() {
    static const PlanTable t{QStringLiteral("合同付款计划表"), QStringLiteral("付款日期"), QStringLiteral("付款金额"),
                             QStringLiteral("付款条件"), QStringLiteral("余额"), QStringLiteral("合同付款记录"),
                             QStringLiteral("合同付款计划ID")};
    return t;
}

QList<PlanCells> loadPlan(const PlanTable& t, const QString& contractNo) {
    // A row without a date comes first on both back ends.
    db::Query q(QStringLiteral("SELECT ID, %2, %3, %4, %5 FROM %1 WHERE 合同编号 = ? ORDER BY %6, ID")
                    .arg(t.table, t.date, t.amount, t.balance, t.condition, db::Connection::shared().dialect().nullsFirst(t.date)));
    return q.bind(contractNo).rows([](const db::Query& row) {
        PlanCells c;
        c.id = QString::number(row.toLongLong(0));
        c.date = values::formatDate(row.date(1));
        c.amount = numberText(row, 2);
        c.balance = numberText(row, 3);
        c.condition = row.text(4);
        return c;
    });
}

QStringList savePlan(const PlanTable& t, const QString& contractNo, const QList<PlanCells>& rows,
                     const LoadedPlan& loaded) {
    QList<PlanValues> values;
    for (int i = 0; i < rows.size(); ++i) {
        values << convert(t, rows[i], i + 1);
        const auto before = loaded.constFind(rows[i].id);
        checkPlaces(t, rows[i], before == loaded.constEnd() ? nullptr : &*before, i + 1);
    }

    const QString insert = QStringLiteral("INSERT INTO %1 (合同编号, %2, %3, %4, %5) VALUES (?, ?, ?, ?, ?) RETURNING ID")
                               .arg(t.table, t.date, t.amount, t.balance, t.condition);
    db::Transaction tx;
    // Rows of a contract deleted meanwhile would pass to the next contract
    // given its number; the lock keeps a deletion from slipping in between.
    db::Query contract(QStringLiteral("SELECT id FROM 合同信息 WHERE 合同编号 = ?") +
                       db::Connection::shared().dialect().forUpdate());
    contract.bind(contractNo).exec();
    if (!contract.next())
        throw PlanError(QStringLiteral("合同编号为 %1 的合同已不存在，计划未保存").arg(contractNo));
    contract.raw().finish();

    // The rows need no answer from one another: they go to the server
    // together, and each row's outcome is checked, in order, once all have
    // been answered. A row found changed or gone rolls the whole plan back.
    enum class Kind { Insert, Probe, Update };
    struct Sent {
        Kind kind;
        long long id;
        bool balanceChanged;
    };
    std::vector<Sent> sent;
    db::Batch batch;
    const QString probe = QStringLiteral("SELECT 1 FROM %1 WHERE ID = ? AND 合同编号 = ?").arg(t.table);
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].id.isEmpty()) {
            db::Query& q = batch.add(insert);
            q.bind(contractNo);
            bindValues(q, values[i]);
            sent.push_back({Kind::Insert, 0, true});
            continue;
        }
        bool isId = false;
        const long long id = rows[i].id.toLongLong(&isId);
        if (!isId) throw PlanError(QStringLiteral("第%1行的计划（ID %2）已不存在，计划未保存").arg(i + 1).arg(rows[i].id));

        const auto before = loaded.constFind(rows[i].id);
        std::optional<PlanValues> was;
        if (before != loaded.constEnd()) was = convert(t, *before, i + 1);
        const bool balanceChanged = !was || was->balance != values[i].balance;
        if (was && !balanceChanged && was->date == values[i].date && was->amount == values[i].amount &&
            was->condition == values[i].condition) {
            // Unchanged: still there?
            batch.add(probe).bind(id).bind(contractNo);
            sent.push_back({Kind::Probe, id, false});
            continue;
        }
        QString sql = QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ?").arg(t.table, t.date, t.amount, t.condition);
        if (balanceChanged) sql += QStringLiteral(", %1 = ?").arg(t.balance);
        sql += QStringLiteral(" WHERE ID = ? AND 合同编号 = ?");
        // The balance is written over only as it was loaded.
        if (balanceChanged && was)
            sql += was->balance ? QStringLiteral(" AND %1 = ?").arg(t.balance) : QStringLiteral(" AND %1 IS NULL").arg(t.balance);
        db::Query& q = batch.add(sql);
        const PlanValues& v = values[i];
        if (v.date) q.bind(*v.date);
        else q.bindNull();
        if (v.amount) q.bind(*v.amount);
        else q.bindNull();
        q.bindTextOrNull(v.condition);
        if (balanceChanged) {
            if (v.balance) q.bind(*v.balance);
            else q.bindNull();
        }
        q.bind(id).bind(contractNo);
        if (balanceChanged && was && was->balance) q.bind(*was->balance);
        sent.push_back({Kind::Update, id, balanceChanged});
    }
    batch.run();

    QStringList ids;
    for (int i = 0; i < rows.size(); ++i) {
        const Sent& s = sent[size_t(i)];
        const auto gone = [&] {
            return PlanError(QStringLiteral("第%1行的计划（ID %2）已不存在，计划未保存").arg(i + 1).arg(rows[i].id));
        };
        switch (s.kind) {
        case Kind::Insert: {
            const QVariant id = batch.returned(i);
            if (!id.isValid()) throw db::Error(0, QStringLiteral("新计划的 ID 未能读回"));
            ids << QString::number(id.toLongLong());
            break;
        }
        case Kind::Probe:
            if (!batch.returned(i).isValid()) throw gone();
            ids << rows[i].id;
            break;
        case Kind::Update:
            if (batch.rowsAffected(i) == 0) {
                db::Query q(probe);
                q.bind(s.id).bind(contractNo).exec();
                if (!q.next()) throw gone();
                throw PlanError(QStringLiteral("第%1行的计划（ID %2）的余额已被收款或付款改变，计划未保存，请重新打开计划")
                                    .arg(i + 1)
                                    .arg(rows[i].id));
            }
            ids << rows[i].id;
            break;
        }
    }
    tx.commit();
    return ids;
}

QString planHasRecordsMessage() { return QStringLiteral("该计划已有收款或付款记录，不能删除！"); }

void deletePlanRow(const PlanTable& t, long long id) {
    // One statement, so that a record booked between a check and the delete
    // cannot be left pointing at nothing.
    db::Query q(QStringLiteral("DELETE FROM %1 WHERE ID = ? AND NOT EXISTS (SELECT 1 FROM %2 r WHERE r.%3 = ?)")
                    .arg(t.table, t.records, t.recordLink));
    if (q.bind(id).bind(id).execAlone()) return;
    db::Query still(QStringLiteral("SELECT 1 FROM %1 WHERE ID = ?").arg(t.table));
    still.bind(id).exec();
    if (still.next()) throw PlanError(planHasRecordsMessage());
}

void deletePlan(const PlanTable& t, const QString& contractNo) {
    db::Transaction tx;
    db::Query records(QStringLiteral("SELECT 1 FROM %2 r JOIN %1 p ON r.%3 = p.ID WHERE p.合同编号 = ?")
                          .arg(t.table, t.records, t.recordLink));
    records.bind(contractNo).exec();
    if (records.next()) throw PlanError(planHasRecordsMessage());
    records.raw().finish();
    db::Query(QStringLiteral("DELETE FROM %1 WHERE 合同编号 = ? AND NOT EXISTS (SELECT 1 FROM %2 r WHERE r.%3 = %1.ID)")
                  .arg(t.table, t.records, t.recordLink))
        .bind(contractNo)
        .exec();
    tx.commit();
}

}  // namespace plans
