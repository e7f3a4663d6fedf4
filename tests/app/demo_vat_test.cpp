// The VAT invoice path on the demonstration organisation, as the README walks
// it for 1004: the office's interface folders set, an invoice exported for a
// charge of the office, the invoicing software's reply put into the
// write-back folder, and the invoice it reports located in the office's book
// of 增值税普通发票.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <thread>

#include "app/demo_organisation.h"
#include "bills/frm增值税发票打印.h"
#include "bills/vat_files.h"
#include "common/session.h"
#include "db/query.h"
#include "db/schema.h"
#include "platform/controls.h"
#include "platform/settings.h"
#include "receipts/bill_choice.h"
#include "receipts/bill_windows.h"
#include "support/db_fixture.h"
#include "support/harness.h"
#include "support/poll_until.h"

namespace {

// Every test starts from the demonstration organisation committed to the test database, a session
// of user 1004 in department 0201, and four empty exchange folders that the office's settings file
// names. What lives outside the database (the window, that file and the session) is undone in
// TearDown.
class DemoVat : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        {
            db::Transaction tx;
            app::createDemoOrganisation(QDate::currentDate());
            tx.commit();
        }
        // The copy is taken before the session is changed, so that TearDown can put back exactly
        // what was there.
        saved_ = session();
        session().SessionUserCode = QStringLiteral("1004");
        session().SessionUserName = QStringLiteral("赵强");
        session().SessionDeptCode = QStringLiteral("0201");
        for (const char* name : {"export", "back", "backup", "manual"}) QDir(dir_.path()).mkdir(QString::fromLatin1(name));
        // What 开票项目设置 → 接口文件目录设置 writes for the office.
        bills::writeSettingLines(cfg(), {folder("export"), folder("back"), folder("backup"), folder("manual")});
    }
    void TearDown() override {
        platform::unloadForm<frm增值税发票打印>();
        // The settings file lies in the program folder, not in dir_, so it does not go away with
        // the temporary directory.
        QFile::remove(cfg());
        session() = saved_;
        SchemaDbTest::TearDown();
    }
    static QString cfg() {
        // The office is written here exactly as in the officeText the second test fills in; the
        // two must stay the same.
        return bills::interfaceFolderFile(platform::programFolder(), QStringLiteral("GL01 阳光花园管理处"));
    }
    QString folder(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir_;
    Session saved_;
};

}  // namespace

TEST_F(DemoVat, TheOfficeHasABookOfVatInvoicesWithFreeNumbers) {
    const QStringList books = receipts::openBillBooks(QStringLiteral("01"), QStringLiteral("增值税普通发票"),
                                                      QStringLiteral("0201"));
    ASSERT_EQ(books.size(), 1);
    const QString book = receipts::typeKey(books[0]);
    const auto free = receipts::freeBills(book);
    ASSERT_FALSE(free.isEmpty());
    EXPECT_EQ(free.first().number, QStringLiteral("00000001"));
    // The head office's departments share the office's books.
    EXPECT_EQ(receipts::openBillBooks(QStringLiteral("01"), QStringLiteral("增值税普通发票"), QStringLiteral("01")),
              books);
}

TEST_F(DemoVat, AnInvoiceTheSoftwareReportsIsLocatedInTheOfficesBook) {
    receipts::VatInvoiceFill fill;
    fill.invoiceTypeCaption = QStringLiteral("发票类型：01 增值税普通发票");
    fill.officeText = QStringLiteral("GL01 阳光花园管理处");
    fill.itemRowCount = 2;
    // The amounts agree with each other: 10000.00 / 1.06 = 9433.962264 as the unit price, 9433.96
    // net for a quantity of 1, and 566.04 tax, which add up to 10000.00.
    fill.items << std::array<QString, 9>{QStringLiteral("物业管理服务"), "物业服务费", "", "1", "9433.962264",
                                         "9433.96", "0.06", "566.04", "3040802"};
    fill.buyer = {QStringLiteral("阳光花园业主委员会"), "", "", "", ""};
    fill.totalsCaption = QStringLiteral("价税合计：10000.00元     税额：566.04元");

    testsupport::Boxes boxes;
    auto& w = platform::form<frm增值税发票打印>();
    w.replyWait = std::chrono::milliseconds(5000);
    w.fill(fill);
    const int type = w.Combo1->findText(QStringLiteral("01 增值税普通发票"));
    ASSERT_GE(type, 0);
    boxes.expect(QStringLiteral("您选择了01 增值税普通发票"), platform::Answer::No);
    w.Combo1->setCurrentIndex(type);
    // Qt emits activated only for a choice made by the user, so setting the index in code needs
    // the signal sent by hand.
    emit w.Combo1->activated(type);

    // The office numbers its documents from 1 with prefix 1; the reply is
    // the file the README tells the reader to write by hand.
    const QString document = QDir(folder("export")).filePath(QStringLiteral("100000001.XML"));
    const QString reply = QDir(folder("back")).filePath(QStringLiteral("100000001_开票结果.txt"));
    boxes.expect(QStringLiteral("请核对票据入库单编号"));
    {
        // The click below holds this thread until the window is done, so the reply has to come
        // from a second one. The poll's result is dropped: the reply is written whether or not the
        // document was seen.
        std::thread software([&] {
            (void)testsupport::pollUntil([&] { return QFile::exists(document); });
            // Written under another name and renamed when complete, so the window cannot pick up a
            // half-written reply.
            QFile f(reply + QStringLiteral(".part"));
            if (f.open(QIODevice::WriteOnly)) f.write(QStringEncoder("GBK").encode(QStringLiteral("开票结果：成功：1，0，00000001\r\n")));
            f.close();
            QFile::rename(reply + QStringLiteral(".part"), reply);
        });
        w.Command1->click();
        // The join must come before the block ends: destroying a joinable std::thread terminates
        // the program.
        software.join();
    }
    ASSERT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    // The number is the last field of the reply line, 1，0，00000001, and also the first free one in
    // the office's book.
    EXPECT_EQ(w.Text1->text(), QStringLiteral("00000001"));
    EXPECT_EQ(w.Combo2->currentText(), QStringLiteral("RK0002"));
    EXPECT_FALSE(w.invoiceId.isEmpty());
    EXPECT_TRUE(w.Command2->isEnabled());
    EXPECT_EQ(w.List1->count(), 0);
}
