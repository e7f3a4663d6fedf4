#pragma once
// Organisation, permission and settings tables of the suite that the frame
// reads (and, for SystemSetup, writes).
#include "db/schema.h"

QList<db::Table> appTables();
