// Gathers the table definitions of every subsystem. There are no foreign keys,
// so the order of the tables does not matter.
#include "app/schema_all.h"

#include "app/schema_app.h"
#include "bills/schema_bills.h"
#include "contract/schema_contract.h"
#include "contractlist/schema_contractlist.h"
#include "payments/schema_payments.h"
#include "plans/schema_plans.h"
#include "receipts/schema_receipts.h"
#include "statistics/schema_statistics.h"

namespace app {

QList<db::Table> allTables() {
    QList<db::Table> all;
    all << appTables() << contractTables() << contractListTables() << planTables()
        << receiptTables() << billTables() << paymentTables() << statisticsTables();
    return all;
}

void createAllTables(db::Connection& c, db::SchemaChanges* changes) { db::createTables(c, allTables(), changes); }

}  // namespace app
