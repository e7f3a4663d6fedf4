#pragma once
// The large book the benchmarks run on: 100,000 contracts in 40 departments
// on SQLite, with 3,000 counterparties and ten contract types.
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <functional>
#include <QSqlQuery>
#include <QStringList>

#include "app/schema_all.h"
#include "bench_main.h"
#include "db/connection.h"
#include "db/query.h"
#include "db/schema.h"
#include "support/db_fixture.h"

#include <benchmark/benchmark.h>

namespace benchbook {

constexpr int kContracts = 100000;
constexpr int kDepartments = 40;
constexpr int kCounterparties = 3000;

inline void buildBook() {
    db::Connection& c = db::Connection::shared();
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

// Times `work` against `query` alone over the benchmark's iterations and
// reports the ratio under `counter`, failing above `bound`.
inline void ratioToQuery(benchmark::State& state, const std::function<void()>& query,
                         const std::function<void()>& work, const char* counter, double bound) {
    double queryNs = 0, workNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        query();
        queryNs += double(t.nsecsElapsed());
        t.restart();
        work();
        workNs += double(t.nsecsElapsed());
    }
    reportRatio(state, counter, workNs / queryNs, bound);
}

// Runs the query and reads every value of every row, as a load must; the
// number of rows.
inline int readEveryValue(db::Query& q) {
    q.exec();
    int n = 0;
    const int cols = q.columnCount();
    while (q.next()) {
        for (int i = 0; i < cols; ++i) benchmark::DoNotOptimize(q.value(i));
        ++n;
    }
    return n;
}

// A benchmark program's main: the registered benchmarks run on a new
// embedded file of their own holding the program's tables, dropped
// afterwards. `setUp` is given its connection string and adds to it;
// `tearDown` lets go of what set-up took before the file goes.
inline int runOnNewFile(int argc, char** argv, const std::function<void(const QString&)>& setUp,
                        const std::function<void()>& tearDown = {}) {
    qputenv("QL_TEST_BACKEND", "sqlite");
    QString cs;
    return runBenchmarks(
        argc, argv,
        [&] {
            cs = testsupport::createDatabase();
            db::Connection::shared().open(cs);
            app::createAllTables(db::Connection::shared());
            setUp(cs);
        },
        [&] {
            if (tearDown) tearDown();
            db::Connection::shared().close();
            testsupport::dropDatabase(cs);
        });
}

// As runOnNewFile, on a new book; `more` adds to the book.
inline int runOnBook(int argc, char** argv, const std::function<void()>& more = {}) {
    return runOnNewFile(argc, argv, [&](const QString&) {
        buildBook();
        if (more) more();
    });
}

}  // namespace benchbook
