// The print-file export window: settings file, entry check, file name and
// the export workbook of a single invoice.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <sys/stat.h>

#include "common/xlsx_package.h"
#include "platform/setting_line.h"
#include "common/xlsx_workbook.h"

#include "print_export_fixture.h"

using namespace printtest;
using printexport::SingleInvoice;

namespace {

TEST(PrintExportSettings, ReadBackExactlyAsWrittenInGbkWithCrLf) {
    const printexport::Settings s = {QStringLiteral("D:\\模板\\票据, 模板.xlsx"), QStringLiteral("D:\\导出\\"),
                                     QStringLiteral("0706 租赁业"), QString(), QStringLiteral("  某公司,物业  "),
                                     QString(), QStringLiteral("税务局"), QStringLiteral("6 身份证")};
    const QByteArray bytes = printexport::settingsBytes(s);
    EXPECT_EQ(bytes.count("\r\n"), 8);
    EXPECT_TRUE(bytes.endsWith("6 \xC9\xED\xB7\xDD\xD6\xA4\r\n"));  // "6 身份证" in GBK
    EXPECT_EQ(printexport::parseSettings(bytes), s);
    // Lines after the eighth are not read; missing ones stay empty.
    EXPECT_EQ(printexport::parseSettings(bytes + QStringEncoder("GBK").encode(QStringLiteral("第九行\r\n")))[7],
              QStringLiteral("6 身份证"));
    const printexport::Settings two = printexport::parseSettings("a\r\nb");
    EXPECT_EQ(two[0], QStringLiteral("a"));
    EXPECT_EQ(two[1], QStringLiteral("b"));
    EXPECT_TRUE(two[2].isEmpty());
}

// Saved again by an editor in UTF-8, the file reads as written; bytes that
// are no such text are refused by their line and box.
TEST(PrintExportSettings, ReadAsWrittenInUtf8OrRefusedByTheLine) {
    const printexport::Settings s = {QStringLiteral("/模板/票据.xlsx"), QStringLiteral("/导出/"), QStringLiteral("0706 租赁业"),
                                     QString(), QStringLiteral("某公司"), QString(), QStringLiteral("税务局"),
                                     QStringLiteral("6 身份证")};
    QByteArray utf8;
    for (const QString& v : s) utf8 += v.toUtf8() + "\n";
    EXPECT_EQ(printexport::parseSettings(utf8, "/p/x.ini"), s);
    EXPECT_EQ(printexport::parseSettings("\xEF\xBB\xBF" + utf8, "/p/x.ini"), s);
    QByteArray bad = printexport::settingsBytes(s);
    bad.insert(bad.indexOf("\r\n") + 2, "\xFF");
    try {
        printexport::parseSettings(bad, "/p/x.ini");
        ADD_FAILURE() << "not refused";
    } catch (const platform::SettingLineError& e) {
        EXPECT_EQ(e.description().toStdString(),
                  QStringLiteral("文件“/p/x.ini”第2行（导出文件保存文件夹）中有不是 GBK 编码的字节，不能使用；"
                                 "请用 GBK 或 UTF-8 编码保存该文件")
                      .toStdString());
    }
}

// Bytes that read both as UTF-8 and as GBK ("婷婷" in UTF-8 is GBK "濠峰┓",
// "闃夸亢" in GBK is UTF-8 "阿俺") are the reading the program knows: the
// template and the folder that exist, the entries its lists offer. A typed
// text it cannot know, or a line whose two readings both exist, is refused
// with both readings; such a typed text is refused when saved.
TEST(PrintExportSettings, BytesReadingBothWaysAreWhatTheProgramKnowsOrRefused) {
    QTemporaryDir dir;
    const QString t = dir.path();
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/婷婷")) && QDir().mkpath(t + QStringLiteral("/闃夸亢")));
    for (const QString& file : {t + QStringLiteral("/婷婷/瑾瑜.xlsx"), t + QStringLiteral("/闃夸亢.xlsx")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const auto utf8 = [](const printexport::Settings& s) {
        QByteArray out;
        for (const QString& v : s) out += v.toUtf8() + "\n";
        return out;
    };
    const auto both = [](int line, const QString& box, const QString& asUtf8, const QString& asGbk) {
        return QStringLiteral("文件“/p/x.ini”第%1行（%2）按 UTF-8 读作“%3”，按 GBK 读作“%4”，无法确定是哪一个，不能使用；"
                              "请用带字节顺序标记（BOM）的 UTF-8 编码保存该文件")
            .arg(line)
            .arg(box, asUtf8, asGbk);
    };
    const auto gbkReading = [](const QString& s) -> QString { return QStringDecoder("GBK").decode(s.toUtf8()); };
    const printexport::Settings edited = {t + QStringLiteral("/婷婷/瑾瑜.xlsx"), t + QStringLiteral("/婷婷/"),
                                          QStringLiteral("0603 台球"), {}, {}, {}, {}, QStringLiteral("1 护照")};
    printexport::Settings payee = edited;
    payee[4] = QStringLiteral("婷婷");
    const printexport::Settings missing = {t + QStringLiteral("/淼淼.xlsx"), {}, {}, {}, {}, {}, {}, {}};
    const printexport::Settings own = {t + QStringLiteral("/闃夸亢.xlsx"), t + QStringLiteral("/闃夸亢/"),
                                       QStringLiteral("0303 证券业"), {}, {}, {}, {}, {}};
    const struct {
        const char* name;
        QByteArray bytes;
        std::function<void()> prepare;
        std::optional<printexport::Settings> read;
        QString refusal;
    } cases[] = {
        {"saved in UTF-8", utf8(edited), {}, edited, {}},
        {"a typed payee in UTF-8", utf8(payee), {}, {},
         both(5, QStringLiteral("收款方名称"), payee[4], gbkReading(payee[4]))},
        {"a template that does not exist", utf8(missing), {}, {},
         both(1, QStringLiteral("模板文件路径及文件名"), missing[0], gbkReading(missing[0]))},
        {"written by the program", printexport::settingsBytes(own), {}, own, {}},
        {"written by the program, the other folder made too", printexport::settingsBytes(own),
         [&] { ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/阿俺"))); }, {},
         both(2, QStringLiteral("导出文件保存文件夹"), t + QStringLiteral("/阿俺/"), own[1])},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare) c.prepare();
        try {
            const printexport::Settings s = printexport::parseSettings(c.bytes, "/p/x.ini");
            ASSERT_TRUE(c.read.has_value()) << "read as " << s[0].toStdString();
            EXPECT_EQ(s, *c.read);
        } catch (const platform::SettingLineError& e) {
            EXPECT_EQ(e.description().toStdString(), c.refusal.toStdString());
        }
    }
    const QString path = dir.filePath("票据模板文件.ini");
    printexport::Settings typed{};
    typed[4] = QStringLiteral("闃夸亢");
    try {
        printexport::writeSettings(path, typed);
        ADD_FAILURE() << "not refused";
    } catch (const platform::SettingLineError& e) {
        EXPECT_EQ(e.description().toStdString(),
                  QStringLiteral("收款方名称“闃夸亢”存入文件后也可按 UTF-8 读作“阿俺”，读回时无法确定是哪一个，不能保存；"
                                 "请换用其他字符后再试")
                      .toStdString());
    }
    EXPECT_FALSE(QFile::exists(path));
}

// What 保存 writes reads back as written whatever files and folders exist
// later. An export folder whose GBK bytes are UTF-8 of another text too
// ("闃夸亢" is UTF-8 "阿俺") would be read as whichever of the two exists:
// in a file whose bytes are all UTF-8 too it is refused by its box before
// anything is written. Beside a GBK-only value the file is GBK, and reads
// back as written with the folder removed and one of the other reading made.
TEST(PrintExportSettings, WhatIsSavedReadsBackWhateverFoldersAreMadeOrRemoved) {
    QTemporaryDir dir;
    const QString t = dir.path(), path = dir.filePath(QStringLiteral("票据模板文件.ini"));
    const QString own = t + QStringLiteral("/闃夸亢/"), other = t + QStringLiteral("/阿俺/");
    ASSERT_TRUE(QDir().mkpath(own) && QDir().mkpath(other));
    printexport::Settings s = {t + QStringLiteral("/a.xlsx"), own, {}, {}, {}, {}, {}, {}};
    try {
        printexport::writeSettings(path, s);
        ADD_FAILURE() << "not refused";
    } catch (const platform::SettingLineError& e) {
        EXPECT_EQ(e.description().toStdString(),
                  QStringLiteral("导出文件保存文件夹“%1”存入文件后也可按 UTF-8 读作“%2”，读回时无法确定是哪一个，不能保存；"
                                 "请换用其他字符后再试")
                      .arg(own, other)
                      .toStdString());
    }
    EXPECT_FALSE(QFile::exists(path));

    s[4] = QStringLiteral("示范物业");
    printexport::writeSettings(path, s);
    for (const auto& change : std::initializer_list<std::function<void()>>{
             [] {}, [&] { ASSERT_TRUE(QDir().rmdir(other)); }, [&] { ASSERT_TRUE(QDir().rmdir(own)); },
             [&] { ASSERT_TRUE(QDir().mkpath(other)); }}) {
        change();
        EXPECT_EQ(printexport::readSettings(path), s);
    }
}

// A character GBK holds only in its user-defined area would be written and
// then refused by the reader: it is refused by its box when saved.
TEST(PrintExportSettings, AValueWithAUserDefinedGbkCharacterIsRefusedByItsBox) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("票据模板文件.ini"));
    const printexport::Settings s = {dir.filePath(QStringLiteral("a.xlsx")), dir.path() + QStringLiteral("/导出\uE000/"),
                                     {}, {}, {}, {}, {}, {}};
    try {
        printexport::writeSettings(path, s);
        ADD_FAILURE() << "not refused";
    } catch (const platform::SettingLineError& e) {
        EXPECT_EQ(e.description().toStdString(),
                  QStringLiteral("导出文件保存文件夹中有无法用 GBK 编码的字符“\uE000”，请删去或换用其他字符后再试").toStdString());
    }
    EXPECT_FALSE(QFile::exists(path));
}

// One value a line: a value with a line break, a tab or another control
// character would move the values after it, and is refused by its box's
// name before anything is written.
TEST(PrintExportSettings, AValueWithAControlCharacterIsRefusedByItsBox) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("票据模板文件.ini"));
    const printexport::Settings good = {QStringLiteral("/模板/票据.xlsx"), QStringLiteral("/导出/"), QString(), QString(),
                                        QString(), QString(), QString(), QString()};
    printexport::writeSettings(path, good);
    const QByteArray kept = xlsxfixture::readAll(path);
    const char* names[] = {"模板文件路径及文件名", "导出文件保存文件夹", "开票项目", "发票种类",
                           "收款方名称", "收款方证件号码", "主管税务机关", "付款方证件"};
    for (int i = 0; i < 8; ++i) {
        for (const char16_t c : {u'\n', u'\r', u'\t', u'\x1b'}) {
            SCOPED_TRACE(testing::Message() << i << " " << int(c));
            printexport::Settings s = good;
            s[size_t(i)] = QStringLiteral("某公司") + QChar(c) + QStringLiteral("物业");
            QString why;
            try {
                printexport::writeSettings(path, s);
            } catch (const std::exception& e) {
                why = QString::fromStdString(e.what());
            }
            EXPECT_TRUE(why.contains(QString::fromUtf8(names[i]) + QStringLiteral("中有换行、制表符等控制字符"))) << why.toStdString();
            EXPECT_EQ(xlsxfixture::readAll(path), kept);
        }
    }
}

TEST(PrintExportNames, PayerNamesStayInTheExportFolder) {
    struct Case { const char* payer; const char* file; };
    const Case cases[] = {
        {"张 三\r\n公司", "张三公司"}, {"../../x", "x"}, {"a/b\\c", "c"}, {"/", "_"}, {"\\", "_"},
        {"..", "_"}, {"甲\x01乙", "甲乙"}, {".隐藏", "隐藏"},
    };
    for (const Case& c : cases) {
        const QString path = printexport::singleExportPath(QStringLiteral("/out/"), QString::fromUtf8(c.payer),
                                                           QStringLiteral("/t/模板.xlsx"));
        EXPECT_EQ(path, QStringLiteral("/out/") + QString::fromUtf8(c.file) + QStringLiteral(".xlsx")) << c.payer;
    }
    // The template's own ending; a batch file is named by the time.
    EXPECT_TRUE(printexport::singleExportPath(QStringLiteral("/o/"), QStringLiteral("甲"), QStringLiteral("t.xls")).endsWith(QStringLiteral("甲.xls")));
    EXPECT_EQ(printexport::batchExportPath(QStringLiteral("/o/"), QDateTime(QDate(2024, 1, 9), QTime(8, 5, 3)), QStringLiteral("t.xlsx")),
              QStringLiteral("/o/批处理票据打印文件20240109080503.xlsx"));
    EXPECT_EQ(printexport::singleExportPath(QStringLiteral("/o"), QStringLiteral("甲"), QStringLiteral("t.xlsx")), QStringLiteral("/o/甲.xlsx"));
    EXPECT_EQ(printexport::folderOfChosenFile(QStringLiteral("D:\\导出\\a.xls")), QStringLiteral("D:\\导出\\"));
    EXPECT_EQ(printexport::folderOfChosenFile(QStringLiteral("/home/u/导出/a.xls")), QStringLiteral("/home/u/导出/"));
}

TEST(PrintExportCheck, FirstFailingRuleGivesItsMessage) {
    SingleInvoice ok;
    ok.kind = QStringLiteral("10000004 x");
    ok.billingItem = QStringLiteral("0706 租赁业");
    ok.payerName = QStringLiteral("甲");
    ok.idType = QStringLiteral("6 身份证");
    struct Case { const char* what; std::function<void(SingleInvoice&)> change; const char* message; };
    const Case cases[] = {
        {"fine", [](SingleInvoice&) {}, ""},
        {"no kind", [](SingleInvoice& v) { v.kind.clear(); }, "请选择开票项目及发票种类"},
        {"no item", [](SingleInvoice& v) { v.billingItem.clear(); v.payerName.clear(); }, "请选择开票项目及发票种类"},
        {"no payer", [](SingleInvoice& v) { v.payerName.clear(); }, "没有输入付款方名称"},
        {"no id type", [](SingleInvoice& v) { v.idType.clear(); }, "没有选择付款方证件"},
        {"remark only", [](SingleInvoice& v) { v.details[1].remark = QStringLiteral("x"); }, "第2行发票明细数据不完整"},
        {"amount missing", [](SingleInvoice& v) { v.details[4].item = QStringLiteral("x"); }, "第5行发票明细数据不完整"},
        {"gaps allowed", [](SingleInvoice& v) { v.details[0] = {QStringLiteral("a"), QStringLiteral("1"), {}}; v.details[2] = {QStringLiteral("b"), QStringLiteral("2"), {}}; }, ""},
    };
    for (const Case& c : cases) {
        SingleInvoice v = ok;
        c.change(v);
        EXPECT_EQ(printexport::checkSingle(v), QString::fromUtf8(c.message)) << c.what;
    }
}

TEST_F(PrintExport, FirstStartAsksForThePathsAndSaveKeepsThem) {
    auto& w = platform::form<frm打印文件导出>();
    EXPECT_FALSE(w.Picture2->isHidden());
    EXPECT_FALSE(w.Command4->isEnabled());
    EXPECT_TRUE(w.Text1[0]->text().isEmpty());
    {
        testsupport::FileDialogs dialogs;
        dialogs.answer(template_).answer(QStringLiteral("/a/first/x.xls")).answer(folder_ + QStringLiteral("y.xls"))
            .answer(QString());
        w.Command6->click();
        w.Command3->click();
        w.Command3->click();  // the second choice's folder, not the two joined
        w.Command6->click();  // cancelled: the box stays
        ASSERT_EQ(dialogs.shown().size(), 4u);
        EXPECT_EQ(dialogs.shown()[0].filter, QStringLiteral("Excel 文件|*.xls;*.xlsx|所有文件|*.*|"));
    }
    EXPECT_EQ(w.Text1[0]->text(), template_);
    EXPECT_EQ(w.Text1[1]->text(), folder_);
    w.Command7->click();
    EXPECT_TRUE(w.Command4->isEnabled());
    EXPECT_FALSE(w.Picture2->isHidden());  // saving leaves the panel open
    const QByteArray saved = xlsxfixture::readAll(printexport::settingsPath());
    QStringEncoder gbk("GBK");
    EXPECT_EQ(saved, QByteArray(gbk.encode(template_ + QStringLiteral("\r\n") + folder_)) + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n");

    // The next start reads them and goes straight to the entry screen.
    platform::unloadForm<frm打印文件导出>();
    auto& again = platform::form<frm打印文件导出>();
    EXPECT_TRUE(again.Picture2->isHidden());
    EXPECT_TRUE(again.Command4->isEnabled());
    EXPECT_EQ(again.Text1[1]->text(), folder_);
}

TEST_F(PrintExport, SingleInvoiceGoesIntoACopyOfTheTemplate) {
    writeTemplate(template_);
    keepSettings();
    const auto templateParts = xlsxfixture::readZip(template_);
    auto& w = platform::form<frm打印文件导出>();
    EXPECT_EQ(w.Text3->text(), QStringLiteral("0706 租赁业"));
    EXPECT_EQ(w.Text7->text(), QStringLiteral("6 身份证"));
    // The lists fill their boxes.
    w.Picture3_MouseUp();
    EXPECT_FALSE(w.List1->isHidden());
    w.List1->setCurrentRow(1);
    w.List1_Click();
    EXPECT_TRUE(w.List1->isHidden());
    EXPECT_EQ(w.Text4->text(), QStringLiteral("10000005 广东省地方税收通用发票（电子-两联打孔式）"));
    w.Text6->setText(QStringLiteral("张 三\n公司"));
    w.Text5->setText(QStringLiteral("13800138000"));
    w.Text8->setText(QStringLiteral("110101199003077777"));
    w.Text14->setText(QStringLiteral("300.00"));
    w.Text13->setText(QStringLiteral("附注"));
    // Detail rows 1 and 3; row 2 empty.
    w.Text12[0]->setText(QStringLiteral("一月租金"));
    w.Text12[5]->setText(QStringLiteral("100.00"));
    w.Text12[2]->setText(QStringLiteral("三月租金"));
    w.Text12[7]->setText(QStringLiteral("200.00"));
    w.Text12[12]->setText(QStringLiteral("补"));
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("打印文件已保存为：") + folder_ + QStringLiteral("张三公司.xlsx") +
                     QStringLiteral("\r\n\r\n您可以在票据打印软件中用该文件打印票据了"));
        w.Command4->click();
    }
    EXPECT_EQ(w.ExportFilePath, folder_ + QStringLiteral("张三公司.xlsx"));
    EXPECT_TRUE(w.Command5->isEnabled());
    EXPECT_TRUE(w.Command1->isEnabled());

    const ExportSheet out(w.ExportFilePath);
    EXPECT_EQ(out.at("A2"), QStringLiteral("1"));
    EXPECT_EQ(out.type("A2"), QString());  // a number
    EXPECT_EQ(out.at("B2"), QStringLiteral("10000005 广东省地方税收通用发票（电子-两联打孔式）"));
    EXPECT_EQ(out.at("C2"), QStringLiteral("0706 租赁业"));
    EXPECT_EQ(out.at("D2"), QStringLiteral("1 单位"));
    EXPECT_EQ(out.at("E2"), QStringLiteral("13800138000"));
    EXPECT_EQ(out.at("F2"), QStringLiteral("张 三\n公司"));
    EXPECT_EQ(out.at("H2"), QStringLiteral("110101199003077777"));  // all eighteen digits, as text
    for (const char* ref : {"E2", "H2"}) {
        EXPECT_EQ(out.type(ref), QStringLiteral("s")) << ref;
        EXPECT_EQ(out.format(ref), QStringLiteral("@")) << ref;
    }
    EXPECT_EQ(out.format("E1"), QStringLiteral("@"));  // the whole column
    EXPECT_TRUE(out.xml.contains("min=\"5\" max=\"5\""));
    EXPECT_TRUE(out.xml.contains("min=\"8\" max=\"8\""));
    EXPECT_EQ(out.at("I2"), QStringLiteral("300.00"));
    EXPECT_EQ(out.at("J2"), QStringLiteral("附注"));
    EXPECT_EQ(out.at("K2"), QStringLiteral("一月租金"));
    EXPECT_EQ(out.at("L2"), QStringLiteral("100.00"));
    // Every complete detail row is written, also after the empty one.
    EXPECT_EQ(out.at("K3"), QStringLiteral("三月租金"));
    EXPECT_EQ(out.at("L3"), QStringLiteral("200.00"));
    EXPECT_EQ(out.at("M3"), QStringLiteral("补"));
    EXPECT_TRUE(out.at("A3").isEmpty());
    // The sample rows are emptied; what lies right of column M stays.
    for (const char* ref : {"A4", "B4", "M4", "B3"}) EXPECT_TRUE(out.at(ref).isEmpty()) << ref;
    EXPECT_EQ(out.at("N2"), QStringLiteral("保留"));
    EXPECT_EQ(out.at("A1"), QStringLiteral("序号"));
    EXPECT_TRUE(out.xml.contains("<dataValidation"));
    // Everything else of the template is copied byte for byte.
    for (const auto& [name, data] : templateParts) {
        if (name == u"xl/worksheets/sheet2.xml" || name == u"xl/sharedStrings.xml" || name == u"xl/styles.xml") continue;
        EXPECT_EQ(out.parts.at(name), data) << name.toStdString();
    }

    // A second generation for the same payer leaves one file, the second.
    w.Option1[1]->setChecked(true);
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("打印文件已保存为："));
        w.Command4->click();
    }
    EXPECT_EQ(ExportSheet(w.ExportFilePath).at("D2"), QStringLiteral("0 个人"));
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files).size(), 1);

    testsupport::ShellCalls shell;
    w.Command5->click();
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(shell.calls()[0].target, w.ExportFilePath);
}

// The print file is the user's new file: it may allow what the user's umask
// lets a new file allow, whatever the template allows.
TEST_F(PrintExport, APrintFileGetsTheUmasksPermissionsNotTheTemplates) {
    writeTemplate(template_);
    QFile::setPermissions(template_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ReadOther);
    keepSettings();
    auto& w = platform::form<frm打印文件导出>();
    w.Text4->setText(QStringLiteral("10000005 广东省地方税收通用发票（电子-两联打孔式）"));
    w.Text6->setText(QStringLiteral("张三公司"));
    w.Text14->setText(QStringLiteral("100.00"));
    w.Text12[0]->setText(QStringLiteral("一月租金"));
    w.Text12[5]->setText(QStringLiteral("100.00"));
    const mode_t before = ::umask(077);
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("打印文件已保存为：") + folder_ + QStringLiteral("张三公司.xlsx") +
                     QStringLiteral("\r\n\r\n您可以在票据打印软件中用该文件打印票据了"));
        w.Command4->click();
        EXPECT_TRUE(boxes.allShown());
    }
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(w.ExportFilePath).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A new print file takes the place of the payer's earlier one only once it
// is whole: a fill that fails leaves the earlier file as it was. The copy is
// the program's to write while it is filled, whatever the umask; done, a new
// file allows what the umask allows and a replacing one what the earlier
// file allowed, so one the umask made read-only is not replaced.
TEST_F(PrintExport, AnEarlierPrintFileStaysAsItWasUntilTheNewOneIsWhole) {
    writeTemplate(template_);
    keepSettings();
    auto& w = platform::form<frm打印文件导出>();
    w.Text4->setText(QStringLiteral("10000005 广东省地方税收通用发票（电子-两联打孔式）"));
    w.Text14->setText(QStringLiteral("100.00"));
    w.Text12[0]->setText(QStringLiteral("一月租金"));
    w.Text12[5]->setText(QStringLiteral("100.00"));
    const auto generate = [&](const QString& payer, const QString& box) {
        w.Text6->setText(payer);
        testsupport::Boxes boxes;
        boxes.expect(box);
        w.Command4->click();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
        EXPECT_EQ(boxes.shown().size(), 1u);
    };
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    const QString saved = QStringLiteral("打印文件已保存为：");
    const QString first = folder_ + QStringLiteral("张三公司.xlsx");
    const mode_t umaskBefore = ::umask(022);
    generate(QStringLiteral("张三公司"), saved);
    const QByteArray earlier = xlsxfixture::readAll(first);
    ASSERT_FALSE(earlier.isEmpty());

    // A umask that leaves the owner no write bit.
    ::umask(0222);
    w.Option1[1]->setChecked(true);
    generate(QStringLiteral("张三公司"), saved);
    EXPECT_NE(xlsxfixture::readAll(first), earlier);
    EXPECT_EQ(ExportSheet(first).at("D2"), QStringLiteral("0 个人"));
    EXPECT_EQ(modeOf(first), 0644);
    const QString second = folder_ + QStringLiteral("李四.xlsx");
    generate(QStringLiteral("李四"), saved);
    EXPECT_EQ(ExportSheet(second).at("F2"), QStringLiteral("李四"));
    EXPECT_EQ(modeOf(second), 0444);
    const QByteArray readOnly = xlsxfixture::readAll(second);
    w.Option1[0]->setChecked(true);
    generate(QStringLiteral("李四"), QStringLiteral("是只读的"));
    EXPECT_EQ(xlsxfixture::readAll(second), readOnly);
    EXPECT_EQ(modeOf(second), 0444);
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files),
              (QStringList{QStringLiteral("张三公司.xlsx"), QStringLiteral("李四.xlsx")}));
    ::umask(umaskBefore);
}

TEST_F(PrintExport, TemplatesThatCannotBeFilledAreRefusedWithAMessage) {
    keepSettings();
    auto& w = platform::form<frm打印文件导出>();
    w.Text6->setText(QStringLiteral("甲"));
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("未找到 ") + template_ + QStringLiteral(" 模板文件，请核对"));
        w.Command4->click();
    }
    // A binary .xls template: said before anything is copied.
    const QString xls = QDir(platform::programFolder()).filePath(QStringLiteral("模板.xls"));
    {
        QFile f(xls);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    }
    w.Text1[0]->setText(xls);
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("Excel 97-2003工作簿（.xls），本程序只能写入.xlsx工作簿"));
        w.Command4->click();
    }
    EXPECT_FALSE(QFile::exists(folder_ + QStringLiteral("甲.xls")));
    // Templates that are no print template, or that cannot be written into,
    // are refused with their message and leave nothing in the export folder.
    const QString passwd = QDir(platform::programFolder()).filePath(QStringLiteral("passwd"));
    {
        QFile f(passwd);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("root:x:0:0:root:/root:/bin/bash\n");
    }
    struct Case {
        const char* what;
        std::function<QString()> make;
        QString message;
    };
    const Case cases[] = {
        {"not a workbook", [&] { return passwd; }, QString()},
        {"no sheet GDDSFP", [&] { writeTemplate(template_, false); return template_; },
         QStringLiteral("模板文件不是票据打印模板文件，请核对")},
        {"a table on GDDSFP", [&] { writeTemplate(template_, true, true); return template_; },
         QStringLiteral("工作表“GDDSFP”中有表格（列表），不能整表写入，请输出到另一个工作表")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.Text1[0]->setText(c.make());
        testsupport::Boxes boxes;
        boxes.expect(c.message);
        w.Command4->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(boxes.shown().size(), 1u);
        EXPECT_TRUE(QDir(folder_).entryList(QDir::Files).isEmpty());
        EXPECT_FALSE(w.Command1->isEnabled());
    }
    // The input check comes before any file.
    writeTemplate(template_);
    w.Text6->clear();
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("没有输入付款方名称"));
        w.Command4->click();
    }
}

}  // namespace

namespace {

// A template as a small program writes it: no formats, no shared strings.
TEST(PrintExportWorkbook, ATemplateWithoutFormatsStillGetsTextColumns) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("t.xlsx"));
    xlsxfixture::writeZip(file, {
        {"[Content_Types].xml", R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)"},
        {"_rels/.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml", R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="GDDSFP" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>序号</t></is></c></row><row r="2"><c r="H2" t="inlineStr"><is><t>样例</t></is></c></row></sheetData></worksheet>)"},
    });
    SingleInvoice v;
    v.payerName = QStringLiteral("甲");
    v.idNumber = QStringLiteral("440301199001011234");
    v.details[0] = {QStringLiteral("租金"), QStringLiteral("1.00"), {}};
    printexport::writeSingle(file, file, v);
    const auto parts = xlsxfixture::readZip(file);
    ASSERT_TRUE(parts.count(QStringLiteral("xl/styles.xml")));
    EXPECT_TRUE(parts.at(QStringLiteral("[Content_Types].xml")).contains("styles+xml"));
    EXPECT_TRUE(parts.at(QStringLiteral("xl/_rels/workbook.xml.rels")).contains("styles.xml"));
    const auto cells = xlsxfixture::sheetCells(parts.at(QStringLiteral("xl/worksheets/sheet1.xml")),
                                               xlsxfixture::sharedStrings(parts.at(QStringLiteral("xl/sharedStrings.xml"))));
    const QStringList formats = xlsxfixture::xfNumberFormats(parts.at(QStringLiteral("xl/styles.xml")));
    EXPECT_EQ(cells.value.at(QStringLiteral("H2")), QStringLiteral("440301199001011234"));
    EXPECT_EQ(formats.value(cells.style.at(QStringLiteral("H2"))), QStringLiteral("@"));
    EXPECT_EQ(cells.value.at(QStringLiteral("A1")), QStringLiteral("序号"));
    const xlsx::Workbook book = xlsx::Workbook::load(file);
    EXPECT_EQ(book.sheet(0).cell(1, 10)->text, QStringLiteral("租金"));
}

// A text longer than a cell holds is refused as in the grid export, and the
// template copy stays as it was; the longest that fits is written whole.
TEST(PrintExportWorkbook, ATextLongerThanACellHoldsIsRefusedAndTheFileLeftAsItWas) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("t.xlsx"));
    writeTemplate(file);
    const QByteArray before = xlsxfixture::readAll(file);
    SingleInvoice v;
    v.idNumber = QStringLiteral("440301199001011234");
    v.details[0] = {QStringLiteral("租金"), QStringLiteral("1.00"), {}};
    v.payerName = QString(xlsx::kMaxCellText + 1, u'甲');
    EXPECT_THROW(printexport::writeSingle(file, file, v), xlsx::Error);
    EXPECT_EQ(xlsxfixture::readAll(file), before);
    v.payerName.chop(1);
    printexport::writeSingle(file, file, v);
    const xlsx::Workbook book = xlsx::Workbook::load(file);
    bool found = false;
    for (int c = 0; c <= 12 && !found; ++c)
        if (const auto* cell = book.sheet(1).cell(1, c)) found = cell->text == v.payerName;
    EXPECT_TRUE(found);
}

}  // namespace
