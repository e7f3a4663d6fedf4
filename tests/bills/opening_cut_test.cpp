// The invoicing item settings opened while the connection is lost at any
// one of the statements their opening sends: the error is shown, the window
// does not open, and the program is left answering as before.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "bills/frm开票项目设置.h"
#include "common/session.h"
#include "receipts/receipt_seed.h"
#include "support/db_fixture.h"
#include "item_settings_fixture.h"
#include "support/opening_cut.h"

namespace {

class ItemSettingsOpening : public ItemSettingsWindowTest {};

}  // namespace

TEST_F(ItemSettingsOpening, AWindowWhoseOpeningMeetsALostConnectionDoesNotOpen) {
    testsupport::expectOpeningEndsAtItsError(testsupport::modalOpening<frm开票项目设置>([] { bills::openItemSettings(); }));
}
