// The contract list on a large book: 100,000 contracts on SQLite, listed for
// all departments with no filter. "Query" runs the list's statement and reads
// every value of every row, as a record set would; "Load" is what the window
// does (the same query, the cell texts, the grid fill and the column fitting).
// LoadOverQuery times both in turn and fails when the load takes more than
// twice the query alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QVariant>

#include "contractlist/contract_list_load.h"
#include "contractlist/contract_list_query.h"
#include "db/connection.h"
#include "db/query.h"
#include "db/schema.h"
#include "platform/grid.h"
#include "support/db_fixture.h"

using namespace contractlist;

namespace {

constexpr int kContracts = 100000;
constexpr int kDepartments = 40;
constexpr int kCounterparties = 3000;

void buildBook() {
    db::Connection& c = db::Connection::shared();
    db::createAllTables(c);
    db::Transaction tx(c);
    QSqlQuery q(c.database());
    q.prepare(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES (?, ?)"));
    for (int d = 0; d < kDepartments; ++d) {
        q.addBindValue(QStringLiteral("%1").arg(d + 1, 4, 10, QChar(u'0')));
        q.addBindValue(QStringLiteral("物业管理处%1").arg(d + 1));
        q.exec();
    }
    const QStringList categories{QStringLiteral("收款合同"), QStringLiteral("付款合同")};
    q.prepare(QStringLiteral("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 对应科目) VALUES (?, ?, ?, ?)"));
    for (int t = 0; t < 10; ++t) {
        q.addBindValue(QStringLiteral("T%1").arg(t));
        q.addBindValue(QStringLiteral("合同类型%1").arg(t));
        q.addBindValue(categories[t % 2]);
        q.addBindValue(QStringLiteral("55%1").arg(t, 2, 10, QChar(u'0')));
        q.exec();
    }
    const QStringList states{QStringLiteral("履行中"), QStringLiteral("履行中"), QStringLiteral("履行中"),
                             QStringLiteral("签约中"), QStringLiteral("未提交"), QStringLiteral("履行完成")};
    q.prepare(QStringLiteral(
        "INSERT INTO 合同信息 (合同编号, 流水号, 合同名称, 合同类型, 对应部门, 合同金额, 对方单位, 对方开户行, "
        "对方帐号, 合同签订日期, 合同生效日期, 合同期限, 字, 合同终止日期, 合同状态, 签约人, 对方签约人, "
        "提交日期, 流转结束日期, 流转通过) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    const QDate base(2015, 1, 1);
    for (int i = 1; i <= kContracts; ++i) {
        const QDate signedOn = base.addDays(i % 3000);
        q.addBindValue(QStringLiteral("HT-%1").arg(i, 8, 10, QChar(u'0')));
        q.addBindValue(i);
        q.addBindValue(QStringLiteral("物业服务及设施维护合同第%1号").arg(i));
        q.addBindValue(QStringLiteral("T%1").arg(i % 10));
        q.addBindValue(QStringLiteral("%1").arg(i % kDepartments + 1, 4, 10, QChar(u'0')));
        q.addBindValue(QStringLiteral("%1.%2").arg(1000 + (i * 7919) % 900000).arg(i % 100, 2, 10, QChar(u'0')));
        q.addBindValue(QStringLiteral("上海某某物业服务有限公司%1").arg(i % kCounterparties));
        q.addBindValue(QStringLiteral("中国工商银行上海分行第%1支行").arg(i % 200));
        q.addBindValue(QStringLiteral("62220210%1").arg(i, 11, 10, QChar(u'0')));
        q.addBindValue(signedOn.toString(Qt::ISODate));
        q.addBindValue(signedOn.addDays(7).toString(Qt::ISODate));
        q.addBindValue(12);
        q.addBindValue(QStringLiteral("月"));
        q.addBindValue(signedOn.addYears(1).toString(Qt::ISODate));
        q.addBindValue(states[i % states.size()]);
        q.addBindValue(QStringLiteral("张经办"));
        q.addBindValue(QStringLiteral("李代表"));
        q.addBindValue(signedOn.addDays(-10).toString(Qt::ISODate) + QStringLiteral(" 09:30:00"));
        q.addBindValue(signedOn.addDays(-3).toString(Qt::ISODate) + QStringLiteral(" 16:00:00"));
        q.addBindValue(1);
        if (!q.exec()) qFatal("book insert failed");
    }
    tx.commit();
}

ListCriteria everything() {
    ListCriteria c;
    c.filter = ListFilter::All;
    c.allDepartments = true;
    c.today = QDate::currentDate();
    return c;
}

int queryAlone(const ListCriteria& criteria) {
    const BuiltQuery b = buildContractListQuery(criteria);
    db::Query q(b.sql);
    q.raw().setForwardOnly(true);
    for (const QVariant& v : b.binds) q.bind(v);
    q.exec();
    int n = 0;
    const int cols = q.columnCount();
    while (q.next()) {
        for (int i = 0; i < cols; ++i) benchmark::DoNotOptimize(q.value(i));
        ++n;
    }
    return n;
}

struct Grid {
    platform::FlexGrid grid;
    ColumnFitter fit{grid};
    Grid() {
        layoutContractGrid(grid, fit);
        grid.setRedraw(false);
    }
};

void BM_Query(benchmark::State& state) {
    const ListCriteria c = everything();
    int n = 0;
    for (auto _ : state) n = queryAlone(c);
    state.counters["rows"] = n;
}

void BM_Load(benchmark::State& state) {
    const ListCriteria c = everything();
    Grid g;
    int n = 0;
    for (auto _ : state) n = loadContractGrid(g.grid, c, g.fit);
    state.counters["rows"] = n;
}

void BM_LoadOverQuery(benchmark::State& state) {
    const ListCriteria c = everything();
    Grid g;
    double query = 0, load = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        queryAlone(c);
        query += double(t.nsecsElapsed());
        t.restart();
        loadContractGrid(g.grid, c, g.fit);
        load += double(t.nsecsElapsed());
    }
    const double ratio = load / query;
    state.counters["load_over_query"] = ratio;
    if (ratio > 2.0) state.SkipWithError("the load takes more than twice the query alone");
}

}  // namespace

BENCHMARK(BM_Query)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadOverQuery)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QL_TEST_BACKEND", "sqlite");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString cs = testsupport::createDatabase();
    db::Connection::shared().open(cs);
    buildBook();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    db::Connection::shared().close();
    testsupport::dropDatabase(cs);
    return 0;
}
