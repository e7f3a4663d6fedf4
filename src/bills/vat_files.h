#pragma once
// The files the program shares with the invoicing software: the office's
// interface folder file, the XML import document, the reply file, the kept
// commodity code version and the kept VAT bill type. All are GBK text
// written with CR LF line ends; the settings files, which live in the program
// folder and may be edited by hand, are read with CR LF or LF line ends.
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "bills/interface_numbering.h"
#include "files/held_folder.h"

namespace bills {

// The office travels as "code name": the code is the first blank-separated
// word, the name the second.
QString officeCode(const QString& officeText);
QString officeName(const QString& officeText);

// The office's interface folder file in `folder`: the office's name (made a
// safe base name) with ".Cfg".
QString interfaceFolderFile(const QString& folder, const QString& officeText);

// The values of a settings file in free-field form: a comma or a line end
// (CR LF or LF, platform::settingFileLines) ends a value, quotes around a
// value are dropped and blanks around it skipped; an empty line is one empty
// value. Throws when the file cannot be read, or when a line holds a control
// character (a CR that is not the line's end, a tab, ...), a comma or a
// double quote, naming the file, the line and the line's entry in
// `lineNames`: the line was not written by the program and would not read
// back as written.
QStringList readSettingValues(const QString& path, const QStringList& lineNames = {});
// The lines as a settings file holds them, each ending in CR LF. Throws when
// a text has no GBK form a settings file may hold (platform::settingGbkOf),
// or holds a control character, a comma or a double quote (refused by its
// entry in `lineNames`, the box it was typed into).
QByteArray settingFileBytes(const QStringList& lines, const QStringList& lineNames = {});
// Writes the lines (settingFileBytes), replacing the file, which is left
// readable by its owner only. Throws when it cannot be written, or when
// settingFileBytes refuses a line, before anything is written.
void writeSettingLines(const QString& path, const QStringList& lines, const QStringList& lineNames = {});
// Writes what settingFileBytes gave, as writeSettingLines does.
void writeSettingFile(const QString& path, const QByteArray& bytes);

// The four interface folders of an office, in file order, and the names of
// their boxes.
enum InterfaceFolder { ExportFolder = 0, WriteBackFolder = 1, BackupFolder = 2, ManualFolder = 3 };
QStringList interfaceFolderNames();
// The four folder lines of an office's file, each read on its own: a line
// refused as readSettingValues refuses one, one whose bytes read two ways
// undecided (platform::TwoWayLinesError), or one with blanks at either end
// (the folder read would not be the folder written), leaves its folder
// empty, and `refusal` says why for the first such line, naming the file
// and the line. A file of more or fewer than four lines (an empty line
// counts) is refused too, naming the first line too many or the first
// missing, with no folder read: a line inserted or deleted by hand moves the
// folders after it into one another's places, and which moved cannot be
// told. Throws only when the file cannot be read.
struct InterfaceFolderLines {
    std::array<QString, 4> folders;
    QString refusal;
};
InterfaceFolderLines readInterfaceFolderLines(const QString& path);
// As above, throwing the refusal.
std::array<QString, 4> readInterfaceFolders(const QString& path);

// The document number: the prefix in decimal, then the start number padded
// (never cut) to eight digits.
QString documentNumber(qint64 prefix, qint64 start);

// What goes into one import document.
struct VatDocument {
    QString number;                  // Djh
    std::array<QString, 5> buyer;    // name, tax number, address, bank, remark
    QString userName;                // Fhr and Skr
    QString codeVersion;             // Spbmbbh
    // Columns 0 to 8 of each item row (the item grid's).
    QList<std::array<QString, 9>> items;
};
// The buyer grid's rows and the item grid's columns, as the window heads
// them and as a refusal names them.
QStringList buyerFieldNames();
QStringList itemColumnNames();
// The document's bytes in GBK. Texts stand between their tags with the
// characters XML reserves escaped. A text with no GBK form is refused
// (platform::SettingLineError) naming its box: the buyer's row, the item's
// row and column, the version or the user's name.
QByteArray importDocument(const VatDocument& doc);
// Writes the document as <number>.XML into the folder, never over another
// file: whatever stands under that name (a user's own file, an earlier
// installation's document) is set aside into kSetAsideFolder first.
// `file`, where given, is the new file made for it in that folder
// (HeldFolder::newFile) before its number was taken.
platform::WrittenFile writeImportDocument(platform::HeldFolder& folder, const VatDocument& doc,
                                          std::unique_ptr<platform::NewFile> file = {});
// The import document's file name for a document number.
QString importDocumentName(const QString& documentNumber);

// The reply file's name for a document number.
QString replyFileName(const QString& documentNumber);
struct VatReply {
    bool made = false;
    QString invoiceNumber;
};
// Cuts the reply's first line at "：", the third piece at "，". Throws when
// the line has fewer pieces or items, the first item is not a number, or an
// invoice made has a number that is empty or holds what no invoice number
// holds (ReplyNumberUnreadable).
VatReply parseReplyLine(const QString& line);
class ReplyNumberUnreadable : public std::runtime_error {
public:
    ReplyNumberUnreadable() : std::runtime_error("回写文件中的发票号码无法识别") {}
};
// The most of a reply file that is read: its first line is a few dozen
// characters, and the file comes from another program.
inline constexpr qint64 kReplyReadLimit = 4096;
// A reply file as one look finds it.
struct ReplyRead {
    std::optional<VatReply> reply;  // when it reads
    QString refusal;                // otherwise what the user is told, with what the file held
    // Its first line has no line end and is not taken yet: the invoicing
    // software may still be writing it.
    bool unfinished = false;
    // Refused, though it reports an invoice made: its number did not read.
    bool issued = false;
};
// Looks at the reply file (GBK) again and again and cuts its first line as
// parseReplyLine does. A first line with its line end reads at any look. A
// first line longer than kReplyReadLimit bytes never reads. Only a regular
// file is opened: a FIFO or a device under the reply's name is refused,
// never waited on.
class ReplyReader {
public:
    explicit ReplyReader(QString path = {}) : path_(std::move(path)) {}
    const QString& path() const { return path_; }
    // A look while the wait runs: a first line without its line end does not
    // read yet, since the invoicing software may still be writing it.
    ReplyRead look() { return lookAt(false); }
    // The last looks, once the wait is over: a first line without its line
    // end is taken when a look finds the file as the look before, a look
    // interval or more earlier, found it. While it still changes, the file
    // is looked at again for at most `bound`, and is then refused with what
    // it held.
    ReplyRead settle(std::chrono::milliseconds bound = std::chrono::milliseconds(600));
    // The pause between two looks.
    static constexpr std::chrono::milliseconds kLookInterval{100};

private:
    ReplyRead lookAt(bool waitOver);

    QString path_;
    std::optional<QByteArray> previous_;  // what the look before read
    QElapsedTimer sincePrevious_;
};

// The folder an export sets old exchange files aside in, inside the folder
// they are taken from.
inline constexpr auto kSetAsideFolder = "旧接口文件";
// Whether the file name is one this office's exchange leaves in the folder:
// in the write-back folder a reply to one of its documents
// (<document number>_开票结果.txt), in the manual folder one of its import
// documents (<document number>.XML); the ending in any letter case, the
// name matched whole. The document number is one the office's numbering has
// issued, written as its exports write it (eight digits, more only without
// a leading zero), and one no other prefix has issued: where one prefix is
// the start of another's, a name both could have given is no one's.
bool isOfficeExchangeFile(const QString& fileName, InterfaceFolder folder, const ExchangeNumbering& numbering);
// Why the export (the manual one, or the automatic one) cannot use the
// folders, naming the box and the folder; empty when it can. The folders it
// uses must be set; nothing 保存 refuses is taken (interfaceFoldersRefusal,
// on all four folders); the manual export then makes its folder when
// missing; the folders it uses must exist and be writable (the automatic
// export writes into the export folder and empties the write-back folder,
// the manual export writes into and empties the manual folder). When it
// can, `emptied` holds that folder open, checked again as held: what is
// emptied is what was checked. Throws when the manual folder cannot be
// made or the folder to empty cannot be opened.
QString exportFolderRefusal(const std::array<QString, 4>& folders, bool manual,
                            std::optional<platform::HeldFolder>& emptied);
// Empties the held folder (the write-back or the manual one, `which`) of the
// files this office's earlier exports left there (isOfficeExchangeFile), so
// that an old reply cannot answer a new export and the invoicing software
// finds only the new document. They are moved into kSetAsideFolder inside
// it, never deleted: a folder read in another's place by a hand-edited file
// (two lines swapped) loses nothing, and nothing else in it is touched.
// Throws when a file cannot be moved.
void setAsideExchangeFiles(platform::HeldFolder& folder, InterfaceFolder which, const ExchangeNumbering& numbering);
// What the held write-back folder holds before the reply to the document
// numbered `documentNumber` comes: none of it answers the export. A file
// already under the reply's own name (the reply to an earlier installation's
// document of that number) is set aside into kSetAsideFolder first, so that
// the reply is seen when it comes.
QStringList filesBeforeReply(platform::HeldFolder& folder, const QString& documentNumber);
// Why the folders cannot be used for the export that empties folder
// `emptied` (the write-back folder before an automatic export, the manual
// folder before a manual one): it is another of the four folders, or holds
// one; empty when they can. Folders are compared as the file system's
// folders (platform::samePlace, platform::placeHolds: links, mounts and
// other spellings); one not set is not compared.
QString emptiedFolderClash(const std::array<QString, 4>& folders, InterfaceFolder emptied);
// Why 保存 refuses the four folders, and so does every export, naming the
// box and the folder; empty when it does not. Each set must lead where a
// folder can be made (platform::folderPlace: no links round in a circle or
// past the system's bound, no path through a file, no other user's link to
// a folder not made yet), so that it is compared where it will be. None may
// be the program folder, the home folder, the root or the folder of the
// embedded database, compared as folders (an interface folder has files
// written into it and taken out of it), and neither folder an export
// empties (the write-back and the manual folder) may be or hold another
// (emptiedFolderClash).
QString interfaceFoldersRefusal(const std::array<QString, 4>& folders);
// Whether the folder holds a reply: a file whose name ends in ".TXT" (any
// case) and is none of `before`, the files it held before the export.
bool hasReplyFile(const QString& folder, const QStringList& before = {});

// The wait for the invoicing software's reply file. The program goes on
// answering meanwhile: the folder is looked at a few times a second until it
// holds a reply that reads, `limit` has passed, or cancel() was called.
class ReplyWait {
public:
    // Found: the folder holds a reply; when the wait ended otherwise, it may
    // not read.
    enum class Outcome { Found, TimedOut, Cancelled };
    // Told after each look how long the wait may still last.
    using Progress = std::function<void(std::chrono::milliseconds left)>;
    // Whether the reply in the folder reads yet: one written in steps (the
    // file created, then filled) is looked at again at the next look.
    using Reads = std::function<bool()>;
    // A file of `before` (what the folder held before the export) is no
    // reply: a user's own ".TXT" there stays and answers nothing.
    Outcome run(const QString& folder, std::chrono::milliseconds limit, const Progress& progress = {},
                const Reads& reads = {}, const QStringList& before = {});
    // Ends a running wait; a reply already in the folder still counts.
    void cancel();
    bool running() const { return running_; }

private:
    bool running_ = false;
    bool cancelled_ = false;
};

// 商品编码版本号.BBH and ZPDYPJLX.INI in the program folder.
inline constexpr auto kVersionFile = "商品编码版本号.BBH";
inline constexpr auto kBillTypeFile = "ZPDYPJLX.INI";
std::optional<QString> readCodeVersion(const QString& folder);
void saveCodeVersion(const QString& folder, const QString& version);
void saveDefaultVatBillType(const QString& folder, const QString& entry);

}  // namespace bills
