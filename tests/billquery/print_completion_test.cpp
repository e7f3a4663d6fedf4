// The print-file export's bill books, free numbers, void and the recording
// of the printed bill of a single invoice.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "db/query.h"
#include "print_export_fixture.h"
#include "receipts/frm合同收款.h"
#include "support/lost_for_good.h"

using namespace printtest;
using receiptseed::bill;
using receiptseed::book;

namespace {

QVariant column(qint64 id, const QString& col) {
    db::Query q(QStringLiteral("SELECT %1 FROM 票据 WHERE ID = ?").arg(col));
    q.bind(id).exec();
    return q.next() ? q.value(0) : QVariant();
}

class PrintCompletion : public PrintExport {
protected:
    void SetUp() override {
        PrintExport::SetUp();
        // Own book P1 (3 free of type 09), a written-off and a used-up book;
        // department 03 shares its books P3 and P2 with 02.
        book("P1", "09", "02", "I1");
        ids_ << bill("P1", "0003") << bill("P1", "0001") << bill("P1", "0002");
        bill("P1", "0000", {{"开票日期", QDate(2024, 1, 2)}});
        book("PX", "09", "02", "I1", {{"核销日期", QDate(2024, 1, 1)}});
        bill("PX", "0001");
        book("PU", "09", "02", "I1");
        bill("PU", "0001", {{"作废日期", QDateTime(QDate(2024, 1, 2), QTime(9, 0))}});
        book("P3", "09", "03", "I3");
        bill("P3", "0001");
        book("P2", "09", "03", "I3");
        bill("P2", "0001");
        bill("P2", "0002");
        book("Q1", "01", "02", "I1");
        bill("Q1", "0001");
        receiptseed::row(QStringLiteral("票据共用设置"), {{"共用部门编号", "02"}, {"领用部门编号", " 03 "}});
    }

    frm打印文件导出& exported() {
        writeTemplate(template_);
        keepSettings();
        auto& w = platform::form<frm打印文件导出>();
        w.PJLX = QStringLiteral("09");
        w.PJLXMC = QStringLiteral("打印导出");
        w.Text6->setText(QStringLiteral("甲公司"));
        w.Text12[0]->setText(QStringLiteral("租金"));
        w.Text12[5]->setText(QStringLiteral("100"));
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("打印文件已保存为："));
        w.Command4->click();
        return w;
    }

    void choose(frm打印文件导出& w, int index) {
        w.Combo1->setCurrentIndex(index);
        w.Combo1_Click();
    }

    QList<qint64> ids_;  // P1's 0003, 0001, 0002
};

TEST_F(PrintCompletion, BooksListOwnThenSharedWithTheirFreeCounts) {
    auto& w = exported();
    w.Command1->click();
    EXPECT_FALSE(w.Picture6->isHidden());
    ASSERT_EQ(w.Combo1->count(), 3);
    EXPECT_EQ(w.Combo1->itemText(0), QStringLiteral("P1 打印导出"));
    EXPECT_EQ(w.Combo1->itemText(1), QStringLiteral("P2 打印导出"));
    EXPECT_EQ(w.Combo1->itemText(2), QStringLiteral("P3 打印导出"));
    EXPECT_EQ(w.Combo1->dataAt(0), 3);
    EXPECT_EQ(w.Combo1->dataAt(1), 2);
    EXPECT_EQ(w.Combo1->currentIndex(), -1);
    EXPECT_EQ(w.Label1[7]->text(), QStringLiteral("票据张数："));

    choose(w, 0);
    EXPECT_EQ(w.Label1[7]->text(), QStringLiteral("票据剩余张数：3"));
    EXPECT_EQ(w.Text16->text(), QStringLiteral("0001"));  // in number order
    ASSERT_EQ(w.List4->count(), 3);
    EXPECT_EQ(w.List4->dataAt(0), ids_[1]);
    EXPECT_TRUE(w.Command12->isEnabled());
    w.Command11->click();
    EXPECT_FALSE(w.List4->isHidden());
    w.Command11->click();
    EXPECT_TRUE(w.List4->isHidden());

    // Voiding the misprinted bill: by the user's staff number, as 打印错误.
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("确定要作废 0001 这张票据？"), platform::Answer::Yes);
        w.Command12->click();
    }
    EXPECT_FALSE(column(ids_[1], QStringLiteral("作废日期")).isNull());
    EXPECT_EQ(column(ids_[1], QStringLiteral("作废原因")).toString(), QStringLiteral("打印错误"));
    EXPECT_EQ(column(ids_[1], QStringLiteral("作废人")).toString(), QStringLiteral("E1"));
    EXPECT_EQ(w.Label1[7]->text(), QStringLiteral("票据剩余张数：2"));
    EXPECT_EQ(w.Combo1->dataAt(0), 2);
    EXPECT_TRUE(w.Text16->text().isEmpty());
    EXPECT_FALSE(w.Command12->isEnabled());
    EXPECT_EQ(w.List4->currentRow(), 0);
    EXPECT_EQ(w.List4->textAt(0), QStringLiteral("0002"));

    // A bill someone issued meanwhile is not voided.
    w.List4->setCurrentRow(0);
    w.List4_Click();
    db::Query issue(QStringLiteral("UPDATE 票据 SET 开票日期 = ? WHERE ID = ?"));
    issue.bind(QDate(2024, 2, 1)).bind(ids_[2]).exec();
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("确定要作废 0002 这张票据？"), platform::Answer::Yes)
            .expect(QStringLiteral("票据 0002 已被他人开具或作废"));
        w.Command12->click();
    }
    EXPECT_TRUE(column(ids_[2], QStringLiteral("作废日期")).isNull());
    EXPECT_EQ(w.List4->count(), 1);  // only 0003 is still free
}

// A void whose list is read afterwards over a session lost for good is told
// as saved, not as "没有保存"; and a book whose numbers could not be read,
// chosen or after the void, is not left chosen with the number picked before.
TEST_F(PrintCompletion, AVoidWhoseListCannotBeReadIsToldSavedAndNoBookStaysChosenOverNothing) {
    auto& w = exported();
    testsupport::expectTruthWhenLostForGood(
        {[&] {
             db::exec(QStringLiteral("UPDATE 票据 SET 作废日期 = NULL, 作废原因 = NULL, 作废人 = NULL "
                                     "WHERE 入库单编号 = 'P1'"));
             w.Command1_Click();
             choose(w, 0);
         },
         [&] {
             w.Command12_Click();
             if (testsupport::lostForGoodShownSavedUnread()) {
                 EXPECT_EQ(w.Combo1->currentIndex(), -1);
                 EXPECT_TRUE(w.Text16->text().isEmpty());
                 EXPECT_FALSE(w.Command12->isEnabled());
             }
         },
         [] {
             db::Query q(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'P1' AND 作废日期 IS NOT NULL"));
             q.exec();
             return db::scalar(q).toInt() > 0;
         }});

    // A book chosen while the connection is lost.
    db::exec(QStringLiteral("UPDATE 票据 SET 作废日期 = NULL WHERE 入库单编号 = 'P1'"));
    choose(w, 0);
    ASSERT_FALSE(w.Text16->text().isEmpty());
    {
        testsupport::Boxes boxes;
        boxes.expect(db::readLostLead());
        db::faults::cutAtStatement(1);
        choose(w, 1);
        db::faults::cutAtStatement(0);
        EXPECT_TRUE(boxes.allShown());
    }
    EXPECT_EQ(w.Combo1->currentIndex(), -1);
    EXPECT_TRUE(w.Text16->text().isEmpty());
    EXPECT_FALSE(w.Command12->isEnabled());
    choose(w, 1);
    EXPECT_GT(w.List4->count(), 0);
}

TEST_F(PrintCompletion, ConfirmRecordsTheBillThenDeletesTheFileAndHandsTheKeyBack) {
    auto& w = exported();
    w.tag = QStringLiteral("前台收款");
    platform::form<frm合同收款>();  // the opener, loaded
    const QString file = w.ExportFilePath;
    ASSERT_TRUE(QFile::exists(file));
    w.Command1->click();
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("请选择票据簿"));
        w.Command10->click();
    }
    choose(w, 0);

    // Issued by someone else meanwhile: nothing recorded, the file kept.
    db::Query issue(QStringLiteral("UPDATE 票据 SET 开票日期 = ? WHERE ID = ?"));
    issue.bind(QDate(2024, 2, 1)).bind(ids_[1]).exec();
    w.Text2->setText(QStringLiteral("A-77"));
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("票据 0001 已被他人开具或作废"));
        w.Command10->click();
    }
    EXPECT_TRUE(column(ids_[1], QStringLiteral("实际票据编号")).isNull());
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(platform::loadedForm<frm打印文件导出>(), &w);

    // The next free bill: recorded, the file gone, the key handed back.
    w.LoadBillNumbers();
    EXPECT_EQ(w.Text16->text(), QStringLiteral("0002"));
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("打印处理完成！"));
        w.Command10->click();
    }
    EXPECT_EQ(column(ids_[2], QStringLiteral("实际票据编号")).toString(), QStringLiteral("A-77"));
    EXPECT_TRUE(column(ids_[2], QStringLiteral("开票日期")).isNull());  // the opener issues it
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(platform::loadedForm<frm打印文件导出>(), nullptr);
    auto* receipt = platform::loadedForm<frm合同收款>();
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(frm合同收款::tagOf(receipt->Command16), QStringLiteral("P1,0002,%1").arg(ids_[2]));
    platform::unloadForm<frm合同收款>();
}

TEST_F(PrintCompletion, AnEmptyPrintedNumberIsNullAndAMissingFileIsNoFailure) {
    auto& w = exported();
    QFile::remove(w.ExportFilePath);  // removed by hand
    w.Command1->click();
    choose(w, 0);
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("打印处理完成！"));
        w.Command10->click();
    }
    EXPECT_TRUE(column(ids_[1], QStringLiteral("实际票据编号")).isNull());
    EXPECT_EQ(platform::loadedForm<frm合同收款>(), nullptr);  // no tag: nothing handed back
}

}  // namespace
