// The plan editor driven as a user drives it.
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QRadioButton>
#include <tuple>

#include "plan_editor_fixture.h"
#include "platform/msgbox.h"

using namespace planseed;
using platform::Answer;

namespace {
// The seed helpers take one of these to choose the table, so a test can fill or check the receipt
// and the payment plan side by side.
const plans::PlanTable& R = plans::PlanTable::receipt();
const plans::PlanTable& P = plans::PlanTable::payment();
const QString kToday = values::formatDate(QDate::currentDate());
}  // namespace

TEST_F(PlanEditor, AnEmptyPlanOpensInAddModeAndSavesTypedRowsOnce) {
    open([](Window& w) {
        EXPECT_EQ(w.windowTitle(), "合同收款计划设置");
        EXPECT_EQ(w.contractNumber(), "HT-001");
        EXPECT_EQ(w.Label1->text(), "HT-001 保洁服务合同");
        EXPECT_EQ(w.Frame1->title(), "收款信息");
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(0, 2).trimmed(), "收款日期");
        // Six displayed columns plus the ID, which is kept in the grid at width 0 and tells a
        // stored row from a new one: it is empty until the row has been saved.
        EXPECT_EQ(w.MSFlexGrid1->cols(), 7);
        EXPECT_EQ(w.MSFlexGrid1->colWidth(Window::ColId), 0);
        EXPECT_EQ(w.Command2->text(), "取消新增");
        EXPECT_TRUE(w.Text1->text().isEmpty());
        EXPECT_EQ(w.DTPicker1->date(), QDate::currentDate());

        type(w, QDate(2009, 3, 1), "500", "首付");
        EXPECT_EQ(w.Text2->text(), "500");  // the amount is copied into the balance
        w.Command1->click();
        type(w, QDate(2009, 9, 1), "500.5");
        w.Command1->click();
        ASSERT_EQ(dataRows(w), 2);
        EXPECT_EQ(row(w, 1), "1|HT-001|2009-03-01|500|500|首付");
        EXPECT_EQ(row(w, 2), "2|HT-001|2009-09-01|500.5|500.5|");
        EXPECT_TRUE(w.addMode());

        testsupport::Boxes boxes;
        boxes.expect("计划保存完成").expect("计划保存完成");
        // Command1 only puts rows into the grid; this click writes them to the table and fills in
        // their IDs.
        w.Command8->click();
        const QString id1 = w.MSFlexGrid1->textMatrix(1, Window::ColId);
        EXPECT_FALSE(id1.isEmpty());
        // The second save finds the IDs in place and updates. Had it inserted again, the ID would
        // differ and the table would hold four rows, not two.
        w.Command8->click();
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, Window::ColId), id1);
        EXPECT_EQ(boxes.shown().front().title, platform::programTitle());
    });
    EXPECT_EQ(storedPlan(R, "HT-001"), (QStringList{"2009-03-01|500.00|500.00|首付", "2009-09-01|500.50|500.50|-"}));
    EXPECT_EQ(countRows(P.table), 0);
}

TEST_F(PlanEditor, AStoredPlanIsListedByDateWithTheLastRowInTheEditor) {
    // Seeded later date first, so the order in the grid must come from the date and not from the
    // ID. The receipt row for the same contract must not appear.
    addPlanRow(P, "HT-001", QDate(2009, 6, 1), "0.5", QVariant(), "验收后");
    addPlanRow(P, "HT-001", QDate(2009, 1, 1), "100", "80");
    addPlanRow(R, "HT-001", QDate(2009, 1, 1), "1");
    Opening o;
    o.category = QString();  // any category but 收款合同 is the payment plan
    open(o, [](Window& w) {
        EXPECT_EQ(w.windowTitle(), "合同付款计划设置");
        EXPECT_EQ(w.Label3->text(), "付款金额");
        EXPECT_EQ(w.Frame1->title(), "付款信息");
        ASSERT_EQ(dataRows(w), 2);
        EXPECT_EQ(row(w, 1), "1|HT-001|2009-01-01|100|80|");
        EXPECT_EQ(row(w, 2), "2|HT-001|2009-06-01|0.5||验收后");
        EXPECT_EQ(w.MSFlexGrid1->row(), 2);
        // On opening, the editor shows the amount in its own format, .50, while the grid cell says
        // 0.5. The date picker stays at today, although the row loaded is dated 2009-06-01; a
        // click on a row does load its date.
        EXPECT_EQ(w.Text1->text(), ".50");
        EXPECT_EQ(w.Text2->text(), "");
        EXPECT_EQ(w.Text3->toPlainText(), "验收后");
        EXPECT_EQ(w.DTPicker1->date(), QDate::currentDate());
        EXPECT_FALSE(w.addMode());

        // A click loads a row; 计划确定 then rewrites it.
        w.MSFlexGrid1->clickCell(1, 2);
        EXPECT_EQ(w.DTPicker1->date(), QDate(2009, 1, 1));
        EXPECT_EQ(w.Text1->text(), "100");
        EXPECT_EQ(w.Text2->text(), "80");
        w.Text1->setText("120");
        w.Command1->click();
        // The balance was 80. Typing 120 as the amount copies it into the balance, so both cells
        // change.
        EXPECT_EQ(row(w, 1), "1|HT-001|2009-01-01|120|120|");
        EXPECT_EQ(dataRows(w), 2);
    });
}

TEST_F(PlanEditor, ABlankAmountIsRefusedInTheWordsOfTheMode) {
    for (const QString& category : {QStringLiteral("收款合同"), QStringLiteral("付款合同")}) {
        Opening o;
        o.category = category;
        open(o, [&](Window& w) {
            testsupport::Boxes boxes;
            // The full text is compared below as well, since expect also accepts a fragment of the
            // message.
            const QString text = category == "收款合同" ? "请输入收款金额！" : "请输入付款金额！";
            boxes.expect(text);
            w.Text1->setText("   ");
            w.Command1->click();
            EXPECT_EQ(boxes.shown().at(0).text, text);
            EXPECT_EQ(boxes.shown().at(0).title, platform::programFileTitle());
            EXPECT_EQ(dataRows(w), 0);
        });
    }
}

TEST_F(PlanEditor, AClearedBalanceIsStoredAsNullAndShownEmpty) {
    open([](Window& w) {
        type(w, QDate(2009, 3, 1), "300");
        // Must follow type, which fills the balance with 300 by way of the amount. Left empty it
        // means no balance, not zero, and shows as an empty cell when the plan is opened again.
        w.Text2->clear();
        w.Command1->click();
        testsupport::Boxes boxes;
        boxes.expect("计划保存完成");
        w.Command8->click();
    });
    EXPECT_EQ(storedPlan(R, "HT-001"), QStringList{"2009-03-01|300.00|-|-"});
    open([](Window& w) { EXPECT_EQ(row(w, 1), "1|HT-001|2009-03-01|300||"); });
}

TEST_F(PlanEditor, AFailedSaveWritesNothingAndLeavesTheGridUnsaved) {
    const long long kept = addPlanRow(R, "HT-001", QDate(2009, 1, 1), "100", "100");
    open([&](Window& w) {
        w.MSFlexGrid1->clickCell(1, 1);
        w.Text1->setText("90");
        // Changes row 1 in the grid only, so the failed save below has a changed row, a new row
        // and a bad row before it.
        w.Command1->click();
        w.Command2->click();  // add mode
        type(w, QDate(2009, 2, 1), "200");
        w.Command1->click();
        // The grid takes any amount that is not blank. Whether it is a number is checked on
        // saving, and the message then names the row and the text.
        type(w, QDate(2009, 3, 1), "三百");
        w.Command1->click();

        testsupport::Boxes boxes;
        boxes.expect("第3行的收款金额“三百”不是数字");
        w.Command8->click();
        EXPECT_EQ(boxes.shown().at(0).title, platform::programFileTitle());
        // Row 2 was valid, yet it has no ID after the failure: a save takes all rows or none, and
        // the grid must not claim a row the table lacks.
        EXPECT_TRUE(w.MSFlexGrid1->textMatrix(2, Window::ColId).isEmpty());

        // Put right, the same rows save.
        w.MSFlexGrid1->clickCell(3, 1);
        // Clicking row 3 made it the row being edited, so Command1 corrects it and no fourth row
        // is added.
        w.Text1->setText("300");
        w.Command1->click();
        boxes.expect("计划保存完成");
        w.Command8->click();
        // Row 1 was updated under the ID it was seeded with, not deleted and written anew.
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, Window::ColId), QString::number(kept));
        EXPECT_FALSE(w.MSFlexGrid1->textMatrix(3, Window::ColId).isEmpty());
    });
    EXPECT_EQ(storedPlan(R, "HT-001"), (QStringList{"2009-01-01|90.00|90.00|-", "2009-02-01|200.00|200.00|-",
                                                    "2009-03-01|300.00|300.00|-"}));
}

TEST_F(PlanEditor, DeletingRowsRenumbersAndDeletesOnlyStoredOnes) {
    addPlanRow(R, "HT-001", QDate(2009, 1, 1), "100", "100");
    addPlanRow(R, "HT-001", QDate(2009, 2, 1), "200", "200", "二");
    addPlanRow(R, "HT-001", QDate(2009, 3, 1), "300", "300", "三");
    open([&](Window& w) {
        testsupport::Boxes boxes;
        w.MSFlexGrid1->clickCell(2, 1);
        // The question names the row by its date. No must leave all three rows alone.
        boxes.expect("确定要删除2009-02-01的收/付款计划吗？", Answer::No);
        w.Command3->click();
        EXPECT_EQ(dataRows(w), 3);

        boxes.expect("确定要删除2009-02-01的收/付款计划吗？", Answer::Yes);
        w.Command3->click();
        ASSERT_EQ(dataRows(w), 2);
        // The March row moves up, is renumbered from 3 to 2 and is loaded into the editor, so a
        // later Command1 would rewrite the row that is shown.
        EXPECT_EQ(row(w, 2), "2|HT-001|2009-03-01|300|300|三");
        EXPECT_EQ(w.MSFlexGrid1->row(), 2);
        EXPECT_EQ(w.Text3->toPlainText(), "三");
        EXPECT_FALSE(w.addMode());
        EXPECT_EQ(boxes.shown().back().title, platform::programFileTitle());

        // A row only in the grid goes without touching the table.
        w.Command2->click();
        // Added in add mode and never saved, so the row has no ID. It is also the row Command3
        // then asks about, without a click on it.
        type(w, QDate(2009, 4, 1), "400");
        w.Command1->click();
        boxes.expect("2009-04-01", Answer::Yes);
        w.Command3->click();
        EXPECT_EQ(dataRows(w), 2);
    });
    // Command8 was not clicked in this test: deleting a stored row takes it out of the table at
    // once.
    EXPECT_EQ(storedPlan(R, "HT-001"), (QStringList{"2009-01-01|100.00|100.00|-", "2009-03-01|300.00|300.00|三"}));
}

TEST_F(PlanEditor, DeletingTheOnlyRowInAddModeLeavesAddMode) {
    addPlanRow(R, "HT-001", QDate(2009, 1, 1), "100", "100");
    open([](Window& w) {
        // Add mode does not stop Command3 from working on the selected row, which here is the only
        // one.
        w.Command2->click();
        ASSERT_TRUE(w.addMode());
        testsupport::Boxes boxes;
        boxes.expect("确定要删除", Answer::Yes);
        w.Command3->click();
        EXPECT_EQ(dataRows(w), 0);
        EXPECT_FALSE(w.addMode());

        // With no row to rewrite, 计划确定 adds one below the untouched header.
        type(w, QDate(2009, 5, 1), "50");
        w.Command1->click();
        EXPECT_EQ(row(w, 1), "1|HT-001|2009-05-01|50|50|");
        // The header is checked because with no data rows the selection could fall on row 0, and a
        // rewrite there would overwrite the column titles.
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(0, 1).trimmed(), "合同编号");
    });
    // The stored row is gone, and the 50 typed afterwards was confirmed into the grid but not
    // saved, so closing dropped it.
    EXPECT_TRUE(storedPlan(R, "HT-001").isEmpty());
}

TEST_F(PlanEditor, TheGenerationPanelOffersTheMethodsByAmountAndRows) {
    open([](Window& w) {
        EXPECT_FALSE(w.Picture1->isVisible());
        EXPECT_EQ(w.Text8->text(), "0");
        w.Command5->click();
        EXPECT_TRUE(w.Picture1->isVisible());
        // The total is taken from the contract amount only when the panel opens; before that the
        // box says 0.
        EXPECT_EQ(w.Text8->text(), "1000");
        for (QRadioButton* o : w.Option4) EXPECT_TRUE(o->isEnabled());
        EXPECT_TRUE(w.Option4[1]->isChecked());
        EXPECT_TRUE(w.frame4->isEnabled());
        EXPECT_FALSE(w.Frame2->isEnabled());
        EXPECT_EQ(w.DTPicker2->date(), QDate(2009, 1, 1));
        EXPECT_EQ(w.DTPicker3->date(), QDate(2009, 12, 31));
        w.Command5->click();
        EXPECT_FALSE(w.Picture1->isVisible());
    });

    Opening o;
    // With its comma the amount is not read as a number, so the total becomes 0. Methods 0 and 2
    // are closed and method 3, the long-term one, is chosen instead.
    o.amount = QStringLiteral("1,000");
    open(o, [](Window& w) {
        w.Command5->click();
        EXPECT_TRUE(w.Picture1->isVisible());
        EXPECT_EQ(w.Text8->text(), "0");
        EXPECT_FALSE(w.Option4[0]->isEnabled());
        EXPECT_FALSE(w.Option4[2]->isEnabled());
        EXPECT_TRUE(w.Option4[3]->isChecked());
        EXPECT_TRUE(w.Frame5->isEnabled());
        EXPECT_FALSE(w.frame4->isEnabled());
    });

    addPlanRow(R, "HT-001", QDate(2009, 1, 1), "100", "100");
    open([](Window& w) {
        testsupport::Boxes boxes;
        // One click brings two boxes: No to the long-term question leads to the warning about
        // existing rows, and the panel stays closed. Yes opens it with only the long-term method
        // to work with.
        boxes.expect("本合同是否是长期合同", Answer::No).expect("你已经设置了至少一条计划");
        w.Command5->click();
        EXPECT_FALSE(w.Picture1->isVisible());
        EXPECT_EQ(boxes.shown().at(1).text, "你已经设置了至少一条计划，如采用自动生成计划的功能可能会出现数据冲突。\n"
                                            "你可以先清除计划再生成新的计划");
        boxes.expect("本合同是否是长期合同", Answer::Yes);
        w.Command5->click();
        EXPECT_TRUE(w.Picture1->isVisible());
        EXPECT_TRUE(w.Option4[3]->isChecked());
        EXPECT_FALSE(w.Option4[1]->isEnabled());
    });
}

TEST_F(PlanEditor, PeriodOptionsOpenTheNodeInputs) {
    // Two nodes for the contract under test and one for another, which must not reach the list.
    addNode("HT-001", "进场", QDate(2009, 2, 1));
    addNode("HT-001", "验收", QDate(2009, 11, 15));
    addNode("HT-002", "别的合同", QDate(2009, 5, 1));
    open([](Window& w) {
        ASSERT_EQ(w.List1->count(), 2);
        EXPECT_EQ(w.List1->textAt(0), "进场");
        EXPECT_EQ(w.List1->textAt(1), "验收");
        // isEnabledTo(Frame2) asks for the control's own state and leaves the frame out of
        // account. The frame is closed for the method chosen on opening, so isEnabled would be
        // false for everything in it.
        EXPECT_TRUE(w.Option1[3]->isEnabledTo(w.Frame2));
        EXPECT_FALSE(w.List1->isEnabledTo(w.Frame2));
        // The frame around them opens and closes with its method; these
        // are the controls' own states.
        w.Command5->click();
        w.Option4[3]->click();
        // Choosing among the long-term options opens the node list and the ratio box too, though
        // they belong to Frame2; the period option clicked further down closes them again.
        w.Option1[5]->click();  // 按年 of the long-term frame
        EXPECT_TRUE(w.List1->isEnabledTo(w.Frame2));
        EXPECT_TRUE(w.Text9->isEnabledTo(w.Frame2));
        w.Option4[2]->click();
        w.Option1[0]->click();  // 按月 of the period frame
        EXPECT_FALSE(w.List1->isEnabledTo(w.Frame2));
        EXPECT_FALSE(w.Text9->isEnabledTo(w.Frame2));

        // Nodes: the chosen entries' dates with the typed ratios.
        w.Option1[3]->click();
        w.List1->item(0)->setSelected(true);
        w.List1->item(1)->setSelected(true);
        // One ratio for each chosen node, in list order: 30/70 of the total 1000 gives 300.00 on
        // 2009-02-01 and 700.00 on 2009-11-15. A successful run also closes the panel.
        w.Text9->setText("30/70");
        w.Command6->click();
        EXPECT_FALSE(w.Picture1->isVisible());
        ASSERT_EQ(dataRows(w), 2);
        EXPECT_EQ(row(w, 1), "1|HT-001|2009-02-01|300.00|300.00|");
        EXPECT_EQ(row(w, 2), "2|HT-001|2009-11-15|700.00|700.00|");
    });

    Opening o;
    // HT-003 is a contract without nodes: the list is empty, and the option that plans by nodes is
    // closed.
    o.number = QStringLiteral("HT-003");
    open(o, [](Window& w) {
        EXPECT_EQ(w.List1->count(), 0);
        EXPECT_FALSE(w.Option1[3]->isEnabledTo(w.Frame2));
    });
}

TEST_F(PlanEditor, GeneratedRowsAreSavedAsDatesAndAmounts) {
    open([](Window& w) {
        w.Command5->click();
        w.Option4[0]->click();
        w.Text10->setText("5");
        w.Check1->setChecked(true);
        w.Combo1->setCurrentIndex(2);
        {
            // A box that is more than a number makes no plan of the number it begins with.
            testsupport::Boxes boxes;
            for (const auto& [box, text, message] : {std::tuple{w.Text4, "3次", "计划次数“3次”不是数字"},
                                                     std::tuple{w.Text8, "1000x", "总金额“1000x”不是数字"}}) {
                // Each box gets its good value back before the next round, so the second message
                // can only come from the total.
                const QString kept = box->text();
                box->setText(QString::fromUtf8(text));
                boxes.expect(QString::fromUtf8(message));
                w.Command6->click();
                EXPECT_EQ(dataRows(w), 0) << text;
                EXPECT_TRUE(w.Picture1->isVisible());
                box->setText(kept);
            }
            EXPECT_TRUE(boxes.allShown());
        }
        // Three rows over 2009 fall four months apart, in January, May and September. 1000 / 3 is
        // rounded to 333.33 and the last row takes the rest, 1000 - 2 × 333.33 = 333.34, so the
        // rows add up to the total.
        w.Text4->setText("3");
        w.Command6->click();
        EXPECT_FALSE(w.Picture1->isVisible());
        ASSERT_EQ(dataRows(w), 3);
        // The day stands in the grid as typed, 2009-01-5. Saving reads it as a date, and the table
        // has 2009-01-05.
        EXPECT_EQ(row(w, 1), "1|HT-001|2009-01-5|333.33|333.33|");
        EXPECT_EQ(row(w, 3), "3|HT-001|2009-09-5|333.34|333.34|");
        EXPECT_TRUE(w.MSFlexGrid1->textMatrix(1, Window::ColId).isEmpty());
        testsupport::Boxes boxes;
        boxes.expect("计划保存完成");
        w.Command8->click();
    });
    EXPECT_EQ(storedPlan(R, "HT-001"), (QStringList{"2009-01-05|333.33|333.33|-", "2009-05-05|333.33|333.33|-",
                                                    "2009-09-05|333.34|333.34|-"}));

    // Generating over a saved plan keeps the saved rows beside the new ones.
    open([](Window& w) {
        testsupport::Boxes boxes;
        boxes.expect("本合同是否是长期合同", Answer::Yes);
        w.Command5->click();
        // Starts on the 31st on purpose: February 2010 has no such day, so the second row falls on
        // its last, the 28th. These dates are shown with slashes, and saving has to accept that
        // form too.
        w.DTPicker4->setValue(QDate(2010, 1, 31));
        w.Text6->setText("2");
        w.Text5->setText("500");
        w.Command6->click();
        EXPECT_EQ(row(w, 1), "1|HT-001|2010/01/31|500.00|500.00|");
        EXPECT_EQ(row(w, 2), "2|HT-001|2010/02/28|500.00|500.00|");
        boxes.expect("计划保存完成");
        w.Command8->click();
    });
    // Three rows from the first run plus two from this one. Generating replaced what the grid
    // showed but deleted nothing from the table.
    EXPECT_EQ(storedPlan(R, "HT-001").size(), 5);
    EXPECT_EQ(storedPlan(R, "HT-001").last(), "2010-02-28|500.00|500.00|-");
}

TEST_F(PlanEditor, ARefusedGenerationLeavesAnEmptyGridAndTheOpenPanel) {
    addPlanRow(R, "HT-001", QDate(2009, 1, 1), "100", "100");
    open([](Window& w) {
        testsupport::Boxes boxes;
        // The second message comes from Command6, because the amount for each row, Text5, was left
        // blank.
        boxes.expect("本合同是否是长期合同", Answer::Yes).expect("请输入计划每次金额");
        w.Command5->click();
        w.Command6->click();
        EXPECT_EQ(boxes.shown().at(1).title, platform::programFileTitle());
        // The grid is emptied before the inputs are checked, so a refused run leaves no rows
        // showing. The stored row is untouched and appears again when the plan is next opened.
        EXPECT_EQ(dataRows(w), 0);
        EXPECT_TRUE(w.Picture1->isVisible());
        w.Command7->click();
        EXPECT_FALSE(w.Picture1->isVisible());

        // 清空计划 has no rows to ask about, although the table still has one.
        w.Command9->click();
    });
    EXPECT_EQ(storedPlan(R, "HT-001").size(), 1);
}

TEST_F(PlanEditor, ClearingThePlanRemovesRowsTheGridNoLongerShows) {
    addPlanRow(R, "HT-001", QDate(2009, 1, 1), "100", "100");
    addPlanRow(R, "HT-002", QDate(2009, 1, 1), "100", "100");
    open([](Window& w) {
        testsupport::Boxes boxes;
        boxes.expect("本合同是否是长期合同", Answer::Yes);
        w.Command5->click();
        w.Text5->setText("50");
        w.Command6->click();
        // The single row is the generated one. The stored row is now only in the table, which is
        // the state this test needs.
        ASSERT_EQ(dataRows(w), 1);

        boxes.expect("确定要删除吗？", Answer::No);
        w.Command9->click();
        EXPECT_EQ(dataRows(w), 1);
        boxes.expect("确定要删除吗？", Answer::Yes);
        w.Command9->click();
        // Clearing deletes by contract and not by the IDs in the grid: the hidden row of HT-001
        // goes as well, and HT-002 keeps its own.
        EXPECT_EQ(dataRows(w), 0);
        EXPECT_FALSE(w.addMode());
        EXPECT_TRUE(w.Text1->text().isEmpty());
    });
    EXPECT_TRUE(storedPlan(R, "HT-001").isEmpty());
    EXPECT_EQ(storedPlan(R, "HT-002").size(), 1);
}

TEST_F(PlanEditor, ASaveKeepsABalanceBookedWhileTheEditorWasOpen) {
    const long long id = addPlanRow(R, "HT-001", QDate(2009, 1, 1), "100", "100");
    open([&](Window& w) {
        // Stands for a receipt booked from elsewhere: the table now says 40, while the open grid
        // still shows the 100 it loaded.
        db::exec(QStringLiteral("UPDATE 合同收款计划表 SET 余额 = 40 WHERE ID = %1").arg(id));
        w.Command2->click();  // 新增计划
        type(w, QDate(2009, 2, 1), "50");
        w.Command1->click();
        testsupport::Boxes boxes;
        boxes.expect("计划保存完成");
        w.Command8->click();
    });
    // Row 1 was not edited, so saving must not put its outdated 100 back over the 40. Only the new
    // row is written with the balance from the grid.
    EXPECT_EQ(storedPlan(R, "HT-001"), (QStringList{"2009-01-01|100.00|40.00|-", "2009-02-01|50.00|50.00|-"}));
}

TEST_F(PlanEditor, ABookedRowIsNotDeleted) {
    const long long id = addPlanRow(R, "HT-001", QDate(2009, 1, 1), "100", "100");
    // A receipt record that refers to the plan row is enough to protect it; the row's balance is
    // still the full 100.
    db::Query(QStringLiteral("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) VALUES (?, 60)")).bind(id).exec();
    open([&](Window& w) {
        testsupport::Boxes boxes;
        // The question comes first and the refusal only after Yes. No click on a row is needed,
        // since opening selects the last one.
        boxes.expect("确定要删除2009-01-01", Answer::Yes).expect(plans::planHasRecordsMessage());
        w.Command3->click();
        EXPECT_EQ(dataRows(w), 1);
        boxes.expect("确定要删除吗", Answer::Yes).expect(plans::planHasRecordsMessage());
        // Clearing the whole plan is refused on the same ground, and the grid keeps its row too.
        w.Command9->click();
        EXPECT_EQ(dataRows(w), 1);
    });
    EXPECT_EQ(storedPlan(R, "HT-001").size(), 1);
}

TEST_F(PlanEditor, ChangesNotYetConfirmedAreWrittenBeforeTheGridIsUsed) {
    addPlanRow(R, "HT-001", QDate(2009, 1, 1), "100", "100");
    addPlanRow(R, "HT-001", QDate(2009, 2, 1), "200", "200");
    open([](Window& w) {
        // A click on another row writes the changes into the row shown first.
        w.MSFlexGrid1->clickCell(1, 2);
        // Command1 is deliberately not clicked: the click on row 2 must carry the 120 into row 1
        // before it loads the 200.
        w.Text1->setText("120");
        w.MSFlexGrid1->clickCell(2, 2);
        EXPECT_EQ(row(w, 1), "1|HT-001|2009-01-01|120|120|");
        EXPECT_EQ(w.Text1->text(), "200");

        // An amount that cannot be written stops the click; the editor keeps
        // its row and what was typed.
        testsupport::Boxes boxes;
        w.Text1->setText(" ");
        boxes.expect("请输入收款金额！");
        w.MSFlexGrid1->clickCell(1, 2);
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(w.Text1->text(), " ");
        // The date is still that of row 2. Had the click gone through, it would be 2009-01-01, and
        // the blank amount would stand beside another row's data.
        EXPECT_EQ(w.DTPicker1->date(), QDate(2009, 2, 1));

        // 计划保存 takes the changes, and so it does a row typed in add mode.
        w.Text1->setText("250");
        boxes.expect("计划保存完成");
        w.Command8->click();
        w.Command2->click();
        ASSERT_TRUE(w.addMode());
        // Typed but not confirmed. Saving must add it as row 3 first; otherwise the message would
        // report success while the typed row was lost.
        type(w, QDate(2009, 3, 1), "300");
        boxes.expect("计划保存完成");
        w.Command8->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(dataRows(w), 3);
    });
    // All three changes reached the table although Command1 was never clicked: 120 by way of the
    // row click, 250 and 300 by way of the two saves.
    EXPECT_EQ(storedPlan(R, "HT-001"),
              (QStringList{"2009-01-01|120.00|120.00|-", "2009-02-01|250.00|250.00|-", "2009-03-01|300.00|300.00|-"}));
}
