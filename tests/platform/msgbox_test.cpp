#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>

#include "platform/msgbox.h"
#include "support/harness.h"

using platform::Answer;

TEST(MsgBox, ScriptedAnswersAreReturnedInOrderWithTheProgramTitle) {
    testsupport::Boxes boxes;
    boxes.expect("删除", Answer::Yes).expect("完成");
    EXPECT_TRUE(platform::askYesNo(QStringLiteral("确定要删除吗？")));
    platform::inform(QStringLiteral("删除操作完成！"), QStringLiteral("提示"));
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].title, platform::programTitle());
    EXPECT_EQ(boxes.shown()[1].title, QStringLiteral("提示"));
}

TEST(MsgBox, AnUnscriptedBoxFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(platform::inform(QStringLiteral("意外")), "unscripted message box");
}

TEST(MsgBox, TheBoxIsWideEnoughForItsWholeTitle) {
    const QString title = QStringLiteral("合同收付款计划设置——计划生成失败的提示");
    auto box = platform::makeMessageBox({QStringLiteral("完成"), title, platform::Buttons::Ok, platform::Icon::None});
    box->show();
    QCoreApplication::processEvents();
    QFont bold = box->font();
    bold.setBold(true);
    EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(title) + 100);
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
}
