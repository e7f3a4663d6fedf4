#include "db/schema.h"
#include "support/db_fixture.h"

void SchemaDbTest::SetUp() {
    DbTest::SetUp();
    db::createAllTables(conn());
}
