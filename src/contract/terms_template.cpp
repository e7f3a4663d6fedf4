#include "contract/terms_template.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "files/owner_folder.h"
#include "files/regular_file.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"
#include "values/values.h"

namespace contract {
namespace {
// The classic "Path/File access error".
constexpr int kFileAccessError = 75;

[[noreturn]] void fileError(const QString& path, const QString& reason) {
    throw platform::RuntimeError(kFileAccessError,
                                 QStringLiteral("文件访问错误：") + QDir::toNativeSeparators(path) + QStringLiteral("（") +
                                     reason + QStringLiteral("）"));
}
}  // namespace

QString termsTemplateName(const QString& deptText, const QString& typeText) {
    // A separator inside a department or type name is part of the name: cut
    // at, it would leave "0101 工程/一部" and "0202 财务/一部" one file. The
    // department text starts with its unique code, so replaced, no two
    // departments share a file.
    QString name = deptText + typeText + QStringLiteral("主要条款.TXT");
    name.replace(u'/', u'_');
    name.replace(u'\\', u'_');
    return platform::safeBaseName(name);
}

QString termsTemplatePath(const QString& deptText, const QString& typeText) {
    return QDir(platform::programFolder()).filePath(termsTemplateName(deptText, typeText));
}

QByteArray termsTemplateBytes(const QString& terms) {
    QString text = terms;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    text += QStringLiteral("\r\n");
    QStringEncoder gbk("GBK");
    return gbk.encode(text);
}

QStringList termsTemplateLines(const QByteArray& bytes) {
    QStringDecoder gbk("GBK");
    const QString text = gbk.decode(bytes);
    QStringList lines;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype cr = text.indexOf(u'\r', from);
        if (cr < 0) {
            lines << text.mid(from);
            break;
        }
        lines << text.mid(from, cr - from);
        from = cr + 1;
        if (from < text.size() && text[from] == u'\n') ++from;
    }
    return lines;
}

QString appendTemplateLines(QString terms, const QStringList& lines) {
    for (const QString& line : lines) {
        if (terms.isEmpty()) terms = line;
        else terms += u'\n' + line;
    }
    return terms;
}

void saveTermsTemplate(const QString& path, const QString& terms) {
    // Written aside and renamed over the old file, so a failed write keeps it.
    QString why;
    if (!platform::writeOwnerFile(path, termsTemplateBytes(terms), platform::FileWrite::Replace, &why))
        fileError(path, why);
}

std::optional<QStringList> readTermsTemplate(const QString& path) {
    if (!QFile::exists(path)) return std::nullopt;
    try {
        return termsTemplateLines(platform::readRegularFile(path, platform::kSmallTextFileLimit));
    } catch (const platform::UnreadableFile& e) {
        throw platform::RuntimeError(kFileAccessError, e.description());
    }
}

std::optional<QString> periodDaysText(const QString& start, const QString& end) {
    const auto from = values::parseDate(start);
    const auto to = values::parseDate(end);
    if (!from || !to) return std::nullopt;
    return QStringLiteral("共 ") + QString::number(from->daysTo(*to) + 1) + QStringLiteral(" 天");
}

}  // namespace contract
