// Commit marks go only with a transaction that wrote, and only where the
// session's role may write them: a role the server keeps read-only reads
// as before, and a role without rights on the marks saves unmarked and is
// told honestly when the answer to its COMMIT is lost.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUuid>
#include <functional>

#include "db/pq_driver.h"
#include "db/query.h"
#include "db/schema.h"
#include "support/db_fixture.h"

using db::Query;

TEST(PlainRead, OnlyTextsOfPlainReadsCountAsReads) {
    struct Case {
        const char* sql;
        bool read;
    };
    const Case cases[] = {
        {"SELECT 名称 FROM 记录表", true},
        {"  select 1", true},
        {"-- 说明\n/* 嵌套 /* 注释 */ */ SELECT 1", true},
        {"(SELECT 1) UNION (SELECT 2)", true},
        {"SHOW lock_timeout", true},
        {"VALUES (1), (2)", true},
        {"TABLE 记录表", true},
        {"SELECT ';'; SELECT $$;DELETE$$; SELECT \"a;b\" FROM t;", true},
        {"", true},
        {"INSERT INTO 记录表 (名称) VALUES ('甲')", false},
        {"update 记录表 SET 名称 = ?", false},
        {"WITH d AS (DELETE FROM 记录表 RETURNING ID) SELECT COUNT(*) FROM d", false},
        {"SELECT 1; DELETE FROM 记录表", false},
        {"SELECT 'x'';DELETE'; DELETE FROM 记录表", false},
        {"SELECT 1 -- ;\n; CREATE TABLE t (a INT)", false},
        {"/* SELECT */ INSERT INTO 记录表 DEFAULT VALUES", false},
        {"SELECTED", false},
    };
    for (const Case& c : cases) EXPECT_EQ(db::plainRead(QString::fromUtf8(c.sql)), c.read) << c.sql;
}

namespace {

class CommitMarkRoles : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (!testsupport::usePostgres()) GTEST_SKIP() << "only a server keeps commit marks";
        db::Table t(QStringLiteral("记录表"));
        t.identity(QStringLiteral("ID")).text(QStringLiteral("名称"), 20);
        db::createTables(conn(), {t});
    }
    void TearDown() override {
        db::faults::cutAtStatement(0);
        db::faults::releaseHeldSessions();
        // The database goes first, with the rights granted in it.
        DbTest::TearDown();
        for (const QString& role : std::as_const(roles_)) testsupport::adminExec(u"DROP ROLE IF EXISTS "_qs + role);
    }
    // A login role of the test's own, given `rights` on the records and
    // `markRights` on the commit marks (none when empty).
    QString makeRole(const QString& rights, const QString& markRights) {
        const QString role = QStringLiteral("qlt_role_%1_%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        testsupport::adminExec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
        roles_ << role;
        db::exec(QStringLiteral("GRANT %1 ON 记录表 TO %2").arg(rights, role));
        if (!markRights.isEmpty())
            db::exec(QStringLiteral("GRANT %1 ON %2 TO %3").arg(markRights, db::commitMarkTable(), role));
        return role;
    }
    // The test's database as `role` logs in to it.
    QString as(const QString& role) const {
        db::ConnectionString cs = db::ConnectionString::parse(connectionString());
        cs.set(QStringLiteral("User ID"), role);
        cs.set(QStringLiteral("Password"), QString());
        return cs.toString();
    }
    static void insert(const QString& name) {
        db::Transaction tx;
        Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES (?)")).bind(name).exec();
        tx.commit();
    }
    // Counted by the test's own superuser session, whoever the shared
    // connection is.
    int count(const QString& tableAndWhere) {
        db::Connection admin;
        admin.open(connectionString());
        Query q(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tableAndWhere), admin);
        q.exec();
        return db::scalar(q).toInt();
    }
    int marks() { return count(db::commitMarkTable()); }

    QStringList roles_;
};

}  // namespace

// Each way a statement goes out in a transaction: only one that wrote makes
// its COMMIT carry a mark.
TEST_F(CommitMarkRoles, OnlyATransactionThatWroteCarriesAMark) {
    insert(QStringLiteral("甲"));
    struct Case {
        const char* name;
        std::function<void(db::Transaction&)> work;
        bool wrote;
    };
    const auto select = u"SELECT 名称 FROM 记录表"_qs;
    const auto add = u"INSERT INTO 记录表 (名称) VALUES ('乙')"_qs;
    const Case cases[] = {
        {"a read", [&](db::Transaction& tx) { Query(select).exec(); tx.commit(); }, false},
        {"a group of reads",
         [&](db::Transaction& tx) {
             db::Reads reads;
             reads.add(select);
             reads.add(u"SELECT COUNT(*) FROM 记录表"_qs);
             reads.run();
             tx.commit();
         },
         false},
        {"a read sent with the COMMIT",
         [&](db::Transaction& tx) {
             db::Batch last;
             last.add(select);
             tx.commitWith(last);
         },
         false},
        {"two reads in one text", [&](db::Transaction& tx) { Query(u"SELECT 1; SHOW lock_timeout"_qs).exec(); tx.commit(); },
         false},
        {"a write", [&](db::Transaction& tx) { Query(add).exec(); tx.commit(); }, true},
        {"reads, then a write",
         [&](db::Transaction& tx) {
             db::Reads reads;
             reads.add(select);
             reads.run();
             Query(add).exec();
             tx.commit();
         },
         true},
        {"a write in a batch",
         [&](db::Transaction& tx) {
             db::Batch batch;
             batch.add(add);
             batch.run();
             tx.commit();
         },
         true},
        {"a write sent with the COMMIT",
         [&](db::Transaction& tx) {
             Query(select).exec();
             db::Batch last;
             last.add(add);
             tx.commitWith(last);
         },
         true},
        {"a write in a group of reads",
         [&](db::Transaction& tx) {
             db::Reads reads;
             reads.add(select);
             reads.add(u"INSERT INTO 记录表 (名称) VALUES ('丙') RETURNING ID"_qs);
             reads.run();
             tx.commit();
         },
         true},
        {"a write after a read in one text",
         [&](db::Transaction& tx) {
             Query(u"SELECT 1; DELETE FROM 记录表 WHERE 名称 = '乙'"_qs).exec();
             tx.commit();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A session of its own: its first marked COMMIT adds a row.
        conn().open(connectionString());
        const int before = marks();
        {
            db::Transaction tx;
            c.work(tx);
        }
        EXPECT_EQ(marks(), before + (c.wrote ? 1 : 0));
    }
}

// A role the server keeps read-only (default_transaction_read_only) reads
// in transactions and commits them, even with every right on the marks.
TEST_F(CommitMarkRoles, ARoleTheServerKeepsReadOnlyCommitsItsReads) {
    insert(QStringLiteral("甲"));
    const QString reader = makeRole(u"SELECT"_qs, u"SELECT, INSERT, UPDATE, DELETE"_qs);
    testsupport::adminExec(QStringLiteral("ALTER ROLE %1 SET default_transaction_read_only = on").arg(reader));
    const int before = marks();
    conn().open(as(reader));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        db::Transaction tx;
        db::Reads reads;
        QStringList names;
        reads.addRows(u"SELECT 名称 FROM 记录表"_qs, names, [](const Query& q) { return q.text(0); });
        reads.run();
        Query q(u"SHOW transaction_read_only"_qs);
        q.exec();
        EXPECT_EQ(db::scalar(q).toString(), u"on"_qs);
        EXPECT_NO_THROW(tx.commit());
        EXPECT_EQ(names, QStringList{u"甲"_qs});
    }
    EXPECT_EQ(marks(), before);
}

// A station whose role may not write the marks (none of the rights, or not
// all of them) saves unmarked, as on a database without the table; when the
// answer to its COMMIT is lost it is told what the server can say.
TEST_F(CommitMarkRoles, ARoleWithoutRightsOnTheMarksSavesAndIsToldHonestly) {
    for (const QString& markRights : {QString(), u"SELECT, INSERT, DELETE"_qs}) {
        SCOPED_TRACE(markRights.toStdString());
        // Each round's rows by names of their own.
        const QString round = markRights.isEmpty() ? u"甲"_qs : u"乙"_qs;
        conn().open(connectionString());
        const QString clerk = makeRole(u"SELECT, INSERT, UPDATE, DELETE"_qs, markRights);
        conn().open(as(clerk));
        const int before = marks();
        db::faults::cutAtStatement(0);
        ASSERT_NO_THROW(insert(round + u"保存"_qs));
        ASSERT_EQ(db::faults::commitsSent(), QList<int>{3});
        EXPECT_EQ(count(u"记录表 WHERE 名称 = '"_qs + round + u"保存'"_qs), 1);

        struct Case {
            const char* name;
            db::faults::Cut how;
            bool kept;
        };
        const Case cases[] = {
            {"kept, its answer lost", db::faults::Cut::AnswerLost, true},
            {"not taken", db::faults::Cut::CommitNotTaken, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QString name = round + (c.kept ? u"已保存"_qs : u"未保存"_qs);
            db::faults::cutAtStatement(3, c.how);
            try {
                insert(name);
                ADD_FAILURE() << "told as saved, though nothing marks this very save";
            } catch (const db::Error& e) {
                // Unmarked, a committed id may be another transaction's.
                EXPECT_EQ(e.description(), c.kept ? db::commitOutcomeUnknownMessage() : db::connectionLostMessage());
                EXPECT_EQ(e.outcomeUnknown(), c.kept);
            }
            db::faults::cutAtStatement(0);
            EXPECT_EQ(count(u"记录表 WHERE 名称 = '"_qs + name + u'\''), c.kept ? 1 : 0);
        }
        EXPECT_EQ(marks(), before) << "the role wrote no mark";
    }
}

// A transaction that only read carries no mark, and a lost answer to its
// COMMIT is settled by the server's word alone: committed is not told as
// "may have been saved", as an unmarked save is; one not taken is told as
// any other.
TEST_F(CommitMarkRoles, AReadWhoseCommitAnswerIsLostIsSettledByTheServersWord) {
    insert(QStringLiteral("甲"));
    struct Case {
        const char* name;
        db::faults::Cut how;
        QString told;
    };
    const Case cases[] = {
        {"committed, its answer lost", db::faults::Cut::AnswerLost, QString()},
        {"not taken", db::faults::Cut::CommitNotTaken, db::connectionLostMessage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::faults::cutAtStatement(3, c.how);
        int read = 0;
        QString told;
        try {
            db::Transaction tx;
            Query q(QStringLiteral("SELECT COUNT(*) FROM 记录表"));
            q.exec();
            read = db::scalar(q).toInt();
            tx.commit();
        } catch (const db::Error& e) {
            told = e.description();
        }
        db::faults::cutAtStatement(0);
        EXPECT_EQ(read, 1);
        EXPECT_EQ(told, c.told);
    }
    EXPECT_EQ(marks(), 1) << "only the insert's mark";
}

// A right the role lacks is told in Chinese, naming the table.
TEST_F(CommitMarkRoles, ARefusedRightNamesTheTable) {
    const QString reader = makeRole(u"SELECT"_qs, QString());
    conn().open(as(reader));
    for (const QString& sql : {u"INSERT INTO 记录表 (名称) VALUES ('甲')"_qs, u"SELECT * FROM 提交标记"_qs}) {
        SCOPED_TRACE(sql.toStdString());
        const QString table = sql.contains(u"记录表") ? u"记录表"_qs : db::commitMarkTable();
        try {
            db::Transaction tx;
            Query(sql).exec();
            tx.commit();
            ADD_FAILURE() << "a refused statement reported success";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.description(),
                      QStringLiteral("数据库用户没有数据表“%1”的操作权限，刚才的操作没有保存。请数据库管理员授予权限。").arg(table));
        }
    }
}
