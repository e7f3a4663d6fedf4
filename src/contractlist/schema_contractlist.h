#pragma once
// Superior-department links and the supplier-to-department pairs, kept by the
// suite and read by the contract list and the statistics trees.
#include "db/schema.h"

QList<db::Table> contractListTables();
