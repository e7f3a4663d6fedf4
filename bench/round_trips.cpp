// Saves as the program makes them, over a link between offices: each save
// runs through the program's own routines against the PostgreSQL server the
// tests use (QL_TEST_PG), through a relay that adds QL_BENCH_DELAY_MS
// (default 10) each way and counts round trips (a burst from the program
// answered by the server). Reported per save: round_trips, and over_delay,
// the save's time over round trips × the round trip's delay. The same saves
// run on an embedded file too, for their time there.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include "app/schema_all.h"
#include "bench_main.h"
#include "bills/bill_register.h"
#include "contract/contract_store.h"
#include "db/connection.h"
#include "db/query.h"
#include "delay_relay.h"
#include "payments/reimbursement.h"
#include "plans/performance_nodes.h"
#include "plans/plan_table.h"
#include "platform/grid_model.h"
#include "receipts/bill_choice.h"
#include "receipts/receipt_records.h"

namespace {

int g_serial = 0;
QString nextContractNumber() { return QStringLiteral("BENCH-%1").arg(++g_serial, 6, 10, QChar(u'0')); }

QString newContract() {
    contract::NewContract c;
    c.number = nextContractNumber();
    c.department = QStringLiteral("01");
    c.values.name = QStringLiteral("物业服务合同");
    c.values.counterparty = QStringLiteral("上海某某物业服务有限公司");
    c.values.typeCode = QStringLiteral("T1");
    c.values.amount = Decimal(120000);
    c.values.start = QDate(2024, 1, 1);
    c.values.end = QDate(2024, 12, 31);
    contract::insertContract(c);
    return c.number;
}

QList<plans::PlanCells> planRows(int n, int amount) {
    QList<plans::PlanCells> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({QString(), QDate(2024, 1, 1).addMonths(i).toString(Qt::ISODate), QString::number(amount),
                        QString::number(amount), QStringLiteral("第%1期").arg(i + 1)});
    return rows;
}

QList<long long> savePlanIds(const plans::PlanTable& t, const QString& number, int n) {
    QList<long long> ids;
    for (const QString& id : plans::savePlan(t, number, planRows(n, 1000))) ids << id.toLongLong();
    return ids;
}

// The plan rows the receipts and payments are recorded against, made once.
struct Plans {
    QList<long long> receipt, payment;
};
Plans& plansOnce() {
    static Plans p = [] {
        Plans made;
        made.receipt = savePlanIds(plans::PlanTable::receipt(), newContract(), 3);
        made.payment = savePlanIds(plans::PlanTable::payment(), newContract(), 2);
        return made;
    }();
    return p;
}

// A receipt without printing: the book's next free number issued with its
// receipt records, one for each of three plan rows.
void saveReceipt() {
    const Plans& p = plansOnce();
    receipts::BillIssue b;
    b.deptCode = QStringLiteral("01");
    b.billDate = b.receiptDate = QDate(2024, 3, 1);
    b.payer = QStringLiteral("张三");
    b.amount = Decimal(3);
    const platform::GridModel items;
    db::Transaction t;
    const receipts::FreeBill f = receipts::获取自定义编号(QStringLiteral("R01"), b.deptCode);
    QList<receipts::ReceiptLine> lines;
    for (long long id : p.receipt) lines.push_back({id, Decimal(1), std::nullopt});
    receipts::issueWithoutPrinting(QStringLiteral("R01"), f.number, f.id, b, items, lines, QDateTime::currentDateTime());
    t.commit();
}

// A payment form paying two plan rows, with two 64 KB attachments and a
// three-step approval path.
void savePaymentForm() {
    const Plans& p = plansOnce();
    payments::Reimbursement r;
    r.handlingDepartment = r.department = QStringLiteral("01");
    r.paymentDate = QDate(2024, 3, 1);
    r.amount = Decimal(2);
    r.summary = QStringLiteral("合同付款");
    for (int i = 0; i < 2; ++i) {
        QByteArray bytes(64 * 1024, '\0');
        for (qsizetype k = 0; k < bytes.size(); ++k) bytes[k] = char((k * 31 + i) & 0xff);
        r.attachments.push_back({QStringLiteral("pdf"), bytes, {}});
    }
    for (long long id : p.payment) r.rows.push_back({id, Decimal(1)});
    r.steps = {{0, QStringLiteral("01"), QStringLiteral("G1"), {}},
               {1, QStringLiteral("02"), QStringLiteral("G2"), {}},
               {2, QStringLiteral("03"), QStringLiteral("G3"), {}}};
    payments::saveReimbursement(r, QStringLiteral("0001"), r.paymentDate, QDateTime::currentDateTime());
}

// A bill of five lines with a number the program gives.
void saveBill() {
    bills::BillValues v;
    v.billDate = v.receiptDate = QDate(2024, 3, 1);
    for (int i = 0; i < 5; ++i) {
        bills::BillLine l;
        l.item = QStringLiteral("物业费%1").arg(i + 1);
        l.quantity = Decimal(1);
        l.unitPrice = l.amount = l.netUnitPrice = l.netAmount = Decimal(100);
        v.lines << l;
        v.amount += l.amount;
    }
    bills::issueProgramNumbered(QStringLiteral("A01"), v, {}, {QStringLiteral("01"), QStringLiteral("张三")});
}

// A contract, then its 30-row plan saved, then saved again with each
// amount changed.
void saveContractAndPlanTwice() {
    const plans::PlanTable& t = plans::PlanTable::receipt();
    const QString number = newContract();
    const QStringList ids = plans::savePlan(t, number, planRows(30, 1000));
    QList<plans::PlanCells> again = planRows(30, 900);
    plans::LoadedPlan loaded;
    const QList<plans::PlanCells> first = planRows(30, 1000);
    for (int i = 0; i < again.size(); ++i) {
        again[i].id = ids[i];
        loaded.insert(ids[i], first[i]);
        loaded[ids[i]].id = ids[i];
    }
    plans::savePlan(t, number, again, loaded);
}

// A contract with a 10-row plan and 5 performance nodes, then deleted.
void saveContractWithNodesThenDelete() {
    const QString number = newContract();
    plans::savePlan(plans::PlanTable::receipt(), number, planRows(10, 1000));
    for (int i = 0; i < 5; ++i)
        plans::insertNode(number, {QStringLiteral("阶段%1").arg(i + 1), QStringLiteral("按期完成"),
                                   QDate(2024, 2, 1).addMonths(i).toString(Qt::ISODate)});
    contract::deleteContract(number);
}

struct Save {
    const char* name;
    void (*run)();
};
const Save kSaves[] = {
    {"receipt", saveReceipt},
    {"payment_form_2x64KB", savePaymentForm},
    {"bill", saveBill},
    {"contract_then_30_row_plan_twice", saveContractAndPlanTwice},
    {"contract_10_rows_5_nodes_then_deleted", saveContractWithNodesThenDelete},
};

std::unique_ptr<benchrelay::DelayRelay> g_relay;

void BM_SaveOverLink(benchmark::State& state, const Save& save) {
    save.run();  // the first of a kind sets up what it finds once (books, numbering rows)
    double ns = 0;
    long long trips = 0;
    for (auto _ : state) {
        g_relay->resetCount();
        QElapsedTimer t;
        t.start();
        save.run();
        ns += double(t.nsecsElapsed());
        trips += g_relay->roundTrips();
    }
    const double n = double(state.iterations());
    state.counters["round_trips"] = double(trips) / n;
    state.counters["over_delay"] = ns / (double(trips) * 2 * g_relay->delayMs() * 1e6);
}

void BM_SaveEmbedded(benchmark::State& state, const Save& save) {
    save.run();
    for (auto _ : state) save.run();
}

QString serverString(const QString& catalog) {
    QString s = qEnvironmentVariable("QL_TEST_PG");
    if (s.isEmpty()) s = QStringLiteral("Data Source=127.0.0.1;Port=55432;User ID=postgres;Password=");
    return QStringLiteral("Provider=PostgreSQL;") + s + QStringLiteral(";Initial Catalog=") + catalog;
}

}  // namespace

int main(int argc, char** argv) {
    const bool postgres = qEnvironmentVariable("QL_TEST_BACKEND") == QLatin1String("postgres");
    const int delayMs = qEnvironmentVariableIsSet("QL_BENCH_DELAY_MS") ? qEnvironmentVariableIntValue("QL_BENCH_DELAY_MS") : 10;
    const QString catalog = QStringLiteral("ql_bench_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    QTemporaryDir dir;
    db::Connection admin;
    return runBenchmarks(
        argc, argv,
        [&] {
            QString cs;
            if (postgres) {
                admin.open(serverString(QStringLiteral("postgres")));
                db::exec(QStringLiteral("CREATE DATABASE %1").arg(catalog), admin);
                g_relay = std::make_unique<benchrelay::DelayRelay>(serverString(catalog), delayMs);
                // Tables are made on the direct way, so the set-up does not
                // wait on the link.
                db::Connection::shared().open(serverString(catalog));
                app::createAllTables(db::Connection::shared());
                cs = g_relay->connectionString();
            } else {
                const QString file = dir.filePath(QStringLiteral("bench.db"));
                QFile f(file);
                f.open(QIODevice::WriteOnly);
                f.close();
                cs = QStringLiteral("Provider=SQLite;Data Source=") + file;
                db::Connection::shared().open(cs);
                app::createAllTables(db::Connection::shared());
            }
            db::Connection::shared().open(cs);
            for (const Save& s : kSaves) {
                if (postgres)
                    benchmark::RegisterBenchmark((std::string("BM_SaveOverLink/") + s.name).c_str(), BM_SaveOverLink, s)
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(5);
                else
                    benchmark::RegisterBenchmark((std::string("BM_SaveEmbedded/") + s.name).c_str(), BM_SaveEmbedded, s)
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(50);
            }
        },
        [&] {
            db::Connection::shared().close();
            g_relay.reset();
            if (postgres) db::exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(catalog), admin);
            admin.close();
        });
}
