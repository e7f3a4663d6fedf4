// The files exchanged with the invoicing software, read and written as the
// invoicing software and the other windows see them.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <climits>
#include <functional>
#include <iostream>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <random>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bills/interface_folders.h"
#include "bills/vat_files.h"
#include "db/connection.h"
#include "files/held_folder.h"
#include "files/links.h"
#include "files/system_text.h"
#include "platform/settings.h"
#include "receipts/bill_choice.h"
#include "support/gb2312_hanzi.h"
#include "support/wait_margin.h"

using namespace bills;

namespace {

QByteArray gbk(const QString& text) { return QStringEncoder("GBK").encode(text); }
QString fromGbk(const QByteArray& bytes) { return QStringDecoder("GBK").decode(bytes); }

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What an action that must fail says; empty when it does not fail.
QString refusal(const std::function<void()>& act) {
    try {
        act();
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
    return QString();
}

// How a refused kept bill type is mended.
const QString kKeepTypeAgain =
    QStringLiteral("\n请在增值税发票打印窗口中重新选择票据类型，并在询问是否保存这个选择时按[是]");

// How a folder an export empties (`emptied`) clashes with another of the
// four: it is that folder ('='), or holds it ('>'); ' ' for no clash.
struct Clash {
    char kind = ' ';
    InterfaceFolder other = ExportFolder;
};
// The refusal of such a clash, naming both folders as written.
QString clashText(const std::array<QString, 4>& f, InterfaceFolder emptied, Clash c) {
    if (c.kind == ' ') return {};
    const QStringList names = interfaceFolderNames();
    const QString files = emptied == WriteBackFolder ? QStringLiteral("本管理处的开票结果文件") : QStringLiteral("本管理处的导入文件");
    const QString text =
        c.kind == '='
            ? QStringLiteral("%1“%3”与%2“%4”是同一个目录：导出前要把%1中%5移入其中的“旧接口文件”文件夹，"
                             "%2中的这些文件也会被移走。请为%1另选一个目录")
            : QStringLiteral("%2“%4”在%1“%3”之中：导出前要把%1中%5移入其中的“旧接口文件”文件夹。"
                             "请为%1另选一个目录，不要包含其他接口目录");
    return text.arg(names[emptied], names[c.other], f[emptied], f[c.other], files);
}

// 保存 and both exports refuse `folders` alike, saying `told`, and nothing is
// written or made in `dir`.
void expectSaveAndExportsRefuse(const QTemporaryDir& dir, const std::array<QString, 4>& folders, const std::string& told) {
    const auto tree = [&] {
        QStringList out;
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) out << it.next();
        out.sort();
        return out.join(u'\n').toStdString();
    };
    const std::string before = tree();
    const QString file = dir.filePath("x.Cfg");
    EXPECT_EQ(interfaceFoldersRefusal(folders).toStdString(), told);
    EXPECT_EQ(refusal([&] { saveInterfaceFolders(file, folders); }).toStdString(), told);
    EXPECT_FALSE(QFile::exists(file));
    for (const bool manual : {false, true}) {
        std::optional<platform::HeldFolder> held;
        EXPECT_EQ(exportFolderRefusal(folders, manual, held).toStdString(), told) << "manual " << manual;
        EXPECT_FALSE(held);
    }
    EXPECT_EQ(tree(), before);  // no folder made
}

}  // namespace

TEST(VatFiles, DocumentNumberPadsTheStartNumberToEightDigitsAndNeverCuts) {
    struct Case {
        qint64 prefix, start;
        const char* number;
    };
    for (const Case& c : {Case{888, 1, "88800000001"}, Case{888, 123456789, "888123456789"},
                          Case{7, 25, "700000025"}}) {
        EXPECT_EQ(documentNumber(c.prefix, c.start), QString::fromLatin1(c.number)) << c.number;
    }
}

TEST(VatFiles, ImportDocumentIsGbkWithOneElementALineAndCrLfEverywhere) {
    VatDocument doc;
    doc.number = "88800000001";
    doc.buyer = {QStringLiteral("甲&乙公司"), "91310000", QStringLiteral("上海 021"), QStringLiteral("工行 123"),
                 QStringLiteral("备注")};
    doc.userName = QStringLiteral("张三");
    doc.codeVersion = "10.0";
    for (const char* name : {"A", "B", "C"})
        doc.items << std::array<QString, 9>{QString::fromLatin1(name), "202401-03", QStringLiteral("月"), "2", "100",
                                            "100", "0.06", "6.00", "3040"};
    const QByteArray bytes = importDocument(doc);
    EXPECT_TRUE(bytes.endsWith("</Kp>\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), bytes.count("\n"));
    const QStringList lines = fromGbk(bytes).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"GBK\" ?>");
    const QStringList head{"<Kp>", "<Version>2.0</Version>", "<Fpxx>", "<Zsl>1</Zsl>", "<Fpsj>", "<Fp>",
                           "<Djh>88800000001</Djh>", QStringLiteral("<Gfmc>甲&amp;乙公司</Gfmc>"),
                           "<Gfsh>91310000</Gfsh>", QStringLiteral("<Gfyhzh>工行 123</Gfyhzh>"),
                           QStringLiteral("<Gfdzdh>上海 021</Gfdzdh>"), QStringLiteral("<Bz>备注</Bz>"),
                           QStringLiteral("<Fhr>张三</Fhr>"), QStringLiteral("<Skr>张三</Skr>"),
                           "<Spbmbbh>10.0</Spbmbbh>", "<Hsbz>0</Hsbz>", "<Sgbz>0</Sgbz>", "<Spxx>"};
    EXPECT_EQ(lines.mid(1, head.size()), head);
    const QStringList firstItem{"<Sph>", "<Xh>1</Xh>", "<Spmc>A</Spmc>", "<Ggxh>202401-03</Ggxh>",
                                QStringLiteral("<Jldw>月</Jldw>"), "<Spbm>3040</Spbm>", "<Qyspbm>01</Qyspbm>",
                                "<Syyhzcbz>0</Syyhzcbz>", "<Lslbz></Lslbz>", "<Yhzcsm></Yhzcsm>",
                                "<Dj>100.000000</Dj>", "<Sl>2</Sl>", "<Je>100.00</Je>", "<Slv>0.06</Slv>",
                                "<Kce></Kce>", "</Sph>"};
    EXPECT_EQ(lines.mid(1 + head.size(), 16), firstItem);
    EXPECT_TRUE(lines.contains("<Xh>2</Xh>"));
    EXPECT_LT(lines.indexOf("<Spmc>B</Spmc>"), lines.indexOf("<Spmc>C</Spmc>"));
    EXPECT_TRUE(lines.contains("<Xh>3</Xh>"));
    EXPECT_EQ(lines.mid(lines.size() - 6), (QStringList{"</Spxx>", "</Fp>", "</Fpsj>", "</Fpxx>", "</Kp>", ""}));
    EXPECT_EQ(lines.size(), 1 + int(head.size()) + 3 * 16 + 6);
}

// A text the document cannot hold in GBK is refused naming the box it came
// from and the character, never written as another character.
TEST(VatFiles, ATextWithNoGbkFormIsRefusedByItsBox) {
    const auto base = [] {
        VatDocument doc;
        doc.number = "88800000001";
        doc.buyer = {QStringLiteral("甲公司"), "91310000", "", "", ""};
        doc.userName = QStringLiteral("张三");
        doc.codeVersion = "33.0";
        doc.items << std::array<QString, 9>{QStringLiteral("物业费"), "", "", "1", "100", "100", "0.06", "6.00", "3040"};
        doc.items << doc.items[0];
        return doc;
    };
    const QString face = QStringLiteral("😀");
    const struct {
        const char* name;
        std::function<void(VatDocument&)> change;
        QString box;
    } cases[] = {
        {"buyer", [&](VatDocument& d) { d.buyer[0] += face; }, QStringLiteral("购买方信息（名称）")},
        {"remark", [&](VatDocument& d) { d.buyer[4] = face; }, QStringLiteral("购买方信息（备注）")},
        {"user", [&](VatDocument& d) { d.userName += face; }, QStringLiteral("操作员姓名")},
        {"version", [&](VatDocument& d) { d.codeVersion = face + "33.0"; }, QStringLiteral("商品编码版本号")},
        {"second item", [&](VatDocument& d) { d.items[1][2] = face; }, QStringLiteral("发票项目明细第2行（单位）")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VatDocument doc = base();
        c.change(doc);
        EXPECT_EQ(refusal([&] { importDocument(doc); }).toStdString(),
                  (c.box + QStringLiteral("中有无法用 GBK 编码的字符“😀”，请删去或换用其他字符后再试")).toStdString());
    }
}

TEST(VatFiles, CharactersXmlDoesNotAllowAreLeftOutSoTheDocumentStaysWellFormed) {
    VatDocument doc;
    doc.number = "88800000001";
    doc.buyer = {QStringLiteral("甲\x01乙\x0B丙<公司>"), QStringLiteral("9131") + QChar(0x1F) + QStringLiteral("0000"), QStringLiteral("上海\x7F 021"),
                 QStringLiteral("工行\t123"), QString(QChar(0xFFFE)) + QStringLiteral("备注") + QChar(0xD800)};
    doc.userName = QStringLiteral("张三\x08");
    doc.items << std::array<QString, 9>{QStringLiteral("物业费\x0C"), "", "", "1", "100", "100", "0.06", "6.00", "3040"};
    const QString text = fromGbk(importDocument(doc));
    QXmlStreamReader xml(text);
    QMap<QString, QString> values;
    QString element;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) element = xml.name().toString();
        else if (token == QXmlStreamReader::Characters && !xml.isWhitespace()) values[element] += xml.text();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(values.value("Gfmc"), QStringLiteral("甲乙丙<公司>"));
    EXPECT_EQ(values.value("Gfsh"), "91310000");
    EXPECT_EQ(values.value("Gfdzdh"), QStringLiteral("上海\x7F 021"));  // allowed in XML 1.0
    EXPECT_EQ(values.value("Gfyhzh"), QStringLiteral("工行\t123"));
    EXPECT_EQ(values.value("Bz"), QStringLiteral("备注"));
    EXPECT_EQ(values.value("Fhr"), QStringLiteral("张三"));
    EXPECT_EQ(values.value("Spmc"), QStringLiteral("物业费"));
}

// The invoicing software may take the document the moment it appears: it
// appears whole or not at all, also when the export is killed half-way.
TEST(VatFiles, AKilledExportLeavesNoHalfWrittenImportDocument) {
    QTemporaryDir dir;
    VatDocument doc;
    doc.number = "88800000001";
    for (int i = 0; i < 3000; ++i)
        doc.items << std::array<QString, 9>{QStringLiteral("物业服务%1").arg(i), "", "", "1", "100", "100", "0.06", "6", "304"};
    const QString path = dir.filePath("88800000001.XML");
    const QByteArray whole = importDocument(doc);
    platform::HeldFolder held(dir.path());
    QElapsedTimer clock;
    clock.start();
    writeImportDocument(held, doc);
    const qint64 oneWriteUs = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);
    QFile::remove(path);
    std::mt19937 random(11);
    std::uniform_int_distribution<qint64> after(0, 3 * oneWriteUs);
    for (int kill = 0; kill < 30; ++kill) {
        SCOPED_TRACE(kill);
        if (kill % 2 == 0) QFile::remove(path);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                try {
                    writeImportDocument(held, doc);
                } catch (...) {
                    ::_exit(3);
                }
            }
        }
        ::usleep(useconds_t(after(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        ASSERT_TRUE(WIFSIGNALED(status)) << "the export failed before it was killed";
        if (!QFile::exists(path)) continue;
        const QByteArray found = readBytes(path);
        EXPECT_TRUE(found == whole) << "a document of " << found.size() << " bytes of " << whole.size();
    }
    // Nothing half-written is left under any name either.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        EXPECT_EQ(name, u"88800000001.XML");
}

// A file under the document's name is set aside whole, never replaced; the
// document written is told from whatever stands under its name later, and
// only it is deleted.
TEST(VatFiles, ImportDocumentSetsAsideAFileOfItsNameAndOnlyItIsDeleted) {
    QTemporaryDir dir;
    VatDocument doc;
    doc.number = "88800000001";
    const QString path = dir.filePath("88800000001.XML");
    const QString aside = dir.filePath(QStringLiteral("旧接口文件/88800000001.XML"));
    writeBytes(path, "old");
    platform::HeldFolder held(dir.path());
    const platform::WrittenFile first = writeImportDocument(held, doc);
    EXPECT_EQ(first.name, "88800000001.XML");
    EXPECT_EQ(readBytes(path), importDocument(doc));
    EXPECT_EQ(readBytes(aside), "old");
    const auto removed = [&](const platform::WrittenFile& written) {
        const auto removal = held.removeWritten(written, QStringLiteral("旧接口文件"));
        return std::pair{removal.deleted, removal.leftAt};
    };
    // Rewritten by its reader in place: no longer what was written, and
    // left where it stands for the user to delete.
    writeBytes(path, importDocument(doc) + "imported");
    EXPECT_EQ(removed(first), std::pair(false, path));
    EXPECT_EQ(readBytes(path), importDocument(doc) + "imported");
    // Another file written alike under the name: not the same file.
    QFile::remove(path);
    writeBytes(path, importDocument(doc));
    EXPECT_EQ(removed(first), std::pair(false, QString()));
    EXPECT_EQ(readBytes(path), importDocument(doc));
    // A second document sets the first aside beside "old" and is deleted.
    const platform::WrittenFile second = writeImportDocument(held, doc);
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("旧接口文件/88800000001(1).XML"))), importDocument(doc));
    EXPECT_EQ(removed(second), std::pair(true, QString()));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(removed(second), std::pair(false, QString()));  // gone already
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{});
    EXPECT_EQ(readBytes(aside), "old");
    EXPECT_THROW(platform::HeldFolder(dir.filePath("missing")), std::exception);
}

// Whose a file is, where one office's prefix is the start of another's and
// numbers run past eight digits: the office's only when its numbering has
// issued the number and no other prefix could have given the name.
TEST(VatFiles, AnExchangeFileIsTheOfficesOnlyWhereNoOtherPrefixCouldHaveGivenItsName) {
    // Office 1 has issued up to 345678901, office 12 up to 123456789; an
    // office left the prefix 13 at 5.
    const ExchangeNumbering one{{1, 345678901}, 345678902, {{12, 123456789}, {13, 5}}};
    const ExchangeNumbering twelve{{12, 123456789}, 123456790, {{1, 345678901}, {13, 5}}};
    const struct {
        QString name;
        InterfaceFolder folder;
        bool ofOne, ofTwelve;
    } cases[] = {
        {"1345678901.XML", ManualFolder, true, false},    // 12 gives no name beginning 13
        {"1345678901.xml", ManualFolder, true, false},
        {"12123456789.XML", ManualFolder, false, true},   // 1 has not issued 2123456789
        {"1234567890.XML", ManualFolder, false, false},   // 1's 234567890, or 12's 34567890
        {"1200000001.XML", ManualFolder, false, false},   // 1's 200000001, or 12's 1
        {"1300000005.XML", ManualFolder, false, false},   // 1's 300000005, or 13's 5
        {"1300000006.XML", ManualFolder, true, false},    // 13 issued no 6
        {"100000001.XML", ManualFolder, true, false},
        {"1000000001.XML", ManualFolder, false, false},   // a nine-digit number has no leading zero
        {"1345678902.XML", ManualFolder, false, false},   // not issued yet
        {"1212345678901234567890.XML", ManualFolder, false, false},
        {"1200000001.XML\n", ManualFolder, false, false},
        {"12123456789.XML\n", ManualFolder, false, false},
        {"12123456789.XML ", ManualFolder, false, false},
        {QStringLiteral("12１23456789.XML"), ManualFolder, false, false},
        {"12123456789.XML", WriteBackFolder, false, false},
        {"12123456789.XML", ExportFolder, false, false},
        {QStringLiteral("12123456789_开票结果.TXT"), WriteBackFolder, false, true},
        {QStringLiteral("1345678901_开票结果.txt"), WriteBackFolder, true, false},
        {QStringLiteral("1345678901_开票结果.txt"), ManualFolder, false, false},
        {QStringLiteral("12123456789_开票结果.txt\n"), WriteBackFolder, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(isOfficeExchangeFile(c.name, c.folder, one), c.ofOne);
        EXPECT_EQ(isOfficeExchangeFile(c.name, c.folder, twelve), c.ofTwelve);
    }
    // An office that has issued nothing has no files yet.
    EXPECT_FALSE(isOfficeExchangeFile("88800000000.XML", ManualFolder, ExchangeNumbering{{888, -1}, {}, {}}));
    EXPECT_TRUE(isOfficeExchangeFile("88800000000.XML", ManualFolder, ExchangeNumbering{{888, 0}, 1, {}}));
}

TEST(VatFiles, ReplyLineGivesTheInvoiceNumberOrTheFailure) {
    const VatReply made = parseReplyLine(QStringLiteral("开票结果：成功：1，0，12345678，其他"));
    EXPECT_TRUE(made.made);
    EXPECT_EQ(made.invoiceNumber, "12345678");
    EXPECT_FALSE(parseReplyLine(QStringLiteral("开票结果：失败：0，0，12345678")).made);
    for (const QString& bad : {QStringLiteral("开票结果"), QStringLiteral("a：b：1，2"), QStringLiteral("a：b：x，0，1"),
                               QString()}) {
        EXPECT_THROW(parseReplyLine(bad), std::exception) << bad.toStdString();
    }
}

// A reply may be read while the invoicing software is still writing it:
// while the wait runs, only a first line with its line end reads. Once the
// wait is over, one without it is taken when a look finds the file as the
// look before found it. A refusal says what the file held.
TEST(VatFiles, AReplyReadsOnceItsFirstLineIsEndedOrNoLongerChanges) {
    QTemporaryDir dir;
    const QString path = dir.filePath("88800000001_开票结果.txt");
    const QByteArray line = gbk(QStringLiteral("开票结果：成功：1，0，00000103"));
    const QString bad = QStringLiteral("回写文件内容无法识别：");
    const struct {
        QByteArray held;
        const char* waiting;  // the invoice number, or the refusal
        const char* over;     // once the wait is over, the file unchanged
    } cases[] = {
        {line + "\r\n", "00000103", "00000103"},
        {line + "\n" + gbk(QStringLiteral("第二行")), "00000103", "00000103"},
        {line, "开票结果：成功：1，0，00000103", "00000103"},
        {"", "（文件为空）", "（文件为空）"},
        {gbk(QStringLiteral("开票结果：成功：1，0\r\n")), "开票结果：成功：1，0", "开票结果：成功：1，0"},
        {gbk(QStringLiteral("开票结果：成功：1，0")), "开票结果：成功：1，0", "开票结果：成功：1，0"},
        {"\r\n" + line + "\r\n", "\r\n开票结果：成功：1，0，00000103", "\r\n开票结果：成功：1，0，00000103"},
        {" \r\n", "（文件中只有空白）", "（文件中只有空白）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fromGbk(c.held).toStdString());
        writeBytes(path, c.held);
        ReplyReader reader(path);
        for (const bool over : {false, true}) {
            const ReplyRead r = over ? reader.settle() : reader.look();
            const QString expected = QString::fromUtf8(over ? c.over : c.waiting);
            if (expected == u"00000103") {
                ASSERT_TRUE(r.reply) << r.refusal.toStdString();
                EXPECT_TRUE(r.reply->made);
                EXPECT_EQ(r.reply->invoiceNumber, expected);
            } else {
                EXPECT_FALSE(r.reply);
                EXPECT_EQ(r.refusal, bad + expected);
            }
        }
    }

    // Changed since the wait's last look, the line is not taken as it
    // stands but looked at again until it stops changing.
    writeBytes(path, gbk(QStringLiteral("开票结果：成功：1，0，0000010")));
    ReplyReader reader(path);
    EXPECT_TRUE(reader.look().unfinished);
    EXPECT_TRUE(reader.look().unfinished);  // unchanged, but the wait runs
    writeBytes(path, line);
    const ReplyRead settled = reader.settle();
    ASSERT_TRUE(settled.reply) << settled.refusal.toStdString();
    EXPECT_EQ(settled.reply->invoiceNumber, "00000103");

    // Read within a bound: a first line longer than a reply's is never one,
    // and the refusal shows its beginning.
    writeBytes(path, line + QByteArray(kReplyReadLimit, 'x'));
    ReplyReader longLine(path);
    for (const bool over : {false, true}) {
        const ReplyRead r = over ? longLine.settle() : longLine.look();
        EXPECT_FALSE(r.reply);
        EXPECT_TRUE(r.refusal.startsWith(bad + fromGbk(line) + "xxx"));
        EXPECT_LT(r.refusal.size(), 300);
    }
    ReplyReader missing(dir.filePath("missing.txt"));
    EXPECT_FALSE(missing.look().reply);
    EXPECT_TRUE(missing.look().refusal.contains("missing.txt"));
}

// A writer that never stops: the last looks end within their bound and the
// reply is refused with what it last held. The writer rewrites the line in
// place, never truncating, so every look finds a line; only a writer held up
// for a look's interval (a loaded machine) may have its line taken whole.
TEST(VatFiles, AReplyThatKeepsChangingIsRefusedOnceTheLastLooksRunOut) {
    QTemporaryDir dir;
    const QString path = dir.filePath("reply.txt");
    const auto line = [](int n) { return gbk(QStringLiteral("开票结果：成功：1，0，%1").arg(n, 8, 10, QLatin1Char('0'))); };
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(out.write(line(0)) > 0 && out.flush());
    // What one look reads, every line being as long as the first, beside
    // what reading the count itself reads.
    const qint64 uncounted = testsupport::bytesReadSoFar();
    const qint64 counting = testsupport::bytesReadSoFar() - uncounted;
    const qint64 beforeOne = testsupport::bytesReadSoFar();
    (void)ReplyReader(path).look();
    const qint64 oneLook = testsupport::bytesReadSoFar() - beforeOne - counting;
    ASSERT_GE(oneLook, line(0).size());
    std::atomic<bool> stop{false};
    std::atomic<qint64> longestPause{0};
    std::thread writer([&] {
        QElapsedTimer sinceLast;
        sinceLast.start();
        for (int n = 1; !stop; ++n) {
            QThread::msleep(20);
            out.seek(0);
            out.write(line(n));
            out.flush();
            longestPause = std::max(longestPause.load(), sinceLast.restart());
        }
    });
    ReplyReader reader(path);
    constexpr std::chrono::milliseconds kBound(400);
    QElapsedTimer clock;
    clock.start();
    const qint64 readBefore = testsupport::bytesReadSoFar();
    const ReplyRead r = reader.settle(kBound);
    const qint64 read = testsupport::bytesReadSoFar() - readBefore - counting;
    const qint64 took = clock.elapsed();
    stop = true;
    writer.join();
    EXPECT_LT(took, (kBound + testsupport::kLoadMargin).count()) << "the last looks never ended";
    // Each look reads as much, and the looks keep their pace: a busy machine
    // makes fewer of them, never more, so a bound far too long shows in
    // their number however slow the machine.
    const qint64 looks = read / oneLook;
    EXPECT_GE(looks, 1);
    EXPECT_LE(looks, kBound / ReplyReader::kLookInterval + 1) << "the last looks outlasted their bound: " << read << " bytes read";
    if (r.reply && longestPause >= ReplyReader::kLookInterval.count() / 2) {
        EXPECT_TRUE(r.reply->invoiceNumber.startsWith("000")) << r.reply->invoiceNumber.toStdString();
        return;
    }
    EXPECT_FALSE(r.reply) << "the writer never paused longer than " << longestPause << " ms";
    EXPECT_TRUE(r.unfinished);
    EXPECT_TRUE(r.refusal.startsWith(QStringLiteral("回写文件内容无法识别：开票结果：成功：1，0，000"))) << r.refusal.toStdString();
}

// An invoice number is letters and digits: an empty one, or one holding a
// character GBK could not give, a NUL or a CR, did not come through. The
// reply is refused, and says the invoice was made.
TEST(VatFiles, AnInvoiceMadeWithoutAReadableNumberIsRefusedAsIssued) {
    QTemporaryDir dir;
    const QString path = dir.filePath("reply.txt");
    const QByteArray made = gbk(QStringLiteral("开票结果：成功：1，0，"));
    const struct {
        QByteArray number;
        bool reads;
    } cases[] = {
        {"00000103", true},
        {" 00000103\t", true},
        {"A1234567", true},
        {"", false},
        {"  ", false},
        {"0000\xff" "0103", false},
        {QByteArray("0000\0" "0103", 9), false},
        {"0000\r0103", false},
        {"00000103\r", false},
        {gbk(QStringLiteral("０００００１０３")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number.toHex().toStdString());
        writeBytes(path, made + c.number + "\r\n");
        const ReplyRead r = ReplyReader(path).look();
        EXPECT_EQ(r.reply.has_value(), c.reads) << r.refusal.toStdString();
        if (c.reads) {
            EXPECT_EQ(r.reply->invoiceNumber, QString::fromLatin1(c.number).trimmed());
            continue;
        }
        EXPECT_TRUE(r.issued);
        EXPECT_TRUE(r.refusal.startsWith(QStringLiteral("回写文件内容无法识别：开票结果：成功：1，0，")));
    }
    // A failure needs no number.
    writeBytes(path, gbk(QStringLiteral("开票结果：失败：0，0，\r\n")));
    const ReplyRead failed = ReplyReader(path).look();
    ASSERT_TRUE(failed.reply);
    EXPECT_FALSE(failed.reply->made);
    EXPECT_FALSE(failed.issued);
}

// Something other than a regular file under the reply's name is refused at
// once: a FIFO would block the open until a writer came.
TEST(VatFiles, OnlyARegularFileIsReadAsAReply) {
    QTemporaryDir dir;
    const QString path = dir.filePath("88800000001_开票结果.txt");
    const QByteArray fifo = QFile::encodeName(path);
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    std::atomic<bool> done{false};
    std::atomic<bool> rescued{false};
    // Should the reader wait on it after all, a writer lets it go on, long
    // after the reader would have refused it on any machine. That a reader
    // was there to let go is the fault.
    std::thread rescue([&] {
        QElapsedTimer since;
        since.start();
        while (!done) {
            QThread::msleep(10);
            if (since.elapsed() < testsupport::kLoadMargin.count()) continue;
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) rescued = true;
            if (fd >= 0) ::close(fd);
        }
    });
    QElapsedTimer clock;
    clock.start();
    const ReplyRead r = ReplyReader(path).settle();
    const qint64 took = clock.elapsed();
    done = true;
    rescue.join();
    EXPECT_FALSE(rescued) << "the reader waited on the FIFO for a writer";
    EXPECT_LT(took, testsupport::kLoadMargin.count());
    EXPECT_FALSE(r.reply);
    EXPECT_FALSE(r.unfinished);
    EXPECT_TRUE(r.refusal.contains(QStringLiteral("不是普通文件"))) << r.refusal.toStdString();
}

// The settings files hold one value a line: a value with a line break, a
// tab or another control character is refused by its box's name before
// anything is written, and a file that holds one is refused when read,
// naming the file and the line.
TEST(VatFiles, NoSettingsLineHoldsAControlCharacter) {
    QTemporaryDir dir;
    const QString version = dir.filePath(QString::fromUtf8(kVersionFile));
    const QString type = dir.filePath(QString::fromUtf8(kBillTypeFile));
    saveCodeVersion(dir.path(), QStringLiteral("13.0"));
    saveDefaultVatBillType(dir.path(), QStringLiteral("01 增值税普通发票"));
    const QByteArray keptVersion = readBytes(version), keptType = readBytes(type);
    for (const char16_t c : {u'\n', u'\r', u'\t', u'\0', u'\x1f'}) {
        SCOPED_TRACE(int(c));
        const QString bad = QStringLiteral("13.0") + QChar(c) + QStringLiteral("14.0");
        EXPECT_TRUE(refusal([&] { saveCodeVersion(dir.path(), bad); }).contains(QStringLiteral("商品编码版本号中有换行、制表符等控制字符")));
        EXPECT_TRUE(refusal([&] { saveDefaultVatBillType(dir.path(), bad); }).contains(QStringLiteral("票据类型中有换行、制表符等控制字符")));
        EXPECT_EQ(readBytes(version), keptVersion);
        EXPECT_EQ(readBytes(type), keptType);

        if (c == u'\n') continue;  // in a file, a line end
        writeBytes(version, QStringLiteral("13.0\r\n").toLatin1() + QString(bad).toUtf8() + "\r\n");
        const QString why = refusal([&] { readCodeVersion(dir.path()); });
        EXPECT_TRUE(why.contains(version) && why.contains(QStringLiteral("第2行"))) << why.toStdString();
        writeBytes(version, keptVersion);
    }
}

// A person editing one of these files by hand writes the line ends of the
// editor at hand: a line ends at CR LF or at LF alone, whichever the file
// mixes, the last line with or without its end. A CR not before an LF is
// still a character in the line, refused by the line's number.
TEST(VatFiles, SettingsFilesWrittenByHandReadWithEitherLineEnd) {
    QTemporaryDir dir;
    const QString cfg = dir.filePath("x.Cfg");
    const QString version = dir.filePath(QString::fromUtf8(kVersionFile));
    const QString type = dir.filePath(QString::fromUtf8(kBillTypeFile));
    const QStringList folders{"/v/export", "/v/back", "", "/v/manual"};
    const struct {
        const char* name;
        QString end, last;  // between lines, after the last
    } ends[] = {
        {"LF", "\n", "\n"},
        {"LF, no end to the last line", "\n", ""},
        {"CR LF", "\r\n", "\r\n"},
        {"mixed", "\n", "\r\n"},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.name);
        writeBytes(cfg, gbk(folders.join(e.end) + e.last));
        const auto read = readInterfaceFolders(cfg);
        EXPECT_EQ(QStringList(read.begin(), read.end()), folders);
        writeBytes(version, gbk(QStringLiteral("33.0") + e.end + QStringLiteral("第二行") + e.last));
        EXPECT_EQ(readCodeVersion(dir.path()).value_or(""), "33.0");
        writeBytes(type, gbk(QStringLiteral("01 增值税普通发票") + e.last));
        EXPECT_EQ(receipts::readDefaultBillType(dir.path(), {}).value_or(""), QStringLiteral("01 增值税普通发票"));
    }
    // Written back by the program, each line ends in CR LF again.
    saveCodeVersion(dir.path(), "33.0");
    EXPECT_EQ(readBytes(version), QByteArray("33.0\r\n"));

    const auto told = [](const QString& path, int line, const QString& box) {
        return QStringLiteral("文件“") + path + QStringLiteral("”第%1行").arg(line) +
               (box.isEmpty() ? QString() : QStringLiteral("（%1）").arg(box)) +
               QStringLiteral("中有换行、制表符等控制字符，不能使用");
    };
    for (const QString& c : {QStringLiteral("\t"), QStringLiteral("\r"), QStringLiteral("\x01")}) {
        SCOPED_TRACE(int(c[0].unicode()));
        writeBytes(cfg, gbk(QStringLiteral("/v/export\n/v/back\n/v/b") + c + QStringLiteral("ackup\n/v/manual\n")));
        EXPECT_EQ(refusal([&] { readInterfaceFolders(cfg); }), told(cfg, 3, QStringLiteral("备份文件目录")));
        writeBytes(version, gbk(QStringLiteral("33.0\n3") + c + QStringLiteral("4.0\n")));
        EXPECT_EQ(refusal([&] { readCodeVersion(dir.path()); }), told(version, 2, QString()));
        writeBytes(type, gbk(QStringLiteral("01 增值税") + c + QStringLiteral("普通发票\n")));
        EXPECT_EQ(refusal([&] { receipts::readDefaultBillType(dir.path(), {}); }),
                  told(type, 1, QStringLiteral("票据类型")) + kKeepTypeAgain);
    }
}

TEST(VatFiles, SettingsFilesAreGbkCrLfAndReadBackInFreeFieldForm) {
    QTemporaryDir dir;
    const QString path = dir.filePath("x.Cfg");
    writeSettingLines(path, {QStringLiteral("D:\\导出"), "", " D:\\b ", "D:\\m"});
    EXPECT_EQ(readBytes(path), gbk(QStringLiteral("D:\\导出\r\n\r\n D:\\b \r\nD:\\m\r\n")));
    EXPECT_EQ(readSettingValues(path), (QStringList{QStringLiteral("D:\\导出"), "", "D:\\b", "D:\\m"}));
    writeSettingLines(path, {"/v/only", "", "", ""});
    EXPECT_EQ(readInterfaceFolders(path)[1], "");
    // Settings files are their owner's alone.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther;
    EXPECT_EQ(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
}

TEST(VatFiles, KeptBillTypeAndVersionAreReadAsTheOtherWindowsReadThem) {
    QTemporaryDir dir;
    EXPECT_FALSE(readCodeVersion(dir.path()));
    saveCodeVersion(dir.path(), "33.0");
    EXPECT_EQ(readCodeVersion(dir.path()).value_or(""), "33.0");
    saveDefaultVatBillType(dir.path(), QStringLiteral("01 增值税普通发票"));
    EXPECT_EQ(readBytes(dir.filePath("ZPDYPJLX.INI")), gbk(QStringLiteral("01 增值税普通发票\r\n")));
    EXPECT_EQ(receipts::readDefaultBillType(dir.path(), {}).value_or(""), QStringLiteral("01 增值税普通发票"));
}

// Free-field reading ends a value at a comma and drops double quotes: a
// value holding one is refused by its box before anything is written, and
// a file holding one (by hand, or from an earlier version) is refused where
// it is read, naming the file, the line and the box, rather than read as
// something else. The office's folders are read back exactly, blanks at
// their ends included.
TEST(VatFiles, NoSettingsValueIsReadBackAsAnotherValue) {
    QTemporaryDir dir;
    const QString cfg = dir.filePath("x.Cfg");
    const QString version = dir.filePath(QString::fromUtf8(kVersionFile));
    const QString type = dir.filePath(QString::fromUtf8(kBillTypeFile));
    const QStringList folders{"/v/export", "/v/back", "/v/backup", "/v/manual"};
    writeSettingLines(cfg, folders, interfaceFolderNames());
    saveCodeVersion(dir.path(), QStringLiteral("13.0"));
    saveDefaultVatBillType(dir.path(), QStringLiteral("01 增值税普通发票"));
    const QByteArray keptCfg = readBytes(cfg), keptVersion = readBytes(version), keptType = readBytes(type);
    const QString separators = QStringLiteral("中有逗号（,）或双引号（\"），");
    for (const QString& bad : {QStringLiteral("/v/man,ual"), QStringLiteral("/v/\"m\""), QStringLiteral("03 专票,新")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(refusal([&] { writeSettingLines(cfg, {folders[0], folders[1], folders[2], bad}, interfaceFolderNames()); }),
                  QStringLiteral("手动导出目录") + separators + QStringLiteral("读回时会被拆开，不能保存"));
        EXPECT_EQ(refusal([&] { saveCodeVersion(dir.path(), bad); }),
                  QStringLiteral("商品编码版本号") + separators + QStringLiteral("读回时会被拆开，不能保存"));
        EXPECT_EQ(refusal([&] { saveDefaultVatBillType(dir.path(), bad); }),
                  QStringLiteral("票据类型") + separators + QStringLiteral("读回时会被拆开，不能保存"));
        EXPECT_EQ(readBytes(cfg), keptCfg);
        EXPECT_EQ(readBytes(version), keptVersion);
        EXPECT_EQ(readBytes(type), keptType);

        const auto told = [&](const QString& path, int line, const QString& box) {
            return QStringLiteral("文件“") + path + QStringLiteral("”第%1行（%2）").arg(line).arg(box) + separators +
                   QStringLiteral("不能使用");
        };
        writeBytes(cfg, gbk(folders.mid(0, 3).join("\r\n") + "\r\n" + bad + "\r\n"));
        EXPECT_EQ(refusal([&] { readInterfaceFolders(cfg); }), told(cfg, 4, QStringLiteral("手动导出目录")));
        writeBytes(version, gbk(bad + "\r\n"));
        EXPECT_EQ(refusal([&] { readCodeVersion(dir.path()); }), told(version, 1, QStringLiteral("商品编码版本号")));
        writeBytes(type, gbk(bad + "\r\n"));
        EXPECT_EQ(refusal([&] { receipts::readDefaultBillType(dir.path(), {}); }),
                  told(type, 1, QStringLiteral("票据类型")) + kKeepTypeAgain);
        writeBytes(cfg, keptCfg);
        writeBytes(version, keptVersion);
        writeBytes(type, keptType);
    }

    // Blanks at the ends of a folder are dropped on reading: "/v/manual "
    // would be read as "/v/manual", another folder.
    for (const QString& line : {QStringLiteral("/v/manual "), QStringLiteral(" /v/manual")}) {
        writeBytes(cfg, gbk(folders.mid(0, 3).join("\r\n") + "\r\n" + line + "\r\n"));
        EXPECT_EQ(refusal([&] { readInterfaceFolders(cfg); }),
                  QStringLiteral("文件“") + cfg + QStringLiteral("”第4行（手动导出目录）首尾有空格，不能使用"));
    }
    EXPECT_EQ(refusal([&] { absoluteInterfaceFolders({folders[0], folders[1], folders[2], "/v/manual "}); }),
              QStringLiteral("手动导出目录末尾有空格，不能保存；请删去后再试"));
}

// The office's file holds its four folders, one a line. An empty line among
// them is a folder not set; a line after the fourth, even an empty one, or
// a fourth line missing (a line inserted or deleted moved the rest, and an
// export would use one folder in another's place) is refused by its number,
// and gives the panel no folder: which of them moved cannot be told.
TEST(VatFiles, TheOfficesFileHoldsFourFolderLinesAndNoMore) {
    QTemporaryDir dir;
    const QString cfg = dir.filePath("x.Cfg");
    writeBytes(cfg, gbk(QStringLiteral("/v/export\r\n/v/back\r\n\r\n/v/manual\r\n")));
    const auto read = readInterfaceFolders(cfg);
    EXPECT_EQ(QStringList(read.begin(), read.end()), (QStringList{"/v/export", "/v/back", "", "/v/manual"}));
    const auto fifth = [&](int line) {
        return QStringLiteral("文件“%1”第%2行多余：该文件只有四行，依次为导出文件目录、回写文件目录、备份文件目录、"
                              "手动导出目录，不能使用")
            .arg(cfg)
            .arg(line)
            .toStdString();
    };
    writeBytes(cfg, gbk(QStringLiteral("/v/export\r\n/v/back\r\n\r\n/v/backup\r\n/v/manual\r\n")));
    EXPECT_EQ(refusal([&] { readInterfaceFolders(cfg); }).toStdString(), fifth(5));
    const InterfaceFolderLines shown = loadInterfaceFolders(cfg);
    EXPECT_EQ(shown.refusal.toStdString(), fifth(5));
    EXPECT_EQ(shown.folders, (std::array<QString, 4>{}));
    writeBytes(cfg, gbk(QStringLiteral("/v/export\n/v/back\n/v/backup\n/v/manual\n/v/more")));
    EXPECT_EQ(refusal([&] { readInterfaceFolders(cfg); }).toStdString(), fifth(5));
    // An empty line more is a line more: with the manual folder not set, a
    // blank line inserted anywhere leaves an empty fifth line.
    for (const QString& text : {QStringLiteral("\r\n/v/export\r\n/v/back\r\n/v/backup\r\n\r\n"),
                                QStringLiteral("/v/export\r\n/v/back\r\n/v/backup\r\n\r\n\r\n"),
                                QStringLiteral("/v/export\r\n/v/back\r\n/v/backup\r\n/v/manual\r\n \r\n")}) {
        writeBytes(cfg, gbk(text));
        EXPECT_EQ(refusal([&] { readInterfaceFolders(cfg); }).toStdString(), fifth(5));
    }
    // A line fewer is refused by the first line missing.
    const auto missing = [&](int line, const char* box) {
        return QStringLiteral("文件“%1”缺少第%2行（%3）：该文件应有四行，依次为导出文件目录、回写文件目录、备份文件目录、"
                              "手动导出目录，不能使用")
            .arg(cfg)
            .arg(line)
            .arg(QString::fromUtf8(box))
            .toStdString();
    };
    writeBytes(cfg, gbk(QStringLiteral("/v/back\r\n/v/backup\r\n\r\n")));
    EXPECT_EQ(refusal([&] { readInterfaceFolders(cfg); }).toStdString(), missing(4, "手动导出目录"));
    EXPECT_EQ(loadInterfaceFolders(cfg).folders, (std::array<QString, 4>{}));
    writeBytes(cfg, "");
    EXPECT_EQ(refusal([&] { readInterfaceFolders(cfg); }).toStdString(), missing(1, "导出文件目录"));
}

// Each of the files a person may edit is read as its writer saved it: GBK
// as the program writes it, UTF-8 with or without a byte-order mark as an
// editor may, or refused by its line when it is neither.
TEST(VatFiles, SettingsFilesAreReadInGbkOrUtf8OrRefusedByTheirLine) {
    QTemporaryDir dir;
    const QString cfg = dir.filePath("x.Cfg");
    const QString version = dir.filePath(QString::fromUtf8(kVersionFile));
    const QString type = dir.filePath(QString::fromUtf8(kBillTypeFile));
    const QString folder = QStringLiteral("/home/陆/增值税/手动"), kept = QStringLiteral("01 增值税普通发票");
    const struct {
        const char* name;
        QString path, value;
        std::function<QString()> read;
        QString box, mend;
    } files[] = {
        {"office file", cfg, folder, [&] { return readInterfaceFolders(cfg)[0]; }, QStringLiteral("（导出文件目录）"), {}},
        {"version", version, QStringLiteral("33.0版"), [&] { return readCodeVersion(dir.path()).value_or("?"); },
         QStringLiteral("（商品编码版本号）"), {}},
        {"bill type", type, kept, [&] { return receipts::readDefaultBillType(dir.path(), {}).value_or("?"); },
         QStringLiteral("（票据类型）"), kKeepTypeAgain},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        // The office's file has its four lines, the other folders not set.
        const QByteArray more = f.path == cfg ? QByteArray("\r\n\r\n\r\n") : QByteArray();
        for (const QByteArray& bytes : {gbk(f.value + "\r\n"), (f.value + "\r\n").toUtf8(),
                                        "\xEF\xBB\xBF" + (f.value + "\n").toUtf8()}) {
            writeBytes(f.path, bytes + more);
            EXPECT_EQ(f.read().toStdString(), f.value.toStdString());
        }
        const auto told = [&](const QString& what) {
            return (QStringLiteral("文件“%1”第1行%2中有%3，不能使用；请用 GBK 或 UTF-8 编码保存该文件").arg(f.path, f.box, what) +
                    f.mend)
                .toStdString();
        };
        writeBytes(f.path, gbk(f.value) + "\xFF\x80\xFF\r\n");
        EXPECT_EQ(refusal(f.read).toStdString(), told(QStringLiteral("不是 GBK 编码的字节")));
        writeBytes(f.path, "\xEF\xBB\xBF" + gbk(f.value) + "\r\n");
        EXPECT_EQ(refusal(f.read).toStdString(), told(QStringLiteral("不是 UTF-8 编码的字节")));
    }
}

// What the program writes, it reads back as written, whatever Chinese the
// folders, the type and the version hold: the folder panel makes the
// folders it saves, a kept type is one the windows offer. A version whose
// GBK bytes are UTF-8 of another text, which nothing would tell apart when
// it is read, is refused when it is saved.
TEST(VatFiles, TheProgramsOwnFilesReadBackExactly) {
    QTemporaryDir dir;
    const QString cfg = dir.filePath("x.Cfg");
    const QStringList names{QStringLiteral("/home/陆/增值税"), QStringLiteral("/数据/小"), QStringLiteral("/v/楠哥倡"),
                            QStringLiteral("/财务部/陆小凤/备份"), QStringLiteral("/v/茅台/回写"),
                            QStringLiteral("/v/“一号”管理处—导出"), QStringLiteral("/v/（第二批）")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString root = dir.path() + name;
        const std::array<QString, 4> folders{root + "/e", root + "/b", "", root + "/m"};
        // A file whose bytes are UTF-8 too is not written (see below).
        if (const QByteArray bytes = gbk(root); QString::fromUtf8(bytes).toUtf8() == bytes) {
            EXPECT_NE(refusal([&] { saveInterfaceFolders(cfg, folders); }), QString());
        } else {
            EXPECT_EQ(saveInterfaceFolders(cfg, folders), folders);
            EXPECT_EQ(readInterfaceFolders(cfg), folders);
        }
        const QString version = name.mid(3);
        const QByteArray versionBytes = gbk(version);
        const bool twoWay = QString::fromUtf8(versionBytes).toUtf8() == versionBytes;
        const QString why = refusal([&] { saveCodeVersion(dir.path(), version); });
        if (twoWay)
            EXPECT_EQ(why.toStdString(), QStringLiteral("商品编码版本号“%1”存入文件后也可按 UTF-8 读作“%2”，读回时无法确定是哪一个，"
                                                        "不能保存；请换用其他字符后再试")
                                             .arg(version, QString::fromUtf8(versionBytes))
                                             .toStdString());
        else
            EXPECT_EQ(readCodeVersion(dir.path()).value_or("").toStdString(), version.toStdString());
        const QString type = QStringLiteral("01 ") + name.mid(3);
        saveDefaultVatBillType(dir.path(), type);
        const QStringList offered{QStringLiteral("02 电子发票"), type};
        EXPECT_EQ(receipts::readDefaultBillType(dir.path(), offered).value_or("").toStdString(), type.toStdString());
    }
    EXPECT_EQ(readCodeVersion(dir.path()).value_or(""), QStringLiteral("（第二批）"));
    // A value with no GBK form is refused by its box, before anything is written.
    const QByteArray before = readBytes(cfg);
    EXPECT_EQ(refusal([&] { writeSettingLines(cfg, {"/v/e", "/v/b", "/v/😀", ""}, interfaceFolderNames()); }).toStdString(),
              QStringLiteral("备份文件目录中有无法用 GBK 编码的字符“😀”，请删去或换用其他字符后再试").toStdString());
    EXPECT_EQ(readBytes(cfg), before);
}

namespace {

using testsupport::gb2312Hanzi;

// Seeded random two-character names from the whole of GB2312, both levels.
QStringList randomNames(int count, unsigned seed) {
    QStringList out;
    const QStringList hanzi = gb2312Hanzi();
    std::mt19937 pick(seed);
    std::uniform_int_distribution<qsizetype> any(0, hanzi.size() - 1);
    for (int i = 0; i < count; ++i) out << hanzi[any(pick)] + hanzi[any(pick)];
    return out;
}

// The refusal of an office's file line whose bytes read both ways.
QString readsBothWays(const QString& cfg, int line, const QString& asUtf8, const QString& asGbk) {
    return QStringLiteral("文件“%1”第%2行（%3）按 UTF-8 读作“%4”，按 GBK 读作“%5”，无法确定是哪一个，不能使用；"
                          "请用带字节顺序标记（BOM）的 UTF-8 编码保存该文件")
        .arg(QDir::toNativeSeparators(cfg))
        .arg(line)
        .arg(interfaceFolderNames()[line - 1], asUtf8, asGbk);
}

}  // namespace

// An office's file saved by an editor in UTF-8 names folders the user has
// made. Names whose UTF-8 bytes are GBK too ("婷婷" is GBK "濠峰┓") are read
// as the folders that exist, never as the other reading: not when the
// manual folder, which the export makes, does not exist yet (the file is
// refused by that line, with both readings), nor when a folder of the other
// reading exists too (one an earlier version's export made).
TEST(VatFiles, AnOfficesFileInUtf8IsReadAsTheFoldersThatExist) {
    QStringList names{QStringLiteral("婷婷"), QStringLiteral("瑾瑜"), QStringLiteral("晗晗"), QStringLiteral("淼淼"),
                      QStringLiteral("数据/淼淼"), QStringLiteral("颀"), QStringLiteral("josé/导出"),
                      QStringLiteral("😀"), QStringLiteral("𠀀")};
    const qsizetype named = names.size();
    names << randomNames(150, 20261217);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir dir;
        const QString cfg = dir.filePath("x.Cfg");
        const std::array<QString, 4> folders{dir.filePath("e/" + name), dir.filePath("b/" + name), "",
                                             dir.filePath("m/" + name)};
        ASSERT_TRUE(QDir().mkpath(folders[0]) && QDir().mkpath(folders[1]));
        writeBytes(cfg, QStringList(folders.begin(), folders.end()).join("\r\n").toUtf8() + "\r\n");
        const QString manualAsGbk = fromGbk(folders[3].toUtf8());
        // The manual folder does not exist yet: read as written, or refused
        // when its bytes read both ways, as the named ones all do.
        const InterfaceFolderLines read = readInterfaceFolderLines(cfg);
        const bool bothWays = !read.refusal.isEmpty();
        if (bothWays)
            EXPECT_EQ(read.refusal.toStdString(), readsBothWays(cfg, 4, folders[3], manualAsGbk).toStdString());
        else
            EXPECT_EQ(read.folders, folders);
        if (i < named) EXPECT_TRUE(bothWays);
        // Made by the user, it is read.
        ASSERT_TRUE(QDir().mkpath(folders[3]));
        EXPECT_EQ(readInterfaceFolders(cfg), folders);
        // A folder of the other reading made beside it leaves the line
        // undecided.
        if (!bothWays) continue;
        ASSERT_TRUE(QDir().mkpath(manualAsGbk));
        EXPECT_EQ(refusal([&] { readInterfaceFolders(cfg); }).toStdString(),
                  readsBothWays(cfg, 4, folders[3], manualAsGbk).toStdString());
    }
}

// What the folder panel writes reads back as written whatever folders are
// made or removed later. A folder whose GBK bytes are UTF-8 of another text
// too ("闃夸亢" is UTF-8 "阿俺") would be read as whichever of the two
// exists when the file is read: in a file whose bytes are all UTF-8 too it
// is refused by its box before anything is written or made. Beside a folder
// whose bytes are GBK only, the file is GBK whatever exists, and is written.
TEST(VatFiles, TheProgramsOwnOfficesFileReadsBackWhateverFoldersAreMadeOrRemoved) {
    QStringList names{QStringLiteral("闃夸亢"), QStringLiteral("鍟婇洉"), QStringLiteral("陆"), QStringLiteral("楠哥倡")};
    names << randomNames(150, 1217);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir dir;
        const QString cfg = dir.filePath("x.Cfg");
        std::array<QString, 4> folders{dir.filePath("e"), dir.filePath("b"), "", dir.filePath(name + "x")};
        const QByteArray bytes = gbk(folders[3]);
        const QString asUtf8 = QString::fromUtf8(bytes);
        const bool twoWay = asUtf8.toUtf8() == bytes;
        if (twoWay) {
            EXPECT_EQ(refusal([&] { saveInterfaceFolders(cfg, folders); }).toStdString(),
                      QStringLiteral("手动导出目录“%1”存入文件后也可按 UTF-8 读作“%2”，读回时无法确定是哪一个，不能保存；"
                                     "请换用其他字符后再试")
                          .arg(folders[3], asUtf8)
                          .toStdString());
            EXPECT_FALSE(QFile::exists(cfg));
            EXPECT_FALSE(QFileInfo::exists(folders[3]));
            folders[2] = dir.filePath(QStringLiteral("备份"));
        }
        EXPECT_EQ(saveInterfaceFolders(cfg, folders), folders);
        ASSERT_TRUE(QFileInfo(folders[3]).isDir());
        // The manual folder removed (the export makes it again), and the
        // other reading's made: the file still names the folders written.
        ASSERT_TRUE(QDir().rmdir(folders[3]));
        EXPECT_EQ(readInterfaceFolders(cfg), folders);
        if (!twoWay) continue;
        ASSERT_TRUE(QDir().mkpath(asUtf8));
        EXPECT_EQ(readInterfaceFolders(cfg), folders);
    }
}

// A character GBK holds only in its user-defined area (a private-use one, as
// a font of rare characters gives) is no character an editor writes, and
// the reader refuses it: a folder or version holding one is refused by its
// box when saved, before anything is written or made.
TEST(VatFiles, ASavedValueWithAUserDefinedGbkCharacterIsRefusedBeforeAnythingIsWritten) {
    for (const QString& odd : {QStringLiteral("\uE000"), QStringLiteral("\uE5E5")}) {
        SCOPED_TRACE(QString::number(odd[0].unicode(), 16).toStdString());
        QTemporaryDir dir;
        const QString cfg = dir.filePath("x.Cfg");
        const std::array<QString, 4> folders{dir.filePath("e"), dir.filePath("b"), "", dir.filePath("m" + odd)};
        const auto told = [&](const QString& box) {
            return box + QStringLiteral("中有无法用 GBK 编码的字符“%1”，请删去或换用其他字符后再试").arg(odd);
        };
        EXPECT_EQ(refusal([&] { saveInterfaceFolders(cfg, folders); }).toStdString(),
                  told(QStringLiteral("手动导出目录")).toStdString());
        EXPECT_FALSE(QFile::exists(cfg));
        EXPECT_FALSE(QFileInfo::exists(folders[0]));
        EXPECT_EQ(refusal([&] { saveCodeVersion(dir.path(), "33.0" + odd); }).toStdString(),
                  told(QStringLiteral("商品编码版本号")).toStdString());
        EXPECT_FALSE(QFile::exists(dir.filePath(QString::fromUtf8(kVersionFile))));
    }
}

// The kept bill type is one of the types the windows offer: bytes that read
// both ways are the offered reading, and are refused when neither or both
// readings are offered. Nothing tells a version's readings apart: such a
// version file is refused.
TEST(VatFiles, AKeptTypeReadingBothWaysIsTheOfferedOneAndSuchAVersionIsRefused) {
    QTemporaryDir dir;
    const QString type = dir.filePath(QString::fromUtf8(kBillTypeFile));
    const QString version = dir.filePath(QString::fromUtf8(kVersionFile));
    const QString utf8Type = QStringLiteral("01 婷婷"), gbkType = QStringLiteral("01 闃夸亢");
    const QString utf8TypeAsGbk = fromGbk(utf8Type.toUtf8()), gbkTypeAsUtf8 = QString::fromUtf8(gbk(gbkType));
    const auto both = [&](const QString& path, const QString& box, const QString& asUtf8, const QString& asGbk) {
        return QStringLiteral("文件“%1”第1行（%2）按 UTF-8 读作“%3”，按 GBK 读作“%4”，无法确定是哪一个，不能使用；"
                              "请用带字节顺序标记（BOM）的 UTF-8 编码保存该文件")
            .arg(path, box, asUtf8, asGbk);
    };
    const QString typeBox = QStringLiteral("票据类型");
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList offered;
        QString expected;  // the type read, or the refusal
    } cases[] = {
        {"UTF-8, offered", utf8Type.toUtf8() + "\n", {QStringLiteral("02 电子发票"), utf8Type}, utf8Type},
        {"UTF-8, not offered", utf8Type.toUtf8() + "\n", {QStringLiteral("02 电子发票")},
         both(type, typeBox, utf8Type, utf8TypeAsGbk) + kKeepTypeAgain},
        {"GBK, offered", gbk(gbkType + "\r\n"), {gbkType}, gbkType},
        {"GBK, both readings offered", gbk(gbkType + "\r\n"), {gbkTypeAsUtf8, gbkType},
         both(type, typeBox, gbkTypeAsUtf8, gbkType) + kKeepTypeAgain},
        {"blanks around, offered", "  " + utf8Type.toUtf8() + " \r\n", {utf8Type}, utf8Type},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(type, c.bytes);
        QString got;
        try {
            got = receipts::readDefaultBillType(dir.path(), c.offered).value_or("?");
        } catch (const std::exception& e) {
            got = QString::fromStdString(e.what());
        }
        EXPECT_EQ(got.toStdString(), c.expected.toStdString());
    }
    for (const QByteArray& bytes : {QStringLiteral("婷婷\r\n").toUtf8(), gbk(QStringLiteral("闃夸亢\r\n"))}) {
        writeBytes(version, bytes);
        EXPECT_EQ(refusal([&] { readCodeVersion(dir.path()); }).toStdString(),
                  both(version, QStringLiteral("商品编码版本号"), QString::fromUtf8(bytes).trimmed(), fromGbk(bytes).trimmed())
                      .toStdString());
    }
}

// A folder an export empties is none of the other folders and holds none of
// them: emptied, their files would go.
TEST(VatFiles, AFolderAnExportEmptiesIsNoneOfTheOthersAndHoldsNone) {
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    for (const char* name : {"export", "back", "backup", "manual"}) QDir(dir.path()).mkdir(QString::fromLatin1(name));
    QFile::link(at("backup"), at("link"));
    const struct {
        const char* name;
        std::array<QString, 4> folders;
        InterfaceFolder emptied;
        Clash expected;
    } cases[] = {
        {"apart", {at("export"), at("back"), at("backup"), at("manual")}, ManualFolder, {}},
        {"manual is backup", {at("export"), at("back"), at("backup"), at("backup")}, ManualFolder, Clash{'=', BackupFolder}},
        {"manual is backup, spelled otherwise", {at("export"), at("back"), at("backup"), at("backup") + "/."},
         ManualFolder, Clash{'=', BackupFolder}},
        {"manual is backup through a link", {at("export"), at("back"), at("backup"), at("link")}, ManualFolder,
         Clash{'=', BackupFolder}},
        {"manual holds backup", {at("export"), at("back"), at("manual") + "/backup", at("manual")}, ManualFolder,
         Clash{'>', BackupFolder}},
        {"manual within backup", {at("export"), at("back"), at("backup"), at("backup") + "/manual"}, ManualFolder, {}},
        {"manual not set", {at("export"), at("back"), at("backup"), ""}, ManualFolder, {}},
        {"write-back is export", {at("export"), at("export"), at("backup"), at("manual")}, WriteBackFolder,
         Clash{'=', ExportFolder}},
        {"write-back holds the others", {at("export"), dir.path(), at("backup"), at("manual")}, WriteBackFolder,
         Clash{'>', ExportFolder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(emptiedFolderClash(c.folders, c.emptied).toStdString(),
                  clashText(c.folders, c.emptied, c.expected).toStdString());
    }
}

// What 保存 refuses, each export refuses, with the same box, whichever
// folders the export itself uses, and before it makes a folder: the manual
// export with the write-back folder the backup folder, the automatic one
// with the manual folder holding the export folder, a manual folder not
// made yet that is the export folder.
TEST(VatFiles, EveryExportRefusesWhatSaveRefuses) {
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    for (const char* name : {"export", "back", "backup", "manual"}) QDir(dir.path()).mkdir(QString::fromLatin1(name));
    const struct {
        const char* name;
        std::array<QString, 4> folders;
        InterfaceFolder emptied;
        Clash clash;
    } cases[] = {
        {"write-back is backup", {at("export"), at("backup"), at("backup"), at("manual")}, WriteBackFolder,
         {'=', BackupFolder}},
        {"manual is backup", {at("export"), at("back"), at("backup"), at("backup")}, ManualFolder, {'=', BackupFolder}},
        {"manual holds the export folder", {at("manual") + "/export", at("back"), at("backup"), at("manual")},
         ManualFolder, {'>', ExportFolder}},
        {"manual, not made yet, is the export folder", {at("later"), at("back"), at("backup"), at("later")},
         ManualFolder, {'=', ExportFolder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string told = clashText(c.folders, c.emptied, c.clash).toStdString();
        EXPECT_EQ(interfaceFoldersRefusal(c.folders).toStdString(), told);
        const QString file = dir.filePath("x.Cfg");
        EXPECT_EQ(refusal([&] { saveInterfaceFolders(file, c.folders); }).toStdString(), told);
        EXPECT_FALSE(QFile::exists(file));
        for (const bool manual : {false, true}) {
            std::optional<platform::HeldFolder> held;
            EXPECT_EQ(exportFolderRefusal(c.folders, manual, held).toStdString(), told) << "manual " << manual;
            EXPECT_FALSE(held);
        }
        EXPECT_FALSE(QFileInfo::exists(at("later")));
    }
}

// A ".." over a name not made yet leads back to the folder that name would
// be made in, and from there on through folders that exist: a folder typed
// so is compared where it will be made. 保存 and both exports refuse it
// alike, and make no folder on the way (the ".." would have them make the
// name it passes over). Each case has folders of its own: a folder one case
// made would exist for the next.
TEST(VatFiles, AFolderSpelledThroughDotDotOverANameNotMadeYetIsComparedWhereItWillBe) {
    // Temporary folders lie side by side: up twice from a name below one of
    // them is where the program folder lies.
    const QString program = platform::programFolder();
    ASSERT_EQ(QFileInfo(program).path(), QDir::tempPath());
    const QString toProgram = "nothere/../../" + QFileInfo(program).fileName();
    // '!' for the folder `other` refused as the program's own.
    const struct {
        const char* name;
        std::array<QString, 4> folders;
        InterfaceFolder emptied;
        Clash clash;
    } cases[] = {
        {"manual inside the write-back folder", {"export", "back", "backup", "notyet/../back/sub2"}, WriteBackFolder,
         {'>', ManualFolder}},
        {"manual inside the write-back folder, up past a folder that exists",
         {"export", "back", "backup", "export/notyet/../../back/sub2"}, WriteBackFolder, {'>', ManualFolder}},
        {"manual inside the write-back folder, two names not made yet",
         {"export", "back", "backup", "notyet/deeper/../../back/sub2/"}, WriteBackFolder, {'>', ManualFolder}},
        {"manual is the export folder", {"export", "back", "backup", "notyet/../export"}, ManualFolder,
         {'=', ExportFolder}},
        {"backup is the write-back folder", {"export", "back", "notyet/../back", "manual"}, WriteBackFolder,
         {'=', BackupFolder}},
        {"write-back holds the backup folder, not made yet either", {"export", "notyet/../back", "back/later/./x", "manual"},
         WriteBackFolder, {'>', BackupFolder}},
        {"manual is the program folder", {"export", "back", "backup", toProgram}, ManualFolder, {'!', ManualFolder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        for (const char* name : {"export", "back", "backup", "manual"}) QDir(dir.path()).mkdir(QString::fromLatin1(name));
        std::array<QString, 4> folders;
        for (int i = 0; i < 4; ++i) folders[size_t(i)] = dir.filePath(c.folders[size_t(i)]);
        const QString told =
            c.clash.kind == '!'
                ? interfaceFolderNames()[c.clash.other] +
                      QStringLiteral("是程序目录、用户主目录、根目录或数据库所在目录，不能作接口目录：") + folders[c.clash.other]
                : clashText(folders, c.emptied, c.clash);
        expectSaveAndExportsRefuse(dir, folders, told.toStdString());
    }
    // A name passed over leads nowhere it should not: a folder of its own.
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    for (const char* name : {"export", "back", "backup", "manual"}) QDir(dir.path()).mkdir(QString::fromLatin1(name));
    EXPECT_EQ(interfaceFoldersRefusal({at("export"), at("back"), at("backup"), at("notyet/../manual2")}), QString());
    EXPECT_EQ(interfaceFoldersRefusal({at("export"), at("back"), at("notyet/../back2"), at("backup/notyet/../sub")}),
              QString());
}

// A link to a folder not made yet leads where its target will be made:
// making the folder makes the target, so the folder is compared there, its
// target relative or absolute, through a chain of links, as a folder on the
// way or through a ".." over a name not made yet. 保存 and both exports
// refuse it alike, before anything is made; accepted, 保存 makes the target,
// and the link then leads to the folder made.
TEST(VatFiles, AFolderThroughALinkToAFolderNotMadeYetIsComparedWhereItWillBe) {
    const struct {
        const char* name;
        // Links made before the case, each a name and its target; a target
        // starting with '/' is the test folder's name below it.
        std::vector<std::pair<const char*, const char*>> links;
        std::array<QString, 4> folders;
        InterfaceFolder emptied;
        Clash clash;
    } cases[] = {
        {"manual a link to the write-back folder", {{"manual", "back"}}, {"export", "back", "backup", "manual"},
         WriteBackFolder, {'=', ManualFolder}},
        {"manual an absolute link to the write-back folder", {{"manual", "/back"}},
         {"export", "back", "backup", "manual"}, WriteBackFolder, {'=', ManualFolder}},
        {"manual a link to a link to the write-back folder", {{"manual", "hop"}, {"hop", "/back"}},
         {"export", "back", "backup", "manual"}, WriteBackFolder, {'=', ManualFolder}},
        {"manual below a link to the write-back folder", {{"to-back", "back"}},
         {"export", "back", "backup", "to-back/sub"}, WriteBackFolder, {'>', ManualFolder}},
        {"manual a link through a name not made yet to the write-back folder", {{"manual", "notyet/../back"}},
         {"export", "back", "backup", "manual"}, WriteBackFolder, {'=', ManualFolder}},
        {"write-back a link to a folder not made yet that holds the backup folder", {{"to-later", "later"}},
         {"export", "to-later", "later/backup", "manual"}, WriteBackFolder, {'>', BackupFolder}},
        {"manual a link to the export folder's place, the export folder a link too",
         {{"manual", "/later"}, {"export-link", "later"}}, {"export-link", "back", "backup", "manual"}, ManualFolder,
         {'=', ExportFolder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("backup"));
        for (const auto& [name, target] : c.links) {
            const QString to = QString::fromUtf8(target);
            ASSERT_TRUE(QFile::link(to.startsWith(u'/') ? dir.path() + to : to, dir.filePath(QString::fromUtf8(name))));
        }
        std::array<QString, 4> folders;
        for (int i = 0; i < 4; ++i) folders[size_t(i)] = dir.filePath(c.folders[size_t(i)]);
        expectSaveAndExportsRefuse(dir, folders, clashText(folders, c.emptied, c.clash).toStdString());
    }

    // Apart from the others, a link to a folder not made yet is saved and
    // its target made, relative (through a ".." over a name not made yet)
    // or absolute, at the end of a chain; each folder then leads where it
    // was compared, and the exports use the folders made.
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    ASSERT_TRUE(QFile::link(QStringLiteral("passed/../sub/manual"), at("manual")));
    ASSERT_TRUE(QFile::link(QStringLiteral("hop"), at("back")));
    ASSERT_TRUE(QFile::link(at("later/back"), at("hop")));
    const std::array<QString, 4> folders{at("export"), at("back"), at("notyet/../backup"), at("manual")};
    // The folder as named leads to the one made where it was compared.
    const auto placed = [](const QString& folder, const QString& where) {
        const auto id = platform::folderId(folder);
        return id && id == platform::folderId(where);
    };
    EXPECT_EQ(saveInterfaceFolders(at("x.Cfg"), folders), folders);
    EXPECT_TRUE(placed(at("manual"), at("sub/manual")));
    EXPECT_TRUE(placed(at("back"), at("later/back")));
    EXPECT_TRUE(placed(at("notyet/../backup"), at("backup")));
    for (const bool manual : {false, true}) {
        std::optional<platform::HeldFolder> held;
        EXPECT_EQ(exportFolderRefusal(folders, manual, held), QString()) << "manual " << manual;
        ASSERT_TRUE(held);
        EXPECT_EQ(held->id(), platform::folderId(manual ? at("sub/manual") : at("later/back")));
    }
    // The manual export makes its folder where the link leads too.
    ASSERT_TRUE(QFile::link(at("manual2-target"), at("manual2")));
    const std::array<QString, 4> manual2{at("export"), at("back"), at("backup"), at("manual2")};
    std::optional<platform::HeldFolder> held;
    EXPECT_EQ(exportFolderRefusal(manual2, true, held), QString());
    EXPECT_TRUE(platform::folderId(at("manual2-target")));
    // Links that lead round in a circle lead nowhere, at once.
    ASSERT_TRUE(QFile::link(QStringLiteral("round2"), at("round1")));
    ASSERT_TRUE(QFile::link(QStringLiteral("round1"), at("round2")));
    EXPECT_FALSE(platform::folderPlace(at("round1")));
    EXPECT_FALSE(platform::makeFolder(at("round1/sub")));
}

// A folder that cannot be placed leads nowhere a folder could be made:
// links round in a circle, a chain longer than the system follows, a path
// through a file (spelled so, or where a link leads). 保存 and both exports
// refuse it alike, naming its box, before anything is written or made.
TEST(VatFiles, AFolderThatCannotBePlacedIsRefusedBeforeAnythingIsWrittenOrMade) {
    const QString circle = QStringLiteral("%1“%2”经过过长或成环的符号链接，无法创建这个目录");
    const QString throughFile = QStringLiteral("%1“%2”要经过的“%3”不是目录，无法创建这个目录");
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;
        std::array<const char*, 4> folders;
        InterfaceFolder refused;
        const char* file;  // where a path through a file stops; none for a circle
    } cases[] = {
        {"manual links round in a circle", {{"l1", "l2"}, {"l2", "l1"}}, {"export", "back", "backup", "l1"},
         ManualFolder, nullptr},
        {"manual below links round in a circle", {{"l1", "l2"}, {"l2", "l1"}}, {"export", "back", "backup", "l1/sub"},
         ManualFolder, nullptr},
        {"write-back and manual the one circle", {{"l1", "l2"}, {"l2", "l1"}}, {"export", "l1", "backup", "l1"},
         WriteBackFolder, nullptr},
        {"manual a link to a path through a file", {{"l1", "plain/sub"}}, {"export", "back", "backup", "l1"},
         ManualFolder, "plain"},
        {"backup through a file", {}, {"export", "back", "plain/sub", "manual"}, BackupFolder, "plain"},
        {"export through a file, then back out of it", {}, {"plain/../export", "back", "backup", "manual"},
         ExportFolder, "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        for (const char* name : {"export", "back", "backup", "manual"}) QDir(dir.path()).mkdir(QString::fromLatin1(name));
        writeBytes(dir.filePath("plain"), "a file");
        for (const auto& [name, target] : c.links)
            ASSERT_TRUE(QFile::link(QString::fromUtf8(target), dir.filePath(QString::fromUtf8(name))));
        std::array<QString, 4> folders;
        for (int i = 0; i < 4; ++i) folders[size_t(i)] = dir.filePath(QString::fromUtf8(c.folders[size_t(i)]));
        const QString box = interfaceFolderNames()[c.refused], folder = folders[c.refused];
        const QString told = c.file ? throughFile.arg(box, folder, dir.filePath(QString::fromUtf8(c.file)))
                                    : circle.arg(box, folder);
        expectSaveAndExportsRefuse(dir, folders, told.toStdString());
    }

    // A chain as long as the system follows leads on; one link more, nowhere.
    for (const int length : {platform::kMaxLinks, platform::kMaxLinks + 1}) {
        SCOPED_TRACE(length);
        QTemporaryDir dir;
        for (const char* name : {"export", "back", "backup"}) QDir(dir.path()).mkdir(QString::fromLatin1(name));
        for (int i = 0; i < length; ++i)
            ASSERT_TRUE(QFile::link(i + 1 == length ? QStringLiteral("end") : QStringLiteral("c%1").arg(i + 1),
                                    dir.filePath(QStringLiteral("c%1").arg(i))));
        const std::array<QString, 4> folders{dir.filePath("export"), dir.filePath("back"), dir.filePath("backup"),
                                             dir.filePath("c0")};
        if (length > platform::kMaxLinks) {
            expectSaveAndExportsRefuse(dir, folders, circle.arg(interfaceFolderNames()[ManualFolder], folders[3]).toStdString());
            EXPECT_FALSE(platform::makeFolder(folders[3]));
            EXPECT_FALSE(QFileInfo::exists(dir.filePath("end")));
        } else {
            EXPECT_EQ(saveInterfaceFolders(dir.filePath("x.Cfg"), folders), folders);
            EXPECT_TRUE(platform::folderId(dir.filePath("end")));
        }
    }
}

// A folder that can be placed may still fail to be made (here a name longer
// than the system takes): 保存 then says so with the system's reason, and
// the office's file stays as it was, naming the folders it named. The
// folders made before are harmless.
TEST(VatFiles, AFolderThatCannotBeMadeLeavesTheOfficesFileAsItWas) {
    QTemporaryDir dir;
    const QString cfg = dir.filePath("x.Cfg");
    const std::array<QString, 4> old{dir.filePath("old-export"), QString(), QString(), QString()};
    EXPECT_EQ(saveInterfaceFolders(cfg, old), old);
    const QByteArray before = readBytes(cfg);
    const QString tooLong = dir.filePath(QString(NAME_MAX + 1, u'm'));
    const std::array<QString, 4> folders{dir.filePath("export"), dir.filePath("back"), QString(), tooLong};
    EXPECT_EQ(refusal([&] { saveInterfaceFolders(cfg, folders); }),
              QStringLiteral("无法创建目录：%1（%2）").arg(tooLong, platform::systemReason(ENAMETOOLONG)));
    EXPECT_EQ(readBytes(cfg), before);
    EXPECT_EQ(readInterfaceFolders(cfg), old);
}

// A folder is made through a link to a folder not made yet only where the
// link is the user's own, as a save follows links: another user's link in a
// folder others may write would have the program make a folder wherever he
// points it. Such a link is refused, naming it and its owner, by makeFolder,
// 保存 and both exports alike, and nothing is made; the user's own link is
// followed and its target made.
TEST(VatFiles, AFolderIsMadeThroughNoLinkOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to run as the administrator to give a link another owner";
    const uid_t other = 4002;
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    for (const char* name : {"export", "back", "backup", "shared"}) QDir(dir.path()).mkdir(QString::fromLatin1(name));
    const QString link = at("shared/exchange");
    ASSERT_EQ(::symlink(QFile::encodeName(at("planted")).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), other, other), 0);
    const std::array<QString, 4> folders{at("export"), at("back"), at("backup"), at("shared/exchange/in")};

    EXPECT_FALSE(platform::makeFolder(folders[3]));
    EXPECT_FALSE(QFileInfo::exists(at("planted")));
    const struct passwd* entry = ::getpwuid(other);
    const QString owner = entry ? QStringLiteral("%1（%2）").arg(QString::fromLocal8Bit(entry->pw_name)).arg(other)
                                : QString::number(other);
    expectSaveAndExportsRefuse(
        dir, folders,
        QStringLiteral("手动导出目录“%1”经过的“%2”是用户 %3 的符号链接，不是您自己的；本程序不跟随别人的链接创建目录")
            .arg(folders[3], link, owner)
            .toStdString());

    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 0, 0), 0);
    EXPECT_EQ(saveInterfaceFolders(at("x.Cfg"), folders), folders);
    EXPECT_TRUE(platform::folderId(at("planted/in")));
}

// One folder under two names is one folder: a link, "..", a bind mount (as a
// second mount of one network share also gives). A folder that holds another
// holds it whatever names lead there. Bind mounts need the administrator:
// those cases are left out where the test may not mount.
TEST(VatFiles, FoldersAreComparedAsFoldersWhateverTheirNames) {
    QTemporaryDir dir;
    const auto at = [&](const QString& name) { return dir.filePath(name); };
    for (const char* name : {"export", "back", "backup", "manual", "manual/inner", "back/inner", "mnt-back", "mnt-manual"})
        QDir(dir.path()).mkpath(QString::fromLatin1(name));
    QFile::link(at("back"), at("back-link"));
    QFile::link(at("backup"), at("back/to-backup"));
    // Unmounted before the folder is removed: removed through a mount, the
    // folder mounted would go with it.
    struct Mounts {
        QStringList made;
        bool bind(const QString& from, const QString& onto) {
            if (::mount(QFile::encodeName(from).constData(), QFile::encodeName(onto).constData(), nullptr, MS_BIND,
                        nullptr) != 0)
                return false;
            made << onto;
            return true;
        }
        ~Mounts() {
            for (const QString& m : made) ::umount2(QFile::encodeName(m).constData(), MNT_DETACH);
        }
    } mounts;
    const bool mounted = mounts.bind(at("backup"), at("mnt-back")) && mounts.bind(at("manual"), at("mnt-manual"));
    const struct {
        const char* name;
        bool mount;
        std::array<QString, 4> folders;
        InterfaceFolder emptied;
        Clash expected;
    } cases[] = {
        {"write-back is backup, bind-mounted", true, {at("export"), at("mnt-back"), at("backup"), at("manual")},
         WriteBackFolder, Clash{'=', BackupFolder}},
        {"manual holds backup, which is reached through a bind mount of it", true,
         {at("export"), at("back"), at("mnt-manual/inner"), at("manual")}, ManualFolder, Clash{'>', BackupFolder}},
        {"write-back is backup, spelled with ..", false, {at("export"), at("export/../backup"), at("backup"), at("manual")},
         WriteBackFolder, Clash{'=', BackupFolder}},
        {"write-back holds backup, reached through a link to it", false,
         {at("export"), at("back"), at("back-link/inner"), at("manual")}, WriteBackFolder, Clash{'>', BackupFolder}},
        {"a link in the write-back folder to the backup folder", false,
         {at("export"), at("back"), at("back/to-backup"), at("manual")}, WriteBackFolder, {}},
        {"backup not made yet, under manual", false, {at("export"), at("back"), at("manual/later/x"), at("manual")},
         ManualFolder, Clash{'>', BackupFolder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mount && !mounted) {
            std::cout << "[ SKIPPED  ] " << c.name << ": this test may not mount" << std::endl;
            continue;
        }
        EXPECT_EQ(emptiedFolderClash(c.folders, c.emptied).toStdString(),
                  clashText(c.folders, c.emptied, c.expected).toStdString());
    }
}

TEST(VatFiles, OfficeFileIsNamedAfterTheOfficeNameMadeSafe) {
    EXPECT_EQ(interfaceFolderFile("/p", QStringLiteral("G1 A B")), "/p/A.Cfg");
    EXPECT_EQ(officeCode(QStringLiteral("G1 A B")), "G1");
    const QString odd = interfaceFolderFile("/p", QStringLiteral("G1 ../../etc/x"));
    EXPECT_TRUE(odd.startsWith("/p/")) << odd.toStdString();
    EXPECT_FALSE(odd.mid(3).contains(u'/')) << odd.toStdString();
}

// Emptied before an export, a folder loses only what this office's exchange
// left there: in the write-back folder the replies to its documents, in the
// manual folder its import documents. They are set aside in a folder of
// their own inside it, never deleted and never put over a file set aside
// before; a link among them is moved as a link. Everything else stays.
TEST(VatFiles, EmptyingSetsAsideOnlyThisOfficesExchangeFiles) {
    QTemporaryDir dir, elsewhere;
    writeBytes(elsewhere.filePath("target.XML"), "target");
    const struct {
        const char* name;
        InterfaceFolder folder;
        QStringList taken, kept;
    } cases[] = {
        {"write-back", WriteBackFolder,
         {"88800000001_开票结果.txt", "88800000002_开票结果.TXT", "88800000003_开票结果.txt"},
         {"old.TXT", "88800000001.XML", "1234567890_开票结果.txt", "8880000001_开票结果.txt", "555_开票结果.txt",
          "x88800000001_开票结果.txt", "88800000001_开票结果.txt.bak", "88800000001_开票结果.txt\n"}},
        {"manual", ManualFolder, {"88800000001.XML", "88800000002.xml", "88800000003.XML"},
         {"88800000001_开票结果.txt", "notes.TXT", "999.XML", "1880000000.XML", "88800000001.XML.bak", "x88800000001.XML",
          "8880000000001.XML", "88800000001.XML\n", "88800000004.XML"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        QDir().mkpath(folder + "/sub");
        for (const QString& name : c.taken + c.kept) writeBytes(QDir(folder).filePath(name), name.toUtf8());
        // The third one is a link to a file elsewhere, and an earlier export
        // set aside a file under the first one's name.
        QFile::remove(QDir(folder).filePath(c.taken[2]));
        QFile::link(elsewhere.filePath("target.XML"), QDir(folder).filePath(c.taken[2]));
        QDir().mkpath(folder + "/旧接口文件");
        writeBytes(folder + "/旧接口文件/" + c.taken[0], "earlier");
        platform::HeldFolder held(folder);
        setAsideExchangeFiles(held, c.folder, ExchangeNumbering{{888, 3}, 4, {}});
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
        QStringList kept = c.kept;
        left.sort();
        kept.sort();
        EXPECT_EQ(left, kept);
        EXPECT_TRUE(QDir(folder + "/sub").exists());
        const QDir aside(folder + "/旧接口文件");
        EXPECT_EQ(readBytes(aside.filePath(c.taken[0])), "earlier");
        const QString first = c.taken[0];
        const QString counted = first.left(first.lastIndexOf(u'.')) + "(1)" + first.mid(first.lastIndexOf(u'.'));
        EXPECT_EQ(readBytes(aside.filePath(counted)), first.toUtf8());
        EXPECT_EQ(readBytes(aside.filePath(c.taken[1])), c.taken[1].toUtf8());
        EXPECT_EQ(QFileInfo(aside.filePath(c.taken[2])).symLinkTarget(), elsewhere.filePath("target.XML"));
        EXPECT_EQ(readBytes(elsewhere.filePath("target.XML")), "target");
    }
    // Another office's prefix takes nothing of this one's.
    const QString manual = dir.filePath("other");
    QDir().mkpath(manual);
    writeBytes(manual + "/88800000001.XML", "x");
    platform::HeldFolder held(manual);
    setAsideExchangeFiles(held, ManualFolder, ExchangeNumbering{{88, 900000000}, {}, {{888, 3}}});
    EXPECT_EQ(QDir(manual).entryList(QDir::Files), QStringList{"88800000001.XML"});
    EXPECT_THROW(platform::HeldFolder(dir.filePath("missing")), std::exception);
    EXPECT_THROW(platform::HeldFolder{QString()}, std::exception);
}

// The folder emptied is the folder checked: held from the check on, it is
// not another folder that its name (a link) leads to by the time it is
// emptied.
TEST(VatFiles, TheFolderEmptiedIsTheFolderChecked) {
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    for (const char* name : {"export", "back", "backup", "manual"}) QDir(dir.path()).mkdir(QString::fromLatin1(name));
    for (const char* name : {"back", "backup"}) writeBytes(QDir(at(name)).filePath("88800000001_开票结果.txt"), name);
    ASSERT_TRUE(QFile::link(at("back"), at("link")));
    std::optional<platform::HeldFolder> held;
    ASSERT_EQ(exportFolderRefusal({at("export"), at("link"), at("backup"), at("manual")}, false, held), QString());
    ASSERT_TRUE(held);
    ASSERT_TRUE(QFile::remove(at("link")));
    ASSERT_TRUE(QFile::link(at("backup"), at("link")));
    setAsideExchangeFiles(*held, WriteBackFolder, ExchangeNumbering{{888, 1}, 2, {}});
    EXPECT_EQ(readBytes(at("backup") + "/88800000001_开票结果.txt"), "backup");
    EXPECT_FALSE(QFile::exists(at("back") + "/88800000001_开票结果.txt"));
    EXPECT_EQ(readBytes(at("back") + "/旧接口文件/88800000001_开票结果.txt"), "back");
    // Pointed at the backup folder, the link is refused as that folder.
    const std::array<QString, 4> linked{at("export"), at("link"), at("backup"), at("manual")};
    EXPECT_EQ(exportFolderRefusal(linked, false, held), clashText(linked, WriteBackFolder, {'=', BackupFolder}));
    EXPECT_FALSE(held);
}

TEST(VatFiles, TheProgramHomeRootAndDatabaseFoldersAreRefusedAsInterfaceFolders) {
    QTemporaryDir dir;
    const QString program = platform::programFolder();
    writeBytes(QDir(program).filePath("88800000001.XML"), "1");
    const QString dbFolder = dir.filePath("data");
    QDir().mkpath(dbFolder);
    QFile(dbFolder + "/contract.db").open(QIODevice::WriteOnly);
    db::Connection::shared().open(QStringLiteral("Provider=SQLite;Data Source=") + dbFolder + "/contract.db");
    QDir(dir.path()).mkdir("link-target");
    QFile::link(program, dir.filePath("to-program"));

    const QString refused[] = {program, program + "/", program + "/sub/..", dir.filePath("to-program"),
                               QDir::homePath(), QStringLiteral("/"), dbFolder};
    for (const QString& folder : refused) {
        SCOPED_TRACE(folder.toStdString());
        const QString told =
            QStringLiteral("手动导出目录是程序目录、用户主目录、根目录或数据库所在目录，不能作接口目录：") + folder;
        const std::array<QString, 4> folders{dir.filePath("export"), QString(), QString(), folder};
        EXPECT_EQ(interfaceFoldersRefusal(folders), told);
        EXPECT_EQ(refusal([&] { saveInterfaceFolders(dir.filePath("A.Cfg"), folders); }), told);
        EXPECT_FALSE(QFile::exists(dir.filePath("A.Cfg")));
    }
    // Nor does an export take them, whichever of the four a hand edit made them.
    for (const QString& folder : {program, dbFolder, dir.filePath("to-program")})
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(folder.toStdString() + " as folder " + std::to_string(i));
            std::array<QString, 4> folders{dir.filePath("export"), dir.filePath("back"), QString(), dir.filePath("manual")};
            QDir().mkpath(folders[0]);
            QDir().mkpath(folders[1]);
            QDir().mkpath(folders[3]);
            folders[size_t(i)] = folder;
            for (const bool manual : {false, true}) {
                std::optional<platform::HeldFolder> held;
                EXPECT_EQ(exportFolderRefusal(folders, manual, held),
                          interfaceFolderNames()[i] +
                              QStringLiteral("是程序目录、用户主目录、根目录或数据库所在目录，不能作接口目录：") + folder);
                EXPECT_FALSE(held);
            }
        }

    // Below those folders is fine: only their own level holds what must stay.
    for (const QString& below : {dir.filePath("link-target"), QDir(program).filePath("接口")})
        EXPECT_EQ(interfaceFoldersRefusal({below, QString(), QString(), QString()}), QString());
    EXPECT_NO_THROW(saveInterfaceFolders(dir.filePath("A.Cfg"), {dir.filePath("export"), QString(), QString(),
                                                                 dir.filePath("manual")}));
    db::Connection::shared().close();
    QFile::remove(QDir(program).filePath("88800000001.XML"));
}

TEST(VatFiles, WaitEndsOnATxtFileOfAnyCaseWhenTheLimitHasPassedOrWhenCancelled) {
    QTemporaryDir dir;
    writeBytes(dir.filePath("88800000001.XML"), "x");
    ReplyWait wait;
    constexpr std::chrono::milliseconds kLimit(300);
    QElapsedTimer clock;
    clock.start();
    int looks = 0;
    // What the wait tells of itself, by its own clock: a limit far too long
    // shows there however slow the machine.
    std::chrono::milliseconds mostLeft(-1);
    EXPECT_EQ(wait.run(dir.path(), kLimit,
                       [&](std::chrono::milliseconds left) {
                           ++looks;
                           mostLeft = std::max(mostLeft, left);
                       }),
              ReplyWait::Outcome::TimedOut);
    EXPECT_GE(clock.elapsed(), kLimit.count());
    EXPECT_LT(clock.elapsed(), (kLimit + testsupport::kLoadMargin).count()) << "the wait never ended";
    EXPECT_GE(looks, 2);
    EXPECT_LE(mostLeft.count(), kLimit.count()) << "the wait was given more than its limit";
    EXPECT_LE(looks, kLimit / ReplyReader::kLookInterval + 1) << "the wait looked on past its limit";

    // Cancelled while it runs, with events answered meanwhile: it ends long
    // before its bound (a cancel ignored fails when the far bound runs out).
    clock.restart();
    QTimer::singleShot(100, [&] { wait.cancel(); });
    EXPECT_EQ(wait.run(dir.path(), testsupport::kFarBound), ReplyWait::Outcome::Cancelled);
    EXPECT_LT(clock.elapsed(), testsupport::kLoadMargin.count());
    EXPECT_FALSE(wait.running());

    // A reply that arrives while it runs, or one already there.
    QTimer::singleShot(100, [&] { writeBytes(dir.filePath("reply.Txt"), "x"); });
    EXPECT_EQ(wait.run(dir.path(), std::chrono::milliseconds(10000)), ReplyWait::Outcome::Found);
    EXPECT_EQ(wait.run(dir.path(), std::chrono::milliseconds(0)), ReplyWait::Outcome::Found);
}

TEST(VatFiles, AReplyThatDoesNotReadYetIsLookedAtAgainUntilTheWaitEnds) {
    QTemporaryDir dir;
    writeBytes(dir.filePath("reply.TXT"), "");
    ReplyWait wait;
    bool reads = false;
    int asked = 0;
    const auto readsYet = [&] {
        ++asked;
        return reads;
    };
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(350, [&] { reads = true; });
    EXPECT_EQ(wait.run(dir.path(), std::chrono::milliseconds(10000), {}, readsYet), ReplyWait::Outcome::Found);
    EXPECT_GE(clock.elapsed(), 350);
    EXPECT_GE(asked, 3);

    // Still not reading when the wait ends, by time or by the user: the
    // reply is there for the caller to refuse.
    reads = false;
    clock.restart();
    EXPECT_EQ(wait.run(dir.path(), std::chrono::milliseconds(300), {}, readsYet), ReplyWait::Outcome::Found);
    EXPECT_GE(clock.elapsed(), 300);
    QTimer::singleShot(100, [&] { wait.cancel(); });
    EXPECT_EQ(wait.run(dir.path(), std::chrono::milliseconds(10000), {}, readsYet), ReplyWait::Outcome::Found);
    EXPECT_FALSE(wait.running());
}
