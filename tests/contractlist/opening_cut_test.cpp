// The contract list and the windows it opens, opened while the connection is
// lost at any one of the statements their opening sends: the error is shown
// and the window is not left open with an empty or half-read list.
#include <gtest/gtest.h>

#include "contractlist/frm合同会签提交处理.h"
#include "contractlist/frm合同信息浏览.h"
#include "contract/contract_changes.h"
#include "contractlist/frm合同流转路径修改.h"
#include "db/query.h"
#include "list_window_fixture.h"
#include "platform/form.h"
#include "support/opening_cut.h"

using namespace listtest;

namespace {

}  // namespace

TEST_F(ListWindow, AWindowWhoseOpeningMeetsALostConnectionDoesNotOpen) {
    {
        SCOPED_TRACE("合同管理");
        testsupport::expectOpeningEndsAtItsError(
            {[this] { open(); }, [] { return platform::loadedForm<frm合同管理>() != nullptr; },
             [] { platform::unloadForm<frm合同管理>(); }});
    }
    {
        SCOPED_TRACE("合同信息浏览");
        testsupport::expectOpeningEndsAtItsError(
            {[] { openContractBrowse(QStringLiteral("C1"), QStringLiteral("02")); },
             [] { return platform::loadedForm<frm合同信息浏览>() != nullptr; },
             [] { platform::unloadForm<frm合同信息浏览>(); }});
    }
    {
        SCOPED_TRACE("合同流转路径修改");
        testsupport::expectOpeningEndsAtItsError(
            testsupport::modalOpening<frm合同流转路径修改>([] { openRouteModification(QStringLiteral("C4"), 0); }));
    }
    {
        SCOPED_TRACE("合同会签提交处理");
        testsupport::expectOpeningEndsAtItsError(testsupport::modalOpening<frm合同会签提交处理>(
            [] { openCountersignEditor({QStringLiteral("C5"), QStringLiteral("名"), QStringLiteral("P 采购合同")}); }));
    }
}

TEST_F(ListWindow, AChangeSavedElsewhereThatTheListCannotShowIsNotCalledUnsaved) {
    frm合同管理& w = open();
    QStringList boxes;
    platform::setMsgBoxHandler([&](const platform::MsgBoxRequest& r) {
        boxes << r.text;
        return platform::Answer::Ok;
    });
    const auto shows = [&w](const QString& name) {
        for (int r = 1; r < w.MSFlexGrid1->rows(); ++r)
            for (int c = 0; c < w.MSFlexGrid1->cols(); ++c)
                if (w.MSFlexGrid1->textMatrix(r, c) == name) return true;
        return false;
    };
    // One lost session: the list reads the row again over a new one.
    db::exec(QStringLiteral("UPDATE 合同信息 SET 合同名称 = '改名' WHERE 合同编号 = 'C1'"));
    db::faults::cutAtStatement(1);
    contract::announceContractChanged(QStringLiteral("C1"));
    db::faults::cutAtStatement(0);
    EXPECT_EQ(boxes, QStringList());
    EXPECT_TRUE(shows(QStringLiteral("改名")));

    // The new session lost as well: the change is not called unsaved, and
    // the list opened again is read afresh.
    db::exec(QStringLiteral("UPDATE 合同信息 SET 合同名称 = '再改' WHERE 合同编号 = 'C1'"));
    db::faults::cutAtStatement(1);
    db::faults::onStatement([](int n) {
        if (n == 2) throw db::Error::connectionLost();
    });
    contract::announceContractChanged(QStringLiteral("C1"));
    db::faults::onStatement({});
    db::faults::cutAtStatement(0);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("已经保存"))) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(QStringLiteral("没有保存"))) << boxes[0].toStdString();
    w.activate();
    platform::setMsgBoxHandler({});
    EXPECT_TRUE(shows(QStringLiteral("再改")));
}
