#include "platform/setting_line.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

namespace platform {

namespace {

// The box of line `index`, as a message names it after the line's number.
QString lineBox(qsizetype index, const QStringList& lineNames) {
    return index < lineNames.size() ? QStringLiteral("（%1）").arg(lineNames[index]) : QString();
}

// The line (from 0) that byte `at` lies on: a line feed byte is never part
// of a GBK or UTF-8 character.
qsizetype lineOfByte(const QByteArray& bytes, qsizetype at) { return bytes.left(at).count('\n'); }

// Where the bytes stop being GBK as an editor writes it (one byte below
// 0x80, 0x80 for the euro sign, or a lead 0x81-0xFE with a trail 0x40-0x7E
// or 0x80-0xFE, mapping to no user-defined character); -1 when they are GBK
// throughout.
qsizetype firstNonGbkByte(const QByteArray& bytes) {
    QStringDecoder gbk("GBK");
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = quint8(bytes[i]);
        if (b <= 0x80) {
            ++i;
            continue;
        }
        if (b == 0xFF || i + 1 >= bytes.size()) return i;
        const auto t = quint8(bytes[i + 1]);
        if (t < 0x40 || t == 0x7F || t == 0xFF) return i;
        const QString c = gbk.decode(bytes.mid(i, 2));
        if (c.size() != 1 || c[0] == QChar::ReplacementCharacter || (c[0].unicode() >= 0xE000 && c[0].unicode() <= 0xF8FF))
            return i;
        i += 2;
    }
    return -1;
}

// Where the bytes stop being UTF-8; -1 when they are UTF-8 throughout.
qsizetype firstNonUtf8Byte(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size();) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const auto b = quint8(bytes[i]);
        const qsizetype n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > bytes.size()) return i;
        const QString c = utf8.decode(bytes.mid(i, n));
        if (utf8.hasError()) return i;
        i += n;
    }
    return -1;
}

// Beyond ASCII, what a Chinese user types: Chinese characters (not the rare
// extension A), their punctuation, quotation marks and dashes, full-width
// forms.
bool writtenByAChineseUser(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text[i].isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text[i], text[i + 1])
                               : text[i].unicode();
        if (c > 0xFFFF) ++i;
        const bool ok = c < 0x80 || (c >= 0x2000 && c <= 0x206F) || (c >= 0x2E80 && c <= 0x2FDF) ||
                        (c >= 0x3000 && c <= 0x303F) || (c >= 0x4E00 && c <= 0x9FFF) ||
                        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                        (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FA1F);
        if (!ok) return false;
    }
    return true;
}

// The share of the text's characters beyond ASCII that are everyday
// Chinese: GB2312's first-level hanzi and its punctuation and symbols. Text
// read with the encoding it was written in is mostly such characters; the
// same bytes read with the other encoding mostly are not.
double everydayShare(const QString& text) {
    int beyond = 0, everyday = 0;
    QStringEncoder gbk("GBK");
    for (const QChar c : text) {
        if (c.unicode() < 0x80) continue;
        ++beyond;
        if (c.isSurrogate()) continue;
        const QByteArray b = gbk.encode(QString(c));
        if (b.size() != 2) continue;
        const auto lead = quint8(b[0]), trail = quint8(b[1]);
        if (trail >= 0xA1 && ((lead >= 0xA1 && lead <= 0xA9) || (lead >= 0xB0 && lead <= 0xD7))) ++everyday;
    }
    return beyond ? double(everyday) / beyond : 1.0;
}

}  // namespace

QString settingFileText(const QString& path, const QByteArray& bytes, const QStringList& lineNames) {
    const auto refuse = [&](const QByteArray& body, qsizetype at, const QString& what) {
        const qsizetype line = lineOfByte(body, at);
        throw SettingLineError(QStringLiteral("文件“%1”第%2行%3中有%4，不能使用；请用 GBK 或 UTF-8 编码保存该文件")
                                   .arg(QDir::toNativeSeparators(path))
                                   .arg(line + 1)
                                   .arg(lineBox(line, lineNames), what));
    };
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom)) {
        const QByteArray body = bytes.mid(bom.size());
        if (const qsizetype at = firstNonUtf8Byte(body); at >= 0)
            refuse(body, at, QStringLiteral("不是 UTF-8 编码的字节"));
        return QString::fromUtf8(body);
    }
    const qsizetype notUtf8 = firstNonUtf8Byte(bytes);
    const qsizetype notGbk = firstNonGbkByte(bytes);
    if (notUtf8 < 0 && notGbk >= 0) return QString::fromUtf8(bytes);
    if (notGbk >= 0) refuse(bytes, notGbk, QStringLiteral("不是 GBK 编码的字节"));
    const QString asGbk = QStringDecoder("GBK").decode(bytes);
    if (notUtf8 < 0) {
        // Both readings hold: the one that reads as Chinese a person writes.
        const QString asUtf8 = QString::fromUtf8(bytes);
        if (writtenByAChineseUser(asUtf8) && everydayShare(asUtf8) > everydayShare(asGbk)) return asUtf8;
    }
    return asGbk;
}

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

QByteArray gbkOf(const QString& box, const QString& value) {
    QStringEncoder gbk("GBK");
    QByteArray out = gbk.encode(value);
    if (!gbk.hasError()) return out;
    // The character itself, for the user to find it.
    QString bad;
    for (qsizetype i = 0; i < value.size() && bad.isEmpty(); ++i) {
        const qsizetype n = value[i].isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        QStringEncoder one("GBK");
        const QByteArray c = one.encode(value.mid(i, n));
        if (one.hasError()) bad = value.mid(i, n);
        i += n - 1;
    }
    throw SettingLineError(
        QStringLiteral("%1中有无法用 GBK 编码的字符“%2”，请删去或换用其他字符后再试").arg(box, bad));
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
    const QString box = lineBox(index, lineNames);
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
