// The office's interface file numbering only moves forward: two workstations
// confirming exports of one office in either order leave it past both.
#include <gtest/gtest.h>

#include "bills/interface_numbering.h"
#include "db/query.h"
#include "support/db_fixture.h"

class InterfaceNumbering : public SchemaDbTest {};

TEST_F(InterfaceNumbering, RisesAndNeverFallsBack) {
    db::Query(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, 对应部门代号, 编号字, 起始编号) VALUES ('G1', '01', 888, 5)")).exec();
    bills::raiseStartNumber(QStringLiteral("G1"), 7);
    EXPECT_EQ(bills::readNumbering(QStringLiteral("G1"))->start, 8);
    // A confirmation of an export that read an older number arrives later.
    bills::raiseStartNumber(QStringLiteral("G1"), 5);
    EXPECT_EQ(bills::readNumbering(QStringLiteral("G1"))->start, 8);
    db::Query(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = NULL")).exec();
    bills::raiseStartNumber(QStringLiteral("G1"), 1);
    EXPECT_EQ(bills::readNumbering(QStringLiteral("G1"))->start, 2);
}
