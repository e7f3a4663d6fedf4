#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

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
