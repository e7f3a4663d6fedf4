#pragma once
// What the files that edit a workbook in place share among themselves and
// show no one else. Each group is defined in the file named above it.
#include <QString>
#include <QStringView>
#include <QXmlStreamNamespaceDeclarations>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "common/xlsx_package.h"

namespace xlsx::internal {

// ---- xlsx_part_xml.cpp: the XML of parts, as text ----------------------------

// The reader's offset is exact at the end of a tag but may run one
// character ahead after text; a tag is therefore found from its end: the
// last "<" before it (a "<" stands in XML text only as a tag's start).
inline qsizetype tagStart(const QString& text, qsizetype tagEnd) { return text.lastIndexOf(u'<', tagEnd - 1); }

QString localName(QStringView qualified);
QStringView localPart(QStringView qualified);
bool eachElement(const QString& xml, QStringView local, ElementBudget& budget,
                 const std::function<void(QStringView tag)>& each);
QString escapeXml(QStringView text, bool attribute);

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

QString attrValue(QStringView raw, QLatin1StringView local);
bool hasAttr(QStringView raw, QLatin1StringView local);
void removeAttr(QString& raw, QLatin1StringView local);
void setAttr(QString& raw, QLatin1StringView local, const QString& value);
QString attrsOfTag(QStringView tag);
QString setTagAttr(QString tag, const QString& name, const QString& value);
QString tagAttr(const QString& tag, const QString& name);
QString prefixed(const QString& xml, const QString& prefix);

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

[[noreturn]] void damaged(const QString& path, const QString& what);
[[noreturn]] void tooMany(const QString& path, const QString& part);
Outline outline(const QString& xml, const QString& path, const QString& part, bool namespaces = true,
                QLatin1StringView countOnly = {});
Outline openedOutline(QString& xml, const QString& path, const QString& part, QLatin1StringView countOnly = {});
QString rebuild(const QString& xml, const Outline& o, const std::map<QString, QString>& replace,
                int (*order)(const QString&));

// ---- xlsx_package.cpp: part names ---------------------------------------------

QString folderOf(const QString& part);
QString resolvePart(const QString& base, const QString& target);
QString relsOf(const QString& part);

// ---- xlsx_cell_text.cpp: cell references and shared-string texts --------------

QString cellRef(int row, int col);
QString sharedStringItem(const QString& text);
inline const QString kNewSharedStringsHead = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"%1\" uniqueCount=\"%2\">");

// ---- xlsx_replace.cpp: reading a written package back --------------------------

// The system's reason for the failed write a library call just reported, as
// "：No space left on device"; empty when it left none (errno is set to 0
// before the call).
QString systemReason();
bool isXmlPart(const QString& name);
QString xmlProblem(const QByteArray& xml);
std::optional<std::pair<QString, QString>> unreadableEntry(const QString& file);

}  // namespace xlsx::internal
