#pragma once
// The receipt and payment plans of a contract and its performance nodes.
#include "db/schema.h"

QList<db::Table> planTables();
