#include "db/schema.h"
#include "app/schema_all.h"
#include "support/db_fixture.h"

void SchemaDbTest::SetUp() {
    DbTest::SetUp();
    app::createAllTables(conn());
}
