/*
 * Runs the database layer against a live connection and compares what was written with what comes
 * back. The DbLayer tests start from one freshly declared table, add rows through small helpers or
 * their own statements, and read them again through db::Query or plain Qt SQL. Their expectations
 * are worded to hold on SQLite and on PostgreSQL alike, the environment naming which one a run
 * uses. The remaining tests need no table: they parse connection strings or try an opening that
 * has to fail.
 */
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "db/query.h"
#include "db/schema.h"
#include "support/db_fixture.h"

using db::Query;

namespace {
// One column of each kind the tests read back. The name is unique but may be NULL, and both facts
// are relied on: one test provokes the clash, others store NULL names. Each call builds a new
// table, so a test can extend its copy without touching the next one.
db::Table sampleTable() {
    db::Table t(QStringLiteral("样例表"));
    t.identity(QStringLiteral("ID"))
        .text(QStringLiteral("名称"), 50)
        .money(QStringLiteral("金额"))
        .price(QStringLiteral("单价"))
        .date(QStringLiteral("日期"))
        .dateTime(QStringLiteral("时间"))
        .blob(QStringLiteral("内容"))
        .flag(QStringLiteral("作废"), QStringLiteral("0"))
        .text(QStringLiteral("CzyDH"), 20)
        .unique({QStringLiteral("名称")});
    return t;
}
}  // namespace

TEST(ConnectionString, ProviderAndServerChooseTheBackEnd) {
    struct Case { const char* text; db::Backend backend; };
    // A file path without a provider, and an empty string, both mean SQLite. The SQL Server
    // provider name SQLOLEDB.1 leads to PostgreSQL, so strings in that older form select the
    // server back end.
    const Case cases[] = {
        {"Provider=SQLite;Data Source=/tmp/a.db", db::Backend::SQLite},
        {"Data Source=/tmp/contract.db", db::Backend::SQLite},
        {"Provider=PostgreSQL;Data Source=db1;Initial Catalog=x", db::Backend::PostgreSQL},
        {"Provider=SQLOLEDB.1;Password=p;User ID=sa;Initial Catalog=QL;Data Source=server", db::Backend::PostgreSQL},
        {"", db::Backend::SQLite},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db::ConnectionString::parse(QString::fromUtf8(c.text)).backend(), c.backend) << c.text;
    // Keys are found whatever their case and despite the blank after the semicolon. A value is cut
    // at the first equals sign alone, so "Password=a=b" yields "a=b".
    auto cs = db::ConnectionString::parse(QStringLiteral("user id=sa; Password=a=b"));
    EXPECT_EQ(cs.value(QStringLiteral("User ID")), QStringLiteral("sa"));
    EXPECT_EQ(cs.value(QStringLiteral("password")), QStringLiteral("a=b"));
}

class DbLayer : public DbTest {
protected:
    // The base set-up has to come first, because createTables already needs the connection.
    void SetUp() override {
        DbTest::SetUp();
        db::createTables(conn(), {sampleTable()});
    }
    // Adds a row with the amount 1.5 and gives back its new ID. RETURNING makes the INSERT deliver
    // a row, so next() must be called before the ID is read. A name already in the table makes
    // this throw db::Error.
    int insert(const QString& name) {
        Query q(QStringLiteral("INSERT INTO 样例表 (名称, 金额) VALUES (?, ?) RETURNING ID"));
        q.bind(name).bind(Decimal::parse(u"1.5").value()).exec();
        EXPECT_TRUE(q.next());
        return q.toInt(0);
    }
    // Counts the rows visible on the test's own connection, including those of a transaction still
    // open.
    int count() {
        Query q(QStringLiteral("SELECT COUNT(*) FROM 样例表"));
        q.exec();
        return db::scalar(q).toInt();
    }
};

TEST_F(DbLayer, RunsOnTheBackEndTheTestRunNames) {
    const QString named = qEnvironmentVariable("QL_TEST_BACKEND");
    const db::Backend open = db::Connection::shared().backend();
    // Both sides are yes-or-no answers: PostgreSQL must be open exactly when the variable says
    // "postgres", and with anything else, or nothing set, it must not be.
    EXPECT_EQ(open == db::Backend::PostgreSQL, named == u"postgres") << named.toStdString();

    // A name that is neither back end is refused, not read as SQLite.
    const QByteArray saved = qgetenv("QL_TEST_BACKEND");
    qputenv("QL_TEST_BACKEND", "postgresql");
    EXPECT_THROW(testsupport::usePostgres(), std::runtime_error);
    // Put back so that tests running later in this process choose their back end as before.
    qputenv("QL_TEST_BACKEND", saved);
}

TEST_F(DbLayer, ValuesComeBackAsTheyWereBound) {
    // The length is given because the first byte is zero and would end a C string at once. The
    // literal is split after \xff since "abc" would otherwise be read as further hex digits.
    const QByteArray blob("\x00\x01\xff" "abc", 6);
    const QDate day(2024, 2, 29);
    const QDateTime at(day, QTime(13, 45, 7));
    // The flag column is left out on purpose, so that the value read below can come from nowhere
    // but its default.
    Query ins(QStringLiteral("INSERT INTO 样例表 (名称, 金额, 单价, 日期, 时间, 内容, CzyDH) VALUES (?,?,?,?,?,?,?) RETURNING ID"));
    ins.bind(QStringLiteral("中文名称")).bind(Decimal::parse(u"1234.5678").value()).bind(Decimal::parse(u"0.123456").value())
        .bind(day).bind(at).bind(blob).bind(QStringLiteral("0001")).exec();
    ASSERT_TRUE(ins.next());
    const int id = ins.toInt(0);
    EXPECT_GT(id, 0);

    // The last column is asked for in lower case here and read as "CzyDH" below, so the lookup by
    // name has to ignore the case of ASCII letters.
    Query q(QStringLiteral("SELECT 名称, 金额, 单价, 日期, 时间, 内容, 作废, czydh FROM 样例表 WHERE ID = ?"));
    q.bind(id).exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("名称")), QStringLiteral("中文名称"));
    EXPECT_EQ(q.dec(QStringLiteral("金额")), Decimal::parse(u"1234.5678").value());
    // Six decimals have to survive in the price column, where the amount above needs four.
    EXPECT_EQ(q.dec(QStringLiteral("单价")), Decimal::parse(u"0.123456").value());
    EXPECT_EQ(q.date(QStringLiteral("日期")), day);
    // A date read as text comes out in ISO form, the same on either back end.
    EXPECT_EQ(q.text(QStringLiteral("日期")), QStringLiteral("2024-02-29"));
    EXPECT_EQ(q.dateTime(QStringLiteral("时间")), at);
    EXPECT_EQ(q.bytes(QStringLiteral("内容")), blob);
    EXPECT_EQ(q.toInt(QStringLiteral("作废")), 0) << "flag default";
    EXPECT_EQ(q.text(QStringLiteral("CzyDH")), QStringLiteral("0001")) << "ASCII names match whatever case the server folds to";
}

// Qt SQL used on the connection directly writes what it bound, whichever
// way: in order, by position (a value not bound again stays for the next
// run), by name (one name twice), as the columns of a batch; a statement run
// as text in between takes none of them along, and the next one prepared
// binds from its first placeholder.
TEST_F(DbLayer, ValuesBoundThroughQtSqlAreTheOnesWritten) {
    QSqlQuery q(conn().database());
    // Reports the driver's message when a step fails and lets the test go on. The query is
    // captured by reference, so the error read is that of the statement just run.
    const auto run = [&q](bool done) { EXPECT_TRUE(done) << q.lastError().text().toStdString(); };
    const QString pair = QStringLiteral("INSERT INTO 样例表 (名称, 金额) VALUES (?, ?)");
    run(q.prepare(pair));
    // The second pair carries an invalid QVariant, which is written as NULL. Each exec() sets
    // addBindValue back to the first placeholder, so one prepared statement serves both rows.
    for (const auto& [name, amount] : {std::pair{QStringLiteral("甲"), QVariant(1)}, {QStringLiteral("乙"), QVariant()}}) {
        q.addBindValue(name);
        q.addBindValue(amount);
        run(q.exec());
    }
    // Bound by position and in reverse order: the position decides the column, not the order of
    // the calls.
    q.bindValue(1, 3);
    q.bindValue(0, QStringLiteral("丙"));
    run(q.exec());
    // The amount is not bound again, so 丁 is written with the 3 left over from 丙.
    q.bindValue(0, QStringLiteral("丁"));
    run(q.exec());
    // The name :n stands in two places, so a single bindValue must fill both the name and CzyDH
    // with 戊.
    run(q.prepare(QStringLiteral("INSERT INTO 样例表 (名称, CzyDH, 金额) VALUES (:n, :n, :a)")));
    q.bindValue(QStringLiteral(":a"), 5);
    q.bindValue(QStringLiteral(":n"), QStringLiteral("戊"));
    run(q.exec());
    run(q.prepare(pair));
    // A batch takes one list per column, and row i is made of the i-th entries: 己 with 6, then 庚
    // with NULL.
    q.addBindValue(QVariantList{QStringLiteral("己"), QStringLiteral("庚")});
    q.addBindValue(QVariantList{6, QVariant()});
    run(q.execBatch());
    // Has no placeholders, so the two lists of the batch must not be sent with it.
    run(q.exec(QStringLiteral("UPDATE 样例表 SET 作废 = '1' WHERE 名称 = '甲'")));
    // With one placeholder, a binding position left from the batch would put 乙 in the wrong place
    // and the amount would not become 8.
    run(q.prepare(QStringLiteral("UPDATE 样例表 SET 金额 = 8 WHERE 名称 = ?")));
    q.addBindValue(QStringLiteral("乙"));
    run(q.exec());

    // NULL amounts show as -1 and a NULL CzyDH as empty text. The cast drops the decimals, which
    // the back ends could otherwise print differently.
    Query rows(QStringLiteral("SELECT 名称, COALESCE(CAST(金额 AS INTEGER), -1), COALESCE(CzyDH, ''), 作废 FROM 样例表 "
                              "ORDER BY ID"));
    const QStringList written = rows.rows([](const Query& r) {
        return QStringLiteral("%1 %2 %3 %4").arg(r.text(0), r.text(1), r.text(2), r.text(3));
    });
    // Two blanks in a row mean an empty CzyDH. 甲 has flag 1 from the UPDATE run as text, and 乙
    // turned from NULL into 8 by the last one.
    EXPECT_EQ(written.join(u'|').toStdString(),
              "甲 1  1|乙 8  0|丙 3  0|丁 3  0|戊 5 戊 0|己 6  0|庚 -1  0");
}

TEST_F(DbLayer, NullsReadAsEmptyValues) {
    Query ins(QStringLiteral("INSERT INTO 样例表 (名称, 金额, 日期) VALUES (?, ?, ?)"));
    // Three ways to write NULL: a null string through bindTextOrNull, an explicit bindNull, and an
    // invalid date.
    ins.bindTextOrNull(QString()).bindNull().bind(QDate()).exec();
    Query q(QStringLiteral("SELECT 名称, 金额, 日期 FROM 样例表"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.isNull(0));
    // Reading NULL as text gives an empty string, so isNull() is what tells the two apart.
    EXPECT_EQ(q.text(0), QString());
    EXPECT_TRUE(q.dec(1).isZero());
    EXPECT_FALSE(q.date(2).isValid());
}

TEST_F(DbLayer, RowReadersRunTheStatementAndKeepTheRowsInOrder) {
    const int first = insert(QStringLiteral("甲"));
    const int second = insert(QStringLiteral("乙"));
    insert(QStringLiteral("丙"));
    Query(QStringLiteral("UPDATE 样例表 SET CzyDH = 名称 || '号'")).exec();

    struct Named { int id; QString name; };
    Query q(QStringLiteral("SELECT ID, 名称 FROM 样例表 WHERE 名称 <> ? ORDER BY ID DESC"));
    // No exec() comes first: rows() runs the statement itself and then calls the reader for each
    // row. Descending IDs without 丙 leave 乙, then 甲.
    const QList<Named> rows =
        q.bind(QStringLiteral("丙")).rows([](const Query& r) { return Named{r.toInt(0), r.text(1)}; });
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, second);
    EXPECT_EQ(rows[0].name, QStringLiteral("乙"));
    EXPECT_EQ(rows[1].id, first);
    EXPECT_EQ(rows[1].name, QStringLiteral("甲"));

    // Running again reads the rows afresh, into any list type asked for.
    int calls = 0;
    // The value bound earlier still applies, so 丙 stays excluded although nothing is bound again.
    const std::vector<QString> again = q.rows<std::vector>([&calls](const Query& r) {
        ++calls;
        return r.text(1);
    });
    EXPECT_EQ(again, (std::vector<QString>{QStringLiteral("乙"), QStringLiteral("甲")}));
    EXPECT_EQ(calls, 2);

    // Joins the first two columns of each row with a blank.
    EXPECT_EQ(Query(QStringLiteral("SELECT 名称, CzyDH FROM 样例表 ORDER BY ID")).codeNameEntries(),
              (QStringList{QStringLiteral("甲 甲号"), QStringLiteral("乙 乙号"), QStringLiteral("丙 丙号")}));
    EXPECT_TRUE(Query(QStringLiteral("SELECT ID, 名称 FROM 样例表 WHERE ID < 0")).rows([](const Query& r) {
        return r.toInt(0);
    }).isEmpty());

    // Amounts add up exactly; NULL adds nothing.
    Query(QStringLiteral("UPDATE 样例表 SET 金额 = ? WHERE ID = ?")).bind(Decimal::parse(u"0.1").value()).bind(first).exec();
    Query(QStringLiteral("UPDATE 样例表 SET 金额 = ? WHERE ID = ?")).bind(Decimal::parse(u"0.2").value()).bind(second).exec();
    Query(QStringLiteral("UPDATE 样例表 SET 金额 = NULL WHERE 名称 = ?")).bind(QStringLiteral("丙")).exec();
    // 0.1 and 0.2 added as doubles give 0.30000000000000004, which would not equal the decimal
    // 0.3.
    EXPECT_EQ(Query(QStringLiteral("SELECT 名称, 金额 FROM 样例表")).columnSum(1), Decimal::parse(u"0.3").value());
    EXPECT_TRUE(Query(QStringLiteral("SELECT 金额 FROM 样例表 WHERE ID < 0")).columnSum().isZero());

    // One value: the first row's ("" for NULL), nothing for no row.
    Query one(QStringLiteral("SELECT 名称 FROM 样例表 WHERE ID = ?"));
    EXPECT_EQ(one.bind(second).firstText(), QStringLiteral("乙"));
    // No row gives nullopt, while a row holding NULL gives an empty string, as the next check
    // shows: no date was ever stored.
    EXPECT_EQ(Query(QStringLiteral("SELECT 名称 FROM 样例表 WHERE ID < 0")).firstText(), std::nullopt);
    EXPECT_EQ(Query(QStringLiteral("SELECT 日期 FROM 样例表 ORDER BY ID")).firstText(), QString());
}

TEST_F(DbLayer, TransactionsCommitOrLeaveNothing) {
    {
        db::Transaction tx;
        insert(QStringLiteral("a"));
        insert(QStringLiteral("b"));
    }  // no commit: rolled back
    EXPECT_EQ(count(), 0);
    {
        // The name "a" can be used again because the rollback removed it; had it stayed, the
        // unique column would refuse this insert.
        db::Transaction tx;
        insert(QStringLiteral("a"));
        tx.commit();
    }
    EXPECT_EQ(count(), 1);
    // An inner rollback spoils the outer transaction.
    {
        db::Transaction outer;
        insert(QStringLiteral("c"));
        { db::Transaction inner; insert(QStringLiteral("d")); }
        // The inner transaction ended without a commit, so the outer one may no longer commit and
        // "c" is lost together with "d". The count stays at 1.
        EXPECT_THROW(outer.commit(), db::Error);
    }
    EXPECT_EQ(count(), 1);
}

TEST_F(DbLayer, AUniqueClashIsRecognisedAndReopenIsRefusedInsideATransaction) {
    insert(QStringLiteral("同名"));
    try {
        insert(QStringLiteral("同名"));
        FAIL() << "duplicate accepted";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.number() << " " << e.description().toStdString();
    }
    {
        db::Transaction tx;
        // Reopening would drop the session that carries the open transaction, so it is refused
        // until that has ended.
        EXPECT_THROW(conn().reopen(), db::Error);
    }
    conn().reopen();
    EXPECT_EQ(count(), 1);
}

TEST_F(DbLayer, CreatingTablesAgainKeepsRowsAndAddsNewColumns) {
    insert(QStringLiteral("x"));
    db::Table t = sampleTable();
    t.text(QStringLiteral("备注"));
    // The first call adds the missing column to the existing table; the second finds it there and
    // must change nothing. The old row reads NULL in it.
    db::createTables(conn(), {t});
    db::createTables(conn(), {t});
    Query q(QStringLiteral("SELECT 名称, 备注 FROM 样例表"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), QStringLiteral("x"));
    EXPECT_TRUE(q.isNull(1));
}

TEST_F(DbLayer, DialectExpressionsAgreeOnBothBackEnds) {
    Query ins(QStringLiteral("INSERT INTO 样例表 (名称, 日期) VALUES (?, ?)"));
    ins.bind(QStringLiteral("Abc")).bind(QDate(2023, 12, 31)).exec();
    const auto& d = conn().dialect();
    // The question marks are bound in the order the expressions stand in the text: days to add,
    // date to compare, name pattern. An expression that repeated its argument would shift all
    // later values.
    Query q(QStringLiteral("SELECT %1, %2, %3, %4 FROM 样例表 WHERE %5")
                .arg(d.ymd(QStringLiteral("日期")), d.year(QStringLiteral("日期")),
                     d.addDays(QStringLiteral("日期"), QStringLiteral("?")),
                     d.daysBetween(QStringLiteral("日期"), QStringLiteral("?")),
                     d.ilike(QStringLiteral("名称"), QStringLiteral("?"))));
    q.bind(1).bind(QDate(2024, 1, 31)).bind(QStringLiteral("abc")).exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), QStringLiteral("20231231"));
    EXPECT_EQ(q.toInt(1), 2023);
    // One day after 2023-12-31 crosses the year. The distance below counts from the column to the
    // bound date, hence plus 31 for 2024-01-31.
    EXPECT_EQ(q.date(2), QDate(2024, 1, 1));
    EXPECT_EQ(q.toInt(3), 31);
}

TEST(Connection, AFailedOpenNeverEchoesThePassword) {
    db::Connection c;
    try {
        // Port 1 on the local machine is expected to have no server, so the opening fails after
        // the password has been parsed.
        c.open(QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=1;Initial Catalog=x;User ID=u;Password=SeCrEt"));
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_FALSE(e.description().contains(QLatin1String("SeCrEt")));
    }
    EXPECT_FALSE(c.isOpen());
}

TEST(ConnectionString, SslModeReachesTheDriverAndAnUnknownOneIsRefused) {
    // A missing mode and an empty one both become "prefer"; the key is found in any case and the
    // value is passed on in lower case.
    const std::pair<const char*, const char*> cases[] = {
        {"", "connect_timeout=30;sslmode=prefer"},
        {";SSL Mode=", "connect_timeout=30;sslmode=prefer"},
        {";SSL Mode=Require", "connect_timeout=30;sslmode=require"},
        {";ssl mode=verify-full", "connect_timeout=30;sslmode=verify-full"},
        {";SSL Mode=disable", "connect_timeout=30;sslmode=disable"},
    };
    const QString base = QStringLiteral("Provider=PostgreSQL;Data Source=h;Initial Catalog=x");
    // Keepalives with the default bounds follow.
    const QString keepalives = QStringLiteral(
        ";keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3;tcp_user_timeout=60000");
    for (const auto& [extra, options] : cases)
        EXPECT_EQ(db::postgresConnectOptions(db::ConnectionString::parse(base + QString::fromUtf8(extra))),
                  QString::fromUtf8(options) + keepalives)
            << extra;
    for (const char* bad : {";SSL Mode=yes", ";SSL Mode=on"}) {
        EXPECT_THROW(db::postgresConnectOptions(db::ConnectionString::parse(base + QString::fromUtf8(bad))), db::Error)
            << bad;
    }
    // The value cannot smuggle further driver options in.
    EXPECT_THROW(db::postgresConnectOptions(
                     db::ConnectionString::parse(base + QStringLiteral(";SSL Mode='disable;sslrootcert=/x'"))),
                 db::Error);
}

TEST_F(DbLayer, ARequiredEncryptedConnectionIsNotOpenedWithoutOne) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "PostgreSQL only";
    // The test server speaks no TLS: "require" must fail rather than fall back.
    db::Connection c;
    EXPECT_THROW(c.open(connectionString() + QStringLiteral(";SSL Mode=require")), db::Error);
    EXPECT_FALSE(c.isOpen());
    EXPECT_THROW(c.open(connectionString() + QStringLiteral(";SSL Mode=secure")), db::Error);
    // The same object can be opened after two refused attempts, and "prefer" settles for a plain
    // connection where "require" did not.
    c.open(connectionString() + QStringLiteral(";SSL Mode=prefer"));
    EXPECT_TRUE(c.isOpen());
    c.close();
}

TEST_F(DbLayer, LikePatternsMatchUserTextLiterallyAndNullsSortWhereSaid) {
    // Each name with a special character has a neighbour that an unescaped pattern could confuse
    // it with: "100%" would also find "1000公司", and "A_B" would find "AXB".
    for (const char* name : {"100%", "1000公司", "A_B", "AXB", "C\\D", "CxD"}) {
        Query ins(QStringLiteral("INSERT INTO 样例表 (名称) VALUES (?)"));
        ins.bind(QString::fromUtf8(name)).exec();
    }
    // The one row with an amount is the one without a name, so a non-NULL amount in the sorted
    // result below proves that the NULL name came first.
    Query nul(QStringLiteral("INSERT INTO 样例表 (名称, 金额) VALUES (NULL, 1)"));
    nul.exec();
    const auto& d = conn().dialect();
    struct Case { const char* typed; const char* only; };
    const Case cases[] = {{"100%", "100%"}, {"A_B", "A_B"}, {"C\\D", "C\\D"}};
    for (const auto& c : cases) {
        // likeEscaped writes the comparison with its placeholder and likeContains the escaped
        // pattern for it; the two belong together.
        Query q(QStringLiteral("SELECT 名称 FROM 样例表 WHERE %1").arg(d.likeEscaped(QStringLiteral("名称"))));
        q.bind(db::likeContains(QString::fromUtf8(c.typed))).exec();
        QStringList found;
        while (q.next()) found << q.text(0);
        EXPECT_EQ(found, QStringList{QString::fromUtf8(c.only)}) << c.typed;
    }
    Query first(QStringLiteral("SELECT 金额 FROM 样例表 ORDER BY %1").arg(d.nullsFirst(QStringLiteral("名称"))));
    first.exec();
    ASSERT_TRUE(first.next());
    EXPECT_FALSE(first.value(0).isNull());
    // The direction is part of the argument, as a descending sort places NULL differently on the
    // two back ends unless told where.
    Query last(QStringLiteral("SELECT 名称 FROM 样例表 ORDER BY %1").arg(d.nullsLast(QStringLiteral("名称 DESC"))));
    last.exec();
    // Starts as non-empty text, so a query that returned no rows could not pass the check.
    QString lastName = QStringLiteral("x");
    while (last.next()) lastName = last.text(0);
    EXPECT_TRUE(lastName.isEmpty());
}
