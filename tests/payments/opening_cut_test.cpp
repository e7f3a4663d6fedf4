// The payment window, the voucher printer and the subject windows opened
// while the connection is lost at any one of the statements their opening
// sends: the error is shown and the window is not left open with an empty
// plan, tree or list. The voucher printer alone opens all the same, with
// what it drew before the error: printing reads the form again.
#include <gtest/gtest.h>

#include "payment_seed.h"
#include "payments/frm合同付款处理.h"
#include "payments/frm会计科目浏览.h"
#include "payments/frm会计科目转换.h"
#include "payments/frm财务凭证打印.h"
#include "payments/frm财务科目浏览.h"
#include "platform/form.h"
#include "support/db_fixture.h"
#include "support/opening_cut.h"

using namespace payseed;

namespace {

class PaymentOpenings : public SchemaDbTest {
protected:
    void TearDown() override {
        platform::setModalHook({});
        for (QWidget* w : platform::FormRegistry::all())
            if (auto* f = dynamic_cast<platform::Form*>(w)) f->unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SchemaDbTest::TearDown();
    }
};

template <class W>
testsupport::Opening shown() {
    return {[] { platform::form<W>().showChild(); },
            [] { return platform::loadedForm<W>() && platform::loadedForm<W>()->isVisible(); },
            [] { platform::unloadForm<W>(); }};
}

}  // namespace

TEST_F(PaymentOpenings, AWindowWhoseOpeningMeetsALostConnectionDoesNotOpen) {
    addDepartment(QStringLiteral("0200"), QStringLiteral("C1"));
    addSubject(QStringLiteral("6601"), QStringLiteral("办公费"));
    db::Query form(QStringLiteral("INSERT INTO 报销单表 (报销单编号, 部门代号, 报销日期, 付款方式) VALUES ('F1', '0200', ?, '现金') "
                                  "RETURNING 报销单ID"));
    form.bind(QDate(2024, 3, 5)).exec();
    form.next();
    const long long id = form.toLongLong(0);
    exec(QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 摘要, 科目代号, 金额) VALUES (?, 'x', '6601', 1)"), {id});
    exec(QStringLiteral("INSERT INTO 票据科目转换 (发票科目代号, 发票科目名称, 会计科目代号, 会计科目名称) VALUES ('A1', '甲', '6601', '办公费')"));
    addContract(QStringLiteral("HT-1"));
    addPlanRow(QStringLiteral("HT-1"), QDate::currentDate().addMonths(1), QStringLiteral("100"));
    {
        SCOPED_TRACE("合同付款处理");
        testsupport::expectOpeningEndsAtItsError(testsupport::modalOpening<frm合同付款处理>([] {
            payments::openPaymentWindow({QStringLiteral("HT-1"), QStringLiteral("1"), QStringLiteral("保洁"),
                                         QStringLiteral("100"), QStringLiteral("0200 物业部"), QStringLiteral("6601"),
                                         QStringLiteral("0200 物业部"), QStringLiteral("0200"), QStringLiteral("甲公司"),
                                         QStringLiteral("工行"), QStringLiteral("6222")});
        }));
    }
    {
        SCOPED_TRACE("财务凭证打印");
        auto opening = testsupport::modalOpening<frm财务凭证打印>([id] { payments::openVoucherPrinter(id); });
        opening.opensAfterLosing = [](int) { return true; };
        testsupport::expectOpeningEndsAtItsError(opening);
    }
    {
        SCOPED_TRACE("财务科目浏览");
        testsupport::expectOpeningEndsAtItsError(testsupport::modalOpening<frm财务科目浏览>([] {
            payments::browseFinanceSubjects(QStringLiteral("0200"), QStringLiteral("非预算"), QStringLiteral("办公费"),
                                            QString(), QString());
        }));
    }
    {
        SCOPED_TRACE("会计科目浏览");
        testsupport::expectOpeningEndsAtItsError(shown<frm会计科目浏览>());
    }
    {
        SCOPED_TRACE("会计科目转换");
        testsupport::expectOpeningEndsAtItsError(shown<frm会计科目转换>());
    }
}
