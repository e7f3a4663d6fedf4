#pragma once
// Settings files that hold one value a line (an office's interface folders,
// the kept commodity code version, the print export's defaults): a value
// with a line break in it would end its line early and move every value
// after it by one, so that a folder the user never chose takes another's
// place; a tab or another control character would not read back as typed.
// Some of them are read in free-field form, where a comma ends a value and
// double quotes are dropped: there a comma or a double quote would not read
// back as typed either, and a folder read short is another folder.
#include <QString>
#include <QStringList>
#include <functional>

#include "files/described_error.h"

namespace platform {

// A value refused for such a file, naming its box.
class SettingLineError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

// Whether `text` holds a control character: a line feed, a carriage return,
// a tab, any other of U+0000 to U+001F, or DEL.
bool holdsControlCharacter(const QString& text);
// Whether `text` holds what free-field reading takes apart: a comma or a
// double quote.
bool holdsFreeFieldSeparator(const QString& text);

// Throws SettingLineError ("<box>中有换行、制表符等控制字符，…") when `value`,
// typed into the box `box`, holds a control character.
void refuseControlCharacters(const QString& box, const QString& value);
// Throws SettingLineError ("<box>中有逗号或双引号，…") when `value`, typed
// into the box `box`, holds a comma or a double quote.
void refuseFreeFieldSeparators(const QString& box, const QString& value);

// `value` in GBK. Throws SettingLineError ("<box>中有无法用 GBK 编码的字符“…”，…")
// when `value`, typed into the box `box`, has no GBK form: the file would
// hold another value.
QByteArray gbkOf(const QString& box, const QString& value);
// gbkOf for a line of a settings file: a character GBK holds only in its
// user-defined area, which settingFileText refuses as no editor writes it,
// is refused too, or the file would not read back.
QByteArray settingGbkOf(const QString& box, const QString& value);
// Whether the program knows `line` as the text of line `index` (from 0) of
// a settings file: a folder that exists, a value it offers. The line comes
// without its line end.
using KnownLine = std::function<bool(qsizetype index, const QString& line)>;

// Throws SettingLineError ("<box>“…”存入文件后也可按 UTF-8 读作“…”，…"),
// naming the box in `boxes`, for the first of `values` that would not read
// back as written from the file they make, one a line in GBK with CR LF:
// the file's bytes are UTF-8 too and that line reads as another text in
// UTF-8, so settingFileText would decide it by what exists when it is read
// (a folder made or removed later turns it into another folder) or refuse
// it. Where another line's bytes are GBK only, the whole file reads as GBK
// and nothing is refused. `settled` knows what the program always offers (a
// list's entries, never a folder): a line it knows as written, and not in
// its other reading, reads back as written. A value with no GBK form is
// left to gbkOf.
void refuseTwoWayLines(const QStringList& boxes, const QStringList& values, const KnownLine& settled = {});

// A file refused because lines of it read both as GBK and as UTF-8 and
// nothing decides them: what can be read of it without deciding.
class TwoWayLinesError : public SettingLineError {
public:
    TwoWayLinesError(const QString& description, QString agreed)
        : SettingLineError(description), agreed_(std::move(agreed)) {}
    // The file's text with each line whose readings differ left empty.
    const QString& agreed() const { return agreed_; }

private:
    QString agreed_;
};

// The text of a settings file a person may edit, as its writer meant it.
// The program writes these files in GBK; an editor may save them in UTF-8,
// with or without a byte-order mark. A file with the mark is UTF-8. Without
// it, bytes that are only UTF-8 are UTF-8 and bytes that are only GBK are
// GBK. Bytes that are both, read differently, say nothing of which was
// meant ("婷婷" in UTF-8 is GBK "濠峰┓", "闃夸亢" in GBK is UTF-8 "阿俺"):
// each line whose readings differ is decided by `known`, which must know
// exactly one of its readings, and all such lines alike; otherwise the file
// is refused (TwoWayLinesError) naming the line and both readings. Bytes
// that are neither (or GBK's user-defined characters, which no editor
// writes) are refused too. A refusal names the file `path`, the line and,
// when `lineNames` names it, its box: read as some other text, a folder
// would be another folder. Takes time in proportion to the file's size.
QString settingFileText(const QString& path, const QByteArray& bytes, const QStringList& lineNames = {},
                        const KnownLine& known = {});

// A KnownLine for files of folders, one a line: the program knows a line
// that names a folder that exists, as platform::typedFolder reads it.
bool namesExistingFolder(qsizetype index, const QString& line);

// The lines of a settings file a person may edit (`text`, the file
// decoded): a line ends at CR LF, as the program writes it, or at an LF
// alone, as an editor may; the last line may lack its end. A CR not before
// an LF stays in its line.
QStringList settingFileLines(const QString& text);

// Why line `index` (from 0) of a settings file read in free-field form would
// not read back as written: it holds a control character, a comma or a
// double quote. Names the file `path`, the line and, when `lineNames` names
// it, the line's box; empty when the line reads back as written.
QString freeFieldLineRefusal(const QString& path, qsizetype index, const QString& line,
                             const QStringList& lineNames = {});

// The lines of a settings file read in free-field form (settingFileLines).
// A line that would not read back as written (written by hand or by an
// earlier version) is refused (SettingLineError, freeFieldLineRefusal).
QStringList freeFieldSettingLines(const QString& path, const QString& text, const QStringList& lineNames = {});

}  // namespace platform
