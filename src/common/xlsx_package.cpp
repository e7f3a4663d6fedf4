#include "common/xlsx_package.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expat.h>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>

namespace xlsx {
namespace {

const QString kRelsNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kRelTypeBase = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");


// The reader's offset is exact at the end of a tag but may run one
// character ahead after text; a tag is therefore found from its end: the
// last "<" before it (a "<" stands in XML text only as a tag's start).
qsizetype tagStart(const QString& text, qsizetype tagEnd) { return text.lastIndexOf(u'<', tagEnd - 1); }

QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

QString resolvePart(const QString& base, const QString& target) {
    if (target.startsWith(u'/')) return target.mid(1);
    QStringList out;
    for (const QString& p : (base + target).split(u'/')) {
        if (p == u"..") {
            if (!out.isEmpty()) out.removeLast();
        } else if (p != u"." && !p.isEmpty()) {
            out << p;
        }
    }
    return out.join(u'/');
}

QString relsOf(const QString& part) {
    return folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) + QStringLiteral(".rels");
}

QString localName(QStringView qualified) {
    const qsizetype colon = qualified.indexOf(u':');
    return (colon < 0 ? qualified : qualified.mid(colon + 1)).toString();
}

// Calls `each` with the start tag of every element named `local` of an XML
// fragment whose prefixes are declared elsewhere; false when the fragment is
// not well formed.
bool eachElement(const QString& xml, QStringView local, ElementBudget& budget,
                 const std::function<void(QStringView tag)>& each) {
    QXmlStreamReader x(xml);
    x.setNamespaceProcessing(false);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement()) continue;
        budget.count();
        if (localName(x.qualifiedName()) != local) continue;
        const qsizetype end = x.characterOffset();
        const qsizetype start = xml.lastIndexOf(u'<', end - 1);
        each(QStringView(xml).mid(start, end - start));
    }
    return !x.hasError();
}

QString escapeXml(QStringView text, bool attribute) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        switch (ch.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += attribute ? QStringLiteral("&quot;") : QStringLiteral("\""); break;
        case u'\n': out += attribute ? QStringLiteral("&#10;") : QStringLiteral("\n"); break;
        case u'\r': out += attribute ? QStringLiteral("&#13;") : QStringLiteral("&#13;"); break;
        case u'\t': out += attribute ? QStringLiteral("&#9;") : QStringLiteral("\t"); break;
        default: out += ch;
        }
    }
    return out;
}

// Attributes are kept as a start tag's attribute text (` s="3" t="s"`), as
// stored. Calls `each` with every attribute's qualified name, its raw value
// and where the attribute starts and ends in the text; `each` returns false
// to stop.
template <class F>
void eachRawAttr(QStringView raw, F each) {
    qsizetype i = 0;
    const qsizetype n = raw.size();
    while (i < n) {
        const qsizetype start = i;
        while (i < n && raw[i].isSpace()) ++i;
        const qsizetype nameStart = i;
        while (i < n && raw[i] != u'=' && !raw[i].isSpace()) ++i;
        const QStringView name = raw.mid(nameStart, i - nameStart);
        while (i < n && (raw[i].isSpace() || raw[i] == u'=')) ++i;
        if (i >= n || (raw[i] != u'"' && raw[i] != u'\'')) return;
        const QChar quote = raw[i++];
        const qsizetype valueStart = i;
        while (i < n && raw[i] != quote) ++i;
        const QStringView value = raw.mid(valueStart, i - valueStart);
        if (i < n) ++i;
        if (!name.isEmpty() && !each(name, value, start, i)) return;
    }
}

QStringView localPart(QStringView qualified) {
    const qsizetype colon = qualified.indexOf(u':');
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

QString attrValue(QStringView raw, QLatin1StringView local) {
    QString out;
    eachRawAttr(raw, [&](QStringView name, QStringView value, qsizetype, qsizetype) {
        if (localPart(name) != local) return true;
        out = value.toString();
        return false;
    });
    return out;
}

bool hasAttr(QStringView raw, QLatin1StringView local) {
    bool found = false;
    eachRawAttr(raw, [&](QStringView name, QStringView, qsizetype, qsizetype) {
        found = localPart(name) == local;
        return !found;
    });
    return found;
}

void removeAttr(QString& raw, QLatin1StringView local) {
    qsizetype from = -1, to = -1;
    eachRawAttr(raw, [&](QStringView name, QStringView, qsizetype start, qsizetype end) {
        if (localPart(name) != local) return true;
        from = start;
        to = end;
        return false;
    });
    if (from >= 0) raw.remove(from, to - from);
}

void setAttr(QString& raw, QLatin1StringView local, const QString& value) {
    removeAttr(raw, local);
    raw += u' ' + QString(local) + QStringLiteral("=\"") + escapeXml(value, true) + u'"';
}

// The attribute text of a start tag ("<c r=\"A1\" s=\"2\"/>" -> " r=\"A1\" s=\"2\"").
QString attrsOfTag(QStringView tag) {
    qsizetype i = 1;
    while (i < tag.size() && !tag[i].isSpace() && tag[i] != u'/' && tag[i] != u'>') ++i;
    qsizetype end = tag.size();
    if (end > i && tag[end - 1] == u'>') --end;
    if (end > i && tag[end - 1] == u'/') --end;
    return tag.mid(i, end - i).toString();
}

// Sets or adds an attribute in a start tag's text ("<xf a="1">").
QString setTagAttr(QString tag, const QString& name, const QString& value) {
    const QRegularExpression re(QStringLiteral("(\\s)%1=\"[^\"]*\"").arg(QRegularExpression::escape(name)));
    const QString repl = QStringLiteral("\\1%1=\"%2\"").arg(name, value);
    if (tag.contains(re)) return tag.replace(re, repl);
    const qsizetype end = tag.endsWith(QLatin1StringView("/>")) ? tag.size() - 2 : tag.size() - 1;
    tag.insert(end, QStringLiteral(" %1=\"%2\"").arg(name, escapeXml(value, true)));
    return tag;
}

QString tagAttr(const QString& tag, const QString& name) {
    const QRegularExpression re(QStringLiteral("\\s%1=\"([^\"]*)\"").arg(QRegularExpression::escape(name)));
    const auto m = re.match(tag);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Element names of a piece of XML written without a prefix, given one.
QString prefixed(const QString& xml, const QString& prefix) {
    if (prefix.isEmpty()) return xml;
    static const QRegularExpression re(QStringLiteral("<(/?)([A-Za-z_][\\w.\\-]*)(?=[\\s/>])"));
    QString out = xml;
    return out.replace(re, QStringLiteral("<\\1%1\\2").arg(prefix));
}

// The outline of an XML part: its root element and the root's children, as
// offsets into the text.
struct Outline {
    QString rootName, prefix;  // prefix with its colon, or empty
    qsizetype rootStart = 0, rootInnerStart = 0, rootInnerEnd = 0;
    QXmlStreamNamespaceDeclarations namespaces;
    struct Child {
        QString name;
        qsizetype start, innerStart, innerEnd, end;
    };
    std::vector<Child> children;
    qsizetype counted = 0;  // children of the counted name, when they are only counted

    const Child* find(QLatin1StringView name) const {
        for (const Child& c : children)
            if (c.name == name) return &c;
        return nullptr;
    }
};

[[noreturn]] void damaged(const QString& path, const QString& what) {
    throw Error(QStringLiteral("工作簿“%1”已损坏（%2）").arg(path, what));
}

[[noreturn]] void tooMany(const QString& path, const QString& part) {
    throw Error(QStringLiteral("工作簿“%1”中的 %2 超过%3项，太大，本程序不能处理").arg(path, part).arg(kMaxListedElements));
}

// `namespaces`: false for a fragment whose prefixes are declared elsewhere.
// `countOnly`: the root's children of this name are counted, not kept (the
// shared strings, which may be many).
Outline outline(const QString& xml, const QString& path, const QString& part, bool namespaces = true,
                QLatin1StringView countOnly = {}) {
    Outline o;
    ElementBudget budget(path, part);
    QXmlStreamReader x(xml);
    x.setNamespaceProcessing(namespaces);
    int depth = 0;
    Outline::Child cur;
    qsizetype lastStartEnd = -1;
    while (!x.atEnd()) {
        x.readNext();
        const qsizetype at = x.characterOffset();
        if (x.isStartElement()) {
            budget.count();
            ++depth;
            lastStartEnd = at;
            if (depth == 1) {
                o.rootName = localName(x.qualifiedName());
                const QString q = x.qualifiedName().toString();
                o.prefix = q.contains(u':') ? q.left(q.indexOf(u':') + 1) : QString();
                o.rootStart = tagStart(xml, at);
                o.rootInnerStart = at;
                o.namespaces = x.namespaceDeclarations();
            } else if (depth == 2) {
                cur = {localName(x.qualifiedName()), tagStart(xml, at), at, 0, 0};
            }
        } else if (x.isEndElement()) {
            // An empty element ("<a/>") ends where its start tag ends.
            const qsizetype innerEnd = at == lastStartEnd ? at : tagStart(xml, at);
            if (depth == 2) {
                cur.innerEnd = innerEnd;
                cur.end = at;
                if (!countOnly.isEmpty() && cur.name == countOnly) {
                    ++o.counted;
                } else {
                    if (o.children.size() >= size_t(kMaxListedElements)) tooMany(path, part);
                    o.children.push_back(cur);
                }
            } else if (depth == 1) {
                o.rootInnerEnd = innerEnd;
            }
            lastStartEnd = -1;
            --depth;
        }
    }
    if (x.hasError()) damaged(path, part + QStringLiteral("：") + x.errorString());
    if (o.rootName.isEmpty()) damaged(path, part);
    return o;
}

// The outline of a part that is about to take new children: a root written
// as an empty element ("<Types/>") is opened first.
Outline openedOutline(QString& xml, const QString& path, const QString& part, QLatin1StringView countOnly = {}) {
    Outline o = outline(xml, path, part, true, countOnly);
    const QString tag = xml.mid(o.rootStart, o.rootInnerStart - o.rootStart);
    if (!tag.endsWith(QLatin1StringView("/>"))) return o;
    const qsizetype nameEnd = tag.indexOf(QRegularExpression(QStringLiteral("[\\s/>]")), 1);
    xml.replace(o.rootStart, tag.size(), tag.left(tag.size() - 2) + QStringLiteral("></") + tag.mid(1, nameEnd - 1) + u'>');
    return outline(xml, path, part, true, countOnly);
}

// Child order of a worksheet, as the file format requires it.
int worksheetOrder(const QString& name) {
    static const QStringList order =
        QStringLiteral("sheetPr dimension sheetViews sheetFormatPr cols sheetData sheetCalcPr sheetProtection "
                       "protectedRanges scenarios autoFilter sortState dataConsolidate customSheetViews mergeCells "
                       "phoneticPr conditionalFormatting dataValidations hyperlinks printOptions pageMargins "
                       "pageSetup headerFooter rowBreaks colBreaks customProperties cellWatches ignoredErrors "
                       "smartTags drawing legacyDrawing legacyDrawingHF drawingHF picture oleObjects controls "
                       "webPublishItems tableParts extLst")
            .split(u' ');
    return int(order.indexOf(name));
}

int stylesOrder(const QString& name) {
    static const QStringList order =
        QStringLiteral("numFmts fonts fills borders cellStyleXfs cellXfs cellStyles dxfs tableStyles colors extLst")
            .split(u' ');
    return int(order.indexOf(name));
}

// Rebuilds a part from its outline: children named in `replace` get the new
// text (empty drops them), children named in `insert` that the part lacks are
// placed where the format orders them; everything else is kept as it was.
QString rebuild(const QString& xml, const Outline& o, const std::map<QString, QString>& replace,
                int (*order)(const QString&)) {
    std::vector<std::pair<QString, QString>> pieces;
    std::set<QString> seen;
    qsizetype pos = o.rootInnerStart;
    for (const auto& c : o.children) {
        QString text = xml.mid(pos, c.start - pos);
        pos = c.end;
        if (auto it = replace.find(c.name); it != replace.end() && !seen.count(c.name)) text += it->second;
        else if (replace.count(c.name)) {}  // a second element of a replaced kind goes
        else text += xml.mid(c.start, c.end - c.start);
        seen.insert(c.name);
        pieces.emplace_back(c.name, text);
    }
    for (const auto& [name, text] : replace) {
        if (seen.count(name) || text.isEmpty()) continue;
        const int mine = order(name);
        size_t at = pieces.size();
        for (size_t i = 0; i < pieces.size(); ++i) {
            const int theirs = order(pieces[i].first);
            if (theirs > mine) {
                at = i;
                break;
            }
        }
        pieces.insert(pieces.begin() + qsizetype(at), {name, text});
    }
    QString out = xml.left(o.rootInnerStart);
    for (const auto& p : pieces) out += p.second;
    out += xml.mid(pos);
    return out;
}

}  // namespace

bool parseCellRef(QStringView ref, int& row, int& col) {
    int i = 0, c = 0;
    while (i < ref.size() && ref[i].isLetter() && i < 3) {
        c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (i == 0 || !ok || r < 1 || r > kMaxRows || c > kMaxCols) return false;
    row = r - 1;
    col = c - 1;
    return true;
}

namespace {
QString cellRef(int row, int col) { return columnLetters(col) + QString::number(row + 1); }
}  // namespace

namespace {

// The file a path names: a symbolic link is followed to the file it points
// to, which need not exist yet, so that that file is written and the link
// stays a link.
QString linkedFile(const QString& path) {
    QFileInfo info(path);
    // At most as many links as the system itself follows.
    for (int i = 0; i < 40 && info.isSymLink(); ++i) info.setFile(info.symLinkTarget());
    return info.filePath();
}

// What a file the user makes may allow: read and write for all but what the
// umask withholds.
mode_t newFileMode() {
    unsigned mask = 0;
    bool found = false;
    // Read where the kernel shows it: setting the umask to learn it would
    // change it for every thread of the program meanwhile.
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
    }
    if (!found) {
        mask = ::umask(022);
        ::umask(mode_t(mask));
    }
    return mode_t(0666 & ~mask);
}

}  // namespace

void saveThroughTemp(const QString& chosen, const std::function<void(const QString&)>& write) {
    const QString path = linkedFile(chosen);
    const QFileInfo target(path);
    if (target.fileName().isEmpty() || target.isDir()) throw Error(QStringLiteral("“%1”不是文件名").arg(chosen));
    if (target.exists() &&
        !(QFile::permissions(path) & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther)))
        throw Error(QStringLiteral("文件“%1”是只读的").arg(chosen));
    const QDir dir = target.absoluteDir();
    if (!dir.exists()) throw Error(QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(dir.path())));
    QTemporaryFile temp(dir.filePath(QStringLiteral(".~%1.XXXXXX").arg(target.fileName())));
    if (!temp.open())
        throw Error(QStringLiteral("无法在文件夹“%1”中写入文件：%2").arg(QDir::toNativeSeparators(dir.path()), temp.errorString()));
    temp.close();
    write(temp.fileName());
    // The temporary file is the owner's alone while it is written; in place
    // it allows what the file it replaces allowed, or, new, what the umask
    // lets a new file allow.
    if (target.exists()) QFile::setPermissions(temp.fileName(), QFile::permissions(path));
    else ::chmod(QFile::encodeName(temp.fileName()).constData(), newFileMode());
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw Error(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, QString::fromLocal8Bit(std::strerror(errno))));
    temp.setAutoRemove(false);
}

QString cellTextEscapes(const QString& text) {
    auto isHex = [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); };
    auto escapes = [&](qsizetype i) {
        return text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_' &&
               isHex(text[i + 2]) && isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]);
    };
    // Most texts need nothing: they are returned as they are, unCopied.
    qsizetype first = 0;
    while (first < text.size() && !escapes(first) && !xmlCannotHold(text, first)) ++first;
    if (first == text.size()) return text;
    QString out = text.left(first);
    out.reserve(text.size() + 14);
    for (qsizetype i = first; i < text.size(); ++i) {
        if (escapes(i))
            out += QLatin1StringView("_x005F_");
        else if (xmlCannotHold(text, i))
            out += QStringLiteral("_x%1_").arg(QString::number(text[i].unicode(), 16).toUpper().rightJustified(4, u'0'));
        else
            out += text[i];
    }
    return out;
}

QString escapeCellText(const QString& text) { return escapeXml(cellTextEscapes(text), false); }

void checkCellText(const QString& sheetName, int row, int col, const QString& text) {
    if (text.size() <= kMaxCellText) return;
    qsizetype characters = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) --characters;
    if (characters <= kMaxCellText) return;
    throw Error(QStringLiteral("工作表“%1”单元格 %2 的文字超过32767个字符").arg(sheetName, cellRef(row, col)));
}

namespace {
QString sharedStringItem(const QString& text) {
    return QStringLiteral("<si><t xml:space=\"preserve\">") + escapeCellText(text) + QStringLiteral("</t></si>");
}

const QString kNewSharedStringsHead = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"%1\" uniqueCount=\"%2\">");
}  // namespace

QByteArray newSharedStringsPart(const QStringList& texts, qint64 refs) {
    QString xml = kNewSharedStringsHead.arg(refs).arg(texts.size());
    for (const QString& t : texts) xml += sharedStringItem(t);
    xml += QLatin1StringView("</sst>");
    return xml.toUtf8();
}

QString decodePart(const QByteArray& data, const QString& path, const QString& part) {
    QString text;
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(data.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                                      QStringConverter::Flag::Stateless);
        text = decoder(data.mid(2));
        if (decoder.hasError()) damaged(path, part);
        // Written back as UTF-8, the part says so.
        static const QRegularExpression declared(QStringLiteral("^(<\\?xml[^>]*?\\sencoding\\s*=\\s*)([\"'])[^\"']*\\2"));
        text.replace(declared, QStringLiteral("\\1\\2UTF-8\\2"));
    } else {
        // The declaration stands at the very start, in ASCII.
        static const QRegularExpression declared(QStringLiteral("^<\\?xml[^>]*?\\sencoding\\s*=\\s*[\"']([^\"']*)[\"']"));
        const qsizetype bom = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        const auto m = declared.match(QString::fromLatin1(data.mid(bom, 200)));
        if (m.hasMatch()) {
            const QString encoding = m.captured(1);
            if (encoding.compare(QLatin1StringView("UTF-8"), Qt::CaseInsensitive) != 0 &&
                encoding.compare(QLatin1StringView("UTF8"), Qt::CaseInsensitive) != 0)
                throw Error(QStringLiteral("工作簿“%1”中的 %2 使用 %3 编码，本程序只能写入UTF-8或UTF-16编码的工作簿，"
                                           "请先在Excel中把它另存为.xlsx工作簿")
                                .arg(path, part, encoding));
        }
        text = QString::fromUtf8(data.mid(bom));
    }
    // Line ends as an XML reader sees them (CR LF and CR read as LF), so that
    // the reader's offsets are offsets into the text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void refuseLegacyWorkbook(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;  // the reader says why
    const QByteArray head = f.read(8);
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        throw Error(QStringLiteral("“%1”是Excel 97-2003工作簿（.xls），本程序只能写入.xlsx工作簿，"
                                   "请先在Excel中把它另存为.xlsx工作簿")
                        .arg(QDir::toNativeSeparators(path)));
}

void refuseDocumentType(const QByteArray& xml, const QString& path, const QString& part) {
    // Only the prolog is read: a document type stands before the root.
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::DTD:
            throw Error(QStringLiteral("工作簿“%1”中的 %2 含有文档类型定义（DTD），本程序不能处理").arg(path, part));
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::Invalid:
            return;
        default:
            break;
        }
    }
}

void ElementBudget::refuse() const {
    throw Error(QStringLiteral("工作簿“%1”中的 %2 超过%3个元素，太大，本程序不能处理")
                    .arg(path_, part_)
                    .arg(kMaxPartElements));
}

// ---- The zip ----------------------------------------------------------------

ZipReader::ZipReader(const QString& path) : path_(path) {
    zip_ = unzOpen64(QFile::encodeName(path).constData());
    if (!zip_) throw Error(QStringLiteral("“%1”不是Excel工作簿（.xlsx）文件").arg(path));
    // A refused directory leaves no destructor to run: the file is closed here.
    try {
        index();
    } catch (...) {
        unzClose(zip_);
        zip_ = nullptr;
        throw;
    }
}

void ZipReader::index() {
    const QString& path = path_;
    for (int rc = unzGoToFirstFile(zip_); rc == UNZ_OK; rc = unzGoToNextFile(zip_)) {
        if (int(order_.size()) >= kMaxPackageEntries)
            throw Error(QStringLiteral("工作簿“%1”的部件超过%2个，本程序不能处理").arg(path).arg(kMaxPackageEntries));
        // The name at its full length: minizip ends it only when the buffer
        // has room to spare.
        unz_file_info64 fi;
        if (unzGetCurrentFileInfo64(zip_, &fi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            damaged(path, QStringLiteral("目录"));
        QByteArray raw(qsizetype(fi.size_filename) + 1, '\0');
        if (unzGetCurrentFileInfo64(zip_, &fi, raw.data(), uLong(raw.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
            damaged(path, QStringLiteral("目录"));
        raw.truncate(qsizetype(fi.size_filename));
        const QString n = QString::fromUtf8(raw);
        unz64_file_pos pos;
        if (unzGetFilePos64(zip_, &pos) != UNZ_OK) damaged(path, QStringLiteral("目录"));
        const QString key = partKey(n);
        if (index_.contains(key)) damaged(path, QStringLiteral("重复的部件 %1").arg(n));
        index_.insert(key, {pos.pos_in_zip_directory, pos.num_of_file});
        order_.push_back(n);
    }
}

ZipReader::~ZipReader() {
    if (zip_) unzClose(zip_);
}

QString partKey(const QString& name) {
    QString key = name;
    for (QChar& ch : key)
        if (ch >= u'A' && ch <= u'Z') ch = QChar(ch.unicode() + (u'a' - u'A'));
    return key;
}

void* ZipReader::seek(const QString& name) const {
    auto it = index_.constFind(partKey(name));
    if (it == index_.constEnd()) damaged(path_, QStringLiteral("缺少 %1").arg(name));
    unz64_file_pos pos{it->first, it->second};
    if (unzGoToFilePos64(zip_, &pos) != UNZ_OK) damaged(path_, QStringLiteral("无法读取 %1").arg(name));
    return zip_;
}

QByteArray ZipReader::read(const QString& name, qint64 limit) const {
    seek(name);
    if (unzOpenCurrentFile(zip_) != UNZ_OK) damaged(path_, QStringLiteral("无法读取 %1").arg(name));
    QByteArray out;
    char buf[65536];
    int n;
    while ((n = unzReadCurrentFile(zip_, buf, sizeof buf)) > 0) {
        if (out.size() + n > limit) {
            unzCloseCurrentFile(zip_);
            throw Error(QStringLiteral("工作簿“%1”中的 %2 超过%3MB，太大，本程序不能处理")
                            .arg(path_, name)
                            .arg(limit / (1024 * 1024)));
        }
        out.append(buf, n);
    }
    const int closed = unzCloseCurrentFile(zip_);
    if (n < 0 || closed != UNZ_OK) damaged(path_, QStringLiteral("无法读取 %1").arg(name));
    if (name.endsWith(QLatin1StringView(".xml")) || name.endsWith(QLatin1StringView(".rels"))) refuseDocumentType(out, path_, name);
    return out;
}

// ---- Package ---------------------------------------------------------------

Package::Package(const QString& path) : path_(path) {
    const QFileInfo info(path);
    if (!info.exists()) throw Error(QStringLiteral("找不到文件“%1”").arg(path));
    if (!info.isFile()) throw Error(QStringLiteral("“%1”不是文件").arg(path));
    refuseLegacyWorkbook(path);
    zip_ = std::make_unique<ZipReader>(path);
}

Package::~Package() = default;

bool Package::isRemoved(const QString& key) const {
    return std::find(removed_.begin(), removed_.end(), key) != removed_.end();
}

bool Package::has(const QString& name) const {
    const QString key = partKey(name);
    if (isRemoved(key)) return false;
    return replaced_.count(key) || zip_->has(name);
}

QStringList Package::names() const {
    QStringList out;
    for (const QString& n : zip_->names())
        if (has(n)) out << n;
    for (const QString& n : added_)
        if (has(n)) out << n;
    return out;
}

QByteArray Package::read(const QString& name) const {
    if (auto it = replaced_.find(partKey(name)); it != replaced_.end()) return it->second;
    if (!has(name)) damaged(path_, QStringLiteral("缺少 %1").arg(name));
    return zip_->read(name);
}

void Package::write(const QString& name, const QByteArray& data) {
    const QString key = partKey(name);
    std::erase(removed_, key);
    if (!replaced_.count(key) && !zip_->has(name) &&
        std::none_of(added_.begin(), added_.end(), [&](const QString& a) { return partKey(a) == key; }))
        added_.push_back(name);
    replaced_[key] = data;
}

void Package::remove(const QString& name) {
    const QString key = partKey(name);
    replaced_.erase(key);
    std::erase_if(added_, [&](const QString& a) { return partKey(a) == key; });
    if (!isRemoved(key)) removed_.push_back(key);
}

namespace {

bool isXmlPart(const QString& name) {
    return name.endsWith(QLatin1StringView(".xml"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1StringView(".rels"), Qt::CaseInsensitive);
}

// Why an XML part does not parse (as XML with namespaces); empty when it
// does. Read with expat, which reads a sheet of 100,000 rows in a fraction of
// the time the export takes to write it.
QString xmlProblem(const QByteArray& xml) {
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    if (!parser) throw std::bad_alloc();
    constexpr qsizetype chunk = 1 << 26;
    bool ok = true;
    qsizetype at = 0;
    do {
        const qsizetype n = std::min(chunk, xml.size() - at);
        ok = XML_Parse(parser, xml.constData() + at, int(n), at + n >= xml.size()) == XML_STATUS_OK;
        at += n;
    } while (ok && at < xml.size());
    const QString problem = ok ? QString()
                               : QStringLiteral("第%1行：%2")
                                     .arg(XML_GetCurrentLineNumber(parser))
                                     .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))));
    XML_ParserFree(parser);
    return problem;
}

// Inflates every entry of a written zip against its checksum; the first
// entry that fails and why, or nothing.
std::optional<std::pair<QString, QString>> unreadableEntry(const QString& file) {
    unzFile zf = unzOpen64(QFile::encodeName(file).constData());
    if (!zf) return std::make_pair(QString(), QStringLiteral("目录无法读取"));
    std::optional<std::pair<QString, QString>> bad;
    std::vector<char> buf(1 << 18);
    for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK && !bad; rc = unzGoToNextFile(zf)) {
        unz_file_info64 fi;
        QByteArray raw(4096, '\0');
        if (unzGetCurrentFileInfo64(zf, &fi, raw.data(), uLong(raw.size()), nullptr, 0, nullptr, 0) != UNZ_OK) {
            bad = std::make_pair(QString(), QStringLiteral("目录无法读取"));
            break;
        }
        raw.truncate(qsizetype(std::min<quint64>(fi.size_filename, quint64(raw.size()))));
        const QString name = QString::fromUtf8(raw);
        if (unzOpenCurrentFile(zf) != UNZ_OK) {
            bad = std::make_pair(name, QStringLiteral("无法打开"));
            break;
        }
        int n;
        while ((n = unzReadCurrentFile(zf, buf.data(), unsigned(buf.size()))) > 0) {}
        const int closed = unzCloseCurrentFile(zf);
        if (n < 0) bad = std::make_pair(name, QStringLiteral("数据无法解压"));
        else if (closed == UNZ_CRCERROR) bad = std::make_pair(name, QStringLiteral("校验和不符"));
        else if (closed != UNZ_OK) bad = std::make_pair(name, QStringLiteral("无法读取"));
    }
    unzClose(zf);
    return bad;
}

}  // namespace

void Package::save(const QString& path) const {
    saveThroughTemp(path, [&](const QString& temp) { writeTo(temp, path); });
}

void Package::writeTo(const QString& temp, const QString& path) const {
    // Every XML part written anew must parse: they are checked while the zip
    // is written, each on a thread of its own.
    std::vector<std::pair<QString, std::future<QString>>> parsed;
    auto written = [&](const QString& name, const QByteArray& data) {
        if (isXmlPart(name))
            parsed.emplace_back(name, std::async(std::launch::async, [&data] { return xmlProblem(data); }));
    };
    auto waitForParts = [&] {
        std::optional<std::pair<QString, QString>> bad;
        for (auto& [name, problem] : parsed)
            if (QString p = problem.get(); !p.isEmpty() && !bad) bad = std::make_pair(name, p);
        parsed.clear();
        return bad;
    };
    const QString unchanged = QStringLiteral("，文件“%1”未作改动").arg(path);
    try {
        zipFile out = zipOpen64(QFile::encodeName(temp).constData(), APPEND_STATUS_CREATE);
        if (!out) throw Error(QStringLiteral("无法创建工作簿文件“%1”").arg(path));
        auto fail = [&](const QString& part) {
            zipClose(out, nullptr);
            throw Error(QStringLiteral("保存工作簿“%1”出错（%2）").arg(path, part));
        };
        auto writeNew = [&](const QString& name, const QByteArray& data) {
            written(name, data);
            zip_fileinfo zi{};
            const QDateTime now = QDateTime::currentDateTime();
            zi.tmz_date.tm_year = uInt(now.date().year());
            zi.tmz_date.tm_mon = uInt(now.date().month() - 1);
            zi.tmz_date.tm_mday = uInt(now.date().day());
            zi.tmz_date.tm_hour = uInt(now.time().hour());
            zi.tmz_date.tm_min = uInt(now.time().minute());
            zi.tmz_date.tm_sec = uInt(now.time().second());
            // The parts written anew (a sheet of 100,000 rows among them) are
            // compressed quickly rather than small.
            if (zipOpenNewFileInZip64(out, name.toUtf8().constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_BEST_SPEED, data.size() >= 0xffffffffLL) != ZIP_OK ||
                zipWriteInFileInZip(out, data.constData(), unsigned(data.size())) != ZIP_OK ||
                zipCloseFileInZip(out) != ZIP_OK)
                fail(name);
        };
        for (const QString& name : zip_->names()) {
            const QString key = partKey(name);
            if (isRemoved(key)) continue;
            if (auto it = replaced_.find(key); it != replaced_.end()) {
                writeNew(name, it->second);
                continue;
            }
            // Copied as stored: the compressed bytes, untouched.
            unzFile in = zip_->seek(name);
            unz_file_info64 fi;
            int method = 0, level = 0;
            if (unzGetCurrentFileInfo64(in, &fi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
                unzOpenCurrentFile2(in, &method, &level, 1) != UNZ_OK)
                fail(name);
            zip_fileinfo zi{};
            zi.dosDate = fi.dosDate;
            zi.internal_fa = fi.internal_fa;
            zi.external_fa = fi.external_fa;
            if (zipOpenNewFileInZip2_64(out, name.toUtf8().constData(), &zi, nullptr, 0, nullptr, 0, nullptr, method,
                                        level, 1, fi.uncompressed_size >= 0xffffffffULL) != ZIP_OK) {
                unzCloseCurrentFile(in);
                fail(name);
            }
            char buf[65536];
            int n;
            while ((n = unzReadCurrentFile(in, buf, sizeof buf)) > 0)
                if (zipWriteInFileInZip(out, buf, unsigned(n)) != ZIP_OK) {
                    unzCloseCurrentFile(in);
                    fail(name);
                }
            unzCloseCurrentFile(in);
            if (n < 0 || zipCloseFileInZipRaw64(out, fi.uncompressed_size, fi.crc) != ZIP_OK) fail(name);
        }
        for (const QString& name : added_)
            if (has(name)) writeNew(name, replaced_.at(partKey(name)));
        if (zipClose(out, nullptr) != ZIP_OK) throw Error(QStringLiteral("保存工作簿“%1”出错").arg(path));

        if (const auto bad = waitForParts())
            throw Error(QStringLiteral("保存工作簿“%1”出错：写出的 %2 不是正确的XML（%3）").arg(path, bad->first, bad->second) +
                        unchanged);
        if (const auto bad = unreadableEntry(temp)) {
            const bool copied = !bad->first.isEmpty() && !replaced_.count(partKey(bad->first));
            throw Error(copied ? QStringLiteral("工作簿“%1”中的 %2 已损坏（%3），不能写入").arg(path, bad->first, bad->second) + unchanged
                               : QStringLiteral("保存工作簿“%1”出错：写出的 %2 读不回来（%3）").arg(path, bad->first, bad->second) + unchanged);
        }
    } catch (...) {
        waitForParts();  // the threads read this package's parts
        throw;
    }
}

// ---- SheetXml --------------------------------------------------------------

namespace {

// The stored results of a cell's formula: a cell's inner XML without its
// value when it holds a formula, so that the spreadsheet computes it again.
QString withoutFormulaResult(const QString& inner) {
    static const QRegularExpression formula(QStringLiteral("<(\\w+:)?f[\\s/>]"));
    static const QRegularExpression value(QStringLiteral("<(\\w+:)?v(\\s[^>]*)?(/>|>[^<]*</(\\w+:)?v>)"));
    if (!inner.contains(formula)) return inner;
    QString out = inner;
    return out.remove(value);
}

}  // namespace

SheetXml::SheetXml(const QString& xml, const QString& sheetName, const QString& path, bool withCells)
    : xml_(xml), sheetName_(sheetName), path_(path) {
    const Outline o = outline(xml, path, sheetName);
    if (o.rootName != u"worksheet") damaged(path, QStringLiteral("工作表“%1”").arg(sheetName));
    prefix_ = o.prefix;
    rootInnerStart_ = o.rootInnerStart;
    rootInnerEnd_ = o.rootInnerEnd;
    for (const auto& c : o.children) children_.push_back({c.name, c.start, c.end, c.innerStart, c.innerEnd});
    for (const Child& c : children_)
        if (c.name == u"sheetFormatPr")
            defaultColWidth_ = attrValue(attrsOfTag(QStringView(xml_).mid(c.start, c.innerStart - c.start)),
                                         QLatin1StringView("defaultColWidth"));
    if (withCells) readCells();
}

void SheetXml::readCells() {
    if (cellsRead_) return;
    cellsRead_ = true;
    const QString& path = path_;
    const QString& sheetName = sheetName_;
    auto fragment = [&](const Child& c) {
        return QStringLiteral("<d>") + xml_.mid(c.innerStart, c.innerEnd - c.innerStart) + QStringLiteral("</d>");
    };
    auto bad = [&] { damaged(path, QStringLiteral("工作表“%1”").arg(sheetName)); };
    auto find = [&](QLatin1StringView name) -> const Child* {
        for (const Child& c : children_)
            if (c.name == name) return &c;
        return nullptr;
    };
    ElementBudget budget(path, sheetName);

    if (const Child* data = find(QLatin1StringView("sheetData"))) {
        const QString text = fragment(*data);
        QXmlStreamReader x(text);
        x.setNamespaceProcessing(false);
        int depth = 0, row = -1, col = -1, cells = 0;
        RowX* curRow = nullptr;
        CellX* curCell = nullptr;
        qsizetype cellInner = 0;
        qsizetype lastStartEnd = -1;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                budget.count();
                ++depth;
                const qsizetype at = x.characterOffset();
                lastStartEnd = at;
                if (depth != 2 && depth != 3) continue;
                const QStringView qn = x.qualifiedName();
                const QStringView n = localPart(qn);
                if (depth == 2 && n == u"row") {
                    QString a = attrsOfTag(QStringView(text).mid(tagStart(text, at), at - tagStart(text, at)));
                    bool ok = true;
                    const QString r = attrValue(a, QLatin1StringView("r"));
                    row = r.isEmpty() ? row + 1 : r.toInt(&ok) - 1;
                    if (!ok || row < 0 || row >= kMaxRows) bad();
                    col = -1;
                    removeAttr(a, QLatin1StringView("r"));
                    removeAttr(a, QLatin1StringView("spans"));
                    curRow = &rows[row];
                    curRow->attrs = a;
                } else if (depth == 3 && n == u"c" && curRow) {
                    if (++cells > kMaxSheetCells)
                        throw Error(QStringLiteral("工作簿“%1”的工作表“%2”超过%3个单元格，太大，本程序不能处理")
                                        .arg(path, sheetName)
                                        .arg(kMaxSheetCells));
                    QString a = attrsOfTag(QStringView(text).mid(tagStart(text, at), at - tagStart(text, at)));
                    const QString r = attrValue(a, QLatin1StringView("r"));
                    if (r.isEmpty()) {
                        ++col;
                    } else {
                        int rr;
                        if (!parseCellRef(r, rr, col) || rr != row) bad();
                        removeAttr(a, QLatin1StringView("r"));
                    }
                    if (col < 0 || col >= kMaxCols) bad();
                    curCell = &curRow->cells[col];
                    curCell->attrs = a;
                    curCell->inner.clear();
                    cellInner = at;
                }
            } else if (x.isEndElement()) {
                if (depth == 3 && curCell) {
                    const qsizetype at = x.characterOffset();
                    const qsizetype innerEnd = at == lastStartEnd ? at : tagStart(text, at);
                    curCell->inner = text.mid(cellInner, innerEnd - cellInner);
                    curCell = nullptr;
                } else if (depth == 2) {
                    curRow = nullptr;
                }
                --depth;
            }
        }
        if (x.hasError()) bad();
    }
    if (const Child* c = find(QLatin1StringView("cols"))) {
        const bool read = eachElement(fragment(*c), u"col", budget, [&](QStringView tag) {
            if (cols.size() >= size_t(kMaxListedElements)) tooMany(path, sheetName);
            QString a = attrsOfTag(tag);
            ColX col;
            col.first = std::clamp(attrValue(a, QLatin1StringView("min")).toInt(), 1, kMaxCols) - 1;
            col.last = std::clamp(attrValue(a, QLatin1StringView("max")).toInt(), col.first + 1, kMaxCols) - 1;
            removeAttr(a, QLatin1StringView("min"));
            removeAttr(a, QLatin1StringView("max"));
            col.attrs = a;
            cols.push_back(col);
        });
        if (!read) bad();
    }
    if (const Child* m = find(QLatin1StringView("mergeCells"))) {
        const bool read = eachElement(fragment(*m), u"mergeCell", budget, [&](QStringView tag) {
            if (merges.size() >= kMaxSheetCells) tooMany(path, sheetName);
            merges << attrValue(attrsOfTag(tag), QLatin1StringView("ref"));
        });
        if (!read) bad();
    }
}

int SheetXml::usedRows() const {
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (!it->second.cells.empty() || hasAttr(it->second.attrs, QLatin1StringView("s"))) return it->first + 1;
    return 0;
}

SheetXml::CellX& SheetXml::cellAt(int row, int col) {
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxCols)
        throw Error(QStringLiteral("单元格超出工作表范围（第%1行第%2列）").arg(row + 1).arg(col + 1));
    RowX& r = rows[row];
    auto it = r.cells.find(col);
    if (it != r.cells.end()) return it->second;
    CellX& c = r.cells[col];
    // A new cell shows the format it stood under.
    const QString rowStyle = attrValue(r.attrs, QLatin1StringView("s"));
    const QString custom = attrValue(r.attrs, QLatin1StringView("customFormat"));
    const bool rowFormatted = custom == u"1" || custom == u"true";
    if (rowFormatted && !rowStyle.isEmpty()) setAttr(c.attrs, QLatin1StringView("s"), rowStyle);
    else if (const int cs = columnStyle(col); cs > 0) setAttr(c.attrs, QLatin1StringView("s"), QString::number(cs));
    return c;
}

int SheetXml::cellStyle(int row, int col) const {
    auto r = rows.find(row);
    if (r != rows.end()) {
        auto c = r->second.cells.find(col);
        if (c != r->second.cells.end()) return attrValue(c->second.attrs, QLatin1StringView("s")).toInt();
        const QString cf = attrValue(r->second.attrs, QLatin1StringView("customFormat"));
        if (cf == u"1" || cf == u"true") return attrValue(r->second.attrs, QLatin1StringView("s")).toInt();
    }
    return std::max(columnStyle(col), 0);
}

void SheetXml::setCellStyle(int row, int col, int xf) {
    CellX& c = cellAt(row, col);
    if (xf > 0) setAttr(c.attrs, QLatin1StringView("s"), QString::number(xf));
    else removeAttr(c.attrs, QLatin1StringView("s"));
}

void SheetXml::clearValue(int row, int col) {
    auto r = rows.find(row);
    if (r == rows.end()) return;
    auto c = r->second.cells.find(col);
    if (c == r->second.cells.end()) return;
    for (const char* a : {"t", "cm", "vm", "ph"}) removeAttr(c->second.attrs, QLatin1StringView(a));
    c->second.inner.clear();
}

void SheetXml::setSharedString(int row, int col, int index) {
    CellX& c = cellAt(row, col);
    for (const char* a : {"cm", "vm", "ph"}) removeAttr(c.attrs, QLatin1StringView(a));
    setAttr(c.attrs, QLatin1StringView("t"), QStringLiteral("s"));
    c.inner = QStringLiteral("<%1v>%2</%1v>").arg(prefix_).arg(index);
}

void SheetXml::setNumber(int row, int col, double value) {
    CellX& c = cellAt(row, col);
    for (const char* a : {"t", "cm", "vm", "ph"}) removeAttr(c.attrs, QLatin1StringView(a));
    c.inner = QStringLiteral("<%1v>%2</%1v>").arg(prefix_, QString::number(value, 'g', 17));
}

int SheetXml::columnStyle(int col) const {
    for (const ColX& c : cols)
        if (col >= c.first && col <= c.last && hasAttr(c.attrs, QLatin1StringView("style")))
            return attrValue(c.attrs, QLatin1StringView("style")).toInt();
    return -1;
}

void SheetXml::setColumnStyle(int col, int xf) {
    for (size_t i = 0; i < cols.size(); ++i) {
        ColX c = cols[i];
        if (col < c.first || col > c.last) continue;
        std::vector<ColX> parts;
        if (c.first < col) parts.push_back({c.first, col - 1, c.attrs});
        ColX mine{col, col, c.attrs};
        setAttr(mine.attrs, QLatin1StringView("style"), QString::number(xf));
        parts.push_back(mine);
        if (col < c.last) parts.push_back({col + 1, c.last, c.attrs});
        cols.erase(cols.begin() + qsizetype(i));
        cols.insert(cols.begin() + qsizetype(i), parts.begin(), parts.end());
        return;
    }
    ColX mine{col, col, {}};
    setAttr(mine.attrs, QLatin1StringView("width"),
            defaultColWidth_.isEmpty() ? QStringLiteral("9.140625") : defaultColWidth_);
    setAttr(mine.attrs, QLatin1StringView("style"), QString::number(xf));
    cols.push_back(mine);
    std::sort(cols.begin(), cols.end(), [](const ColX& a, const ColX& b) { return a.first < b.first; });
}

void SheetXml::unselectTab() { unselectTab_ = true; }

bool SheetXml::has(const QString& element) const {
    return std::any_of(children_.begin(), children_.end(), [&](const Child& c) { return c.name == element; });
}

void SheetXml::replaceWith(QByteArray sheetData, QByteArray colsXml, QByteArray mergeCells, QByteArray dimension) {
    rows.clear();
    cols.clear();
    merges.clear();
    cellsRead_ = true;
    replacement_ = Replacement{std::move(sheetData), std::move(colsXml), std::move(mergeCells), std::move(dimension)};
}

QByteArray SheetXml::toUtf8() const {
    const QString p = prefix_;
    QString data, colsText, mergeText, dimension;
    // A replaced sheet's data can be large: it joins the rest as bytes, where
    // a character XML cannot hold stands in for it.
    const QString dataMark = QStringLiteral("\x01");
    if (replacement_) {
        data = dataMark;
        colsText = QString::fromUtf8(replacement_->cols);
        mergeText = QString::fromUtf8(replacement_->mergeCells);
        dimension = replacement_->dimension.isEmpty() ? QStringLiteral("<%1dimension ref=\"A1\"/>").arg(p)
                                                      : QString::fromUtf8(replacement_->dimension);
    } else {
        data = QStringLiteral("<%1sheetData>").arg(p);
        int minRow = -1, maxRow = -1, minCol = kMaxCols, maxCol = -1;
        for (const auto& [r, row] : rows) {
            data += QStringLiteral("<%1row r=\"%2\"").arg(p).arg(r + 1) + row.attrs;
            if (row.cells.empty()) {
                data += QStringLiteral("/>");
                continue;
            }
            data += u'>';
            if (minRow < 0) minRow = r;
            maxRow = r;
            minCol = std::min(minCol, row.cells.begin()->first);
            maxCol = std::max(maxCol, row.cells.rbegin()->first);
            for (const auto& [c, cell] : row.cells) {
                data += QStringLiteral("<%1c r=\"%2\"").arg(p, cellRef(r, c)) + cell.attrs;
                const QString inner = withoutFormulaResult(cell.inner);
                if (inner.isEmpty()) data += QStringLiteral("/>");
                else data += u'>' + inner + QStringLiteral("</%1c>").arg(p);
            }
            data += QStringLiteral("</%1row>").arg(p);
        }
        data += QStringLiteral("</%1sheetData>").arg(p);

        if (!cols.empty()) {
            colsText = QStringLiteral("<%1cols>").arg(p);
            for (const ColX& c : cols)
                colsText += QStringLiteral("<%1col min=\"%2\" max=\"%3\"").arg(p).arg(c.first + 1).arg(c.last + 1) +
                            c.attrs + QStringLiteral("/>");
            colsText += QStringLiteral("</%1cols>").arg(p);
        }
        if (!merges.isEmpty()) {
            mergeText = QStringLiteral("<%1mergeCells count=\"%2\">").arg(p).arg(merges.size());
            for (const QString& m : merges) mergeText += QStringLiteral("<%1mergeCell ref=\"%2\"/>").arg(p, escapeXml(m, true));
            mergeText += QStringLiteral("</%1mergeCells>").arg(p);
        }
        dimension = QStringLiteral("<%1dimension ref=\"%2\"/>")
                        .arg(p, minRow < 0 ? QStringLiteral("A1")
                                           : cellRef(minRow, minCol) + (minRow == maxRow && minCol == maxCol
                                                                            ? QString()
                                                                            : u':' + cellRef(maxRow, maxCol)));
    }

    std::map<QString, QString> replace;
    const bool rewritten = cellsRead_ || replacement_;  // else the data stands as stored
    if (rewritten)
        replace = {{QStringLiteral("sheetData"), data}, {QStringLiteral("cols"), colsText}, {QStringLiteral("mergeCells"), mergeText}};
    Outline o;
    o.rootInnerStart = rootInnerStart_;
    o.rootInnerEnd = rootInnerEnd_;
    for (const Child& c : children_) {
        o.children.push_back({c.name, c.start, c.start, c.end, c.end});
        if (c.name == u"dimension" && rewritten) replace[QStringLiteral("dimension")] = dimension;
        if (c.name == u"sheetViews" && unselectTab_) {
            static const QRegularExpression tab(QStringLiteral("\\stabSelected=\"(1|true)\""));
            replace[QStringLiteral("sheetViews")] = xml_.mid(c.start, c.end - c.start).replace(tab, QString());
        }
    }
    const QString xml = rebuild(xml_, o, replace, worksheetOrder);
    if (!replacement_) return xml.toUtf8();
    const qsizetype at = xml.indexOf(dataMark);
    return xml.left(at).toUtf8() + replacement_->sheetData + xml.mid(at + 1).toUtf8();
}

// ---- Shared strings and styles --------------------------------------------

class WorkbookPackage::Strings {
public:
    QString part;
    bool isNew = false;
    bool registered = false;
    QString xml;
    QString prefix;
    int existing = 0;
    qsizetype rootStart = 0, rootInnerStart = 0, rootInnerEnd = 0;
    QString added;  // raw <si> elements, in order
    int addedCount = 0;
    QHash<QString, int> byText;
    qint64 refs = 0;

    void load(const QString& text, const QString& path) {
        xml = text;
        const Outline o = openedOutline(xml, path, part, QLatin1StringView("si"));
        prefix = o.prefix;
        rootStart = o.rootStart;
        rootInnerStart = o.rootInnerStart;
        rootInnerEnd = o.rootInnerEnd;
        existing = int(o.counted);
    }

    int get(const QString& text) {
        ++refs;
        if (auto it = byText.find(text); it != byText.end()) return *it;
        const int index = appendRaw(sharedStringItem(text), 1);
        byText.insert(text, index);
        return index;
    }

    // Appends `count` <si> elements; the index of the first.
    int appendRaw(const QString& si, int count) {
        added += prefixed(si, prefix);
        const int first = existing + addedCount;
        addedCount += count;
        return first;
    }

    QString toXml() const {
        if (isNew) return kNewSharedStringsHead.arg(refs).arg(addedCount) + added + QStringLiteral("</sst>");
        QString tag = xml.mid(rootStart, rootInnerStart - rootStart);
        const QString count = tagAttr(tag, QStringLiteral("count"));
        if (!count.isEmpty()) tag = setTagAttr(tag, QStringLiteral("count"), QString::number(count.toLongLong() + refs));
        tag = setTagAttr(tag, QStringLiteral("uniqueCount"), QString::number(existing + addedCount));
        return xml.left(rootStart) + tag + xml.mid(rootInnerStart, rootInnerEnd - rootInnerStart) + added +
               xml.mid(rootInnerEnd);
    }
};

class WorkbookPackage::Styles {
public:
    QString part;
    bool isNew = false;
    QString xml;
    QString prefix;
    Outline o;
    // The items of each list the program adds to.
    std::map<QString, QStringList> items;
    std::map<QString, QString> startTags;
    std::map<QString, int> original;
    std::map<std::pair<int, int>, int> derived;

    static const QStringList& lists() {
        static const QStringList l = {QStringLiteral("numFmts"), QStringLiteral("fonts"), QStringLiteral("fills"),
                                      QStringLiteral("borders"), QStringLiteral("cellXfs")};
        return l;
    }

    void load(const QString& text, const QString& path) {
        xml = text;
        o = outline(xml, path, part);
        prefix = o.prefix;
        for (const auto& c : o.children) {
            if (!lists().contains(c.name) || items.count(c.name)) continue;
            QString tag = xml.mid(c.start, c.innerStart - c.start);
            if (tag.endsWith(QLatin1StringView("/>"))) tag = tag.left(tag.size() - 2) + u'>';
            startTags[c.name] = tag;
            QStringList& list = items[c.name];
            const QString inner = xml.mid(c.innerStart, c.innerEnd - c.innerStart);
            const QString frag = QStringLiteral("<d>") + inner + QStringLiteral("</d>");
            QXmlStreamReader x(frag);
            x.setNamespaceProcessing(false);
            ElementBudget budget(path, part);
            int depth = 0;
            qsizetype start = 0;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement()) {
                    budget.count();
                    if (++depth == 2) start = tagStart(frag, x.characterOffset());
                } else if (x.isEndElement()) {
                    if (depth-- != 2) continue;
                    if (list.size() >= kMaxListedElements) tooMany(path, part);
                    list << frag.mid(start, x.characterOffset() - start);
                }
            }
            if (x.hasError()) damaged(path, part);
            original[c.name] = int(list.size());
        }
    }

    int count(const QString& list) const {
        auto it = items.find(list);
        return it == items.end() ? 0 : int(it->second.size());
    }

    int add(const QString& list, const QString& rawUnprefixed) {
        items[list] << prefixed(rawUnprefixed, prefix);
        return int(items[list].size()) - 1;
    }

    int withNumberFormat(int xf, int numFmtId) {
        const QStringList& xfs = items[QStringLiteral("cellXfs")];
        if (xf < 0 || xf >= xfs.size()) xf = 0;
        if (xfs.isEmpty()) return 0;
        if (auto it = derived.find({xf, numFmtId}); it != derived.end()) return it->second;
        QString raw = xfs[xf];
        const qsizetype tagEnd = raw.indexOf(u'>') + 1;
        QString tag = raw.left(tagEnd);
        if (tagAttr(tag, QStringLiteral("numFmtId")).toInt() == numFmtId) return xf;
        tag = setTagAttr(tag, QStringLiteral("numFmtId"), QString::number(numFmtId));
        tag = setTagAttr(tag, QStringLiteral("applyNumberFormat"), QStringLiteral("1"));
        items[QStringLiteral("cellXfs")] << tag + raw.mid(tagEnd);
        const int index = int(items[QStringLiteral("cellXfs")].size()) - 1;
        derived[{xf, numFmtId}] = index;
        return index;
    }

    // Brings the formats of a workbook written by libxlsxwriter in; returns
    // the new index of each of its cell formats.
    std::vector<int> graft(const Styles& from) {
        std::vector<int> map;
        const QStringList& theirXfs = from.items.count(QStringLiteral("cellXfs")) ? from.items.at(QStringLiteral("cellXfs")) : QStringList();
        std::map<int, int> numFmtMap;
        int nextId = 164;
        for (const QString& nf : items[QStringLiteral("numFmts")]) nextId = std::max(nextId, tagAttr(nf, QStringLiteral("numFmtId")).toInt() + 1);
        if (from.items.count(QStringLiteral("numFmts")))
            for (const QString& nf : from.items.at(QStringLiteral("numFmts"))) {
                const int id = tagAttr(nf, QStringLiteral("numFmtId")).toInt();
                const QString code = tagAttr(nf, QStringLiteral("formatCode"));
                int mine = -1;
                for (const QString& own : items[QStringLiteral("numFmts")])
                    if (tagAttr(own, QStringLiteral("formatCode")) == code) mine = tagAttr(own, QStringLiteral("numFmtId")).toInt();
                if (mine < 0) {
                    mine = nextId++;
                    add(QStringLiteral("numFmts"), setTagAttr(nf, QStringLiteral("numFmtId"), QString::number(mine)));
                }
                numFmtMap[id] = mine;
            }
        auto carry = [&](const QString& list) {
            const int offset = count(list);
            if (from.items.count(list))
                for (const QString& item : from.items.at(list)) add(list, item);
            return offset;
        };
        const int fonts = carry(QStringLiteral("fonts"));
        const int fills = carry(QStringLiteral("fills"));
        const int borders = carry(QStringLiteral("borders"));
        for (int i = 0; i < theirXfs.size(); ++i) {
            if (i == 0) {
                map.push_back(0);
                continue;
            }
            QString raw = theirXfs[i];
            const qsizetype tagEnd = raw.indexOf(u'>') + 1;
            QString tag = raw.left(tagEnd);
            tag = setTagAttr(tag, QStringLiteral("fontId"), QString::number(tagAttr(tag, QStringLiteral("fontId")).toInt() + fonts));
            tag = setTagAttr(tag, QStringLiteral("fillId"), QString::number(tagAttr(tag, QStringLiteral("fillId")).toInt() + fills));
            tag = setTagAttr(tag, QStringLiteral("borderId"), QString::number(tagAttr(tag, QStringLiteral("borderId")).toInt() + borders));
            const int nf = tagAttr(tag, QStringLiteral("numFmtId")).toInt();
            if (auto it = numFmtMap.find(nf); it != numFmtMap.end())
                tag = setTagAttr(tag, QStringLiteral("numFmtId"), QString::number(it->second));
            tag = setTagAttr(tag, QStringLiteral("xfId"), QStringLiteral("0"));
            map.push_back(add(QStringLiteral("cellXfs"), tag + raw.mid(tagEnd)));
        }
        return map;
    }

    bool changed() const {
        for (const auto& [list, l] : items)
            if (l.size() != (original.count(list) ? original.at(list) : 0)) return true;
        return false;
    }

    QString toXml() const {
        std::map<QString, QString> replace;
        for (const auto& [list, l] : items) {
            if (l.isEmpty() && !original.count(list)) continue;
            QString tag = startTags.count(list) ? startTags.at(list) : QStringLiteral("<%1%2>").arg(prefix, list);
            tag = setTagAttr(tag, QStringLiteral("count"), QString::number(l.size()));
            replace[list] = tag + l.join(QString()) + QStringLiteral("</%1%2>").arg(prefix, list);
        }
        return rebuild(xml, o, replace, stylesOrder);
    }
};

// ---- WorkbookPackage -------------------------------------------------------

namespace {

struct RelInfo {
    QString id, type, target;
};

std::vector<RelInfo> parseRels(const QString& xml, const QString& source, const QString& path, const QString& part) {
    std::vector<RelInfo> out;
    ElementBudget budget(path, part);
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) budget.count();
        if (x.isStartElement() && x.name() == u"Relationship") {
            if (out.size() >= size_t(kMaxListedElements)) tooMany(path, part);
            const auto a = x.attributes();
            RelInfo r{a.value(QLatin1StringView("Id")).toString(), a.value(QLatin1StringView("Type")).toString(), {}};
            if (a.value(QLatin1StringView("TargetMode")) != u"External")
                r.target = resolvePart(folderOf(source), a.value(QLatin1StringView("Target")).toString());
            out.push_back(r);
        }
    }
    if (x.hasError()) damaged(path, part);
    return out;
}

bool relIs(const RelInfo& r, QLatin1StringView kind) { return r.type.endsWith(u'/' + QString(kind)); }

}  // namespace

WorkbookPackage::WorkbookPackage(const QString& path) : path_(path), pkg_(std::make_unique<Package>(path)) {
    const QString notWorkbook = QStringLiteral("“%1”不是Excel工作簿（.xlsx）文件").arg(path);
    if (!pkg_->has(QStringLiteral("[Content_Types].xml")) || !pkg_->has(QStringLiteral("_rels/.rels"))) throw Error(notWorkbook);
    typesXml_ = partText(QStringLiteral("[Content_Types].xml"));
    for (const RelInfo& r : parseRels(partText(QStringLiteral("_rels/.rels")), QString(), path, QStringLiteral("_rels/.rels")))
        if (relIs(r, QLatin1StringView("officeDocument")) && pkg_->has(r.target)) wbPart_ = r.target;
    if (wbPart_.isEmpty()) throw Error(notWorkbook);
    wbXml_ = partText(wbPart_);
    const QString relsPart = relsOf(wbPart_);
    if (!pkg_->has(relsPart)) damaged(path, relsPart);
    relsXml_ = partText(relsPart);
    const auto rels = parseRels(relsXml_, wbPart_, path, relsPart);
    // Each sheet finds its relationship by id; the last of an id counts.
    QHash<QString, const RelInfo*> relById;
    for (const RelInfo& r : rels) relById.insert(r.id, &r);

    ElementBudget budget(path, wbPart_);
    QXmlStreamReader x(wbXml_);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) budget.count();
        if (!x.isStartElement() || x.name() != u"sheet") continue;
        if (sheets_.size() >= size_t(kMaxListedElements)) tooMany(path, wbPart_);
        const auto a = x.attributes();
        SheetEntry e;
        e.name = a.value(QLatin1StringView("name")).toString();
        const QString state = a.value(QLatin1StringView("state")).toString();
        e.hidden = state == u"hidden" || state == u"veryHidden";
        const QString rid = a.value(kRelsNs, QLatin1StringView("id")).toString();
        if (const RelInfo* r = relById.value(rid); r && relIs(*r, QLatin1StringView("worksheet"))) e.part = r->target;
        sheets_.push_back(e);
    }
    if (x.hasError()) damaged(path, wbPart_);
    if (sheets_.empty()) throw Error(QStringLiteral("工作簿“%1”中没有工作表").arg(path));

    strings_ = std::make_unique<Strings>();
    styles_ = std::make_unique<Styles>();
    for (const RelInfo& r : rels) {
        if (relIs(r, QLatin1StringView("sharedStrings")) && strings_->part.isEmpty() && pkg_->has(r.target)) {
            strings_->part = r.target;
            strings_->load(partText(r.target), path);
        } else if (relIs(r, QLatin1StringView("styles")) && styles_->part.isEmpty() && pkg_->has(r.target)) {
            styles_->part = r.target;
            styles_->load(partText(r.target), path);
        }
    }
    if (strings_->part.isEmpty()) {
        strings_->part = folderOf(wbPart_) + QStringLiteral("sharedStrings.xml");
        strings_->isNew = true;
    }
}

WorkbookPackage::~WorkbookPackage() = default;

int WorkbookPackage::findSheet(const QString& name) const {
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].name == name) return int(i);
    return -1;
}

QString WorkbookPackage::newSheetNameProblem(const QString& name) const {
    Workbook names;
    QString problem = names.sheetNameProblem(name);
    if (!problem.isEmpty()) return problem;
    for (const SheetEntry& e : sheets_)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("工作簿中已有名为“%1”的工作表").arg(e.name);
    return {};
}

SheetXml& WorkbookPackage::sheet(int index, bool withCells) {
    if (auto it = open_.find(index); it != open_.end()) {
        if (withCells) it->second->readCells();
        return *it->second;
    }
    const SheetEntry& e = sheets_.at(size_t(index));
    if (e.part.isEmpty() || !pkg_->has(e.part))
        throw Error(QStringLiteral("“%1”不是普通工作表（是图表工作表或宏表），本程序不能写入").arg(e.name));
    // Two entries of the workbook's sheet list that name one part would be
    // written twice; the spreadsheet would not open such a workbook either.
    for (const auto& [i, open] : open_)
        if (partKey(sheets_[size_t(i)].part) == partKey(e.part)) damaged(path_, e.part);
    auto s = std::make_unique<SheetXml>(partText(e.part), e.name, path_, withCells);
    return *open_.emplace(index, std::move(s)).first->second;
}

QString WorkbookPackage::addRelationship(const QString& type, const QString& target) {
    QSet<QString> ids;
    for (const RelInfo& r : parseRels(relsXml_, wbPart_, path_, relsOf(wbPart_))) ids.insert(r.id);
    int n = 1;
    while (ids.contains(QStringLiteral("rId%1").arg(n))) ++n;
    const QString id = QStringLiteral("rId%1").arg(n);
    const Outline o = openedOutline(relsXml_, path_, relsOf(wbPart_));
    relsXml_.insert(o.rootInnerEnd, prefixed(QStringLiteral("<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"/>")
                                                 .arg(id, kRelTypeBase + type, escapeXml(target, true)),
                                             o.prefix));
    relsDirty_ = true;
    return id;
}

void WorkbookPackage::addOverride(const QString& partName, const QString& contentType) {
    const Outline o = openedOutline(typesXml_, path_, QStringLiteral("[Content_Types].xml"));
    typesXml_.insert(o.rootInnerEnd, prefixed(QStringLiteral("<Override PartName=\"/%1\" ContentType=\"%2\"/>")
                                                  .arg(escapeXml(partName, true), contentType),
                                              o.prefix));
    typesDirty_ = true;
}

int WorkbookPackage::addSheet(const QString& name, const QString& xml) {
    if (const QString problem = newSheetNameProblem(name); !problem.isEmpty()) throw Error(problem);
    const QString folder = folderOf(wbPart_);
    int n = 1;
    while (pkg_->has(folder + QStringLiteral("worksheets/sheet%1.xml").arg(n))) ++n;
    const QString part = folder + QStringLiteral("worksheets/sheet%1.xml").arg(n);
    const QString rid = addRelationship(QStringLiteral("worksheet"), QStringLiteral("worksheets/sheet%1.xml").arg(n));
    addOverride(part, QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"));

    const Outline o = outline(wbXml_, path_, wbPart_);
    const Outline::Child* sheetsEl = o.find(QLatin1StringView("sheets"));
    if (!sheetsEl) damaged(path_, wbPart_);
    int sheetId = 0;
    QXmlStreamReader x(wbXml_);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"sheet")
            sheetId = std::max(sheetId, x.attributes().value(QLatin1StringView("sheetId")).toInt());
    }
    QString relPrefix;
    for (const auto& ns : o.namespaces)
        if (ns.namespaceUri() == kRelsNs && !ns.prefix().isEmpty()) relPrefix = ns.prefix().toString();
    const QString idAttr = relPrefix.isEmpty()
                               ? QStringLiteral("xmlns:r=\"%1\" r:id").arg(kRelsNs)
                               : relPrefix + QStringLiteral(":id");
    const QString el = QStringLiteral("<%1sheet name=\"%2\" sheetId=\"%3\" %4=\"%5\"/>")
                           .arg(o.prefix, escapeXml(name, true))
                           .arg(sheetId + 1)
                           .arg(idAttr, rid);
    if (sheetsEl->innerStart == sheetsEl->end) damaged(path_, wbPart_);
    wbXml_.insert(sheetsEl->innerEnd, el);
    wbDirty_ = true;

    pkg_->write(part, QByteArray());
    sheets_.push_back({name, part, false});
    const int index = int(sheets_.size()) - 1;
    open_[index] = std::make_unique<SheetXml>(xml, name, path_, false);
    return index;
}

void WorkbookPackage::unhideSheet(int index) {
    if (!sheets_.at(size_t(index)).hidden) return;
    const Outline o = outline(wbXml_, path_, wbPart_);
    const Outline::Child* sheetsEl = o.find(QLatin1StringView("sheets"));
    if (!sheetsEl) return;
    static const QRegularExpression sheetTag(QStringLiteral("<(\\w+:)?sheet\\s[^>]*>"));
    auto it = sheetTag.globalMatch(wbXml_, sheetsEl->innerStart);
    for (int i = 0; it.hasNext(); ++i) {
        const auto m = it.next();
        if (m.capturedStart() >= sheetsEl->innerEnd) break;
        if (i != index) continue;
        static const QRegularExpression state(QStringLiteral("\\sstate=\"[^\"]*\""));
        wbXml_.replace(m.capturedStart(), m.capturedLength(), m.captured().replace(state, QString()));
        sheets_[size_t(index)].hidden = false;
        wbDirty_ = true;
        return;
    }
}

int WorkbookPackage::sharedString(const QString& text) { return strings_->get(text); }

int WorkbookPackage::withNumberFormat(int xf, int numFmtId) {
    if (styles_->part.isEmpty()) {
        // A workbook without formats gets the one every workbook starts with.
        styles_->part = folderOf(wbPart_) + QStringLiteral("styles.xml");
        styles_->isNew = true;
        styles_->load(QStringLiteral(
                          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                          "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                          "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                          "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                          "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                          "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                          "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
                          "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
                          "</styleSheet>"),
                      path_);
    }
    return styles_->withNumberFormat(xf, numFmtId);
}

namespace {

// A worksheet as libxlsxwriter begins one, for a sheet added to the workbook.
const char* const kNewWorksheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
    "</worksheet>";

}  // namespace

void WorkbookPackage::putSheet(int index, const QString& name, const Sheet& model, const StyleTable& styles) {
    // The formats the sheet uses: its cells', rows', columns' and merged
    // ranges'.
    std::vector<bool> used(size_t(styles.size()), false);
    auto use = [&](int style) {
        if (style > 0 && style < styles.size()) used[size_t(style)] = true;
    };
    model.forEachCell([&](int, int, const Cell& c) { use(c.style); });
    for (const auto& [r, info] : model.rows()) use(info.style);
    for (const auto& [c, info] : model.columns()) use(info.style);
    for (const Range& m : model.merges()) use(model.styleIndexAt(m.firstRow, m.firstCol));

    // libxlsxwriter writes the formats' XML, in a workbook of its own that
    // holds one blank cell in each format, style n in row n; its formats are
    // then added to this workbook's. A style that looks as the default does
    // gets no format there, and no cell.
    Workbook probe;
    probe.styles() = styles;
    Sheet& probeSheet = probe.addSheet(QStringLiteral("Sheet1"));
    for (int i = 1; i < styles.size(); ++i)
        if (used[size_t(i)]) probeSheet.at(i - 1, 0).style = i;
    QTemporaryDir dir;
    if (!dir.isValid()) throw Error(QStringLiteral("无法建立临时文件夹：%1").arg(dir.errorString()));
    const QString probePath = dir.filePath(QStringLiteral("formats.xlsx"));
    probe.save(probePath);
    ZipReader probeZip(probePath);

    std::vector<int> xfMap;
    Styles theirs;
    theirs.part = QStringLiteral("xl/styles.xml");
    theirs.load(decodePart(probeZip.read(theirs.part), probePath, theirs.part), probePath);
    if (styles_->part.isEmpty()) {
        // A workbook without formats takes the probe's as they are.
        styles_->part = folderOf(wbPart_) + QStringLiteral("styles.xml");
        styles_->isNew = true;
        styles_->load(theirs.xml, path_);
        for (int i = 0; i < theirs.count(QStringLiteral("cellXfs")); ++i) xfMap.push_back(i);
    } else {
        xfMap = styles_->graft(theirs);
    }
    std::vector<int> xfOf(size_t(styles.size()), -1);
    const QString probeCells =
        decodePart(probeZip.read(QStringLiteral("xl/worksheets/sheet1.xml")), probePath, QStringLiteral("xl/worksheets/sheet1.xml"));
    QXmlStreamReader x(probeCells);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != u"c") continue;
        int row = 0, col = 0;
        if (!parseCellRef(x.attributes().value(QLatin1StringView("r")), row, col) || row + 1 >= styles.size())
            damaged(probePath, QStringLiteral("sheet1.xml"));
        const int xf = x.attributes().value(QLatin1StringView("s")).toInt();
        xfOf[size_t(row + 1)] = xf >= 0 && size_t(xf) < xfMap.size() ? xfMap[size_t(xf)] : 0;
    }
    if (x.hasError()) damaged(probePath, QStringLiteral("sheet1.xml"));

    if (index < 0) index = addSheet(name, QString::fromUtf8(kNewWorksheet));
    SheetXml& target = sheet(index, false);
    SheetParts parts =
        sheetParts(model, xfOf, [this](const QString& text) { return strings_->get(text); }, target.prefix());
    target.replaceWith(std::move(parts.sheetData), std::move(parts.cols), std::move(parts.mergeCells),
                       std::move(parts.dimension));
    unhideSheet(index);
}

void WorkbookPackage::dropCalcChain() {
    // The calculation chain lists the formula cells; after the cells change
    // it would be wrong, and the spreadsheet rebuilds it when it is missing.
    for (const RelInfo& r : parseRels(relsXml_, wbPart_, path_, relsOf(wbPart_))) {
        if (!relIs(r, QLatin1StringView("calcChain"))) continue;
        const QRegularExpression rel(QStringLiteral("<(\\w+:)?Relationship\\s[^>]*Id=\"%1\"[^>]*/>").arg(QRegularExpression::escape(r.id)));
        relsXml_.remove(rel);
        relsDirty_ = true;
        if (!r.target.isEmpty()) {
            pkg_->remove(r.target);
            const QRegularExpression ov(QStringLiteral("<(\\w+:)?Override\\s[^>]*PartName=\"/%1\"[^>]*/>").arg(QRegularExpression::escape(r.target)));
            if (typesXml_.contains(ov)) {
                typesXml_.remove(ov);
                typesDirty_ = true;
            }
        }
    }
}

namespace {

// Whether an XML part holds an element named "f" (a formula), by its bytes;
// a part in UTF-16 is read to see.
bool mayHoldFormula(const QByteArray& xml) {
    if (xml.startsWith("\xFF\xFE") || xml.startsWith("\xFE\xFF")) return true;
    for (qsizetype i = xml.indexOf('<'); i >= 0; i = xml.indexOf('<', i + 1)) {
        qsizetype j = i + 1;
        while (j < xml.size() && (std::isalnum(uchar(xml[j])) || xml[j] == '_' || xml[j] == '.' || xml[j] == '-')) ++j;
        const qsizetype nameStart = j < xml.size() && xml[j] == ':' ? j + 1 : i + 1;
        if (nameStart + 1 < xml.size() && xml[nameStart] == 'f' &&
            (xml[nameStart + 1] == '>' || xml[nameStart + 1] == '/' || std::isspace(uchar(xml[nameStart + 1]))))
            return true;
    }
    return false;
}

// Removes the stored result (<v>) of every formula cell of a worksheet;
// false when there was none.
bool dropResults(QString& xml, const QString& path, const QString& part) {
    ElementBudget budget(path, part);
    QXmlStreamReader x(xml);
    x.setNamespaceProcessing(false);
    std::vector<std::pair<qsizetype, qsizetype>> drop;
    int depth = 0, cellDepth = -1;
    bool formula = false;
    qsizetype vStart = -1, vEnd = -1;
    while (!x.atEnd()) {
        x.readNext();
        const qsizetype at = x.characterOffset();
        if (x.isStartElement()) {
            budget.count();
            ++depth;
            const QStringView n = localPart(x.qualifiedName());
            if (n == u"c") {
                cellDepth = depth;
                formula = false;
                vStart = vEnd = -1;
            } else if (depth == cellDepth + 1 && n == u"f") {
                formula = true;
            } else if (depth == cellDepth + 1 && n == u"v") {
                vStart = tagStart(xml, at);
            }
        } else if (x.isEndElement()) {
            if (depth == cellDepth + 1 && localPart(x.qualifiedName()) == u"v") vEnd = at;
            if (depth == cellDepth) {
                if (formula && vStart >= 0 && vEnd > vStart) drop.emplace_back(vStart, vEnd);
                cellDepth = -1;
            }
            --depth;
        }
    }
    if (x.hasError()) damaged(path, part + QStringLiteral("：") + x.errorString());
    for (auto it = drop.rbegin(); it != drop.rend(); ++it) xml.remove(it->first, it->second - it->first);
    return !drop.empty();
}

}  // namespace

void WorkbookPackage::dropFormulaResults() {
    // The spreadsheet shows a formula's stored result until it calculates
    // again, and some programs never do on opening: any formula could refer
    // to the sheet just written, so none keeps its old result.
    std::set<QString> done;
    for (size_t i = 0; i < sheets_.size(); ++i) {
        const QString& part = sheets_[i].part;
        if (open_.count(int(i)) || part.isEmpty() || !pkg_->has(part) || !done.insert(partKey(part)).second) continue;
        const QByteArray raw = pkg_->read(part);
        if (!mayHoldFormula(raw)) continue;
        QString xml = decodePart(raw, path_, part);
        if (dropResults(xml, path_, part)) pkg_->write(part, xml.toUtf8());
    }
}

void WorkbookPackage::save(const QString& path) {
    if (!open_.empty()) {
        dropCalcChain();
        dropFormulaResults();
    }
    for (const auto& [index, s] : open_) pkg_->write(sheets_[size_t(index)].part, s->toUtf8());
    if (!strings_->added.isEmpty()) {
        if (strings_->isNew && !strings_->registered) {
            addRelationship(QStringLiteral("sharedStrings"), strings_->part.mid(folderOf(wbPart_).size()));
            addOverride(strings_->part, QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"));
            strings_->registered = true;
        }
        pkg_->write(strings_->part, strings_->toXml().toUtf8());
    }
    if (styles_->isNew) {
        addRelationship(QStringLiteral("styles"), styles_->part.mid(folderOf(wbPart_).size()));
        addOverride(styles_->part, QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"));
        styles_->isNew = false;
        pkg_->write(styles_->part, styles_->toXml().toUtf8());
    } else if (styles_->changed()) {
        pkg_->write(styles_->part, styles_->toXml().toUtf8());
    }
    if (wbDirty_) pkg_->write(wbPart_, wbXml_.toUtf8());
    if (relsDirty_) pkg_->write(relsOf(wbPart_), relsXml_.toUtf8());
    if (typesDirty_) pkg_->write(QStringLiteral("[Content_Types].xml"), typesXml_.toUtf8());
    pkg_->save(path);
}

}  // namespace xlsx
