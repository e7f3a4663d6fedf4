// Many rows written in one transaction each: rounds of 1,000 contracts of 20
// values, prepared once and bound row by row as the book is built, through
// the program's connection (its own driver around Qt's, which every
// statement on the embedded file passes) against the same statements
// through Qt's SQLite driver alone on the same file, in the same run. What
// the program's driver adds to each value bound shows here, where a read
// cannot see it. WriteOverDriver fails above 1.1 times Qt's driver alone.
//
// Each side's processor time is taken, not the clock's: both commits wait
// on the disk alike, and that wait is not what is measured. On a machine
// others share, a burst of their work lands on one side or the other: the
// sides take turns round by round, on a table of the same size, and the
// median of the rounds' ratios counts.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

#include "book.h"
#include "db/connection.h"

namespace {

constexpr int kRounds = 20;
constexpr int kRowsPerRound = 1000;
constexpr double kBound = 1.1;

const QString kInsert = QStringLiteral(
    "INSERT INTO 合同信息 (合同编号, 流水号, 合同名称, 合同类型, 对应部门, 合同金额, 对方单位, 对方开户行, "
    "对方帐号, 合同签订日期, 合同生效日期, 合同期限, 字, 合同终止日期, 合同状态, 签约人, 对方签约人, "
    "提交日期, 流转结束日期, 流转通过) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

using Rows = QList<QVariantList>;

// A side's rows, numbered from `first`, made before anything is timed.
Rows makeRows(int first) {
    const QStringList states{QStringLiteral("履行中"), QStringLiteral("签约中"), QStringLiteral("未提交"),
                             QStringLiteral("履行完成")};
    const QDate base(2015, 1, 1);
    Rows r;
    r.reserve(kRounds * kRowsPerRound);
    for (int i = first; i < first + kRounds * kRowsPerRound; ++i) {
        const QDate signedOn = base.addDays(i % 3000);
        r.push_back({QStringLiteral("HT-%1").arg(i, 8, 10, QChar(u'0')), i,
                     QStringLiteral("物业服务及设施维护合同第%1号").arg(i), QStringLiteral("T%1").arg(i % 10),
                     QStringLiteral("%1").arg(i % 40 + 1, 4, 10, QChar(u'0')),
                     QStringLiteral("%1.%2").arg(1000 + (i * 7919) % 900000).arg(i % 100, 2, 10, QChar(u'0')),
                     QStringLiteral("上海某某物业服务有限公司%1").arg(i % 3000),
                     QStringLiteral("中国工商银行上海分行第%1支行").arg(i % 200),
                     QStringLiteral("62220210%1").arg(i, 11, 10, QChar(u'0')), signedOn.toString(Qt::ISODate),
                     signedOn.addDays(7).toString(Qt::ISODate), 12, QStringLiteral("月"),
                     signedOn.addYears(1).toString(Qt::ISODate), states[i % states.size()],
                     QStringLiteral("张经办"), QStringLiteral("李代表"),
                     signedOn.addDays(-10).toString(Qt::ISODate) + QStringLiteral(" 09:30:00"), QVariant(), 1});
    }
    return r;
}

// Round `round` of `rows`, bound value by value, on `d`.
void insertRows(QSqlDatabase d, const Rows& rows, int round) {
    QSqlQuery q(d);
    if (!q.prepare(kInsert)) qFatal("prepare failed: %s", qPrintable(q.lastError().text()));
    for (int i = round * kRowsPerRound; i < (round + 1) * kRowsPerRound; ++i) {
        for (const QVariant& v : rows[i]) q.addBindValue(v);
        if (!q.exec()) qFatal("insert failed: %s", qPrintable(q.lastError().text()));
    }
}

void run(QSqlDatabase d, const QString& sql) {
    QSqlQuery q(d);
    if (!q.exec(sql)) qFatal("%s failed: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// Each side's transaction as that side takes it; kept apart from the
// benchmark's loop, so that a profiler can count each side by its name.
Q_NEVER_INLINE void writeThroughProgram(const Rows& rows, int round) {
    db::Connection& c = db::Connection::shared();
    db::Transaction tx(c);
    insertRows(c.database(), rows, round);
    tx.commit();
}
Q_NEVER_INLINE void writeThroughQtDriver(QSqlDatabase d, const Rows& rows, int round) {
    run(d, QStringLiteral("BEGIN IMMEDIATE"));
    insertRows(d, rows, round);
    run(d, QStringLiteral("COMMIT"));
}

const QString kAlone = QStringLiteral("bench_qt_driver_alone");

// The processor time this thread spent in `work`, in nanoseconds.
double threadNs(const std::function<void()>& work) {
    timespec from{}, to{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &from);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &to);
    return double(to.tv_sec - from.tv_sec) * 1e9 + double(to.tv_nsec - from.tv_nsec);
}

void BM_WriteOverDriver(benchmark::State& state) {
    QSqlDatabase alone = QSqlDatabase::database(kAlone);
    const Rows programRows = makeRows(1);
    const Rows driverRows = makeRows(1 + kRounds * kRowsPerRound);
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            double programNs = 0, driverNs = 0;
            const auto program = [&] { programNs = threadNs([&] { writeThroughProgram(programRows, round); }); };
            const auto driver = [&] { driverNs = threadNs([&] { writeThroughQtDriver(alone, driverRows, round); }); };
            // Neither side always writes first, after the other's commit.
            if (round % 2) {
                program();
                driver();
            } else {
                driver();
                program();
            }
            ratios.push_back(programNs / driverNs);
        }
        run(alone, QStringLiteral("DELETE FROM 合同信息"));
    }
    const auto median = ratios.begin() + std::ptrdiff_t(ratios.size() / 2);
    std::nth_element(ratios.begin(), median, ratios.end());
    benchbook::reportRatio(state, "write_over_driver", *median, kBound);
}

}  // namespace

BENCHMARK(BM_WriteOverDriver)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    return benchbook::runOnNewFile(
        argc, argv,
        [](const QString& cs) {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kAlone);
            d.setDatabaseName(db::ConnectionString::parse(cs).value(QStringLiteral("Data Source")));
            if (!d.open()) qFatal("Qt's SQLite driver did not open the file: %s", qPrintable(d.lastError().text()));
        },
        [] {
            QSqlDatabase::database(kAlone).close();
            QSqlDatabase::removeDatabase(kAlone);
        });
}
