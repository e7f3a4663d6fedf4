#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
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

// A path of a few hundred characters without a blank (an export to a name
// of 250 bytes) breaks inside the box, so that its end, the file's name, is
// seen; a text without such a run is shown as it is.
TEST(MsgBox, ALongPathIsBrokenWithinTheBox) {
    const QString name = QString(240, u'a') + QStringLiteral("尾.xlsx");
    const QString text = QStringLiteral("工作簿已保存到“/home/u/导出/%1”，但没有能打开它的程序。").arg(name);
    auto box = platform::makeMessageBox({text, QStringLiteral("提示"), platform::Buttons::Ok, platform::Icon::Information});
    box->show();
    QCoreApplication::processEvents();
    QString shown = box->text();
    EXPECT_EQ(shown.remove(QChar(0x200B)), text);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->geometry().right(), box->width());
    EXPECT_LT(box->width(), box->screen()->availableGeometry().width());
    // Every piece between two places to break fits the label's width.
    const QFontMetrics fm(label->font());
    for (const QString& piece : box->text().split(QRegularExpression(QStringLiteral("[\\x{200B}“”，]"))))
        EXPECT_LE(fm.horizontalAdvance(piece), label->contentsRect().width()) << piece.toStdString();

    const QString ordinary = QStringLiteral("无法打开数据库文件“/tmp/x/contract.db”：文件不存在，可能已被移走或删除。");
    auto plain = platform::makeMessageBox({ordinary, QStringLiteral("提示"), platform::Buttons::Ok, platform::Icon::None});
    EXPECT_EQ(plain->text(), ordinary);
}
