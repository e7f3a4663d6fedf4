#pragma once
// Bill templates, invoicing item settings, accounting subjects and the
// management offices with their interface file numbering.
#include "db/schema.h"

QList<db::Table> billTables();
