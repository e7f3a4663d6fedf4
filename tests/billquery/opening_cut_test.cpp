// The bill query opened while the connection is lost at any one of the
// statements its opening sends: the error is shown, the window does not
// open, and the program is left answering as before.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "bill_query_seed.h"
#include "billquery/frm票据查询.h"
#include "support/opening_cut.h"

using namespace billqueryseed;

namespace {

class BillQueryOpening : public BillQueryDb {
protected:
    void TearDown() override {
        platform::unloadForm<frm票据查询>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BillQueryDb::TearDown();
    }
};

}  // namespace

TEST_F(BillQueryOpening, AWindowWhoseOpeningMeetsALostConnectionDoesNotOpen) {
    issued("BK7", "U1", {p1, q1});
    testsupport::expectOpeningEndsAtItsError(
        testsupport::modalOpening<frm票据查询>([] { billquery::openBillQuery(QStringLiteral("C1")); }));
}
