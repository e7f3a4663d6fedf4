// Several programs saving at once on one database: every save gets its own
// number and none of them fails. Each program is this test binary started
// again as a worker (LoadWorker.Saves), so the saves really come from
// separate connections in separate processes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>

#include "app/connect_database.h"
#include "app/schema_all.h"
#include "bills/bill_register.h"
#include "contract/contract_store.h"
#include "db/query.h"
#include "db/schema.h"
#include "payments/reimbursement.h"
#include "platform/grid_model.h"
#include "platform/settings.h"
#include "receipts/bill_choice.h"
#include "receipts/receipt_records.h"
#include "support/contract_builder.h"
#include "support/db_fixture.h"
#include "support/wait_margin.h"

namespace {

// One save of the kind the worker was started for; the number it got.
QString saveOne(const QString& kind, int worker, int i) {
    const QDate today = QDate::currentDate();
    const QDateTime now = QDateTime::currentDateTime();
    if (kind == u"contract") {
        // The first function turns the serial into the contract number, padded with zeros to six
        // digits: 7 gives HT000007. The second inserts the row under that number and keeps the
        // plain serial beside it.
        return contract::insertWithNextNumber(
                   [](long long serial) { return QStringLiteral("HT%1").arg(serial, 6, 10, QChar(u'0')); },
                   [&](const QString& number, long long serial) {
                       return testsupport::ContractBuilder(number)
                           .name(QStringLiteral("程序%1-%2").arg(worker).arg(i))
                           .state(QVariant())
                           .set(QStringLiteral("流水号"), serial)
                           .insert();
                   })
            .number;
    }
    if (kind == u"bill") {
        bills::BillValues v;
        v.amount = Decimal(1);
        v.billDate = v.receiptDate = today;
        return bills::issueProgramNumbered(QStringLiteral("A01"), v, {}, {QStringLiteral("01"), QStringLiteral("张三")}).number;
    }
    if (kind == u"form") {
        payments::Reimbursement r;
        r.handlingDepartment = r.department = QStringLiteral("01");
        r.paymentDate = today;
        r.amount = Decimal(1);
        r.steps.push_back({0, QStringLiteral("01"), QStringLiteral("G1"), {}});
        return payments::saveReimbursement(r, QStringLiteral("0001"), today, now).number;
    }
    if (kind == u"receipt") {
        // The receipt window's save without printing: reserve the book's next
        // number, issue it with its receipt record, all in one transaction.
        receipts::BillIssue b;
        b.deptCode = QStringLiteral("01");
        b.billDate = b.receiptDate = today;
        b.amount = Decimal(1);
        const platform::GridModel items;
        // Another worker can take the same number first, which shows as a unique violation. The
        // Transaction is declared inside the try block, so it is gone before the handler runs and
        // each attempt starts a new one; PostgreSQL accepts no more statements in a transaction
        // after one has failed. The tenth violation, or an error of another kind at once, goes to
        // the caller.
        for (int attempt = 1;; ++attempt) {
            try {
                db::Transaction t;
                const receipts::FreeBill f = receipts::获取自定义编号(QStringLiteral("R01"), b.deptCode);
                receipts::issueWithoutPrinting(QStringLiteral("R01"), f.number, f.id, b, items,
                                               {{qEnvironmentVariableIntValue("QL_LOAD_PLAN"), Decimal(1)}}, now);
                t.commit();
                // Reached only once the commit went through, so a number that is returned belongs
                // to a stored receipt.
                return f.number;
            } catch (const db::Error& e) {
                if (!e.isUniqueViolation() || attempt >= 10) throw;
            }
        }
    }
    if (kind == u"start") {
        // A first start of the program on the embedded file the settings name.
        platform::saveSetting(QStringLiteral("Quenlo2011"), QStringLiteral("DBConfig"), QStringLiteral("DBname"),
                              db::ConnectionString::parse(qEnvironmentVariable("QL_LOAD_DB")).value(QStringLiteral("Data Source")));
        // The worker has opened no connection for this kind, because opening it is what is being
        // tested.
        if (!app::connectDatabase(QString(), QString())) throw std::runtime_error("start failed");
        return {};
    }
    // A mistyped kind counts as a failed save in the worker, so the load test fails instead of
    // passing with nothing saved.
    throw std::runtime_error("unknown kind");
}

// The kind travels to the workers in the environment. The table and column names are put into the
// counting query as they stand, so they must be plain SQL names.
struct Load {
    const char* kind;
    const char* table;
    const char* numberColumn;
};

class LoadTest : public SchemaDbTest {
protected:
    // Starts `programs` workers of `saves` saves each, all at once.
    void run(const Load& load, int programs, int saves, const std::function<void()>& check = {}) {
        // Destroying a QProcess kills its program, so leaving run early at a failed assertion
        // leaves no workers behind.
        std::vector<std::unique_ptr<QProcess>> workers;
        for (int w = 0; w < programs; ++w) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QL_LOAD_KIND"), QString::fromLatin1(load.kind));
            env.insert(QStringLiteral("QL_LOAD_SAVES"), QString::number(saves));
            env.insert(QStringLiteral("QL_LOAD_WORKER"), QString::number(w));
            env.insert(QStringLiteral("QL_LOAD_DB"), connectionString());
            env.insert(QStringLiteral("QL_LOAD_PLAN"), QString::number(plan_));
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            // Starting does not wait for the worker to finish, so the programs overlap. The filter
            // keeps a worker to its one test; without it the worker would run the load tests too
            // and start workers of its own.
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LoadWorker.Saves")});
            workers.push_back(std::move(p));
        }
        for (auto& p : workers) {
            // The limit applies to each wait separately. A failure here ends run, but not the test
            // that called it.
            ASSERT_TRUE(p->waitForFinished(testsupport::kProcessNetMs)) << load.kind;
            const QString out = QString::fromUtf8(p->readAll());
            EXPECT_EQ(p->exitCode(), 0) << load.kind << "\n" << out.toStdString();
        }
        // A check given by the caller replaces the counting below.
        if (check) return check();
        // The first count finds lost saves, the second repeated numbers: 8 programs of 50 saves
        // must give 400 and 400, while one number given twice would give 400 and 399. The whole
        // table is counted, so it must be empty before the workers start.
        db::Query q(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT %2) FROM %1")
                        .arg(QString::fromUtf8(load.table), QString::fromUtf8(load.numberColumn)));
        q.exec();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.toInt(0), programs * saves) << load.kind;
        EXPECT_EQ(q.toInt(1), programs * saves) << load.kind << ": a number given twice";
    }
    int programs() const { return testsupport::usePostgres() ? 8 : 4; }
    // The receipt plan row the receipts are recorded against.
    void addReceiptPlan() {
        testsupport::ContractBuilder c(QStringLiteral("HT1"));
        c.name(QStringLiteral("收款")).state(QVariant()).receiptPlan(QDate::currentDate(), QStringLiteral("1000"), QVariant());
        c.insert();
        // The plan's id is known only after the insert. It must be set before run, which copies it
        // into the workers' environment.
        plan_ = c.planIds().at(0);
    }
    long long plan_ = 0;
};

}  // namespace

// The worker's half of LoadTest::run. It takes its orders from the environment and skips itself in
// an ordinary run, where no kind is set.
TEST(LoadWorker, Saves) {
    const QString kind = qEnvironmentVariable("QL_LOAD_KIND");
    if (kind.isEmpty()) GTEST_SKIP() << "started by the load tests only";
    const int saves = qEnvironmentVariableIntValue("QL_LOAD_SAVES");
    const int worker = qEnvironmentVariableIntValue("QL_LOAD_WORKER");
    if (kind != u"start") db::Connection::shared().open(qEnvironmentVariable("QL_LOAD_DB"));
    int failed = 0;
    for (int i = 0; i < saves; ++i) {
        try {
            saveOne(kind, worker, i);
        } catch (const std::exception& e) {
            // A failed save does not stop the loop, so the rest still add to the load. The printed
            // reason reaches the parent through the merged output.
            ++failed;
            std::printf("failed save %d: %s\n", i, e.what());
        }
    }
    // A failure here makes the exit code nonzero, which is how the parent learns of it.
    EXPECT_EQ(failed, 0);
    db::Connection::shared().close();
}

TEST_F(LoadTest, ProgramsStartingTogetherOnANewEmbeddedFileAllGetIn) {
    // The check needs the fixture's connection closed before the file goes, and opens it again on
    // the file the workers made.
    if (testsupport::usePostgres()) GTEST_SKIP() << "the embedded file only";
    // A file nobody has opened yet: the workers make it between them.
    conn().close();
    const QString file = db::ConnectionString::parse(connectionString()).value(QStringLiteral("Data Source"));
    QFile::remove(file);
    run({"start", "员工档案", "工号"}, 4, 1, [&] {
        // Every start got in (the workers' exit codes); the schema is whole.
        conn().open(connectionString());
        QStringList missing;
        const QStringList made = conn().database().tables();
        for (const db::Table& t : app::allTables())
            if (!made.contains(t.name(), Qt::CaseInsensitive)) missing << t.name();
        EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
    });
}

TEST_F(LoadTest, ContractNumbersUnderLoad) { run({"contract", "合同信息", "合同编号"}, programs(), 50); }
TEST_F(LoadTest, ProgramMadeBillNumbersUnderLoad) { run({"bill", "票据", "票据编号"}, programs(), 50); }
TEST_F(LoadTest, ReimbursementFormsOfOneDepartmentUnderLoad) { run({"form", "报销单表", "报销单编号"}, programs(), 50); }
TEST_F(LoadTest, ReceiptsWithoutPrintingUnderLoad) {
    addReceiptPlan();
    // Both back ends come to 400 receipts of 1 each, 8 times 50 or 4 times 100, which stays below
    // the 1000 given to the plan.
    run({"receipt", "票据", "票据编号"}, programs(), testsupport::usePostgres() ? 50 : 100);
}
