// Choosing a management office in the invoicing item settings loads its rows
// at the first choice, made with the mouse as a user makes it.
#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QListWidget>
#include <QTest>

#include "bills/frm开票项目设置.h"
#include "item_settings_fixture.h"
#include "common/session.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "receipts/receipt_seed.h"
#include "support/db_fixture.h"
#include "support/harness.h"

using Col = frm开票项目设置::Col;

namespace {

class ItemSettingsOffice : public ItemSettingsWindowTest {
protected:
    void SetUp() override {
        ItemSettingsWindowTest::SetUp();
        receiptseed::row("设置管理处", {{"GYD_DH", "G2"}, {"GYD_Name", QStringLiteral("二号管理处")}, {"对应部门代号", "02"}});
    }

    // Opens the list with a click and clicks the entry, as a user does.
    static void clickOffice(frm开票项目设置& w, int index) {
        QComboBox& list = *w.Combo1;
        QTest::mouseClick(&list, Qt::LeftButton, {}, list.rect().center());
        QApplication::processEvents();
        QAbstractItemView* view = list.view();
        ASSERT_TRUE(view->isVisible()) << "the list did not open";
        const QRect entry = view->visualRect(view->model()->index(index, list.modelColumn()));
        // The release that ends the opening click is not taken as a choice.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, entry.center());
        QApplication::processEvents();
    }
};

}  // namespace

TEST_F(ItemSettingsOffice, TheOfficeShownIsTheOfficeLoaded) {
    auto& w = platform::form<frm开票项目设置>();
    w.show();
    QApplication::processEvents();
    ASSERT_EQ(w.Combo1->count(), 2);
    ASSERT_EQ(w.Combo1->currentIndex(), -1);

    // One click on the entry loads it.
    clickOffice(w, 0);
    ASSERT_EQ(w.Combo1->currentText().toStdString(), "G1 一号管理处");
    EXPECT_TRUE(w.Command1->isEnabled());
    for (auto* link : w.Label2) EXPECT_TRUE(link->isEnabled());
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, Col::ColSkdh).toStdString(), "SK01");
    EXPECT_FALSE(w.MSFlexGrid1->textMatrix(1, Col::ColId).isEmpty());

    // The list comes to show another office without the choice being
    // reported (the way a first click was lost): its rows are loaded all the
    // same, once the change is over.
    w.Combo1->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, Col::ColSkdh).toStdString(), "");
    EXPECT_TRUE(w.MSFlexGrid1->textMatrix(1, Col::ColId).isEmpty());
    ASSERT_EQ(w.List1->count(), 1);
    EXPECT_EQ(w.List1->item(0)->text().toStdString(), "G1 一号管理处");

    // Back by a click, with the links and the save button still on.
    clickOffice(w, 0);
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, Col::ColSkdh).toStdString(), "SK01");
    EXPECT_TRUE(w.Command1->isEnabled());
}
