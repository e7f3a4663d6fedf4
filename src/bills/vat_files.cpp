#include "bills/vat_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

#include "db/connection.h"
#include "files/folder_place.h"
#include "files/held_folder.h"
#include "files/links.h"
#include "files/owner_folder.h"
#include "files/regular_file.h"
#include "files/system_text.h"
#include "platform/setting_line.h"
#include "platform/settings.h"
#include "values/values.h"

namespace bills {

namespace {

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

QString fromGbk(const QByteArray& bytes) {
    QStringDecoder gbk("GBK");
    return gbk.decode(bytes);
}

QByteArray readAll(const QString& path) {
    try {
        return platform::readRegularFile(path, platform::kSmallTextFileLimit);
    } catch (const platform::UnreadableFile& e) {
        fail(e.description());
    }
}

}  // namespace

// The settings files lie in the program folder, which is its owner's alone.
void writeSettingFile(const QString& path, const QByteArray& bytes) {
    QString why;
    if (!platform::writeOwnerFile(path, bytes, platform::FileWrite::Replace, &why))
        fail(QStringLiteral("无法写入文件 %1：%2").arg(path, why));
}

namespace {

// A line that would not read back as written is refused, naming the file,
// the line and its box.
QStringList settingLines(const QString& path, const QStringList& lineNames) {
    return platform::freeFieldSettingLines(path, platform::settingFileText(path, readAll(path), lineNames), lineNames);
}

// The values of one line in free-field form.
QStringList lineValues(const QString& line) {
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = line.size();
    do {
        while (i < n && (line[i] == u' ' || line[i] == u'\t')) ++i;
        QString value;
        if (i < n && line[i] == u'"') {
            const qsizetype close = line.indexOf(u'"', i + 1);
            value = line.mid(i + 1, close < 0 ? -1 : close - i - 1);
            i = close < 0 ? n : close + 1;
            while (i < n && line[i] != u',') ++i;
        } else {
            const qsizetype comma = line.indexOf(u',', i);
            value = line.mid(i, comma < 0 ? -1 : comma - i).trimmed();
            i = comma < 0 ? n : comma;
        }
        out << value;
        if (i < n) ++i;  // the comma
        else break;
    } while (true);
    return out;
}

// Whether XML 1.0 allows the character: tab, line feed, carriage return, and
// U+0020 up, less the surrogates (pairs are kept whole below) and U+FFFE/F.
bool xmlAllows(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

QString escaped(const QString& text) {
    // Buyer texts come from what users typed or pasted; a control character
    // written raw leaves a document the invoicing software cannot read, so
    // such characters are left out.
    QString t;
    t.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (xmlAllows(QChar::surrogateToUcs4(c, text[i + 1]))) t += c, t += text[i + 1];
            ++i;
            continue;
        }
        if (!c.isSurrogate() && xmlAllows(c.unicode())) t += c;
    }
    t.replace(u'&', QStringLiteral("&amp;"));
    t.replace(u'<', QStringLiteral("&lt;"));
    t.replace(u'>', QStringLiteral("&gt;"));
    return t;
}

}  // namespace

QString officeCode(const QString& officeText) { return values::firstWord(officeText); }
QString officeName(const QString& officeText) { return officeText.section(u' ', 1, 1); }

QString interfaceFolderFile(const QString& folder, const QString& officeText) {
    return QDir(folder).filePath(platform::safeBaseName(officeName(officeText) + QStringLiteral(".Cfg")));
}

QStringList readSettingValues(const QString& path, const QStringList& lineNames) {
    QStringList out;
    for (const QString& line : settingLines(path, lineNames)) out << lineValues(line);
    return out;
}

QByteArray settingFileBytes(const QStringList& lines, const QStringList& lineNames) {
    QByteArray bytes;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString box = lineNames.value(i, QStringLiteral("第%1行").arg(i + 1));
        platform::refuseControlCharacters(box, lines[i]);
        platform::refuseFreeFieldSeparators(box, lines[i]);
        bytes += platform::settingGbkOf(box, lines[i]) + "\r\n";
    }
    return bytes;
}

void writeSettingLines(const QString& path, const QStringList& lines, const QStringList& lineNames) {
    writeSettingFile(path, settingFileBytes(lines, lineNames));
}

QStringList interfaceFolderNames() {
    return {QStringLiteral("导出文件目录"), QStringLiteral("回写文件目录"), QStringLiteral("备份文件目录"),
            QStringLiteral("手动导出目录")};
}

InterfaceFolderLines readInterfaceFolderLines(const QString& path) {
    const QStringList names = interfaceFolderNames();
    const QByteArray bytes = readAll(path);
    InterfaceFolderLines out;
    QStringList lines;
    try {
        lines = platform::settingFileLines(
            platform::settingFileText(path, bytes, names, platform::namesExistingFolder));
    } catch (const platform::TwoWayLinesError& e) {
        // The lines that read alike are read; those that read two ways stay
        // empty.
        out.refusal = e.description();
        lines = platform::settingFileLines(e.agreed());
    } catch (const platform::SettingLineError& e) {
        out.refusal = e.description();
        return out;
    }
    // The file holds four folders, an empty line for one not set. A line
    // more, even an empty one, or one fewer means a line was inserted or
    // deleted by hand and the folders after it moved: any of them may be
    // another's, so none is read, and that is what the user is told.
    const QString shown = QDir::toNativeSeparators(path);
    if (lines.size() > 4)
        return {{},
                QStringLiteral("文件“%1”第%2行多余：该文件只有四行，依次为%3，不能使用").arg(shown).arg(5).arg(names.join(u'、'))};
    if (lines.size() < 4)
        return {{},
                QStringLiteral("文件“%1”缺少第%2行（%3）：该文件应有四行，依次为%4，不能使用")
                    .arg(shown)
                    .arg(lines.size() + 1)
                    .arg(names[int(lines.size())], names.join(u'、'))};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString why = platform::freeFieldLineRefusal(path, i, lines[i], names);
        const QString folder = why.isEmpty() ? lineValues(lines[i]).value(0) : QString();
        // Blanks at either end are dropped on reading: "/a/b " would read as
        // "/a/b", another folder, which an export may empty.
        if (why.isEmpty() && folder != lines[i])
            why = QStringLiteral("文件“%1”第%2行（%3）首尾有空格，不能使用").arg(shown).arg(i + 1).arg(names[int(i)]);
        if (!why.isEmpty()) {
            if (out.refusal.isEmpty()) out.refusal = why;
            continue;
        }
        out.folders[size_t(i)] = folder;
    }
    return out;
}

std::array<QString, 4> readInterfaceFolders(const QString& path) {
    InterfaceFolderLines read = readInterfaceFolderLines(path);
    if (!read.refusal.isEmpty()) throw platform::SettingLineError(read.refusal);
    return read.folders;
}

QString documentNumber(qint64 prefix, qint64 start) {
    return QString::number(prefix) + values::eightDigits(start);
}

QStringList buyerFieldNames() {
    return {QStringLiteral("名称"), QStringLiteral("纳税人税别号"), QStringLiteral("地址、电话"),
            QStringLiteral("开户行及账号"), QStringLiteral("备注")};
}

QStringList itemColumnNames() {
    return {QStringLiteral("项目"), QStringLiteral("规格型号"), QStringLiteral("单位"),
            QStringLiteral("数量"), QStringLiteral("单价"),     QStringLiteral("金额"),
            QStringLiteral("税率"), QStringLiteral("税额"),     QStringLiteral("商品编码")};
}

QByteArray importDocument(const VatDocument& doc) {
    QByteArray bytes;
    const auto line = [&](const QString& text) { bytes += text.toLatin1() + "\r\n"; };
    // A text the document cannot hold is refused by the box it came from.
    const auto element = [&](const char* tag, const QString& text, const QString& box) {
        const QString t = QString::fromLatin1(tag);
        bytes += platform::gbkOf(box, u'<' + t + u'>' + escaped(text) + QStringLiteral("</") + t + u'>') + "\r\n";
    };
    const QStringList buyer = buyerFieldNames();
    const auto buyerBox = [&](int i) { return QStringLiteral("购买方信息（%1）").arg(buyer[i]); };
    const QStringList columns = itemColumnNames();
    for (const char* fixed : {"<?xml version=\"1.0\" encoding=\"GBK\" ?>", "<Kp>", "<Version>2.0</Version>", "<Fpxx>",
                              "<Zsl>1</Zsl>", "<Fpsj>", "<Fp>"})
        line(QString::fromLatin1(fixed));
    element("Djh", doc.number, QStringLiteral("单据号"));
    element("Gfmc", doc.buyer[0], buyerBox(0));
    element("Gfsh", doc.buyer[1], buyerBox(1));
    element("Gfyhzh", doc.buyer[3], buyerBox(3));
    element("Gfdzdh", doc.buyer[2], buyerBox(2));
    element("Bz", doc.buyer[4], buyerBox(4));
    element("Fhr", doc.userName, QStringLiteral("操作员姓名"));
    element("Skr", doc.userName, QStringLiteral("操作员姓名"));
    element("Spbmbbh", doc.codeVersion, QStringLiteral("商品编码版本号"));
    line(QStringLiteral("<Hsbz>0</Hsbz>"));
    line(QStringLiteral("<Sgbz>0</Sgbz>"));
    line(QStringLiteral("<Spxx>"));
    int n = 0;
    for (const auto& item : doc.items) {
        ++n;
        const auto cell = [&](int c) { return QStringLiteral("发票项目明细第%1行（%2）").arg(n).arg(columns[c]); };
        line(QStringLiteral("<Sph>"));
        element("Xh", QString::number(n), cell(0));
        element("Spmc", item[0], cell(0));
        element("Ggxh", item[1], cell(1));
        element("Jldw", item[2], cell(2));
        element("Spbm", item[8], cell(8));
        for (const char* fixed : {"<Qyspbm>01</Qyspbm>", "<Syyhzcbz>0</Syyhzcbz>", "<Lslbz></Lslbz>", "<Yhzcsm></Yhzcsm>"})
            line(QString::fromLatin1(fixed));
        element("Dj", values::format(values::leadingNumber(item[4]), u"0.000000"), cell(4));
        element("Sl", item[3], cell(3));
        element("Je", values::format(values::leadingNumber(item[5]), u"0.00"), cell(5));
        element("Slv", item[6], cell(6));
        line(QStringLiteral("<Kce></Kce>"));
        line(QStringLiteral("</Sph>"));
    }
    for (const char* fixed : {"</Spxx>", "</Fp>", "</Fpsj>", "</Fpxx>", "</Kp>"}) line(QString::fromLatin1(fixed));
    return bytes;
}

QString importDocumentName(const QString& documentNumber) {
    return platform::safeBaseName(documentNumber + QStringLiteral(".XML"));
}

platform::WrittenFile writeImportDocument(platform::HeldFolder& folder, const VatDocument& doc,
                                          std::unique_ptr<platform::NewFile> file) {
    // The invoicing software may take a document the moment its name
    // appears: it takes the name only when whole.
    const QString name = importDocumentName(doc.number);
    if (!file) file = folder.newFile(name);
    return folder.writeNew(std::move(file), name, importDocument(doc), QString::fromUtf8(kSetAsideFolder));
}

QString replyFileName(const QString& documentNumber) {
    return platform::safeBaseName(documentNumber + QStringLiteral("_开票结果.txt"));
}

namespace {

// An invoice number as the invoicing software gives one: letters and digits.
bool isInvoiceNumber(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z]+$"));
    return pattern.match(text).hasMatch();
}

}  // namespace

VatReply parseReplyLine(const QString& line) {
    const QStringList pieces = line.split(u'：');
    if (pieces.size() < 3) fail(QStringLiteral("回写文件内容无法识别：%1").arg(line));
    const QStringList items = pieces[2].split(u'，');
    if (items.size() < 3 || !values::isNumeric(items[0]))
        fail(QStringLiteral("回写文件内容无法识别：%1").arg(line));
    VatReply r;
    r.made = !values::parseNumber(items[0])->isZero();
    if (!r.made) return r;
    // Blanks around the number are the writer's layout; anything else that
    // is no letter or digit (a character GBK could not give, a NUL, a CR)
    // means the number did not come through.
    QString number = items[2];
    while (number.startsWith(u' ') || number.startsWith(u'\t')) number.remove(0, 1);
    while (number.endsWith(u' ') || number.endsWith(u'\t')) number.chop(1);
    if (!isInvoiceNumber(number)) throw ReplyNumberUnreadable();
    r.invoiceNumber = number;
    return r;
}

ReplyRead ReplyReader::lookAt(bool waitOver) {
    // A file unchanged over a moment says its writer has stopped; over no
    // time at all it says nothing.
    if (waitOver && previous_) {
        const qint64 left = kLookInterval.count() - sincePrevious_.elapsed();
        if (left > 0) QThread::msleep(quint64(left));
    }
    ReplyRead out;
    QFile f(path_);
    QString why;
    if (!platform::openRegularFile(f, &why)) {
        previous_.reset();
        out.refusal = QStringLiteral("无法读取文件 %1：%2").arg(QDir::toNativeSeparators(path_), why);
        return out;
    }
    const QByteArray bytes = f.read(kReplyReadLimit + 1);
    const bool whole = bytes.size() <= kReplyReadLimit;
    const bool unchanged = previous_ && *previous_ == bytes;
    previous_ = bytes;
    sincePrevious_.start();
    // A line end byte is never part of a GBK character.
    const qsizetype end = bytes.indexOf('\n');
    QByteArray line = bytes.left(std::min<qsizetype>(end < 0 ? bytes.size() : end, kReplyReadLimit));
    if (line.endsWith('\r')) line.chop(1);
    // What the file held, its beginning within a message's room.
    const auto refused = [&] {
        QString held = fromGbk(bytes.left(kReplyReadLimit));
        while (held.endsWith(u'\n') || held.endsWith(u'\r')) held.chop(1);
        if (bytes.isEmpty()) held = QStringLiteral("（文件为空）");
        else if (held.trimmed().isEmpty()) held = QStringLiteral("（文件中只有空白）");
        else if (held.size() > 200 || !whole) held = held.left(200) + QStringLiteral("……");
        out.refusal = QStringLiteral("回写文件内容无法识别：") + held;
        return out;
    };
    if (end < 0 && !whole) return refused();
    if (end < 0 && !(waitOver && unchanged)) {
        out.unfinished = true;
        return refused();
    }
    try {
        out.reply = parseReplyLine(fromGbk(line));
    } catch (const ReplyNumberUnreadable&) {
        out.issued = true;
        return refused();
    } catch (const std::exception&) {
        return refused();
    }
    return out;
}

ReplyRead ReplyReader::settle(std::chrono::milliseconds bound) {
    QElapsedTimer clock;
    clock.start();
    ReplyRead r = lookAt(true);
    // The window answers nothing meanwhile; the bound keeps that short.
    while (r.unfinished && clock.elapsed() + kLookInterval.count() <= bound.count()) r = lookAt(true);
    return r;
}

namespace {

// The folders no interface folder may be: files are written into and taken
// out of interface folders, and these hold the program's, the user's and
// the system's own.
bool isUnsafeFolder(const std::optional<platform::FolderPlace>& place) {
    if (!place || !place->missing.isEmpty()) return false;
    const platform::FolderId id = place->base;
    QStringList forbidden{platform::programFolder(), QDir::homePath(), QStringLiteral("/")};
    const db::Connection& c = db::Connection::shared();
    if (c.isOpen() && c.dialect().isSQLite()) {
        const QString file = db::ConnectionString::parse(c.connectionString()).value(QStringLiteral("Data Source"));
        if (!file.isEmpty()) forbidden << QFileInfo(file).absolutePath();
    }
    return std::any_of(forbidden.begin(), forbidden.end(), [&](const QString& f) { return platform::folderId(f) == id; });
}

// The files of this office that an export moves out of the folder it
// empties, as a box names them.
QString exchangeFilesOf(InterfaceFolder emptied) {
    return emptied == WriteBackFolder ? QStringLiteral("本管理处的开票结果文件") : QStringLiteral("本管理处的导入文件");
}

// Why the folder at `place`, which an export empties, cannot be emptied
// with the other folders as they are; empty when it can. Both folders are
// named as the file names them: two names of one folder (a link, a mount)
// are what the user has to find.
QString clashOf(const platform::FolderPlace& place, const std::array<QString, 4>& folders, InterfaceFolder emptied) {
    const QStringList names = interfaceFolderNames();
    for (int i = 0; i < 4; ++i) {
        if (i == int(emptied) || folders[size_t(i)].isEmpty()) continue;
        const auto other = platform::folderPlace(folders[size_t(i)]);
        if (!other) continue;
        const QString name = names[int(emptied)], otherName = names[i];
        const QString path = QDir::toNativeSeparators(folders[size_t(emptied)]),
                      otherPath = QDir::toNativeSeparators(folders[size_t(i)]);
        const QString files = exchangeFilesOf(emptied);
        if (platform::samePlace(*other, place))
            return QStringLiteral("%1“%3”与%2“%4”是同一个目录：导出前要把%1中%5移入其中的“%6”文件夹，"
                                  "%2中的这些文件也会被移走。请为%1另选一个目录")
                .arg(name, otherName, path, otherPath, files, QString::fromUtf8(kSetAsideFolder));
        if (platform::placeHolds(place, *other))
            return QStringLiteral("%2“%4”在%1“%3”之中：导出前要把%1中%5移入其中的“%6”文件夹。"
                                  "请为%1另选一个目录，不要包含其他接口目录")
                .arg(name, otherName, path, otherPath, files, QString::fromUtf8(kSetAsideFolder));
    }
    return {};
}

// Why the folder `index`, which leads nowhere a folder can be made, is
// refused: it could be neither compared with the others nor made.
QString unplacedRefusal(int index, const QString& folder, const platform::Unplaced& why) {
    const QString name = interfaceFolderNames()[index], shown = platform::shownPath(folder),
                  at = platform::shownPath(why.at);
    switch (why.kind) {
    case platform::Unplaced::Kind::TooManyLinks:
        return QStringLiteral("%1“%2”经过过长或成环的符号链接，无法创建这个目录").arg(name, shown);
    case platform::Unplaced::Kind::NotAFolder:
        return QStringLiteral("%1“%2”要经过的“%3”不是目录，无法创建这个目录").arg(name, shown, at);
    case platform::Unplaced::Kind::OthersLink:
        return QStringLiteral("%1“%2”经过的“%3”是用户 %4 的符号链接，不是您自己的；本程序不跟随别人的链接创建目录")
            .arg(name, shown, at, platform::userText(why.owner));
    case platform::Unplaced::Kind::Unreachable:
        break;
    }
    if (!folder.startsWith(u'/'))
        return QStringLiteral("%1必须是完整路径（以 / 开头，或以 ~/ 表示主目录）：%2").arg(name, folder);
    return platform::folderNotMade(folder, why.error);
}

QString unsafeFolderRefusal(int index, const QString& folder) {
    return QStringLiteral("%1是程序目录、用户主目录、根目录或数据库所在目录，不能作接口目录：%2")
        .arg(interfaceFolderNames()[index], QDir::toNativeSeparators(folder));
}

}  // namespace

namespace {

// Whether the prefix's numbering has given the document number `digits`:
// the prefix, then a number it has issued padded to eight digits.
bool issuedAs(QStringView digits, const PrefixIssued& p) {
    const QString prefix = QString::number(p.prefix);
    if (!digits.startsWith(prefix)) return false;
    const QStringView number = digits.mid(prefix.size());
    // Longer than eight only unpadded; past what a number column holds, no
    // number at all.
    if (number.size() < 8 || number.size() > 18 || (number.size() > 8 && number.front() == u'0')) return false;
    return number.toLongLong() <= p.highest;
}

}  // namespace

bool isOfficeExchangeFile(const QString& fileName, InterfaceFolder folder, const ExchangeNumbering& numbering) {
    if (folder != WriteBackFolder && folder != ManualFolder) return false;
    const QString ending = folder == WriteBackFolder ? QStringLiteral("_开票结果.txt") : QStringLiteral(".XML");
    if (!fileName.endsWith(ending, Qt::CaseInsensitive)) return false;
    const QStringView digits = QStringView(fileName).chopped(ending.size());
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    return issuedAs(digits, numbering.own) &&
           std::none_of(numbering.others.begin(), numbering.others.end(),
                        [&](const PrefixIssued& p) { return issuedAs(digits, p); });
}

QString emptiedFolderClash(const std::array<QString, 4>& folders, InterfaceFolder emptied) {
    const auto place = platform::folderPlace(folders[size_t(emptied)]);
    return place ? clashOf(*place, folders, emptied) : QString();
}

QString interfaceFoldersRefusal(const std::array<QString, 4>& folders) {
    for (int i = 0; i < 4; ++i) {
        const QString& folder = folders[size_t(i)];
        if (folder.isEmpty()) continue;
        platform::Unplaced why;
        const auto place = platform::folderPlace(folder, &why);
        if (!place) return unplacedRefusal(i, folder, why);
        if (isUnsafeFolder(place)) return unsafeFolderRefusal(i, folder);
    }
    for (const InterfaceFolder emptied : {WriteBackFolder, ManualFolder})
        if (QString why = emptiedFolderClash(folders, emptied); !why.isEmpty()) return why;
    return {};
}

QString exportFolderRefusal(const std::array<QString, 4>& folders, bool manual,
                            std::optional<platform::HeldFolder>& emptied) {
    emptied.reset();
    const QStringList names = interfaceFolderNames();
    const InterfaceFolder emptiedFolder = manual ? ManualFolder : WriteBackFolder;
    const QList<InterfaceFolder> used =
        manual ? QList<InterfaceFolder>{ManualFolder} : QList<InterfaceFolder>{ExportFolder, WriteBackFolder};
    for (const InterfaceFolder f : used)
        if (folders[size_t(f)].isEmpty()) return QStringLiteral("您未设置%1，暂时无法导出文件").arg(names[int(f)]);
    // Whatever 保存 refuses, the export refuses, before it makes a folder:
    // a folder not made yet is compared where it would be made.
    if (const QString why = interfaceFoldersRefusal(folders); !why.isEmpty()) return why;
    if (platform::Unplaced why; manual && !platform::makeFolder(folders[ManualFolder], &why))
        fail(platform::folderNotMade(folders[ManualFolder], why.error));
    for (const InterfaceFolder f : used) {
        const QString& folder = folders[size_t(f)];
        const QString name = names[int(f)];
        const QString shown = QDir::toNativeSeparators(folder);
        if (!platform::folderId(folder)) return QStringLiteral("%1不存在：%2").arg(name, shown);
        // The document is written there and old files are moved aside.
        if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
            return QStringLiteral("%1无法写入：%2（%3）").arg(name, shown, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Held from here on: the folder emptied is the one compared below, even
    // when its name is pointed elsewhere meanwhile.
    platform::HeldFolder held(folders[size_t(emptiedFolder)]);
    if (isUnsafeFolder(held.place())) return unsafeFolderRefusal(int(emptiedFolder), held.path());
    if (const QString why = clashOf(held.place(), folders, emptiedFolder); !why.isEmpty()) return why;
    emptied = std::move(held);
    return {};
}

void setAsideExchangeFiles(platform::HeldFolder& folder, InterfaceFolder which, const ExchangeNumbering& numbering) {
    QStringList names;
    for (const QString& name : folder.fileNames())
        if (isOfficeExchangeFile(name, which, numbering)) names << name;
    folder.setAside(names, QString::fromUtf8(kSetAsideFolder));
}

QStringList filesBeforeReply(platform::HeldFolder& folder, const QString& documentNumber) {
    const QString reply = replyFileName(documentNumber);
    const QStringList held = folder.fileNames();
    if (!held.contains(reply)) return held;
    folder.setAside({reply}, QString::fromUtf8(kSetAsideFolder));
    return folder.fileNames();
}

bool hasReplyFile(const QString& folder, const QStringList& before) {
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        if (name.endsWith(QStringLiteral(".TXT"), Qt::CaseInsensitive) && !before.contains(name)) return true;
    return false;
}

ReplyWait::Outcome ReplyWait::run(const QString& folder, std::chrono::milliseconds limit, const Progress& progress,
                                  const Reads& reads, const QStringList& before) {
    if (running_) throw std::logic_error("a reply wait is already running");
    cancelled_ = false;
    QElapsedTimer clock;
    clock.start();
    Outcome outcome = Outcome::TimedOut;
    const auto done = [&] {
        const bool replied = hasReplyFile(folder, before);
        if (replied && (!reads || reads())) {
            outcome = Outcome::Found;
            return true;
        }
        const qint64 left = limit.count() - clock.elapsed();
        if (cancelled_ || left < 0) {
            // The invoicing software has answered, though not readably yet:
            // the caller reads what there is.
            outcome = replied ? Outcome::Found : cancelled_ ? Outcome::Cancelled : Outcome::TimedOut;
            return true;
        }
        if (progress) progress(std::chrono::milliseconds(left));
        return false;
    };
    if (done()) return outcome;
    running_ = true;
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(int(ReplyReader::kLookInterval.count()));
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    timer.start();
    loop.exec();
    running_ = false;
    return outcome;
}

void ReplyWait::cancel() { cancelled_ = true; }

std::optional<QString> readCodeVersion(const QString& folder) {
    const QString path = QDir(folder).filePath(QString::fromUtf8(kVersionFile));
    if (!QFileInfo::exists(path)) return std::nullopt;
    const QStringList values = readSettingValues(path, {QStringLiteral("商品编码版本号")});
    return values.value(0);
}

void saveCodeVersion(const QString& folder, const QString& version) {
    // Nothing tells a version's two readings apart when it is read again.
    platform::refuseTwoWayLines({QStringLiteral("商品编码版本号")}, {version});
    writeSettingLines(QDir(folder).filePath(QString::fromUtf8(kVersionFile)), {version}, {QStringLiteral("商品编码版本号")});
}

void saveDefaultVatBillType(const QString& folder, const QString& entry) {
    writeSettingLines(QDir(folder).filePath(QString::fromUtf8(kBillTypeFile)), {entry}, {QStringLiteral("票据类型")});
}

}  // namespace bills
