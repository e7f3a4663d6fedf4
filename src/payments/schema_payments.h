#pragma once
// Payment records, reimbursement forms with their lines, attachments and
// approval, the approval rules, budgets, income vouchers, expense categories
// and the subject mappings.
#include "db/schema.h"

QList<db::Table> paymentTables();
