#pragma once
// The contract register, its types, approval routes, counterparties,
// attachments and the administrative-office countersign documents.
#include "db/schema.h"

QList<db::Table> contractTables();
