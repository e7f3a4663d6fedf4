#include "platform/setting_line.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <memory>

#include "files/typed_folder.h"

namespace platform {

namespace {

// The box of line `index`, as a message names it after the line's number.
QString lineBox(qsizetype index, const QStringList& lineNames) {
    return index < lineNames.size() ? QStringLiteral("（%1）").arg(lineNames[index]) : QString();
}

// Whether each two-byte code is a GBK character as an editor writes it: a
// lead 0x81-0xFE with a trail 0x40-0x7E or 0x80-0xFE, mapping to a
// character that is not one of GBK's user-defined ones (no editor writes
// them). Made once: a decoder is costly to make, and the bytes of a file
// are looked up, not decoded one by one.
const std::array<bool, 0x10000>& gbkPairs() {
    static const auto table = [] {
        auto out = std::make_unique<std::array<bool, 0x10000>>();
        out->fill(false);
        QStringDecoder gbk("GBK", QStringConverter::Flag::Stateless);
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                const char pair[2] = {char(lead), char(trail)};
                const QString c = gbk.decode(QByteArrayView(pair, 2));
                const bool ok = !gbk.hasError() && c.size() == 1 && c[0] != QChar::ReplacementCharacter &&
                                !(c[0].unicode() >= 0xE000 && c[0].unicode() <= 0xF8FF);
                (*out)[size_t(lead << 8 | trail)] = ok;
                gbk.resetState();
            }
        return out;
    }();
    return *table;
}

// Where the bytes stop being GBK (one byte below 0x80, 0x80 for the euro
// sign, or a pair gbkPairs takes); -1 when they are GBK throughout.
qsizetype firstNonGbkByte(QByteArrayView bytes) {
    const auto& pairs = gbkPairs();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const auto b = quint8(bytes[i]);
        if (b <= 0x80) {
            ++i;
            continue;
        }
        if (i + 1 >= n || !pairs[size_t(b << 8 | quint8(bytes[i + 1]))]) return i;
        i += 2;
    }
    return -1;
}

// Where the bytes stop being UTF-8 (shortest forms only, no surrogates,
// nothing above U+10FFFF); -1 when they are UTF-8 throughout.
qsizetype firstNonUtf8Byte(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    const auto at = [&](qsizetype i) { return quint8(bytes[i]); };
    const auto follows = [&](qsizetype i, quint8 low = 0x80, quint8 high = 0xBF) {
        return i < n && at(i) >= low && at(i) <= high;
    };
    for (qsizetype i = 0; i < n;) {
        const quint8 b = at(i);
        qsizetype len = 0;
        if (b < 0x80) len = 1;
        else if (b >= 0xC2 && b <= 0xDF) len = follows(i + 1) ? 2 : 0;
        else if (b >= 0xE0 && b <= 0xEF)
            len = follows(i + 1, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF) && follows(i + 2) ? 3 : 0;
        else if (b >= 0xF0 && b <= 0xF4)
            len = follows(i + 1, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF) && follows(i + 2) && follows(i + 3)
                      ? 4
                      : 0;
        if (len == 0) return i;
        i += len;
    }
    return -1;
}

// A UTF-8 byte-order mark: a file that begins with it is UTF-8.
const QByteArray& byteOrderMark() {
    static const QByteArray bom("\xEF\xBB\xBF");
    return bom;
}

// A reading of a line as a message shows it: its beginning, when long.
QString shownReading(QStringView line) {
    constexpr qsizetype kShown = 200;
    return line.size() > kShown ? line.left(kShown).toString() + QStringLiteral("……") : line.toString();
}

// The lines of a text (at LF; a CR before it stays, as settingFileLines
// drops it later).
QList<QStringView> linesAtLf(const QString& text) {
    QList<QStringView> out;
    qsizetype from = 0;
    for (qsizetype lf; (lf = text.indexOf(u'\n', from)) >= 0; from = lf + 1)
        out << QStringView(text).mid(from, lf - from);
    out << QStringView(text).mid(from);
    return out;
}

}  // namespace

QString settingFileText(const QString& path, const QByteArray& bytes, const QStringList& lineNames,
                        const KnownLine& known) {
    const auto where = [&](qsizetype line) {
        return QStringLiteral("文件“%1”第%2行%3")
            .arg(QDir::toNativeSeparators(path))
            .arg(line + 1)
            .arg(lineBox(line, lineNames));
    };
    const auto refuse = [&](QByteArrayView body, qsizetype at, const QString& what) {
        // A line feed byte is never part of a GBK or UTF-8 character.
        throw SettingLineError(where(body.first(at).count('\n')) +
                               QStringLiteral("中有%1，不能使用；请用 GBK 或 UTF-8 编码保存该文件").arg(what));
    };
    const QByteArray& bom = byteOrderMark();
    if (bytes.startsWith(bom)) {
        const QByteArrayView body = QByteArrayView(bytes).sliced(bom.size());
        if (const qsizetype at = firstNonUtf8Byte(body); at >= 0)
            refuse(body, at, QStringLiteral("不是 UTF-8 编码的字节"));
        return QString::fromUtf8(body);
    }
    const qsizetype notUtf8 = firstNonUtf8Byte(bytes);
    const qsizetype notGbk = firstNonGbkByte(bytes);
    if (notUtf8 < 0 && notGbk >= 0) return QString::fromUtf8(bytes);
    if (notGbk >= 0) refuse(bytes, notGbk, QStringLiteral("不是 GBK 编码的字节"));
    QString asGbk = QStringDecoder("GBK").decode(bytes);
    if (notUtf8 >= 0) return asGbk;
    QString asUtf8 = QString::fromUtf8(bytes);
    if (asUtf8 == asGbk) return asGbk;  // ASCII
    // Both readings hold. Which of them the writer meant cannot be told from
    // the bytes: any rule of which characters are likelier reads some names
    // as others, and a folder read as another is written into or emptied.
    // A line that reads differently is decided by what the program knows of
    // it (a folder that exists, a value it offers) when it knows one reading
    // only; the file was saved in one encoding, so every such line must
    // decide alike. Anything else is refused, with both readings.
    const QList<QStringView> utf8Lines = linesAtLf(asUtf8), gbkLines = linesAtLf(asGbk);
    // Refused, the file still gives the lines that read alike, each in its
    // place: only the lines that read two ways are in doubt.
    const auto agreed = [&] {
        QStringList out;
        for (qsizetype i = 0; i < utf8Lines.size(); ++i)
            out << (utf8Lines[i] == gbkLines[i] ? utf8Lines[i].toString()
                                                : utf8Lines[i].endsWith(u'\r') ? QStringLiteral("\r") : QString());
        return out.join(u'\n');
    };
    enum class Reading { Undecided, Utf8, Gbk } decided = Reading::Undecided;
    for (qsizetype i = 0; i < utf8Lines.size(); ++i) {
        QStringView u = utf8Lines[i], g = gbkLines[i];
        if (u == g) continue;
        if (u.endsWith(u'\r')) u.chop(1);
        if (g.endsWith(u'\r')) g.chop(1);
        const bool knowsUtf8 = known && known(i, u.toString()), knowsGbk = known && known(i, g.toString());
        const Reading line = knowsUtf8 == knowsGbk ? Reading::Undecided : knowsUtf8 ? Reading::Utf8 : Reading::Gbk;
        // The bytes are GBK and UTF-8 alike, whichever the file was saved
        // in: only a byte-order mark tells them apart.
        if (line == Reading::Undecided || (decided != Reading::Undecided && line != decided))
            throw TwoWayLinesError(where(i) + QStringLiteral("按 UTF-8 读作“%1”，按 GBK 读作“%2”，无法确定是哪一个，不能使用；"
                                                             "请用带字节顺序标记（BOM）的 UTF-8 编码保存该文件")
                                                  .arg(shownReading(u), shownReading(g)),
                                   agreed());
        decided = line;
    }
    return decided == Reading::Utf8 ? asUtf8 : asGbk;
}

bool namesExistingFolder(qsizetype, const QString& line) {
    const std::optional<QString> folder = typedFolder(line);
    return folder && !folder->isEmpty() && QFileInfo(*folder).isDir();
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

namespace {

// The first character of `value` whose GBK form `refused` refuses, for the
// user to find it.
QString firstCharacter(const QString& value, const std::function<bool(const QByteArray&, bool)>& refused) {
    for (qsizetype i = 0; i < value.size(); ++i) {
        const qsizetype n = value[i].isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        QStringEncoder one("GBK");
        const QByteArray c = one.encode(value.mid(i, n));
        if (refused(c, one.hasError())) return value.mid(i, n);
        i += n - 1;
    }
    return {};
}

SettingLineError noGbkForm(const QString& box, const QString& bad) {
    return SettingLineError(
        QStringLiteral("%1中有无法用 GBK 编码的字符“%2”，请删去或换用其他字符后再试").arg(box, bad));
}

}  // namespace

QByteArray gbkOf(const QString& box, const QString& value) {
    QStringEncoder gbk("GBK");
    QByteArray out = gbk.encode(value);
    if (!gbk.hasError()) return out;
    throw noGbkForm(box, firstCharacter(value, [](const QByteArray&, bool error) { return error; }));
}

QByteArray settingGbkOf(const QString& box, const QString& value) {
    QByteArray out = gbkOf(box, value);
    if (firstNonGbkByte(out) < 0) return out;
    throw noGbkForm(box, firstCharacter(value, [](const QByteArray& c, bool) { return firstNonGbkByte(c) >= 0; }));
}

void refuseTwoWayLines(const QStringList& boxes, const QStringList& values, const KnownLine& settled) {
    QList<QByteArray> lines;
    QByteArray file;
    for (const QString& value : values) {
        QStringEncoder gbk("GBK");
        lines << gbk.encode(value);
        if (gbk.hasError()) return;  // gbkOf refuses it
        file += lines.last() + "\r\n";
    }
    // A file whose first bytes are those of a byte-order mark is read as
    // UTF-8 after them.
    const QByteArray& bom = byteOrderMark();
    const bool marked = file.startsWith(bom);
    if (!marked && firstNonUtf8Byte(file) >= 0) return;  // GBK only: read as written
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString asUtf8 = QString::fromUtf8(marked && i == 0 ? lines[i].sliced(bom.size()) : lines[i]);
        if (asUtf8 == values[i]) continue;
        if (!marked && settled && settled(i, values[i]) && !settled(i, asUtf8)) continue;
        throw SettingLineError(QStringLiteral("%1“%2”存入文件后也可按 UTF-8 读作“%3”，读回时无法确定是哪一个，不能保存；"
                                              "请换用其他字符后再试")
                                   .arg(boxes.value(i), values[i], asUtf8));
    }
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
