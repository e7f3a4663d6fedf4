// The invoicing item settings saved, and the export numbering set, with the
// connection cut at each statement from the window's opening on: saved and
// shown as saved, or said not to be and nothing of it written. A panel
// whose values could not be read is not offered for saving.
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "bills/frm开票项目设置.h"
#include "item_settings_fixture.h"
#include "common/session.h"
#include "db/query.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "receipts/receipt_seed.h"
#include "support/cut_matrix.h"
#include "support/db_fixture.h"
#include "support/harness.h"

using Col = frm开票项目设置::Col;

namespace {

QString rowsOfG1() {
    db::Query q(QStringLiteral("SELECT DH, SKDH, SKXM, 税率 FROM 税控盘收费项目设置 WHERE 管理处 = 'G1' ORDER BY DH"));
    q.exec();
    QStringList out;
    while (q.next()) out << QStringList{q.text(0), q.text(1), q.text(2), q.dec(3).toString(1)}.join(u'|');
    db::Query n(QStringLiteral("SELECT 编号字, 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'"));
    n.exec();
    if (n.next()) out << QStringLiteral("numbering %1 %2").arg(n.text(0), n.text(1));
    return out.join(u'\n');
}

class ItemSettingsCuts : public ItemSettingsWindowTest {
protected:

    // Opens the window and chooses office G1, then runs `steps`; `done`
    // reads whether the window shows the save made. The window is used as
    // the receipt window's 开票项目设置 opens it.
    static testsupport::CutAction action(std::function<void(frm开票项目设置&)> steps,
                                         std::function<bool(frm开票项目设置&)> done) {
        auto shownDone = std::make_shared<bool>(false);
        testsupport::CutAction a;
        a.prepare = [] {};
        a.act = [=] {
            *shownDone = false;
            bool shown = false;
            platform::setModalHook([&](platform::Form& f) {
                auto& w = static_cast<frm开票项目设置&>(f);
                shown = true;
                EXPECT_FALSE(testsupport::cutRunShownFailure()) << "the window opened after its opening failed";
                if (testsupport::cutRunShownFailure()) return;
                w.Combo1->setCurrentIndex(0);
                emit w.Combo1->activated(0);
                if (testsupport::cutRunShownFailure()) return;
                steps(w);
                *shownDone = done(w);
            });
            bills::openItemSettings();
            { testsupport::Modals unscriptedFail; }
            if (!shown) EXPECT_TRUE(testsupport::cutRunShownFailure()) << "the window stayed shut without a word";
        };
        a.after = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
        a.shows = [shownDone] { return *shownDone; };
        a.written = rowsOfG1;
        a.loseCommitAnswers = true;
        return a;
    }
};

}  // namespace

TEST_F(ItemSettingsCuts, TheOfficesRowsAreSavedWholeAndReadBack) {
    testsupport::runCutMatrix(action(
                                  [](frm开票项目设置& w) {
                                      w.MSFlexGrid1->setTextMatrix(3, Col::ColSkdh, QStringLiteral("12"));
                                      w.MSFlexGrid1->setTextMatrix(3, Col::ColSkxm, QStringLiteral("水费"));
                                      w.MSFlexGrid1->setTextMatrix(3, Col::ColRate, QStringLiteral("3.5"));
                                      w.Command1->click();
                                  },
                                  [](frm开票项目设置& w) {
                                      return w.Label2[0]->isEnabled() &&
                                             !w.MSFlexGrid1->textMatrix(3, Col::ColId).isEmpty();
                                  }),
                              {3, 6});
}

// The numbering panel shows the office's numbering read from the database;
// one that could not be read is not offered, or saving it would write over
// the stored numbering what the boxes held before.
TEST_F(ItemSettingsCuts, TheExportNumberingIsReadBeforeItIsOfferedAndSavedWhole) {
    db::Query(QStringLiteral("UPDATE 设置管理处 SET 编号字 = 777, 起始编号 = 5 WHERE GYD_DH = 'G1'")).exec();
    testsupport::runCutMatrix(action(
                                  [](frm开票项目设置& w) {
                                      w.Label2[2]->click();
                                      if (testsupport::cutRunShownFailure()) {
                                          EXPECT_TRUE(w.Picture4->isHidden()) << "a numbering not read was offered";
                                          return;
                                      }
                                      EXPECT_EQ(w.Text5[0]->text(), QStringLiteral("777"));
                                      w.Text5[1]->setText(QStringLiteral("30"));
                                      w.Command10->click();
                                  },
                                  [](frm开票项目设置& w) {
                                      return w.Picture4->isHidden() && w.Text5[1]->text() == QStringLiteral("30");
                                  }),
                              {3, 6});
}
