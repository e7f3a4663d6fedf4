// The receipt window opened while the connection is lost at any one of the
// statements its opening sends: the error is shown, the window does not
// open, and the program is left answering as before.
#include <gtest/gtest.h>

#include "receipt_window_fixture.h"
#include "support/opening_cut.h"

using namespace receipttest;

TEST_F(ReceiptWindow, AWindowWhoseOpeningMeetsALostConnectionDoesNotOpen) {
    testsupport::expectOpeningEndsAtItsError(testsupport::modalOpening<frm合同收款>([] {
        receipts::openReceipt(QStringLiteral("C1"), QStringLiteral("名称C1"), QStringLiteral("02 财务部"));
    }));
}
