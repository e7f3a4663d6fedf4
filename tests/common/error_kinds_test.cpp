// Each kind of failure as the program raises it, on the back end at hand:
// what the error says it is, the words it carries, and the box that tells it
// once a save was kept and only the read after it failed. What the box says
// follows from the kind, never from the words: a driver's own text that
// happens to speak of a save is shown as it is.
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <functional>

#include "common/error_box.h"
#include "db/query.h"
#include "db/schema.h"
#include "db/wait.h"
#include "support/db_fixture.h"
#include "support/held_table.h"

using db::Query;
using Kind = db::Error::Kind;

namespace {
class ErrorKinds : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        bounds_ = db::sessionBounds();
        db::SessionBounds brief = bounds_;
        brief.lockWait = 1;
        db::setSessionBounds(brief);
        conn().open(connectionString());
        db::Table t(QStringLiteral("记录表"));
        t.identity(QStringLiteral("ID")).text(QStringLiteral("名称"), 20);
        db::createTables(conn(), {t});
    }
    void TearDown() override {
        db::setWaitObserver({});
        db::faults::cutAtStatement(0);
        db::setSessionBounds(bounds_);
        DbTest::TearDown();
    }
    static void save() {
        db::Transaction tx;
        Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('甲')")).exec();
        tx.commit();
    }
    static void read() { Query(QStringLiteral("SELECT COUNT(*) FROM 记录表")).exec(); }
    // Runs `step` from inside a wait on the server, as a handler Qt lets run
    // while a statement waits would.
    static void insideAWait(const std::function<void()>& step) {
        std::exception_ptr thrown;
        db::setWaitObserver([&](int elapsedMs) {
            if (elapsedMs < 0 || thrown) return;
            try {
                step();
                thrown = std::make_exception_ptr(std::logic_error("not refused"));
            } catch (...) {
                thrown = std::current_exception();
            }
        });
        {
            const db::Wait wait;
            db::Wait::sleep(1100);
        }
        db::setWaitObserver({});
        if (thrown) std::rethrow_exception(thrown);
    }
    db::SessionBounds bounds_;
};

const QString kLostOrTimedOut = QStringLiteral("与数据库的连接中断或等候超时。");
}  // namespace

TEST_F(ErrorKinds, EachKindIsSetWhereItIsRaisedAndItsBoxFollowsFromIt) {
    const bool pg = testsupport::usePostgres();
    struct Case {
        const char* what;
        bool serverOnly;
        // Given the database's connection string.
        std::function<void(const QString&)> raise;
        Kind kind;
        bool notRead;
        // The words the error carries; empty: the driver's own.
        QString text;
        // Whether the box after a kept save says the read was cut off,
        // rather than show the words.
        bool toldAsCutOff;
    };
    const Case cases[] = {
        {"a lock wait run out under a save", false,
         [](const QString& cs) {
             testsupport::HeldTable held(cs, QStringLiteral("记录表"));
             save();
         },
         Kind::LockTimedOut, false, db::busyMessage(), true},
        {"a lock wait run out under a read", false,
         [](const QString& cs) {
             testsupport::HeldTable held(cs, QStringLiteral("记录表"));
             read();
         },
         Kind::LockTimedOut, true, db::readBusyMessage(), true},
        {"the session gone under a save", false,
         [](const QString&) {
             db::faults::cutAtStatement(2);
             save();
         },
         Kind::ConnectionLost, false, db::connectionLostMessage(), true},
        {"the session gone under a read", false,
         [](const QString&) {
             db::faults::cutAtStatement(1);
             read();
         },
         Kind::ConnectionLost, true, db::readLostMessage(), true},
        {"the answer to a COMMIT lost, and the server not to be asked", true,
         [](const QString&) {
             db::faults::cutAtStatement(3, db::faults::Cut::AnswerLostUnasked);
             save();
         },
         Kind::OutcomeUnknown, false, db::commitOutcomeUnknownMessage(), false},
        {"a statement the server cancelled under a save", true,
         [](const QString&) {
             db::exec(QStringLiteral("SET statement_timeout = 100"));
             db::Transaction tx;
             db::exec(QStringLiteral("SELECT pg_sleep(5)"));
         },
         Kind::Cancelled, false, db::statementCancelledMessage(), true},
        {"a statement the server cancelled under a read", true,
         [](const QString&) {
             db::exec(QStringLiteral("SET statement_timeout = 100"));
             db::exec(QStringLiteral("SELECT pg_sleep(5)"));
         },
         Kind::Cancelled, true, db::readCancelledMessage(), true},
        {"a statement tried while another waits", false, [](const QString&) { insideAWait(read); },
         Kind::RefusedInWait, false, db::busyConnectionMessage(), false},
        {"Qt SQL used directly while another waits", false,
         [](const QString&) {
             insideAWait([] {
                 QSqlQuery q(db::Connection::shared().database());
                 if (!q.exec(QStringLiteral("SELECT 1"))) throw db::driverError(q.lastError(), QString());
             });
         },
         Kind::RefusedInWait, false, db::busyConnectionMessage(), false},
        {"a save after the connection was closed", false,
         [](const QString&) {
             db::Connection::shared().close();
             save();
         },
         Kind::NotSaved, false, QStringLiteral("数据库未连接，刚才的操作没有保存。"), true},
        {"a read after the connection was closed", false,
         [](const QString&) {
             db::Connection::shared().close();
             read();
         },
         Kind::NotSaved, true, QStringLiteral("没有读到数据，数据库未连接。"), true},
        {"a value holding U+0000 in a save", true,
         [](const QString&) {
             db::Transaction tx;
             Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES (?)")).bind(QStringLiteral("甲") + QChar(0)).exec();
         },
         Kind::NotSaved, false, db::nulCharacterMessage(), true},
        {"a value holding U+0000 in a read", true,
         [](const QString&) { Query(QStringLiteral("SELECT ?")).bind(QStringLiteral("甲") + QChar(0)).exec(); },
         Kind::NotSaved, true, db::readNulCharacterMessage(), true},
        // Under a save it is told as not saved (the roles' own tests).
        {"a table right missing under a read", true,
         [](const QString&) {
             db::exec(QStringLiteral("DROP ROLE IF EXISTS 无权用户"));
             db::exec(QStringLiteral("CREATE ROLE 无权用户 NOLOGIN"));
             db::exec(QStringLiteral("SET ROLE 无权用户"));
             read();
         },
         Kind::NotSaved, true, QStringLiteral("没有读到数据，数据库用户没有数据表“记录表”的操作权限。请数据库管理员授予权限。"),
         true},
        // The driver's words name a table whose name speaks of a save.
        {"the driver's own words", false,
         [](const QString&) { db::exec(QStringLiteral("SELECT * FROM 没有保存的单据")); }, Kind::Other, false, QString(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.serverOnly && !pg) continue;
        try {
            c.raise(connectionString());
            ADD_FAILURE() << "nothing failed";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.notRead(), c.notRead);
            if (!c.text.isEmpty()) {
                EXPECT_EQ(e.description().toStdString(), c.text.toStdString());
            }
            // A lost session is known by its kind, a COMMIT whose fate is
            // unknown never counts as one.
            if (c.kind == Kind::ConnectionLost || c.kind == Kind::OutcomeUnknown) {
                EXPECT_EQ(db::sessionLost(e), c.kind == Kind::ConnectionLost);
            }
            const QString box = errbox::afterSavedText(errbox::Form::DescriptionOnly, errbox::info(e));
            const QString why = c.toldAsCutOff ? kLostOrTimedOut : e.description();
            EXPECT_EQ(box.toStdString(),
                      (QStringLiteral("刚才的操作已经保存，但随后重新读取数据时出错，窗口将关闭，请重新打开查看。\n") + why)
                          .toStdString());
        }
        db::faults::cutAtStatement(0);
        if (!conn().isOpen() || conn().lost()) conn().open(connectionString());
        if (pg) {
            db::exec(QStringLiteral("SET statement_timeout = 0"));
            db::exec(QStringLiteral("RESET ROLE"));
            db::exec(QStringLiteral("DROP ROLE IF EXISTS 无权用户"));
        }
    }
}
