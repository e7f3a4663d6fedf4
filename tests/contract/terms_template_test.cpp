// Main-terms template files and the period's day count, without the window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "contract/terms_template.h"
#include "platform/runtime_error.h"

using namespace contract;

namespace {
// Builds the expected bytes with Qt's encoder. One test also compares against literal bytes, so
// the expectation does not rest on the encoder alone.
QByteArray gbk(const QString& s) { return QStringEncoder("GBK").encode(s); }
}  // namespace

// Department, type and the fixed suffix are joined with nothing between them, and an empty type
// adds nothing. Colons, slashes and backslashes become underscores while dots stay, so ..\..\x
// turns into the plain name .._.._x and no longer points to a parent folder.
TEST(TermsTemplate, FileNameJoinsDepartmentTypeAndSuffixAndStaysInTheFolder) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"0101 工程部", "01 维修合同", "0101 工程部01 维修合同主要条款.TXT"},
        {"0101 工程部", "", "0101 工程部主要条款.TXT"},
        {"02 财务:审计", "01 维修合同", "02 财务_审计01 维修合同主要条款.TXT"},
        {"..\\..\\x", "01 a/b", ".._.._x01 a_b主要条款.TXT"},
        // Separators inside names are replaced, not cut at: two departments
        // never share a template.
        {"0101 工程/一部", "01 维修合同", "0101 工程_一部01 维修合同主要条款.TXT"},
        {"0202 财务/一部", "01 维修合同", "0202 财务_一部01 维修合同主要条款.TXT"},
    };
    for (const auto& [dept, type, name] : cases)
        EXPECT_EQ(termsTemplateName(QString::fromUtf8(dept), QString::fromUtf8(type)), QString::fromUtf8(name)) << name;
}

// A lone line feed becomes CR LF, an existing pair is kept, and one more line end always follows
// the text. Terms that already end in a line feed therefore end in two, and empty terms still give
// a file of two bytes.
TEST(TermsTemplate, ContentIsGbkWithCrLfAndOneLineEndAfter) {
    const std::pair<const char*, const char*> cases[] = {
        {"第一条\n第二条", "第一条\r\n第二条\r\n"},
        {"", "\r\n"},
        {"已有\r\n回车换行", "已有\r\n回车换行\r\n"},  // not doubled
        {"末尾\n", "末尾\r\n\r\n"},
    };
    for (const auto& [terms, file] : cases)
        EXPECT_EQ(termsTemplateBytes(QString::fromUtf8(terms)), gbk(QString::fromUtf8(file))) << file;
    EXPECT_EQ(termsTemplateBytes(QStringLiteral("工")), QByteArray("\xb9\xa4\r\n"));
}

// A line end closes its line without opening another, so a, CR LF, b, CR LF is two lines. Empty
// bytes hold no line, but a single CR LF holds one empty line, which is what empty terms are saved
// as.
TEST(TermsTemplate, LinesEndAtACarriageReturnWithOrWithoutLineFeed) {
    const std::pair<const char*, QStringList> cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"", {}},
        {"\r\n", {""}},
        {"\r\n\r\nx", {"", "", "x"}},
        {"a\nb\r\n", {"a\nb"}},  // a lone line feed stays in its line
    };
    for (const auto& [bytes, lines] : cases) EXPECT_EQ(termsTemplateLines(QByteArray(bytes)), lines) << bytes;
    EXPECT_EQ(termsTemplateLines(gbk(QStringLiteral("维修\r\n"))), QStringList{QStringLiteral("维修")});
}

// A line feed goes before a line only when the box already holds text at that moment. With an
// empty box and the lines "", "", a, the first two change nothing and a becomes the whole text.
TEST(TermsTemplate, LinesGoAfterTheBoxTextOrBecomeIt) {
    const std::tuple<const char*, QStringList, const char*> cases[] = {
        {"", {"a", "b"}, "a\nb"},
        {"前言", {"a", "b"}, "前言\na\nb"},
        {"", {"", "", "a"}, "a"},  // empty lines at the start are lost in an empty box
        {"前言", {""}, "前言\n"},
        {"", {""}, ""},
    };
    for (const auto& [box, lines, result] : cases)
        EXPECT_EQ(appendTemplateLines(QString::fromUtf8(box), lines), QString::fromUtf8(result)) << result;
}

TEST(TermsTemplate, SavedFileReadsBackAndErrorsAreRaised) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("t主要条款.TXT"));
    // A missing file is an ordinary outcome and gives an empty optional; the exceptions below are
    // kept for files that exist or are wanted but cannot be used.
    EXPECT_FALSE(readTermsTemplate(path).has_value());

    saveTermsTemplate(path, QStringLiteral("第一条\n第二条"));
    saveTermsTemplate(path, QStringLiteral("替换"));  // replaces, never appends
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), gbk(QStringLiteral("替换\r\n")));
    EXPECT_EQ(readTermsTemplate(path), QStringList{QStringLiteral("替换")});

    // A folder in the file's place can be neither written nor read.
    const QString blocked = QDir(dir.path()).filePath(QStringLiteral("占用"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("占用")));
    EXPECT_THROW(saveTermsTemplate(blocked, QStringLiteral("x")), platform::RuntimeError);
    EXPECT_THROW(readTermsTemplate(blocked), platform::RuntimeError);
    // Saving does not create a missing parent folder; it raises the same error.
    EXPECT_THROW(saveTermsTemplate(QDir(dir.path()).filePath(QStringLiteral("无此目录/x.TXT")), QStringLiteral("x")),
                 platform::RuntimeError);
}

// The count is the difference in days plus one: 2024-01-01 to 2024-12-31 is 365 + 1 = 366.
// Reversed dates are not refused, so an end four days before the start gives -4 + 1 = -3. A date
// that does not exist, such as 2024-02-30, gives no text instead of rolling over into March.
TEST(TermsTemplate, DayCountCountsBothDaysAndNeedsTwoDates) {
    const std::tuple<const char*, const char*, std::optional<QString>> cases[] = {
        {"2024-01-01", "2024-12-31", QStringLiteral("共 366 天")},
        {"2024-03-05", "2024-03-05", QStringLiteral("共 1 天")},
        {"2024-03-05", "2024-03-04", QStringLiteral("共 0 天")},
        {"2024-03-05", "2024-03-01", QStringLiteral("共 -3 天")},
        {"2023-02-01", "2023-03-01", QStringLiteral("共 29 天")},
        {"2024/1/1", "2024-01-10", QStringLiteral("共 10 天")},
        {"", "2024-01-10", std::nullopt},
        {"2024-01-01", "2024-02-30", std::nullopt},
        {"2024-01-01", "明年", std::nullopt},
    };
    for (const auto& [start, end, text] : cases)
        EXPECT_EQ(periodDaysText(QString::fromUtf8(start), QString::fromUtf8(end)), text) << start << ".." << end;
}
