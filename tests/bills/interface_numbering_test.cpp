// An office's interface document numbers are taken once each: exports take
// turns on them, even on two stations at once, and the numbering panel
// never moves an office back below a number an export took.
#include <gtest/gtest.h>
#include <algorithm>


#include "bills/interface_numbering.h"
#include "db/query.h"
#include "support/db_fixture.h"
#include "support/held_transaction.h"

namespace {

class InterfaceNumbering : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        db::Query(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, 对应部门代号, 编号字, 起始编号) VALUES ('G1', '01', 888, 5)"))
            .exec();
    }

    static qint64 stored() { return *bills::readNumbering(QStringLiteral("G1"))->start; }

    // Another station takes a number on its own connection and holds its
    // transaction open a moment while `meanwhile` runs here.
    template <typename Meanwhile>
    std::optional<bills::DocumentNumber> otherStationReserves(Meanwhile meanwhile) {
        std::optional<bills::DocumentNumber> taken;
        testsupport::HeldTransaction other(connectionString(), [&taken](db::Connection& c) {
            taken = bills::reserveDocumentNumber(QStringLiteral("G1"), c);
            return true;
        });
        meanwhile();
        other.join();
        EXPECT_FALSE(other.failed());
        return taken;
    }

    // Another station saves an office's numbering in the same way; what it
    // was told.
    template <typename Meanwhile>
    QString otherStationSaves(const QString& office, const QString& prefix, const QString& start,
                              Meanwhile meanwhile) {
        QString refusal;
        testsupport::HeldTransaction other(connectionString(), [&](db::Connection& c) {
            refusal = bills::saveNumbering(office, prefix, start, c);
            return true;
        });
        meanwhile();
        other.join();
        EXPECT_FALSE(other.failed());
        return refusal;
    }
};

TEST_F(InterfaceNumbering, EachExportTakesTheNextNumberForGood) {
    const auto first = bills::reserveDocumentNumber(QStringLiteral("G1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->prefix, 888);
    EXPECT_EQ(first->number, 5);
    EXPECT_EQ(bills::reserveDocumentNumber(QStringLiteral("G1"))->number, 6);
    EXPECT_EQ(stored(), 7);

    // A null start counts as 0; an office without a prefix or a row gives
    // none and writes nothing.
    db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = NULL"));
    EXPECT_EQ(bills::reserveDocumentNumber(QStringLiteral("G1"))->number, 0);
    EXPECT_EQ(stored(), 1);
    db::exec(QStringLiteral("UPDATE 设置管理处 SET 编号字 = NULL"));
    EXPECT_FALSE(bills::reserveDocumentNumber(QStringLiteral("G1")));
    EXPECT_EQ(stored(), 1);
    EXPECT_FALSE(bills::reserveDocumentNumber(QStringLiteral("G9")));
}

TEST_F(InterfaceNumbering, TwoStationsExportingAtOnceGetTwoNumbers) {
    std::optional<bills::DocumentNumber> mine;
    const auto theirs = otherStationReserves([&] { mine = bills::reserveDocumentNumber(QStringLiteral("G1")); });
    ASSERT_TRUE(theirs && mine);
    EXPECT_EQ(theirs->number, 5);
    EXPECT_EQ(mine->number, 6);
    EXPECT_EQ(stored(), 7);
}

TEST_F(InterfaceNumbering, ThePanelNeverSetsTheStartBelowANumberTakenMeanwhile) {
    // The panel was opened on 888/5 and checked 5 as fine; an export takes 5
    // before the save goes in.
    EXPECT_TRUE(bills::numberingRefusal(QStringLiteral("G1"), QStringLiteral("888"), QStringLiteral("5")).isEmpty());
    QString refusal;
    otherStationReserves([&] {
        refusal = bills::saveNumbering(QStringLiteral("G1"), QStringLiteral("888"), QStringLiteral("5"));
    });
    EXPECT_EQ(refusal, QStringLiteral("起始编号必须大于等于6"));
    EXPECT_EQ(stored(), 6);

    EXPECT_EQ(bills::saveNumbering(QStringLiteral("G1"), QStringLiteral("888"), QStringLiteral("9")), QString());
    EXPECT_EQ(stored(), 9);
    EXPECT_EQ(bills::saveNumbering(QStringLiteral("G9"), QStringLiteral("777"), QStringLiteral("1")),
              QStringLiteral("管理处G9已不存在，编号没有保存"));
}

TEST_F(InterfaceNumbering, TwoOfficesSavingOnePrefixAtOnceLeaveItToOne) {
    db::exec(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, 对应部门代号) VALUES ('G2', '02')"));
    db::exec(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, 对应部门代号) VALUES ('G3', '03')"));
    QString mine;
    const QString theirs = otherStationSaves(QStringLiteral("G2"), QStringLiteral("777"), QStringLiteral("1"), [&] {
        mine = bills::saveNumbering(QStringLiteral("G3"), QStringLiteral("777"), QStringLiteral("1"));
    });
    EXPECT_EQ(theirs, QString());
    EXPECT_EQ(mine, QStringLiteral("[777]已经被其他项目使用，请设置另外的编号字"));
    db::Query count(QStringLiteral("SELECT COUNT(*) FROM 设置管理处 WHERE 编号字 = 777"));
    count.exec();
    EXPECT_EQ(db::scalar(count).toInt(), 1);
}

TEST_F(InterfaceNumbering, APrefixTakenBackNeverIssuesItsNumbersAgain) {
    db::exec(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, 对应部门代号) VALUES ('G2', '02')"));
    for (int n = 5; n <= 7; ++n) ASSERT_EQ(bills::reserveDocumentNumber(QStringLiteral("G1"))->number, n);
    ASSERT_EQ(bills::saveNumbering(QStringLiteral("G1"), QStringLiteral("777"), QStringLiteral("1")), QString());
    ASSERT_EQ(bills::reserveDocumentNumber(QStringLiteral("G1"))->number, 1);

    // Back on 888, by the office that used it or by another one.
    for (const char* office : {"G1", "G2"}) {
        SCOPED_TRACE(office);
        EXPECT_EQ(bills::saveNumbering(QString::fromLatin1(office), QStringLiteral("888"), QStringLiteral("1")),
                  QStringLiteral("起始编号必须大于等于8"));
        EXPECT_EQ(bills::saveNumbering(QString::fromLatin1(office), QStringLiteral("888"), QStringLiteral("7")),
                  QStringLiteral("起始编号必须大于等于8"));
    }
    EXPECT_EQ(*bills::readNumbering(QStringLiteral("G1"))->prefix, 777);
    EXPECT_EQ(bills::saveNumbering(QStringLiteral("G1"), QStringLiteral("888"), QStringLiteral("8")), QString());
    const auto next = bills::reserveDocumentNumber(QStringLiteral("G1"));
    EXPECT_EQ(next->prefix, 888);
    EXPECT_EQ(next->number, 8);

    // 777 went as far as 1 meanwhile; a prefix never used starts anywhere.
    EXPECT_EQ(bills::saveNumbering(QStringLiteral("G2"), QStringLiteral("777"), QStringLiteral("1")),
              QStringLiteral("起始编号必须大于等于2"));
    EXPECT_EQ(bills::saveNumbering(QStringLiteral("G2"), QStringLiteral("666"), QStringLiteral("1")), QString());
}

TEST_F(InterfaceNumbering, APrefixLeftOnOneStationIsNotTakenBackAtOnceOnAnother) {
    for (int n = 5; n <= 7; ++n) ASSERT_EQ(bills::reserveDocumentNumber(QStringLiteral("G1"))->number, n);
    db::exec(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, 对应部门代号) VALUES ('G2', '02')"));
    QString mine;
    const QString theirs = otherStationSaves(QStringLiteral("G1"), QStringLiteral("777"), QStringLiteral("1"), [&] {
        mine = bills::saveNumbering(QStringLiteral("G2"), QStringLiteral("888"), QStringLiteral("1"));
    });
    EXPECT_EQ(theirs, QString());
    EXPECT_EQ(mine, QStringLiteral("起始编号必须大于等于8"));
    EXPECT_FALSE(bills::readNumbering(QStringLiteral("G2"))->prefix);
}

}  // namespace

// Whose an interface file can be is read with the office's own numbering:
// every other prefix that may have named files, with the highest number
// each has issued (an office's start less one, a left prefix's last number),
// an office without a prefix being none and one not yet numbered having
// issued nothing.
TEST_F(InterfaceNumbering, AnExportReadsEveryPrefixThatMayHaveNamedFiles) {
    db::exec(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, 对应部门代号, 编号字, 起始编号) VALUES "
                            "('G2', '01', 88, 123456790), ('G3', '01', NULL, 7), ('G4', '01', 8, NULL)"));
    db::exec(QStringLiteral("INSERT INTO 接口文件已用编号 (编号字, 已用编号) VALUES (777, 41), (889, NULL)"));
    const auto read = bills::readExchangeNumbering(QStringLiteral("G1"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->own.prefix, 888);
    EXPECT_EQ(read->own.highest, 4);
    EXPECT_EQ(read->start, 5);
    QList<std::pair<qint64, qint64>> others;
    for (const auto& p : read->others) others.append({p.prefix, p.highest});
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (QList<std::pair<qint64, qint64>>{{8, -1}, {88, 123456789}, {777, 41}, {889, -1}}));
    EXPECT_FALSE(bills::readExchangeNumbering(QStringLiteral("G3")));
    EXPECT_FALSE(bills::readExchangeNumbering(QStringLiteral("G9")));
}
