// Gathers the table definitions of every subsystem. There are no foreign keys,
// so the order of the tables does not matter.
#include "app/schema_app.h"
#include "bills/schema_bills.h"
#include "contract/schema_contract.h"
#include "contractlist/schema_contractlist.h"
#include "db/schema.h"
#include "payments/schema_payments.h"
#include "plans/schema_plans.h"
#include "receipts/schema_receipts.h"
#include "statistics/schema_statistics.h"

namespace db {

QList<Table> allTables() {
    QList<Table> all;
    all << appTables() << contractTables() << contractListTables() << planTables()
        << receiptTables() << billTables() << paymentTables() << statisticsTables();
    return all;
}

void createAllTables(Connection& c, SchemaChanges* changes) { createTables(c, allTables(), changes); }

}  // namespace db
