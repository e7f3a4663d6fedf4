#pragma once
// Editing an existing .xlsx workbook in place. A workbook file is a zip of
// XML parts; an export into it changes only the parts it must (the sheet it
// writes, the workbook's sheet list and relationships, the shared strings, the
// styles it adds, the content types) and copies every other part unchanged,
// compressed bytes and all. Whatever the workbook holds that this program
// does not understand (validation, conditional formats, hyperlinks, charts,
// pictures, macros, ...) is therefore kept.
//
// The reader is bounded: a part larger than kMaxPartBytes once inflated, a
// part of more than kMaxPartElements elements, a sheet of more than
// kMaxSheetCells cells, a list of more than kMaxListedElements entries the
// layer keeps a record of, or a part that declares a document type (whose
// entities could expand without end) is refused with a message instead of
// exhausting memory; what is kept per element stays small.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QXmlStreamAttributes>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/xlsx_workbook.h"

namespace xlsx {

inline constexpr qint64 kMaxPartBytes = 64LL * 1024 * 1024;
inline constexpr int kMaxSheetCells = 1'000'000;
inline constexpr int kMaxPackageEntries = 10'000;
inline constexpr qint64 kMaxPartElements = 10'000'000;
inline constexpr int kMaxListedElements = 100'000;

// Parses "B12" into a zero-based row and column; false for anything that is
// not a cell of a sheet (at most three letters, within the sheet's limits).
bool parseCellRef(QStringView ref, int& row, int& col);

// Replaces the file at `path` only once `write` has written its new content
// completely to the file it is given, in a folder of this process's alone
// beside the target (platform::replaceFile, which says how the file keeps
// its owner, group and mode, and what it refuses); throws Error.
void saveThroughTemp(const QString& path, const std::function<void(const QString&)>& write);

// Another temporary file beside `temp` (one that saveThroughTemp gave), for
// a writer that needs two; messages name `chosen`, the file it is for.
std::unique_ptr<QTemporaryFile> tempBeside(const QString& temp, const QString& chosen);

// A part name as part names are compared: A to Z as a to z.
QString partKey(const QString& name);

// A zip file open for reading, its entries indexed once: looking an entry up
// does not scan the zip. Entry names are read at their full length and, as
// spreadsheet programs compare part names, looked up ignoring the letter case
// of A to Z. At most kMaxPackageEntries entries; a name twice (in any letter
// case) makes the file damaged.
class ZipReader {
public:
    explicit ZipReader(const QString& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool has(const QString& name) const { return index_.contains(partKey(name)); }
    // The entries in stored order.
    const std::vector<QString>& names() const { return order_; }
    // Inflates the entry, up to `limit` bytes. An XML part that declares a
    // document type is refused. Throws Error.
    QByteArray read(const QString& name, qint64 limit = kMaxPartBytes) const;
    // minizip's unzFile, standing at the entry.
    void* seek(const QString& name) const;

private:
    void index();  // reads the directory into index_ and order_
    QString path_;
    void* zip_ = nullptr;
    std::vector<QString> order_;
    QHash<QString, std::pair<quint64, quint64>> index_;  // partKey(name) -> position in the directory
};


// Throws Error when an XML part declares a document type (<!DOCTYPE ...>).
void refuseDocumentType(const QByteArray& xml, const QString& path, const QString& part);

// Counts the elements of one part as a reader streams past them.
class ElementBudget {
public:
    ElementBudget(const QString& path, const QString& part) : path_(path), part_(part) {}
    // Call on every start element; throws Error beyond kMaxPartElements.
    void count() {
        if (++n_ > kMaxPartElements) refuse();
    }

private:
    [[noreturn]] void refuse() const;
    const QString& path_;
    const QString& part_;
    qint64 n_ = 0;
};

// Throws Error when the file is a binary (Excel 97-2003, .xls) workbook,
// which this program cannot write into.
void refuseLegacyWorkbook(const QString& path);

// The zip container. Parts are read on demand (inflated, bounded); saving
// copies every part that was not replaced in its stored, compressed form.
// Names are compared ignoring letter case, as in ZipReader: a part written
// under another spelling of a stored name replaces it.
class Package {
public:
    explicit Package(const QString& path);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    bool has(const QString& name) const;
    QByteArray read(const QString& name) const;
    void write(const QString& name, const QByteArray& data);
    void remove(const QString& name);
    QStringList names() const;

    // Writes the package to `path` under a temporary name and renames it over
    // the target only once it reads back: every XML part written anew parses
    // and every entry inflates to its checksum. Any failure leaves the old
    // file as it was and says why.
    void save(const QString& path) const;
    // The same written to `temp`, a temporary file of the caller's, which
    // puts it in place; messages name `path`, the file it is for.
    void writeTo(const QString& temp, const QString& path) const;

private:
    bool isRemoved(const QString& key) const;

    QString path_;
    std::unique_ptr<ZipReader> zip_;
    std::map<QString, QByteArray> replaced_;    // new content by partKey
    std::vector<QString> added_;                // parts new to the package, in order, as named
    std::vector<QString> removed_;              // by partKey
};

// A part's text, for editing: UTF-8 (a byte-order mark dropped) or UTF-16
// with its byte-order mark, the declaration then saying UTF-8 as the text is
// written back; line ends as an XML reader sees them. A part declared in any
// other encoding is refused: written back as UTF-8 its texts would be lost.
QString decodePart(const QByteArray& data, const QString& path, const QString& part);

// A worksheet part open for editing: its rows of cells, its column settings
// and merged ranges; every other element of the sheet is kept as it was.
// Rows and columns are zero-based. Attributes are kept as the start tag's
// attribute text (` s="3" t="s"`), as stored, so that a cell costs little.
class SheetXml {
public:
    // `withCells` false reads only the sheet's outline, for a sheet whose
    // cells are about to be replaced whole; readCells() reads them later.
    SheetXml(const QString& xml, const QString& sheetName, const QString& path, bool withCells = true);

    struct CellX {
        QString attrs;  // without "r"
        QString inner;  // the raw XML inside <c>
    };
    struct RowX {
        QString attrs;  // without "r" and "spans"
        std::map<int, CellX> cells;
    };
    struct ColX {
        int first = 0, last = 0;  // zero-based, inclusive
        QString attrs;            // without "min" and "max"
    };

    std::map<int, RowX> rows;
    std::vector<ColX> cols;
    QStringList merges;  // "A1:C1"

    void readCells();

    // Rows up to the last that holds a cell or a row format (0 when none).
    int usedRows() const;

    int cellStyle(int row, int col) const;  // its s attribute, else its row's or column's, else 0
    void setCellStyle(int row, int col, int xf);
    // Empties the cell's value and formula; its format stays.
    void clearValue(int row, int col);
    void setSharedString(int row, int col, int index);
    void setNumber(int row, int col, double value);

    int columnStyle(int col) const;  // -1 when none
    void setColumnStyle(int col, int xf);

    // Drops the "selected tab" mark of the sheet's views.
    void unselectTab();
    // Whether the sheet holds an element of this name at its top level
    // ("tableParts", "drawing", ...).
    bool has(const QString& element) const;
    // "x:" when the sheet names its elements with a prefix, else empty.
    const QString& prefix() const { return prefix_; }

    // Replaces the sheet's data, columns and merged ranges with elements
    // written elsewhere (complete UTF-8 XML, prefixed as this sheet's; an
    // empty text leaves the element out).
    void replaceWith(QByteArray sheetData, QByteArray cols, QByteArray mergeCells, QByteArray dimension);

    // The part as UTF-8.
    QByteArray toUtf8() const;

private:
    CellX& cellAt(int row, int col);

    QString xml_;
    QString sheetName_, path_;
    QString prefix_;
    QString defaultColWidth_;
    bool unselectTab_ = false;
    bool cellsRead_ = false;
    struct Child {
        QString name;
        qsizetype start, end, innerStart, innerEnd;
    };
    std::vector<Child> children_;  // the root's child elements, in order
    qsizetype rootInnerStart_ = 0, rootInnerEnd_ = 0;
    struct Replacement {
        QByteArray sheetData, cols, mergeCells, dimension;
    };
    std::optional<Replacement> replacement_;
};

// The workbook of a package: its sheets, shared strings and styles.
class WorkbookPackage {
public:
    // Opens the workbook; throws Error for a file that is no .xlsx workbook
    // (an .xls one included) or is damaged.
    explicit WorkbookPackage(const QString& path);
    ~WorkbookPackage();

    // The index of the sheet of exactly this name, or -1.
    int findSheet(const QString& name) const;
    int sheetCount() const { return int(sheets_.size()); }
    // Why the spreadsheet would refuse this name for a new sheet; empty when fine.
    QString newSheetNameProblem(const QString& name) const;

    // The sheet's XML open for editing; changes are written back on save.
    // `withCells` false: only its outline (see SheetXml).
    SheetXml& sheet(int index, bool withCells = true);
    // Adds a sheet after the last, made from `xml`; returns its index.
    int addSheet(const QString& name, const QString& xml);
    // Shows a hidden sheet.
    void unhideSheet(int index);

    // The index of `text` among the shared strings, appended when new.
    int sharedString(const QString& text);
    // A cell format like `xf` with the given built-in number format.
    int withNumberFormat(int xf, int numFmtId);

    // Writes a sheet of the workbook model into sheet `index`: its cells,
    // columns and merged ranges replace the sheet's, with their formats and
    // strings added to the workbook's; the sheet's other elements stay.
    // index -1 adds it as a new sheet named `name` after the last. The sheet
    // reads back as the same sheet saved to a new workbook does. The formats
    // are made in a scratch workbook in `scratchFolder`, the folder of the
    // save in progress, so that it goes with the save.
    void putSheet(int index, const QString& name, const Sheet& sheet, const StyleTable& styles,
                  const QString& scratchFolder);

    void save(const QString& path);
    // The same written into `temp`, the file a save in progress gave, which
    // puts it in place; messages name `path`, the file it is for.
    void writeTo(const QString& temp, const QString& path);

private:
    struct SheetEntry {
        QString name;
        QString part;
        bool hidden = false;
    };
    class Strings;
    class Styles;

    QString partText(const QString& part) const { return decodePart(pkg_->read(part), path_, part); }
    QString addRelationship(const QString& type, const QString& target);
    void addOverride(const QString& partName, const QString& contentType);
    // Before sheet `index` is written from `model`: the shared strings keep
    // only what the other sheets and the model use.
    void keepStringsInUse(int index, const Sheet& model);
    void dropCalcChain();
    void dropFormulaResults();

    QString path_;
    std::unique_ptr<Package> pkg_;
    QString wbPart_;
    QString wbXml_;
    QString relsXml_;
    QString typesXml_;
    std::vector<SheetEntry> sheets_;
    std::map<int, std::unique_ptr<SheetXml>> open_;
    std::unique_ptr<Strings> strings_;
    std::unique_ptr<Styles> styles_;
    bool wbDirty_ = false, relsDirty_ = false, typesDirty_ = false;
};

// The elements of a worksheet that hold a sheet of the model, as UTF-8 XML
// named with `prefix`: the cells (texts as indices `sharedString` gives),
// columns, merged ranges and dimension. `xfOf` gives the workbook's cell
// format of each style of the model, -1 for none.
struct SheetParts {
    QByteArray sheetData, cols, mergeCells, dimension;
};
SheetParts sheetParts(const Sheet& sheet, const std::vector<int>& xfOf,
                      const std::function<int(const QString&)>& sharedString, const QString& prefix);

// A cell text as the workbook stores it, before XML's own escaping: its own
// "_xHHHH_" pieces kept from reading as escapes (their underscore written
// "_x005F_"), and each character XML cannot hold written as its "_xHHHH_"
// escape, which a spreadsheet reads back as that character.
QString cellTextEscapes(const QString& text);
// A stored cell text read back: each "_xHHHH_" escape is the character it
// stands for.
QString unescapeCellText(const QString& stored);
// The same as XML text: cellTextEscapes() with "&", "<" and ">" escaped.
QString escapeCellText(const QString& text);

// The most characters a cell holds, as typed: escapes written for a text do
// not count, and a character outside the basic plane counts once.
inline constexpr int kMaxCellText = 32767;
// Throws Error when `text`, for the cell at zero-based `row` and `col` of
// sheet `sheetName`, is longer than a cell holds.
void checkCellText(const QString& sheetName, int row, int col, const QString& text);

// The shared-strings part of a new workbook holding `texts` in order, used
// by `refs` cells.
QByteArray newSharedStringsPart(const QStringList& texts, qint64 refs);

}  // namespace xlsx
