// The print-file export of a batch of invoices: the grid of five-row blocks,
// the popups, the batch check and workbook, the assignment of bills and the
// batch completion.
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QPushButton>

#include "db/query.h"
#include "print_export_fixture.h"
#include "receipts/frm合同收款.h"

using namespace printtest;
using printexport::BatchPrintRecord;
using receiptseed::bill;
using receiptseed::book;

namespace {

// The test and the window work on the same batch object: what a test changes here, the window
// reads at its next step, and what the window assigns can be read back here.
printexport::BatchPrintRecords& records() { return printexport::batchPrintRecords(); }

// Fills invoices 1 to count with complete data, each with one closed detail line; invoice 2 gets
// 付款方2, 200.00 and the line 租金2,200.00,备注. It sets every field that the batch check cases clear,
// so calling it again repairs them. It leaves the bill fields alone.
void fillRecords(int count) {
    records().dimension(count);
    for (int n = 1; n <= count; ++n) {
        BatchPrintRecord& r = records().at(n);
        r.BillingItem = QStringLiteral("0706 租赁业");
        r.PayerType = QStringLiteral("1 单位");
        r.PayerMobile = QStringLiteral("1380000000%1").arg(n % 10);
        r.PayerIdType = QStringLiteral("6 身份证");
        r.PayerIdNumber = QStringLiteral("11010119900307777%1").arg(n % 10);
        r.PayerName = QStringLiteral("付款方%1").arg(n);
        r.TotalAmount = QStringLiteral("%1.00").arg(n * 100);
        // The closing bar matters: detailLines drops a line without one, and the invoice would
        // then have no details.
        r.DetailLines = QStringLiteral("租金%1,%2.00,备注|").arg(n).arg(n * 100);
    }
}

QString textOf(const platform::GridModel& g, int r, int c) { return g.textMatrix(r, c); }

// A detail line is item, amount and remark parted by commas and ended by a bar.
TEST(BatchDetailLines, OnlyClosedLinesCountAndAtMostFive) {
    EXPECT_EQ(printexport::detailLines(QStringLiteral("a,1,x|b,2,y|")).size(), 2u);
    // The second line lacks its closing bar, so it is dropped whole rather than read as a partial
    // line.
    const auto open = printexport::detailLines(QStringLiteral("a,1,x|b,2,y"));
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].item, QStringLiteral("a"));
    EXPECT_EQ(open[0].amount, QStringLiteral("1"));
    EXPECT_EQ(open[0].remark, QStringLiteral("x"));
    // Six closed lines go in and five come out, which is as many as an invoice's five-row block in
    // the grid can show.
    EXPECT_EQ(printexport::detailLines(QStringLiteral("a,1,|b,2,|c,3,|d,4,|e,5,|f,6,|")).size(), 5u);
    EXPECT_TRUE(printexport::detailLines(QString()).empty());
}

class PrintBatch : public PrintExport {
protected:
    // Brings the window into batch mode with the given number of invoices. The records and
    // Picture7Tag must be set before activate, because activation builds the grid from them. The
    // reference is to the one loaded form, so it ends when the form is unloaded.
    frm打印文件导出& batchWindow(int invoices) {
        writeTemplate(template_);
        keepSettings();
        fillRecords(invoices);
        auto& w = platform::form<frm打印文件导出>();
        w.PJLX = QStringLiteral("09");
        w.PJLXMC = QStringLiteral("打印导出");
        w.Picture7Tag = QStringLiteral("批处理");
        w.activate();
        return w;
    }
};

// Eleven rows are row 0 and two blocks of five: invoice 1 has rows 1 to 5, invoice 2 rows 6 to 10.
// A block keeps its five rows even when it has fewer lines.
TEST_F(PrintBatch, TwoInvoicesMakeElevenRowsOfFiveRowBlocks) {
    auto& w = batchWindow(2);
    records().at(1).DetailLines = QStringLiteral("一,1,x|二,2,y|");
    w.activate();  // each activation builds the grid from the records again
    const platform::GridModel& g = *w.MSFlexGrid1;
    ASSERT_EQ(g.rows(), 11);
    EXPECT_FALSE(w.Picture7->isHidden());
    for (int r = 1; r <= 10; ++r) {
        const int n = r <= 5 ? 1 : 2;
        EXPECT_EQ(textOf(g, r, 0), QString::number(n)) << r;
        // Columns 1 and 5 hold as many spaces as the number of the block's first row, one for
        // invoice 1 and six for invoice 2. The text looks empty but is equal within a block and
        // different between blocks, so merging joins a block's cells without running into the next
        // one.
        EXPECT_EQ(textOf(g, r, 1), QString(n == 1 ? 1 : 6, u' ')) << r;
        EXPECT_EQ(textOf(g, r, 5), QString(n == 1 ? 1 : 6, u' ')) << r;
    }
    EXPECT_EQ(textOf(g, 1, 2), QStringLiteral("一"));
    EXPECT_EQ(textOf(g, 2, 3), QStringLiteral("2"));
    EXPECT_TRUE(textOf(g, 3, 2).isEmpty());
    EXPECT_EQ(textOf(g, 6, 2), QStringLiteral("租金2"));
    // Only the first row of each block is looked at, as the picture belongs to the merged cell.
    // Column 1 shows the payer from the start; column 5 has no picture until a bill is assigned.
    for (int f : {1, 6}) {
        w.MSFlexGrid1->setRow(f);
        w.MSFlexGrid1->setCol(1);
        EXPECT_FALSE(w.MSFlexGrid1->cellPicture().isNull()) << f;
        w.MSFlexGrid1->setCol(5);
        EXPECT_TRUE(w.MSFlexGrid1->cellPicture().isNull()) << f;
    }
    EXPECT_TRUE(g.mergeCol(0) && g.mergeCol(1) && g.mergeCol(5));
    // Row 1 is the first row of invoice 1, so the assignment of bills would start with the first
    // invoice.
    EXPECT_EQ(w.BatchResumeRow, 1);
}

TEST_F(PrintBatch, PayerPopupWritesTheRecordOnlyOnSave) {
    auto& w = batchWindow(2);
    // cellPicture reads the current cell, so row and column are set first. The picture is kept to
    // compare with the one drawn after the save.
    const QImage before = [&] { w.MSFlexGrid1->setRow(6); w.MSFlexGrid1->setCol(1); return w.MSFlexGrid1->cellPicture(); }();
    // Column 5 opens nothing before the bills are assigned.
    w.MSFlexGrid1->setRow(7);
    w.MSFlexGrid1->setCol(5);
    w.MSFlexGrid1_Click();
    EXPECT_TRUE(w.Picture11->isHidden());
    // The current row is still 7, the second row of the block for rows 6 to 10, so the click must
    // find invoice 2 from a row that is not the block's first.
    w.MSFlexGrid1->setCol(1);
    w.MSFlexGrid1_Click();
    EXPECT_FALSE(w.Picture8->isHidden());
    EXPECT_EQ(w.Picture8Tag, QStringLiteral("2"));
    EXPECT_EQ(w.Text15[2]->text(), QStringLiteral("付款方2"));
    w.Text15[2]->setText(QStringLiteral("改名"));
    // The cancel button, double-clicked as its image buttons take it.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the popup's state can be checked on the
    // next line without running an event loop.
    QCoreApplication::sendEvent(w.Picture9[1], &dbl);
    EXPECT_TRUE(w.Picture8->isHidden());
    EXPECT_EQ(records().at(2).PayerName, QStringLiteral("付款方2"));
    w.MSFlexGrid1_Click();
    w.Text15[2]->setText(QStringLiteral("新付款方"));
    w.Picture9_DblClick(2);  // the payer type list
    w.List5->setCurrentRow(0);
    w.List5_Click();
    w.Picture9_DblClick(0);  // save
    EXPECT_TRUE(w.Picture8->isHidden());
    EXPECT_EQ(records().at(2).PayerName, QStringLiteral("新付款方"));
    // The record held 1 单位 before; row 0 of the list replaces it with 0 个人 once the popup is
    // saved.
    EXPECT_EQ(records().at(2).PayerType, QStringLiteral("0 个人"));
    w.MSFlexGrid1->setRow(6);
    w.MSFlexGrid1->setCol(1);
    // Saving must also redraw the block's picture, otherwise the grid would go on showing the old
    // payer.
    EXPECT_NE(w.MSFlexGrid1->cellPicture(), before);
}

TEST_F(PrintBatch, TheBatchCheckStopsAtTheFirstFault) {
    auto& w = batchWindow(3);
    // Each case damages a full set of three invoices in one way and names the box expected. The
    // first case clears both type and name of invoice 2 and expects the message for the type,
    // which fixes the order of those two checks.
    struct Case { const char* what; std::function<void()> change; const char* message; };
    const Case cases[] = {
        {"no payer type nor name", [] { records().at(2).PayerType.clear(); records().at(2).PayerName.clear(); }, "第2份发票的收款方式没有选择"},
        {"no payer name", [] { records().at(3).PayerName.clear(); }, "第3份发票没有输入付款方名称"},
        {"no id type", [] { records().at(1).PayerIdType.clear(); }, "第1份发票没有选择付款方证件"},
        {"amount without item", [] { records().at(3).DetailLines = QStringLiteral(",5.00,|"); }, "第3份发票明细数据不完整"},
        // Without a line the next invoice would overwrite its fields.
        {"no detail line", [] { records().at(2).DetailLines.clear(); }, "第2份发票没有明细数据"},
    };
    for (const Case& c : cases) {
        // Refilling undoes the damage of the case before; otherwise an earlier fault could be
        // reported in place of the one under test.
        fillRecords(3);
        c.change();
        w.activate();
        testsupport::Boxes boxes;
        boxes.expect(QString::fromUtf8(c.message));
        EXPECT_FALSE(w.P数据合法性检查()) << c.what;
    }
    fillRecords(3);
    w.activate();
    // The records are complete again here, so the refusal can only come from the emptied field of
    // the window itself.
    w.Text3->clear();
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("请选择开票项目及发票种类"));
    EXPECT_FALSE(w.P数据合法性检查());
}

TEST_F(PrintBatch, TheBatchWorkbookHoldsEveryLineOfEveryInvoice) {
    auto& w = batchWindow(2);
    // The middle line is closed but empty, so it gets no row: 三月 follows 一月 directly in row 3, and
    // invoice 2 starts in row 4.
    records().at(1).DetailLines = QStringLiteral("一月,100.00,|,,|三月,300.00,补|");
    w.activate();
    {
        testsupport::Boxes boxes;
        // The expected text stops before the file's extension, which is checked separately below.
        boxes.expect(QStringLiteral("打印文件已保存为：") + folder_ + QStringLiteral("批处理票据打印文件"));
        w.Command4->click();
    }
    EXPECT_TRUE(w.ExportFilePath.endsWith(QStringLiteral(".xlsx")));
    const ExportSheet out(w.ExportFilePath);
    EXPECT_EQ(out.at("A2"), QStringLiteral("1"));
    EXPECT_EQ(out.at("B2"), QStringLiteral("10000004 广东省地方税收通用发票（电子-单联平推式）"));
    EXPECT_EQ(out.at("C2"), QStringLiteral("0706 租赁业"));
    EXPECT_EQ(out.at("F2"), QStringLiteral("付款方1"));
    EXPECT_EQ(out.at("H2"), QStringLiteral("110101199003077771"));
    // The @ format marks the cell as text. Excel keeps only 15 significant digits of a number, so
    // an 18-digit id stored as one would lose its last digits.
    EXPECT_EQ(out.format("H2"), QStringLiteral("@"));
    // The lines of invoice 1 now add up to 400.00, yet its total stays 100.00: the export does not
    // sum the lines.
    EXPECT_EQ(out.at("I2"), QStringLiteral("100.00"));
    EXPECT_TRUE(out.at("J2").isEmpty());
    EXPECT_EQ(out.at("K2"), QStringLiteral("一月"));
    EXPECT_TRUE(out.at("A3").isEmpty());  // a further line of invoice 1
    EXPECT_EQ(out.at("K3"), QStringLiteral("三月"));
    EXPECT_EQ(out.at("M3"), QStringLiteral("补"));
    EXPECT_EQ(out.at("A4"), QStringLiteral("2"));
    EXPECT_EQ(out.at("F4"), QStringLiteral("付款方2"));
    EXPECT_EQ(out.at("K4"), QStringLiteral("租金2"));
    EXPECT_TRUE(out.at("A5").isEmpty());
}

// Gives the batch tests two books of the same kind, A with five bills and B with ten, so that
// seven invoices exhaust A and need B, while two or three fit into B alone.
class BatchBills : public PrintBatch {
protected:
    void SetUp() override {
        PrintBatch::SetUp();
        book("A", "09", "02", "I1");
        for (int i = 1; i <= 5; ++i) a_ << bill("A", QStringLiteral("A%1").arg(i));
        book("B", "09", "02", "I1");
        // Numbers are padded to two digits, B01 to B10, so that their order as text is also their
        // order as numbers. b_[i - 1] is the database ID of bill i.
        for (int i = 1; i <= 10; ++i) b_ << bill("B", QStringLiteral("B%1").arg(i, 2, 10, QChar(u'0')));
    }
    // Only opens the choice of books and picks one, index 0 for A and 1 for B. No invoice has a
    // bill until Command10 is pressed or clicked afterwards.
    void assign(frm打印文件导出& w, int bookIndex) {
        w.Command1_Click();
        w.Combo1->setCurrentIndex(bookIndex);
        w.Combo1_Click();
    }
    QList<qint64> a_, b_;
};

TEST_F(BatchBills, AnEmptyBookMovesTheAssignmentOnToTheNextBook) {
    auto& w = batchWindow(7);
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("请选择票据簿"));
        w.Command10_Click();
    }
    assign(w, 0);
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("A 打印导出 的票据已经用完，请选择另外的票据簿"));
        w.Command10_Click();
    }
    EXPECT_EQ(w.Picture7Tag, QStringLiteral("pclok"));
    // Five invoices took the five bills of A, so the assignment resumes at row 5 * 5 + 1 = 26, the
    // first row of invoice 6.
    EXPECT_EQ(w.BatchResumeRow, 26);
    // The window has moved on to book B by itself, which is why the second Command10_Click below
    // needs no new choice.
    EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("B 打印导出"));
    EXPECT_FALSE(w.Picture6->isHidden());
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(records().at(n).BillBookNo, QStringLiteral("A"));
        EXPECT_EQ(records().at(n).BillNo, QStringLiteral("A%1").arg(n));
        EXPECT_EQ(records().at(n).BillId, QString::number(a_[n - 1]));
    }
    EXPECT_TRUE(records().at(6).BillId.isEmpty());
    w.Command10_Click();
    EXPECT_TRUE(w.Picture6->isHidden());
    EXPECT_EQ(records().at(6).BillNo, QStringLiteral("B01"));
    EXPECT_EQ(records().at(7).BillNo, QStringLiteral("B02"));
    EXPECT_EQ(records().at(7).BillBookNo, QStringLiteral("B"));
    // Row 31 is 6 * 5 + 1, the first row of invoice 7, the last one to get its bill.
    w.MSFlexGrid1->setRow(31);
    w.MSFlexGrid1->setCol(5);
    EXPECT_FALSE(w.MSFlexGrid1->cellPicture().isNull());
}

TEST_F(BatchBills, TheBillPopupRefusesABillAnotherInvoiceHolds) {
    auto& w = batchWindow(2);
    assign(w, 1);  // book B
    w.Command10_Click();
    // After the assignment the payer data no longer open; the bills do.
    w.MSFlexGrid1->setRow(6);
    w.MSFlexGrid1->setCol(1);
    w.MSFlexGrid1_Click();
    EXPECT_TRUE(w.Picture8->isHidden());
    w.MSFlexGrid1->setCol(5);
    w.MSFlexGrid1_Click();
    ASSERT_FALSE(w.Picture11->isHidden());
    EXPECT_EQ(w.Text17[0]->text(), QStringLiteral("B02"));
    w.Picture9_DblClick(4);
    EXPECT_FALSE(w.List6->isHidden());
    {
        // Invoice 1 holds B01, so choosing it for invoice 2 is refused and the popup keeps showing
        // B02.
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("B01号票据已经被选择，请选择其他编号票据"));
        w.List6->setCurrentRow(0);
        w.List6_Click();
    }
    EXPECT_EQ(w.Text17[0]->text(), QStringLiteral("B02"));
    w.List6->setCurrentRow(1);  // its own bill is fine
    w.List6_Click();
    // Row 4 is the fifth bill, B05, whose ID is b_[4].
    w.List6->setCurrentRow(4);
    w.List6_Click();
    w.Text17[1]->setText(QStringLiteral("实印5"));
    w.Picture9_DblClick(5);  // save
    EXPECT_EQ(records().at(2).BillNo, QStringLiteral("B05"));
    EXPECT_EQ(records().at(2).BillId, QString::number(b_[4]));
    EXPECT_EQ(records().at(2).ActualBillNo, QStringLiteral("实印5"));
    // The same number in another book is another bill.
    records().at(1).BillBookNo = QStringLiteral("A");
    // Invoice 1 is given the number B07 by hand, first under book A and then under B, while
    // invoice 2 is the one in the popup. Only the second is a conflict, since book and number must
    // both match.
    records().at(1).BillNo = QStringLiteral("B07");
    w.Picture11Tag = QStringLiteral("2");
    EXPECT_FALSE(w.票据冲突(QStringLiteral("B07")));
    records().at(1).BillBookNo = QStringLiteral("B");
    EXPECT_TRUE(w.票据冲突(QStringLiteral("B07")));
}

// A bill is its book and its number. After book A ran out and book B was
// chosen, the popup's list still holds A's bills, all of them held already;
// and a popup saved without a new choice keeps its invoice's own book.
TEST_F(BatchBills, ThePopupComparesTheBookEachInvoiceHolds) {
    auto& w = batchWindow(7);
    assign(w, 0);  // book A, five bills for seven invoices
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("的票据已经用完"));
        w.Command10_Click();
    }
    ASSERT_EQ(w.Combo1->currentText(), QStringLiteral("B 打印导出"));
    // A failed ASSERT inside this lambda leaves only the lambda, not the test, so the steps after
    // the call still run.
    const auto openBill = [&](int n) {
        w.MSFlexGrid1->setRow(printexport::blockFirstRow(n));
        w.MSFlexGrid1->setCol(5);
        w.MSFlexGrid1_Click();
        ASSERT_FALSE(w.Picture11->isHidden());
    };
    // Looks a bill up by its text, because its row depends on which books' bills the list holds at
    // that moment. A number that is not found is recorded as a failure and nothing is clicked.
    const auto pick = [&](const QString& number) {
        for (int i = 0; i < w.List6->count(); ++i)
            if (w.List6->textAt(i) == number) {
                w.List6->setCurrentRow(i);
                w.List6_Click();
                return;
            }
        ADD_FAILURE() << "not in the list: " << number.toStdString();
    };
    openBill(6);
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("A1号票据已经被选择，请选择其他编号票据"));
        pick(QStringLiteral("A1"));
        EXPECT_TRUE(boxes.allShown());
    }
    w.Picture9_DblClick(6);

    w.Command10_Click();  // book B for invoices 6 and 7
    ASSERT_EQ(records().at(6).BillNo, QStringLiteral("B01"));
    openBill(2);
    w.Picture9_DblClick(5);  // saved as it was: still A2 of book A
    EXPECT_EQ(records().at(2).BillBookNo, QStringLiteral("A"));
    EXPECT_EQ(records().at(2).BillNo, QStringLiteral("A2"));
    openBill(2);
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("B01号票据已经被选择"));
        pick(QStringLiteral("B01"));
        EXPECT_TRUE(boxes.allShown());
    }
    pick(QStringLiteral("B05"));
    w.Picture9_DblClick(5);
    // The new choice must change book, number and ID together; B05 left under book A would name a
    // bill that does not exist.
    EXPECT_EQ(records().at(2).BillBookNo, QStringLiteral("B"));
    EXPECT_EQ(records().at(2).BillNo, QStringLiteral("B05"));
    EXPECT_EQ(records().at(2).BillId, QString::number(b_[4]));
}

// Choosing the used-up book again gives out none of the bills the earlier
// invoices hold, although they are still free in the database.
TEST_F(BatchBills, ABookChosenAgainDoesNotGiveOutBillsTheBatchHolds) {
    auto& w = batchWindow(7);
    assign(w, 0);
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("的票据已经用完"));
        w.Command10_Click();
    }
    // Running out moved the choice on to B, so index 0 goes back to the used-up A on purpose.
    w.Combo1->setCurrentIndex(0);
    w.Combo1_Click();
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("A 打印导出 的票据已经用完，请选择另外的票据簿"));
        w.Command10_Click();
        EXPECT_TRUE(boxes.allShown());
    }
    // The failed second try neither moves the resume row nor touches invoices 6 and 7, so the next
    // press still starts at invoice 6.
    EXPECT_EQ(w.BatchResumeRow, 26);
    EXPECT_TRUE(records().at(6).BillId.isEmpty());
    EXPECT_TRUE(records().at(7).BillId.isEmpty());
    w.Command10_Click();  // book B, chosen again for the rest
    EXPECT_EQ(records().at(6).BillNo, QStringLiteral("B01"));
    EXPECT_EQ(records().at(7).BillNo, QStringLiteral("B02"));
}

TEST_F(BatchBills, CompletionRefusesOneBillForTwoInvoices) {
    auto& w = batchWindow(3);
    assign(w, 1);
    w.Command10_Click();
    // Book, number and ID are all copied, making invoice 3 hold exactly the bill of invoice 1.
    // Their printed numbers differ, which must not hide the clash.
    records().at(3).BillBookNo = records().at(1).BillBookNo;
    records().at(3).BillNo = records().at(1).BillNo;
    records().at(3).BillId = records().at(1).BillId;
    records().at(1).ActualBillNo = QStringLiteral("实印1");
    records().at(3).ActualBillNo = QStringLiteral("实印3");
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("第3份发票的B01号票据已经被第1份发票选择，请选择其他编号票据"));
        w.Command13->click();
        EXPECT_TRUE(boxes.allShown());
    }
    EXPECT_EQ(platform::loadedForm<frm打印文件导出>(), &w);
    // Counts over the whole table: the refusal must leave no printed number behind, not even for
    // the invoices that had no clash.
    db::Query q(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 实际票据编号 IS NOT NULL"));
    q.exec();
    EXPECT_EQ(db::scalar(q).toInt(), 0);
}

TEST_F(BatchBills, CompletionRecordsTheWholeBatchOrNothing) {
    auto& w = batchWindow(3);
    w.tag = QStringLiteral("前台收款");
    // Completion reports back by setting the tag of a button on this form, which is checked at the
    // end, so the form has to be loaded beforehand.
    platform::form<frm合同收款>();  // the opener, loaded
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("打印文件已保存为："));
        w.Command4->click();
    }
    // The path is copied because a successful completion unloads the window, and w must not be
    // read after that.
    const QString file = w.ExportFilePath;
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("第1份票据没有确认票据编号"));
        w.Command13->click();
    }
    assign(w, 1);
    w.Command10_Click();
    records().at(2).ActualBillNo = QStringLiteral("实印");
    const QString third = records().at(3).BillId;
    // The bill number stays in the record; a missing ID alone is enough for the invoice to count
    // as unconfirmed.
    records().at(3).BillId.clear();
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("第3份票据没有确认票据编号"));
        w.Command13->click();
    }
    records().at(3).BillId = third;

    // A bill taken meanwhile: nothing of the batch is recorded.
    db::Query issue(QStringLiteral("UPDATE 票据 SET 作废日期 = ? WHERE ID = ?"));
    // b_[2] is B03, the bill of the last invoice. With the fault at the end of the batch, anything
    // already written for the earlier invoices has to be undone as well.
    issue.bind(QDateTime(QDate(2024, 3, 1), QTime(8, 0))).bind(b_[2]).exec();
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("第3份发票的票据 B03 已被他人开具或作废"));
        w.Command13->click();
    }
    // Reads the printed number from the database on each call, so it shows what was stored and not
    // what the records in memory say.
    auto actual = [](qint64 id) {
        db::Query q(QStringLiteral("SELECT 实际票据编号 FROM 票据 WHERE ID = ?"));
        q.bind(id).exec();
        q.next();
        return q.value(0);
    };
    // Invoice 2 is the one with a printed number to store, so its bill would show a batch recorded
    // in part. The export file also stays, as the batch can still be completed.
    EXPECT_TRUE(actual(b_[1]).isNull());
    EXPECT_TRUE(QFile::exists(file));

    db::Query back(QStringLiteral("UPDATE 票据 SET 作废日期 = NULL WHERE ID = ?"));
    back.bind(b_[2]).exec();
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("打印处理完成！"));
        w.Command13->click();
    }
    // Invoice 1 was given no printed number. That does not stop the completion; the column simply
    // stays null.
    EXPECT_TRUE(actual(b_[0]).isNull());
    EXPECT_EQ(actual(b_[1]).toString(), QStringLiteral("实印"));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(platform::loadedForm<frm打印文件导出>(), nullptr);
    auto* receipt = platform::loadedForm<frm合同收款>();
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(frm合同收款::tagOf(receipt->Command16), QStringLiteral("批处理完成"));
    // Unloaded by hand, since this test loaded it and the form would otherwise still be there for
    // the next one.
    platform::unloadForm<frm合同收款>();
    // The records keep what the window gave them, for the opener.
    EXPECT_EQ(records().at(3).BillNo, QStringLiteral("B03"));
}

// With no batch set up, reaching for its records ends in run-time error 9, subscript out of range,
// and the user sees that as a box.
TEST_F(PrintExport, BatchCompletionWithoutABatchSaysSo) {
    auto& w = platform::form<frm打印文件导出>();
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("9 下标越界"));
    w.Command13->click();
}

}  // namespace
