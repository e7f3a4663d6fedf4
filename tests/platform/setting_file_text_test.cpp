// A settings file a person may edit is read as its writer meant it: in GBK
// as the program writes it, in UTF-8 as an editor may save it, or refused
// by its line, never read as other characters.
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <random>

#include "platform/setting_line.h"
#include "support/gb2312_hanzi.h"

using platform::settingFileText;

namespace {

QByteArray gbk(const QString& text) { return QStringEncoder("GBK").encode(text); }

QString refusal(const QByteArray& bytes, const QStringList& names = {}) {
    try {
        settingFileText(QStringLiteral("/p/x.Cfg"), bytes, names);
    } catch (const platform::SettingLineError& e) {
        return e.description();
    }
    return QString();
}

using testsupport::gb2312Hanzi;

// What the program knows of a file's lines: these texts, on any line.
platform::KnownLine knowing(const QStringList& texts) {
    return [texts](qsizetype, const QString& line) { return texts.contains(line); };
}
platform::KnownLine knowing(const QString& text) { return knowing(QStringList{text}); }

// The refusal of line `line` whose bytes read as `asUtf8` and as `asGbk`.
QString ambiguous(int line, const QString& box, const QString& asUtf8, const QString& asGbk) {
    return QStringLiteral("文件“/p/x”第%1行%2按 UTF-8 读作“%3”，按 GBK 读作“%4”，无法确定是哪一个，不能使用；"
                          "请用带字节顺序标记（BOM）的 UTF-8 编码保存该文件")
        .arg(line)
        .arg(box, asUtf8, asGbk);
}

}  // namespace

// What the program writes it knows (the folder panel makes the folders it
// saves; a kept type is one the window offers): its GBK reads back exactly,
// also where the bytes form UTF-8 too.
TEST(SettingFileText, TheProgramsOwnGbkReadsBackExactly) {
    // Names whose GBK bytes also form UTF-8 ("陆" is C2 BD, UTF-8 "½"; "小"
    // is D0 A1, "С") among ordinary ones.
    const QStringList names{QStringLiteral("/home/陆/增值税/手动"), QStringLiteral("/数据/小"),
                            QStringLiteral("D:\\发票\\导出"), QStringLiteral("01 增值税普通发票"),
                            QStringLiteral("03 增值税专用发票（第二批）"), QStringLiteral("/财务部/陆小凤/备份"),
                            QStringLiteral("33.0"), QStringLiteral("“一号”管理处—回写…"), QStringLiteral("/v/茅"),
                            QStringLiteral("/v/闃夸亢"), QStringLiteral("鍟婇洉")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(settingFileText("/p/x", gbk(name + "\r\n"), {}, knowing(name)).toStdString(),
                  (name + "\r\n").toStdString());
    }
    // Every hanzi alone, in a folder, and many three-character names.
    const QStringList hanzi = gb2312Hanzi();
    ASSERT_GT(hanzi.size(), 6000);
    for (const QString& c : hanzi) {
        const QString line = QStringLiteral("/v/") + c + QStringLiteral("/x");
        ASSERT_EQ(settingFileText("/p/x", gbk(line), {}, knowing(line)).toStdString(), line.toStdString());
    }
    std::mt19937 pick(20261216);
    std::uniform_int_distribution<qsizetype> any(0, hanzi.size() - 1);
    for (int i = 0; i < 200000; ++i) {
        const QString name = hanzi[any(pick)] + hanzi[any(pick)] + hanzi[any(pick)];
        ASSERT_EQ(settingFileText("/p/x", gbk(name), {}, knowing(name)).toStdString(), name.toStdString());
    }
}

TEST(SettingFileText, Utf8IsReadAsUtf8WithOrWithoutItsMark) {
    const QString text = QStringLiteral("/home/陆/增值税/手动\r\n01 增值税普通发票\n");
    EXPECT_EQ(settingFileText("/p/x", text.toUtf8()), text);
    EXPECT_EQ(settingFileText("/p/x", "\xEF\xBB\xBF" + text.toUtf8()), text);
    EXPECT_EQ(settingFileText("/p/x", "\xEF\xBB\xBF" "33.0\r\n"), QStringLiteral("33.0\r\n"));
    // UTF-8 that no GBK reading gives is UTF-8 whatever it holds.
    EXPECT_EQ(settingFileText("/p/x", QStringLiteral("/v/→\n").toUtf8()), QStringLiteral("/v/→\n"));
    EXPECT_EQ(settingFileText("/p/x", QByteArray("plain\r\n")), QStringLiteral("plain\r\n"));
    EXPECT_EQ(settingFileText("/p/x", QByteArray()), QString());
    // The euro sign is one GBK byte.
    EXPECT_EQ(settingFileText("/p/x", gbk(QStringLiteral("/v/€"))), QStringLiteral("/v/€"));
}

// Bytes that read both as UTF-8 and as GBK, differently: a file an editor
// saved in UTF-8, or one the program wrote in GBK. Read without knowing
// anything of its lines, each such name is read as written or refused,
// never as the other name; the refusal gives both readings.
TEST(SettingFileText, BytesOfBothEncodingsAreReadAsWrittenOrRefusedNeverAsAnotherName) {
    struct Case {
        QString name;
        bool utf8;  // saved by an editor in UTF-8, else by the program in GBK
    };
    std::vector<Case> cases;
    for (const char* n : {"婷婷", "瑾瑜", "晗晗", "淼淼", "数据/淼淼", "颀", "josé/导出", "😀", "𠀀", "/v/𠀀/婷婷"})
        cases.push_back({QString::fromUtf8(n), true});
    for (const char* n : {"闃夸亢", "鍟婇洉", "/v/闃夸亢/鍟婇洉"}) cases.push_back({QString::fromUtf8(n), false});
    // Random names drawn from the whole of GB2312, both levels, in both.
    const QStringList hanzi = gb2312Hanzi();
    std::mt19937 pick(20261217);
    std::uniform_int_distribution<qsizetype> any(0, hanzi.size() - 1);
    for (int i = 0; i < 40000; ++i) cases.push_back({hanzi[any(pick)] + hanzi[any(pick)], i % 2 == 0});
    for (const Case& c : cases) {
        const QByteArray bytes = c.utf8 ? c.name.toUtf8() : gbk(c.name);
        const QString asUtf8 = QString::fromUtf8(bytes), asGbk = QStringDecoder("GBK").decode(bytes);
        const std::string trace = c.name.toStdString() + (c.utf8 ? " in UTF-8" : " in GBK");
        bool bothReadings = false;
        try {
            const QString read = settingFileText("/p/x", bytes);
            ASSERT_EQ(read.toStdString(), c.name.toStdString()) << trace;
        } catch (const platform::SettingLineError& e) {
            ASSERT_EQ(e.description().toStdString(), ambiguous(1, QString(), asUtf8, asGbk).toStdString()) << trace;
            bothReadings = true;
        }
        // Where the program knows the name (the folder exists), it is read;
        // where it knows both readings, neither is.
        ASSERT_EQ(settingFileText("/p/x", bytes, {}, knowing(c.name)).toStdString(), c.name.toStdString()) << trace;
        if (!bothReadings) continue;
        try {
            settingFileText("/p/x", bytes, {}, knowing({asUtf8, asGbk}));
            FAIL() << trace << " read although both its readings are known";
        } catch (const platform::SettingLineError& e) {
            ASSERT_EQ(e.description().toStdString(), ambiguous(1, QString(), asUtf8, asGbk).toStdString()) << trace;
        }
    }
}

// A file is saved in one encoding: the lines the program knows decide it
// alike, or it is refused by the first line that does not. A line whose
// readings agree (ASCII) decides nothing; the program is asked about a
// line without its line end.
TEST(SettingFileText, EveryLineThatReadsBothWaysDecidesTheFileAlike) {
    const QStringList names{QStringLiteral("导出文件目录"), QStringLiteral("回写文件目录"), QStringLiteral("备份文件目录"),
                            QStringLiteral("手动导出目录")};
    const QString a = QStringLiteral("/v/婷婷"), b = QStringLiteral("/v/淼淼");
    const QString aAsGbk = QStringDecoder("GBK").decode(a.toUtf8()), bAsGbk = QStringDecoder("GBK").decode(b.toUtf8());
    const QString utf8Text = a + QStringLiteral("\r\n/v/back\r\n\r\n") + b + QStringLiteral("\r\n");
    const QString c = QStringLiteral("/v/闃夸亢"), d = QStringLiteral("/v/鍟婇洉");
    const QString gbkText = c + QStringLiteral("\n/v/back\n\n") + d + QStringLiteral("\n");
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList known;
        QString expected;  // the text, or the refusal
    } cases[] = {
        {"both known in UTF-8", utf8Text.toUtf8(), {a, b}, utf8Text},
        {"both known in GBK", gbk(gbkText), {c, d}, gbkText},
        {"the manual folder unknown", utf8Text.toUtf8(), {a}, ambiguous(4, QStringLiteral("（手动导出目录）"), b, bAsGbk)},
        {"the first unknown", utf8Text.toUtf8(), {b}, ambiguous(1, QStringLiteral("（导出文件目录）"), a, aAsGbk)},
        {"the other reading of the manual folder known",
         utf8Text.toUtf8(),
         {a, bAsGbk},
         ambiguous(4, QStringLiteral("（手动导出目录）"), b, bAsGbk)},
        {"both readings of the first known",
         utf8Text.toUtf8(),
         {a, aAsGbk, b},
         ambiguous(1, QStringLiteral("（导出文件目录）"), a, aAsGbk)},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        QString got;
        try {
            got = settingFileText("/p/x", t.bytes, names, knowing(t.known));
        } catch (const platform::SettingLineError& e) {
            got = e.description();
        }
        EXPECT_EQ(got.toStdString(), t.expected.toStdString());
    }
    // Refused, the file still gives the lines that read alike, in their
    // places; a line that reads two ways is left empty, never either reading.
    try {
        settingFileText("/p/x", utf8Text.toUtf8(), names, knowing(a));
        ADD_FAILURE() << "not refused";
    } catch (const platform::TwoWayLinesError& e) {
        EXPECT_EQ(e.agreed().toStdString(), QStringLiteral("\r\n/v/back\r\n\r\n\r\n").toStdString());
    }
}

// What the program writes reads back as written whatever exists when it is
// read: a value whose GBK bytes are UTF-8 of another text too is refused by
// its box while the file's bytes are all UTF-8 too, and a value the program
// always offers, known in GBK only, is not; one GBK-only line makes the whole
// file GBK. A first line beginning as a byte-order mark does would make the
// file UTF-8.
TEST(SettingFileText, AValueThatWouldReadBackAsAnotherIsRefusedWhenWritten) {
    const QStringList boxes{QStringLiteral("导出文件目录"), QStringLiteral("回写文件目录")};
    const QString twoWay = QStringLiteral("/v/闃夸亢"), asUtf8 = QStringLiteral("/v/阿俺");
    const auto told = [](const QString& box, const QString& value, const QString& other) {
        return QStringLiteral("%1“%2”存入文件后也可按 UTF-8 读作“%3”，读回时无法确定是哪一个，不能保存；请换用其他字符后再试")
            .arg(box, value, other);
    };
    const QString bomLike = QStringLiteral("锘恳");  // GBK EF BB BF D2
    const struct {
        const char* name;
        QStringList values;
        QStringList offered;
        QString expected;
    } cases[] = {
        {"ASCII", {QStringLiteral("/v/a"), QStringLiteral("/v/b")}, {}, {}},
        {"a two-way folder beside ASCII", {QStringLiteral("/v/a"), twoWay}, {}, told(boxes[1], twoWay, asUtf8)},
        {"a two-way folder beside a GBK-only one", {QStringLiteral("/v/导出"), twoWay}, {}, {}},
        {"a two-way entry the program offers", {QStringLiteral("/v/a"), twoWay}, {twoWay}, {}},
        {"a two-way entry whose other reading is offered too", {QStringLiteral("/v/a"), twoWay}, {twoWay, asUtf8},
         told(boxes[1], twoWay, asUtf8)},
        {"a first line beginning as a byte-order mark", {bomLike, QStringLiteral("/v/导出")}, {bomLike},
         told(boxes[0], bomLike, QString::fromUtf8("\xD2"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString got;
        try {
            platform::refuseTwoWayLines(boxes, c.values, knowing(c.offered));
        } catch (const platform::SettingLineError& e) {
            got = e.description();
        }
        EXPECT_EQ(got.toStdString(), c.expected.toStdString());
        if (!got.isEmpty()) continue;
        // Written, the file reads back as written without anything known
        // but what the program offers.
        EXPECT_EQ(settingFileText("/p/x", gbk(c.values.join("\r\n") + "\r\n"), {}, knowing(c.offered)).toStdString(),
                  (c.values.join("\r\n") + "\r\n").toStdString());
    }
}

TEST(SettingFileText, BytesOfNeitherAreRefusedByTheirLine) {
    const QStringList names{QStringLiteral("导出文件目录"), QStringLiteral("回写文件目录")};
    const auto told = [](int line, const QString& box, const QString& what) {
        return QStringLiteral("文件“/p/x.Cfg”第%1行%2中有%3，不能使用；请用 GBK 或 UTF-8 编码保存该文件")
            .arg(line)
            .arg(box, what);
    };
    const QString notGbk = QStringLiteral("不是 GBK 编码的字节"), notUtf8 = QStringLiteral("不是 UTF-8 编码的字节");
    const struct {
        const char* name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"FF 80 FF", gbk(QStringLiteral("/v/导出\r\n/v/back")) + "\xFF\x80\xFF\r\n", told(2, QStringLiteral("（回写文件目录）"), notGbk)},
        {"a lead byte at the end", gbk(QStringLiteral("/v/导出")) + "\xB0", told(1, QStringLiteral("（导出文件目录）"), notGbk)},
        {"a lead before a line end", "/v/a\n/v/b\n/v/\xB0\n", told(3, QString(), notGbk)},
        {"a user-defined character", "/v/\xAA\xA1\r\n", told(1, QStringLiteral("（导出文件目录）"), notGbk)},
        {"a mark and then no UTF-8", "\xEF\xBB\xBF/v/a\r\n/v/\xD5\xC5\r\n", told(2, QStringLiteral("（回写文件目录）"), notUtf8)},
        {"a mark and a cut character", "\xEF\xBB\xBF/v/\xE5\xA2", told(1, QStringLiteral("（导出文件目录）"), notUtf8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.bytes, names).toStdString(), c.expected.toStdString());
    }
}

TEST(SettingFileText, AValueWithNoGbkFormIsRefusedNamingItsBoxAndCharacter) {
    EXPECT_EQ(platform::gbkOf(QStringLiteral("手动导出目录"), QStringLiteral("/v/陆")), gbk(QStringLiteral("/v/陆")));
    for (const QString& bad : {QStringLiteral("😀"), QStringLiteral("ä")}) {
        try {
            platform::gbkOf(QStringLiteral("手动导出目录"), QStringLiteral("/v/") + bad + QStringLiteral("/x"));
            ADD_FAILURE() << "not refused";
        } catch (const platform::SettingLineError& e) {
            EXPECT_EQ(e.description().toStdString(),
                      QStringLiteral("手动导出目录中有无法用 GBK 编码的字符“%1”，请删去或换用其他字符后再试").arg(bad).toStdString());
        }
    }
}
