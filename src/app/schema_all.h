#pragma once
// Every table of the system, gathered where the program is put together: the
// data layer knows how to create tables, each subsystem owns its own.
#include <QList>

#include "db/schema.h"

namespace app {

QList<db::Table> allTables();
void createAllTables(db::Connection& c, db::SchemaChanges* changes = nullptr);

}  // namespace app
