#pragma once
// The VAT invoice window filled as the receipt window fills it, for office G1
// of the seeded organisation, with the office's interface folders in a
// temporary folder and the invoicing software played by a thread that
// answers an import document with a reply file.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <thread>

#include "bills/frm增值税发票打印.h"
#include "bills/vat_files.h"
#include "common/session.h"
#include "db/query.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "receipts/bill_choice.h"
#include "platform/settings.h"
#include "receipts/frm合同收款.h"
#include "receipts/receipt_seed.h"
#include "support/db_fixture.h"
#include "support/harness.h"
#include "support/poll_until.h"

namespace vattest {

inline QString one(const QString& sql, const QVariant& bind = {}) {
    db::Query q(sql);
    if (bind.isValid()) q.bind(bind);
    q.exec();
    return db::scalar(q).toString();
}

inline QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeGbk(const QString& path, const QString& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(QStringEncoder("GBK").encode(text));
}

inline void choose(QComboBox* combo, const QString& text) {
    const int i = combo->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

// The invoicing software: once the import document appears in the export
// folder, it writes `reply` (a first line) as `name` into the write-back
// folder. Gives up only after a net far above a busy machine's time.
class InvoicingSoftware {
public:
    InvoicingSoftware(const QString& exportFile, const QString& replyFile, const QString& reply)
        : thread_([=] {
              if (!testsupport::pollUntil([&] { return QFile::exists(exportFile); })) return;
              // Written whole under another name first, as a reply appears at once.
              writeGbk(replyFile + QStringLiteral(".part"), reply + QStringLiteral("\r\n"));
              QFile::rename(replyFile + QStringLiteral(".part"), replyFile);
          }) {}
    ~InvoicingSoftware() { thread_.join(); }

private:
    std::thread thread_;
};

// The invoicing software that writes its reply in steps: once the import
// document appears, the reply file holds `first` (empty, or part of the
// reply); `after` later it holds `whole`. Runs on the window's own event
// loop, which turns while the window waits, so the window looks at the
// unfinished file a few times in between.
class ReplyInSteps {
public:
    ReplyInSteps(const QString& exportFile, const QString& replyFile, const QByteArray& first,
                 const QByteArray& whole, std::chrono::milliseconds after = std::chrono::milliseconds(350)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [=, this] {
            if (!written_.isValid()) {
                if (!QFile::exists(exportFile)) return;
                write(replyFile, first);
                written_.start();
            } else if (written_.elapsed() >= after.count()) {
                if (!whole.isNull()) write(replyFile, whole);
                timer_.stop();
            }
        });
        timer_.start();
    }

private:
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
    }
    QTimer timer_;
    QElapsedTimer written_;
};

class VatWindow : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        receiptseed::organisation();
        db::Query(QStringLiteral("UPDATE 设置管理处 SET 编号字 = 888, 起始编号 = 1 WHERE GYD_DH = 'G1'")).exec();
        Session& s = session();
        saved_ = s;
        s.SessionUserCode = QStringLiteral("E1");
        s.SessionUserName = QStringLiteral("张三");
        s.SessionDeptCode = QStringLiteral("02");
        for (const char* name : {"export", "back", "backup"}) QDir(dir_.path()).mkdir(QString::fromLatin1(name));
        removeSettings();
        writeCfg({folder("export"), folder("back"), folder("backup"), folder("manual")});
    }

    void TearDown() override {
        platform::unloadForm<frm增值税发票打印>();
        platform::unloadForm<frm合同收款>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        removeSettings();
        session() = saved_;
        SchemaDbTest::TearDown();
    }

    QString folder(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    static QString inProgramFolder(const QString& name) { return QDir(platform::programFolder()).filePath(name); }
    static QString cfg() { return inProgramFolder(QStringLiteral("一号管理处.Cfg")); }
    static void writeCfg(const QStringList& lines) { bills::writeSettingLines(cfg(), lines); }
    static void keepType(const QString& entry) { bills::saveDefaultVatBillType(platform::programFolder(), entry); }
    static void removeSettings() {
        for (const QString& name : {QStringLiteral("ZPDYPJLX.INI"), QStringLiteral("商品编码版本号.BBH"),
                                    QStringLiteral("一号管理处.Cfg")})
            QFile::remove(inProgramFolder(name));
    }

    static receipts::VatInvoiceFill filled(const QString& skdh = QStringLiteral("SK01")) {
        receipts::VatInvoiceFill f;
        f.invoiceTypeCaption = QStringLiteral("发票类型：01 增值税普通发票");
        f.officeText = QStringLiteral("G1 一号管理处");
        f.itemRowCount = 2;
        f.items << std::array<QString, 9>{QStringLiteral("物业服务"), "202401-07", "", "1", "1164.622642",
                                          "1164.62", "0.06", "69.88", skdh};
        f.buyer = {QStringLiteral("甲公司"), "91310000", QStringLiteral("地址"), QStringLiteral("工行"), ""};
        f.totalsCaption = QStringLiteral("价税合计：1234.50元     税额：69.88元");
        return f;
    }

    frm增值税发票打印& open(const receipts::VatInvoiceFill& f = filled()) {
        auto& w = platform::form<frm增值税发票打印>();
        w.replyWait = std::chrono::milliseconds(3000);
        w.fill(f);
        return w;
    }

    static bool closed() { return platform::loadedForm<frm增值税发票打印>() == nullptr; }
    static QStringList listed(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    static QStringList listed(QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }
    static qint64 billId(const QString& book, const QString& number) {
        return one(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = '%1' AND 票据编号 = '%2'").arg(book, number))
            .toLongLong();
    }
    QString exportFile() const { return QDir(folder("export")).filePath("88800000001.XML"); }
    QString replyFile(const QString& name = QStringLiteral("88800000001_开票结果.txt")) const {
        return QDir(folder("back")).filePath(name);
    }

    QTemporaryDir dir_;
    Session saved_;
};

}  // namespace vattest
