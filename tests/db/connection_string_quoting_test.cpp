/*
 * Pins the quoting rules of connection strings from two sides: fixed texts with known values go
 * through parse alone, then values set in code go through toString and back, so writer and parser
 * must agree.
 */
#include <gtest/gtest.h>

#include "db/connection.h"

// The suite quotes the catalogue and the server; values the program builds
// from settings may hold ";" or quotes and must come back unchanged.
TEST(ConnectionStringQuoting, QuotedValuesAreReadWithoutTheirQuotes) {
    auto cs = db::ConnectionString::parse(QStringLiteral(
        "Provider=SQLOLEDB.1;Password=;Persist Security Info=False;User ID=sa;Initial Catalog='QL 2011';Data Source='srv,1433'"));
    EXPECT_EQ(cs.value(QStringLiteral("Initial Catalog")), QStringLiteral("QL 2011"));
    EXPECT_EQ(cs.value(QStringLiteral("Data Source")), QStringLiteral("srv,1433"));
    // QString's == treats null and empty as equal, so either passes here.
    EXPECT_EQ(cs.value(QStringLiteral("Password")), QString());
    // The empty Password still counts as an item.
    EXPECT_EQ(cs.items.size(), 6);

    // Inside double quotes a semicolon is plain text and a doubled quote stands for one: "a;""b"
    // reads as a;"b.
    auto dq = db::ConnectionString::parse(QStringLiteral("Password=\"a;\"\"b\";User ID=u"));
    EXPECT_EQ(dq.value(QStringLiteral("Password")), QStringLiteral("a;\"b"));
    EXPECT_EQ(dq.value(QStringLiteral("User ID")), QStringLiteral("u"));
}

TEST(ConnectionStringQuoting, AnyValueSurvivesTheRoundTrip) {
    const QString values[] = {QStringLiteral("plain"), QStringLiteral("a;b"), QStringLiteral("it's"),
                              QStringLiteral("'quoted'"), QStringLiteral(" padded "), QStringLiteral("x=y"),
                              QStringLiteral("\"dq"), QString()};
    for (const QString& v : values) {
        db::ConnectionString cs;
        cs.set(QStringLiteral("Provider"), QStringLiteral("PostgreSQL"));
        // Password sits between two other keys, so a badly quoted value would spill into User ID,
        // which is checked too.
        cs.set(QStringLiteral("Password"), v);
        cs.set(QStringLiteral("User ID"), QStringLiteral("u"));
        auto back = db::ConnectionString::parse(cs.toString());
        EXPECT_EQ(back.value(QStringLiteral("Password")), v) << cs.toString().toStdString();
        EXPECT_EQ(back.value(QStringLiteral("User ID")), QStringLiteral("u")) << cs.toString().toStdString();
    }
}
