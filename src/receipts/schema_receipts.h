#pragma once
// The bill register, receipt records, charge items, bill types and bill books,
// payment methods, the named settings and the web-service failure log.
#include "db/schema.h"

QList<db::Table> receiptTables();
