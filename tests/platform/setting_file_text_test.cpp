// A settings file a person may edit is read as its writer meant it: in GBK
// as the program writes it, in UTF-8 as an editor may save it, or refused
// by its line, never read as other characters.
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <random>

#include "platform/setting_line.h"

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

// Every character GB2312 gives a hanzi: what the program's own files hold.
QStringList gb2312Hanzi() {
    QStringList out;
    QStringDecoder dec("GBK");
    for (int lead = 0xB0; lead <= 0xF7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const char b[2] = {char(lead), char(trail)};
            const QString c = dec.decode(QByteArray(b, 2));
            if (c.size() == 1 && c[0].unicode() >= 0x4E00 && c[0].unicode() <= 0x9FFF) out << c;
        }
    return out;
}

}  // namespace

TEST(SettingFileText, TheProgramsOwnGbkReadsBackExactly) {
    // Names whose GBK bytes also form UTF-8 ("陆" is C2 BD, UTF-8 "½"; "小"
    // is D0 A1, "С") among ordinary ones.
    const QStringList names{QStringLiteral("/home/陆/增值税/手动"), QStringLiteral("/数据/小"),
                            QStringLiteral("D:\\发票\\导出"), QStringLiteral("01 增值税普通发票"),
                            QStringLiteral("03 增值税专用发票（第二批）"), QStringLiteral("/财务部/陆小凤/备份"),
                            QStringLiteral("33.0"), QStringLiteral("“一号”管理处—回写…"), QStringLiteral("/v/茅")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(settingFileText("/p/x", gbk(name + "\r\n")).toStdString(), (name + "\r\n").toStdString());
    }
    // Every hanzi alone, in a folder, and many three-character names.
    const QStringList hanzi = gb2312Hanzi();
    ASSERT_GT(hanzi.size(), 6000);
    for (const QString& c : hanzi) {
        const QString line = QStringLiteral("/v/") + c + QStringLiteral("/x");
        ASSERT_EQ(settingFileText("/p/x", gbk(line)).toStdString(), line.toStdString());
    }
    std::mt19937 pick(20261216);
    std::uniform_int_distribution<qsizetype> any(0, hanzi.size() - 1);
    for (int i = 0; i < 200000; ++i) {
        const QString name = hanzi[any(pick)] + hanzi[any(pick)] + hanzi[any(pick)];
        ASSERT_EQ(settingFileText("/p/x", gbk(name)).toStdString(), name.toStdString());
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
    // Everyday Chinese saved in UTF-8 is read as such.
    QStringList everyday = gb2312Hanzi().mid(0, 3755);
    std::mt19937 pick(1216);
    std::uniform_int_distribution<qsizetype> any(0, everyday.size() - 1);
    for (int i = 0; i < 100000; ++i) {
        const QString name = QStringLiteral("/v/") + everyday[any(pick)] + everyday[any(pick)] + u'/' + everyday[any(pick)];
        ASSERT_EQ(settingFileText("/p/x", name.toUtf8()).toStdString(), name.toStdString());
    }
    // The euro sign is one GBK byte.
    EXPECT_EQ(settingFileText("/p/x", gbk(QStringLiteral("/v/€"))), QStringLiteral("/v/€"));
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
