#include "platform/setting_line.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

namespace platform {

bool holdsControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

bool holdsFreeFieldSeparator(const QString& text) { return text.contains(u',') || text.contains(u'"'); }

void refuseControlCharacters(const QString& box, const QString& value) {
    if (holdsControlCharacter(value))
        throw SettingLineError(box + QStringLiteral("中有换行、制表符等控制字符，不能保存；请删去后再试"));
}

void refuseFreeFieldSeparators(const QString& box, const QString& value) {
    if (holdsFreeFieldSeparator(value))
        throw SettingLineError(box + QStringLiteral("中有逗号（,）或双引号（\"），读回时会被拆开，不能保存"));
}

QStringList settingFileLines(const QString& text) {
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    QStringList out = text.split(lineEnd);
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();  // after the last line end
    return out;
}

QString freeFieldLineRefusal(const QString& path, qsizetype index, const QString& line, const QStringList& lineNames) {
    const bool control = holdsControlCharacter(line);
    if (!control && !holdsFreeFieldSeparator(line)) return {};
    const QString box = index < lineNames.size() ? QStringLiteral("（%1）").arg(lineNames[index]) : QString();
    return QStringLiteral("文件“%1”第%2行%3中有%4，不能使用")
        .arg(QDir::toNativeSeparators(path))
        .arg(index + 1)
        .arg(box, control ? QStringLiteral("换行、制表符等控制字符") : QStringLiteral("逗号（,）或双引号（\"）"));
}

QStringList freeFieldSettingLines(const QString& path, const QString& text, const QStringList& lineNames) {
    const QStringList out = settingFileLines(text);
    for (qsizetype i = 0; i < out.size(); ++i)
        if (const QString why = freeFieldLineRefusal(path, i, out[i], lineNames); !why.isEmpty())
            throw SettingLineError(why);
    return out;
}

}  // namespace platform
