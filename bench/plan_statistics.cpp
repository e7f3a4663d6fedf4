// The receipt and payment statistics on a large book: the 100,000 contracts
// with four plan lines each and 1,000,000 receipt and 1,000,000 payment
// records on them (one in ten voided), counted for every department over the
// whole period. "Query" runs a statistic's statement and reads every value of
// every row; the statistic adds the cell texts. Each OverQuery times both in
// turn and fails above its bound.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QSqlQuery>

#include "book.h"
#include "db/query.h"
#include "statistics/plan_statistics.h"

using namespace statistics;

namespace {

constexpr int kPlansPerContract = 4;
constexpr int kRecords = 1000000;
constexpr double kBound = 1.5;

const QDate kFrom(2014, 1, 1);
const QDate kTo(2030, 12, 31);

// Plan lines a quarter apart from the signing, and the records spread over
// them; both plan tables and both record tables alike.
void addPlansAndRecords() {
    db::Connection& c = db::Connection::shared();
    db::Transaction tx(c);
    QSqlQuery q(c.database());
    const QDate base(2015, 1, 1);
    int plans = 0;
    for (const auto& [plan, date, amount] : {std::tuple{"合同收款计划表", "收款日期", "收款金额"},
                                             std::tuple{"合同付款计划表", "付款日期", "付款金额"}}) {
        q.prepare(QStringLiteral("INSERT INTO %1 (合同编号, %2, %3, 余额) VALUES (?, ?, ?, ?)").arg(plan, date, amount));
        plans = 0;
        for (int i = 1; i <= benchbook::kContracts; ++i) {
            for (int k = 0; k < kPlansPerContract; ++k, ++plans) {
                q.addBindValue(QStringLiteral("HT-%1").arg(i, 8, 10, QChar(u'0')));
                q.addBindValue(base.addDays(i % 3000 + 91 * k).toString(Qt::ISODate));
                q.addBindValue(QStringLiteral("%1.%2").arg(500 + (i * 31 + k) % 90000).arg(k * 25, 2, 10, QChar(u'0')));
                q.addBindValue(QStringLiteral("%1.50").arg((i + k) % 400));
                if (!q.exec()) qFatal("plan insert failed");
            }
        }
    }
    for (const auto& [records, planId, date, amount] :
         {std::tuple{"合同收款记录", "合同收款计划ID", "收款日期", "收款金额"},
          std::tuple{"合同付款记录", "合同付款计划ID", "付款日期", "付款金额"}}) {
        q.prepare(QStringLiteral("INSERT INTO %1 (%2, %3, %4, 作废) VALUES (?, ?, ?, ?)").arg(records, planId, date, amount));
        for (int n = 0; n < kRecords; ++n) {
            q.addBindValue(n % plans + 1);
            q.addBindValue(base.addDays(n % 3000).toString(Qt::ISODate));
            q.addBindValue(QStringLiteral("%1.%2").arg(10 + n % 5000).arg(n % 100, 2, 10, QChar(u'0')));
            q.addBindValue(n % 10 == 0 ? 1 : 0);
            if (!q.exec()) qFatal("record insert failed");
        }
    }
    tx.commit();
}

QStringList everyDepartment() {
    QStringList d;
    for (int i = 0; i < benchbook::kDepartments; ++i) d << QStringLiteral("%1").arg(i + 1, 4, 10, QChar(u'0'));
    return d;
}

int queryAlone(const PlanStatQuery& built) {
    db::Query q(built.sql);
    for (const QVariant& v : built.binds) q.bind(v);
    return benchbook::readEveryValue(q);
}

void overQuery(benchmark::State& state, const PlanStatQuery& built, const std::function<qsizetype()>& statistic,
               const char* counter) {
    qsizetype rows = 0;
    benchbook::ratioToQuery(state, [&] { queryAlone(built); }, [&] { rows = statistic(); }, counter, kBound);
    state.counters["rows"] = double(rows);
}

void BM_ReceiptsOverQuery(benchmark::State& state) {
    const QStringList d = everyDepartment();
    overQuery(state, receiptStatisticsQuery(d, kFrom, kTo),
              [&] { return receiptStatistics(d, kFrom, kTo).size(); }, "receipts_over_query");
}

void BM_PaymentsOverQuery(benchmark::State& state) {
    const QStringList d = everyDepartment();
    overQuery(state, paymentStatisticsQuery(d, kFrom, kTo),
              [&] { return paymentStatistics(d, kFrom, kTo).size(); }, "payments_over_query");
}

}  // namespace

BENCHMARK(BM_ReceiptsOverQuery)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PaymentsOverQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return benchbook::runOnBook(argc, argv, addPlansAndRecords); }
