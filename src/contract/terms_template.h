#pragma once
// Main-terms templates and the small rules of the record's date fields: the
// template file of a department and contract type, its bytes and lines, and
// the day count beside the contract period.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace contract {

// The template's file name: the department field's text, the type field's
// text and "主要条款.TXT" joined as they stand, reduced to a plain file name
// (a "/" or ":" in a department or type name cannot reach another folder).
QString termsTemplateName(const QString& deptText, const QString& typeText);
// The file in the program folder.
QString termsTemplatePath(const QString& deptText, const QString& typeText);

// The file's content: the terms with CR LF line ends, followed by one CR LF,
// in GBK. A character GBK lacks is written as "?".
QByteArray termsTemplateBytes(const QString& terms);
// The file's lines: each ends at a CR, with or without an LF after it; the
// last may end at the end of the file. An empty file has no lines.
QStringList termsTemplateLines(const QByteArray& bytes);
// The terms box after a template's lines were appended: a line goes after a
// line end, except into an empty box, where it becomes the text.
QString appendTemplateLines(QString terms, const QStringList& lines);

// Replaces the template file with the terms; a file error throws a
// platform::RuntimeError and leaves an earlier file as it was.
void saveTermsTemplate(const QString& path, const QString& terms);
// The template's lines; no value when the file does not exist. A file that
// exists but cannot be read throws a platform::RuntimeError.
std::optional<QStringList> readTermsTemplate(const QString& path);

// The day count of a period, "共 N 天" with both days counted (a reversed
// period counts 0 or less); no value while either text is no date.
std::optional<QString> periodDaysText(const QString& start, const QString& end);

}  // namespace contract
