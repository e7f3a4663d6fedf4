// The XML of a workbook's parts, handled as text: a part is edited where it
// stands, so that what this program does not understand stays as stored.
#include "common/xlsx_package_internal.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <set>

namespace xlsx {
namespace internal {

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

[[noreturn]] void damaged(const QString& path, const QString& what) {
    throw Error(QStringLiteral("工作簿“%1”已损坏（%2）").arg(path, what));
}

[[noreturn]] void tooMany(const QString& path, const QString& part) {
    throw Error(QStringLiteral("工作簿“%1”中的 %2 超过%3项，太大，本程序不能处理").arg(path, part).arg(kMaxListedElements));
}

// `namespaces`: false for a fragment whose prefixes are declared elsewhere.
// `countOnly`: the root's children of this name are counted, not kept (the
// shared strings, which may be many).
Outline outline(const QString& xml, const QString& path, const QString& part, bool namespaces,
                QLatin1StringView countOnly) {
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
Outline openedOutline(QString& xml, const QString& path, const QString& part, QLatin1StringView countOnly) {
    Outline o = outline(xml, path, part, true, countOnly);
    const QString tag = xml.mid(o.rootStart, o.rootInnerStart - o.rootStart);
    if (!tag.endsWith(QLatin1StringView("/>"))) return o;
    const qsizetype nameEnd = tag.indexOf(QRegularExpression(QStringLiteral("[\\s/>]")), 1);
    xml.replace(o.rootStart, tag.size(), tag.left(tag.size() - 2) + QStringLiteral("></") + tag.mid(1, nameEnd - 1) + u'>');
    return outline(xml, path, part, true, countOnly);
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

}  // namespace internal

using namespace internal;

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

}  // namespace xlsx
