#include "billquery/print_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <iterator>
#include <tuple>

#include "common/grid_export.h"
#include "common/xlsx_package.h"
#include "db/connection.h"
#include "db/query.h"
#include "files/owner_folder.h"
#include "files/regular_file.h"
#include "platform/runtime_error.h"
#include "platform/setting_line.h"
#include "platform/settings.h"
#include "receipts/bill_choice.h"
#include "values/values.h"

namespace printexport {

// ---- Settings ----------------------------------------------------------------

QString settingsPath() { return QDir(platform::programFolder()).filePath(QStringLiteral("票据模板文件.ini")); }

namespace {
// The boxes of the file's lines, in order.
QStringList settingBoxes() {
    return {QStringLiteral("模板文件路径及文件名"), QStringLiteral("导出文件保存文件夹"), QStringLiteral("开票项目"),
            QStringLiteral("发票种类"),             QStringLiteral("收款方名称"),         QStringLiteral("收款方证件号码"),
            QStringLiteral("主管税务机关"),         QStringLiteral("付款方证件")};
}
}  // namespace

const QStringList& invoiceKinds() {
    static const QStringList l = {QStringLiteral("10000004 广东省地方税收通用发票（电子-单联平推式）"),
                                  QStringLiteral("10000005 广东省地方税收通用发票（电子-两联打孔式）")};
    return l;
}

const QStringList& billingItems() {
    static const QStringList l = QStringLiteral(
        "0104 管道运输,0106 装卸搬运,0107 公共交通,0197 客运旅游包车业务,0199 交运相关业务,0301 银行业,"
        "0303 证券业,0309 其他金融业,0399 典当业,0401 邮政业,0402 电信业,0501 文化业,0502 体育业,"
        "0602 酒吧（音乐茶座）,0603 台球,0604 高尔夫球,0605 保龄球,0606 游艺,0651 网吧,0652 舞厅,0653 歌厅,"
        "0654 卡拉OK、夜总会,0699 其他娱乐业,0701 代理业,0702 旅店业,0703 饮食业,0704 旅游业,0705 仓储业,"
        "0706 租赁业,0707 广告业,0708 美容美发,0709 沐浴、桑拿,0710 教育业,0711 卫生医疗业,"
        "0751 计算机服务和软件服务,0787 个人出租住宅收入,0788 个人出租非住宅收入,0789 支付个人劳务收入,"
        "0797 拍卖业,0799 其他服务业,0801 转让土地使用权,0802 转让商标权,0803 转让专利权,0804 转让非专利权,"
        "0805 转让著作权,0806 转让商誉,0899 其他转让无形资产").split(u',');
    return l;
}

const QStringList& idTypes() {
    static const QStringList l = {QStringLiteral("1 护照"), QStringLiteral("2 通行证"), QStringLiteral("3 回乡证"),
                                  QStringLiteral("4 台胞证"), QStringLiteral("5 组织机构代码"), QStringLiteral("6 身份证"),
                                  QStringLiteral("7 军官证"), QStringLiteral("8 纳税人识别号"), QStringLiteral("9 其他")};
    return l;
}

namespace {
// The entries a line's box offers, which the program always knows; none for
// a path or a typed text.
bool offeredEntry(qsizetype line, const QString& value) {
    switch (line) {
    case 2: return billingItems().contains(value);
    case 3: return invoiceKinds().contains(value);
    case 7: return idTypes().contains(value);
    default: return false;
    }
}
}  // namespace

Settings parseSettings(const QByteArray& bytes, const QString& path) {
    Settings s;
    // Written by the program in GBK, perhaps saved again by an editor in
    // UTF-8: read as written, or refused by its line. Where the bytes read
    // both ways, what the program knows of a line decides; a typed text
    // (收款方名称 and the two after it) it does not know.
    const auto known = [](qsizetype line, const QString& value) {
        switch (line) {
        case 0: return QFileInfo(value).isFile();
        case 1: return QFileInfo(value).isDir();
        default: return offeredEntry(line, value);
        }
    };
    const QString text = platform::settingFileText(path, bytes, settingBoxes(), known);
    // A line ends at CR LF, or at a CR or an LF alone.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // after the last line end
    for (int i = 0; i < int(s.size()) && i < lines.size(); ++i) s[size_t(i)] = lines[i];
    return s;
}

Settings readSettings(const QString& path) {
    if (!QFile::exists(path)) return {};
    try {
        return parseSettings(platform::readRegularFile(path, platform::kSmallTextFileLimit), path);
    } catch (const platform::UnreadableFile& e) {
        throw platform::RuntimeError(75, QStringLiteral("路径/文件访问错误：") + e.description());
    }
}

QByteArray settingsBytes(const Settings& s) {
    const QStringList boxes = settingBoxes();
    QByteArray out;
    for (size_t i = 0; i < s.size(); ++i) out += platform::settingGbkOf(boxes[qsizetype(i)], s[i]) + "\r\n";
    return out;
}

void writeSettings(const QString& path, const Settings& s) {
    // One value a line: a line break in a value would move the values after
    // it to other boxes.
    const QStringList boxes = settingBoxes();
    for (size_t i = 0; i < s.size(); ++i) platform::refuseControlCharacters(boxes[qsizetype(i)], s[i]);
    // Read again, the file must give these values whatever files and
    // folders exist by then: only the entries the lists offer are always
    // known, never a path or a typed text.
    platform::refuseTwoWayLines(boxes, QStringList(s.begin(), s.end()), offeredEntry);
    QString why;
    if (!platform::writeOwnerFile(path, settingsBytes(s), platform::FileWrite::Replace, &why))
        throw platform::RuntimeError(75, QStringLiteral("路径/文件访问错误：") + why);
}

QString folderOfChosenFile(const QString& fileName) {
    const qsizetype at = std::max(fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u'/'));
    return at < 0 ? QString() : fileName.left(at + 1);
}

// ---- The export file -----------------------------------------------------------

QString safeBaseName(const QString& payerName) {
    QString name = payerName;
    name.remove(u' ').remove(QChar(0x3000)).remove(u'\r').remove(u'\n');
    // The name is reduced to a plain file name: a "/" or "\" keeps only what
    // follows it, and leading dots go so that no hidden or parent name stays.
    name.replace(u'\\', u'/');
    name = platform::safeBaseName(name);
    while (name.startsWith(u'.')) name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("_") : name;
}

QString templateEnding(const QString& templatePath) {
    const QString suffix = QFileInfo(templatePath).suffix();
    return suffix.isEmpty() ? QStringLiteral(".xlsx") : u'.' + suffix;
}

namespace {

// The folder as the settings keep it ends with a separator; one edited by
// hand may not, and the file still goes into it.
QString withSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder;
    return folder + u'/';
}

}  // namespace

QString singleExportPath(const QString& folder, const QString& payerName, const QString& templatePath) {
    return withSeparator(folder) + safeBaseName(payerName) + templateEnding(templatePath);
}

QString batchExportPath(const QString& folder, const QDateTime& now, const QString& templatePath) {
    return withSeparator(folder) + QStringLiteral("批处理票据打印文件") + now.toString(QStringLiteral("yyyyMMddHHmmss")) +
           templateEnding(templatePath);
}

// ---- Invoices -------------------------------------------------------------------

QString payerTypeText(bool unit) { return unit ? QStringLiteral("1 单位") : QStringLiteral("0 个人"); }

QString checkSingle(const SingleInvoice& v) {
    if (v.billingItem.isEmpty() || v.kind.isEmpty()) return QStringLiteral("请选择开票项目及发票种类");
    if (v.payerName.isEmpty()) return QStringLiteral("没有输入付款方名称");
    if (v.idType.isEmpty()) return QStringLiteral("没有选择付款方证件");
    for (int n = 0; n < 5; ++n) {
        const DetailRow& d = v.details[size_t(n)];
        if (!d.isEmpty() && !d.isComplete()) return QStringLiteral("第%1行发票明细数据不完整").arg(n + 1);
    }
    return {};
}

void BatchPrintRecords::dimension(int count) {
    dimensioned_ = true;
    items_.assign(size_t(std::max(count, 0)), BatchPrintRecord{});
}

int BatchPrintRecords::count() const {
    if (!dimensioned_) throw platform::RuntimeError(9, QStringLiteral("下标越界"));
    return int(items_.size());
}

BatchPrintRecord& BatchPrintRecords::at(int n) {
    if (!dimensioned_ || n < 1 || n > int(items_.size())) throw platform::RuntimeError(9, QStringLiteral("下标越界"));
    return items_[size_t(n - 1)];
}

const BatchPrintRecord& BatchPrintRecords::at(int n) const { return const_cast<BatchPrintRecords*>(this)->at(n); }

BatchPrintRecords& batchPrintRecords() {
    static BatchPrintRecords records;
    return records;
}

std::vector<DetailRow> detailLines(const QString& text) {
    std::vector<DetailRow> out;
    const QStringList pieces = text.split(u'|');
    // The last piece follows the last "|": it is no closed line.
    for (int k = 0; k + 1 < pieces.size() && k < 5; ++k) {
        const QStringList parts = pieces[k].split(u',');
        out.push_back({parts.value(0), parts.value(1), parts.value(2)});
    }
    return out;
}

void buildBatchGrid(platform::GridModel& grid, const BatchPrintRecords& records) {
    grid.setRows(1);
    const int n = records.count();
    grid.setRows(1 + 5 * n);
    for (int i = 1; i <= n; ++i) {
        const int f = blockFirstRow(i);
        const std::vector<DetailRow> lines = detailLines(records.at(i).DetailLines);
        for (int k = 0; k < 5; ++k) {
            const int r = f + k;
            grid.setTextMatrix(r, 0, QString::number(i));
            grid.setTextMatrix(r, 1, QString(f, u' '));
            grid.setTextMatrix(r, 5, QString(f, u' '));
            if (size_t(k) < lines.size()) {
                grid.setTextMatrix(r, 2, lines[size_t(k)].item);
                grid.setTextMatrix(r, 3, lines[size_t(k)].amount);
                grid.setTextMatrix(r, 4, lines[size_t(k)].remark);
            }
        }
    }
    grid.setMergeCells(platform::MergeRestrictColumns);
    for (int c : {0, 1, 5}) grid.setMergeCol(c, true);
}

QString checkBatch(const QString& item, const QString& kind, const BatchPrintRecords& records,
                   const platform::GridModel& grid) {
    if (item.isEmpty() || kind.isEmpty()) return QStringLiteral("请选择开票项目及发票种类");
    const int n = records.count();
    for (int i = 1; i <= n; ++i) {
        const BatchPrintRecord& r = records.at(i);
        if (r.PayerType.isEmpty()) return QStringLiteral("第%1份发票的收款方式没有选择").arg(i);
        if (r.PayerName.isEmpty()) return QStringLiteral("第%1份发票没有输入付款方名称").arg(i);
        if (r.PayerIdType.isEmpty()) return QStringLiteral("第%1份发票没有选择付款方证件").arg(i);
    }
    std::vector<bool> hasLine(size_t(n) + 1, false);
    for (int row = 1; row < grid.rows(); ++row) {
        const DetailRow d{grid.textMatrix(row, 2), grid.textMatrix(row, 3), grid.textMatrix(row, 4)};
        if (!d.isEmpty() && !d.isComplete())
            return QStringLiteral("第%1份发票明细数据不完整").arg(grid.textMatrix(row, 0));
        const int i = grid.textMatrix(row, 0).toInt();
        if (d.isComplete() && i >= 1 && i <= n) hasLine[size_t(i)] = true;
    }
    // An invoice without a line would have no row of its own in the file:
    // the next invoice would be written over its fields.
    for (int i = 1; i <= n; ++i)
        if (!hasLine[size_t(i)]) return QStringLiteral("第%1份发票没有明细数据").arg(i);
    return {};
}

// ---- The export workbook ---------------------------------------------------------

namespace {

constexpr int kTextFormat = 49;  // the built-in "@"
constexpr int kLastColumn = 12;  // M

// The sheet "GDDSFP" of a template, as far as the export may write into it.
int printSheetIndex(xlsx::WorkbookPackage& book) {
    const QString name = QString::fromUtf16(kSheetName);
    const int index = book.findSheet(name);
    if (index < 0) throw NotAPrintTemplate();
    gridexport::refuseSheetWithTable(book, index, name);
    return index;
}

// The sheet "GDDSFP" prepared for writing: sample rows below the headings
// emptied, columns E and H in the text format.
class PrintSheet {
public:
    explicit PrintSheet(const QString& path) : book_(path) {
        const int index = printSheetIndex(book_);
        sheet_ = &book_.sheet(index);
        book_.unhideSheet(index);
        const int used = sheet_->usedRows();
        for (auto& [r, row] : sheet_->rows) {
            if (r < 1 || r >= used) continue;
            for (int c = 0; c <= kLastColumn; ++c) sheet_->clearValue(r, c);
        }
        for (int c : {4, 7}) {
            const int current = std::max(sheet_->columnStyle(c), 0);
            sheet_->setColumnStyle(c, book_.withNumberFormat(current, kTextFormat));
            // The column's format reaches the cells already in it, as the
            // spreadsheet applies a column format.
            for (auto& [r, row] : sheet_->rows)
                if (row.cells.count(c)) sheet_->setCellStyle(r, c, book_.withNumberFormat(sheet_->cellStyle(r, c), kTextFormat));
        }
    }

    void text(int row, int col, const QString& value) {
        // Shared strings bypass the sheet writer's own check of a cell's length.
        xlsx::checkCellText(QString::fromUtf16(kSheetName), row, col, value);
        if (col == 4 || col == 7)
            sheet_->setCellStyle(row, col, book_.withNumberFormat(sheet_->cellStyle(row, col), kTextFormat));
        sheet_->setSharedString(row, col, book_.sharedString(value));
    }
    void number(int row, int col, double value) { sheet_->setNumber(row, col, value); }
    // An invoice's first row starts with its number and columns 1 to 9.
    void head(int row, int invoice, const std::array<QString, 9>& texts) {
        number(row, 0, invoice);
        for (int c = 0; c < int(texts.size()); ++c) text(row, c + 1, texts[size_t(c)]);
    }
    // Each of its lines: item, amount and remark in columns 10 to 12.
    void line(int row, const QString& item, const QString& amount, const QString& remark) {
        text(row, 10, item);
        text(row, 11, amount);
        text(row, 12, remark);
    }
    // Through a file beside `path`, renamed over it once whole.
    void save(const QString& path) { book_.save(path); }

private:
    xlsx::WorkbookPackage book_;
    xlsx::SheetXml* sheet_ = nullptr;
};

}  // namespace

void writeSingle(const QString& templatePath, const QString& path, const SingleInvoice& v) {
    PrintSheet sheet(templatePath);
    int row = 1;  // sheet row 2
    bool first = true;
    for (const DetailRow& d : v.details) {
        // Every complete row is written, also after an empty one.
        if (d.item.isEmpty()) continue;
        if (first) {
            sheet.head(row, 1,
                       {v.kind, v.billingItem, payerTypeText(v.unit), v.mobile, v.payerName, v.idType, v.idNumber,
                        v.total, v.note});
            first = false;
        }
        sheet.line(row, d.item, d.amount, d.remark);
        ++row;
    }
    sheet.save(path);
}

void writeBatch(const QString& templatePath, const QString& path, const QString& kind,
                const BatchPrintRecords& records, const platform::GridModel& grid) {
    PrintSheet sheet(templatePath);
    int row = 1;
    int last = 0;
    for (int g = 1; g < grid.rows(); ++g) {
        const int n = grid.textMatrix(g, 0).toInt();
        if (n != last) {
            const BatchPrintRecord& r = records.at(n);
            sheet.head(row, n,
                       {kind, r.BillingItem, r.PayerType, r.PayerMobile, r.PayerName, r.PayerIdType, r.PayerIdNumber,
                        r.TotalAmount, QString()});
            last = n;
        }
        const QString item = grid.textMatrix(g, 2), amount = grid.textMatrix(g, 3);
        if (item.isEmpty() || amount.isEmpty()) continue;
        sheet.line(row, item, amount, grid.textMatrix(g, 4));
        ++row;
    }
    sheet.save(path);
}

// ---- Bill books and bills -----------------------------------------------------------

QList<BillBook> loadBillBooks(const QString& typeCode, const QString& typeName, const QString& deptCode) {
    QList<BillBook> out;
    for (const QString& entry : receipts::openBillBooks(typeCode, typeName, deptCode)) {
        const int free = int(receipts::freeBills(bookOf(entry)).size());
        if (free > 0) out << BillBook{entry, free};
    }
    return out;
}

QString bookOf(const QString& entryText) {
    return values::firstWord(entryText);
}

QString billKey(const QString& bookEntry, const QString& number, qint64 id) {
    return bookOf(bookEntry) + u',' + number + u',' + QString::number(id);
}

namespace {

QString takenMessage(const QString& number) {
    return QStringLiteral("票据 %1 已被他人开具或作废，请重新选择票据").arg(number);
}

}  // namespace

void voidMisprinted(qint64 id, const QString& number, const QString& userCode, const QDateTime& at) {
    db::Query q(QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = ?, 作废人 = ? "
                               "WHERE ID = ? AND 开票日期 IS NULL AND 作废日期 IS NULL"));
    q.bind(at).bind(QStringLiteral("打印错误")).bind(userCode).bind(id);
    if (!q.execAlone()) throw BillTaken(takenMessage(number));
}

QString recordPrinted(qint64 id, const QString& actualNumber) {
    db::Transaction t;
    db::Query read(QStringLiteral("SELECT 票据编号 FROM 票据 WHERE ID = ? AND 开票日期 IS NULL AND 作废日期 IS NULL") +
                   db::Connection::shared().dialect().forUpdate());
    read.bind(id).exec();
    if (!read.next()) {
        db::Query name(QStringLiteral("SELECT 票据编号 FROM 票据 WHERE ID = ?"));
        name.bind(id).exec();
        throw BillTaken(takenMessage(name.next() ? name.text(0) : QString::number(id)));
    }
    const QString number = read.text(0);
    db::Query q(QStringLiteral("UPDATE 票据 SET 实际票据编号 = ? WHERE ID = ? AND 开票日期 IS NULL AND 作废日期 IS NULL"));
    q.bindTextOrNull(actualNumber).bind(id).exec();
    if (q.rowsAffected() != 1) throw BillTaken(takenMessage(number));
    t.commit();
    return number;
}

std::set<qint64> billsHeldBefore(const BatchPrintRecords& records, int before) {
    std::set<qint64> held;
    for (int i = 1; i < before && i <= records.count(); ++i)
        if (!records.at(i).BillId.isEmpty()) held.insert(records.at(i).BillId.toLongLong());
    return held;
}

QString checkBatchBills(const BatchPrintRecords& records) {
    const int n = records.count();
    for (int i = 1; i <= n; ++i)
        if (records.at(i).BillId.isEmpty()) return QStringLiteral("第%1份票据没有确认票据编号").arg(i);
    for (int i = 2; i <= n; ++i) {
        const BatchPrintRecord& r = records.at(i);
        for (int j = 1; j < i; ++j)
            if (records.at(j).BillId.toLongLong() == r.BillId.toLongLong())
                return QStringLiteral("第%1份发票的").arg(i) + r.BillNo +
                       QStringLiteral("号票据已经被第%1份发票选择，请选择其他编号票据").arg(j);
    }
    return {};
}

void recordBatch(const BatchPrintRecords& records) {
    if (const QString problem = checkBatchBills(records); !problem.isEmpty()) throw BillTaken(problem);
    const int n = records.count();
    db::Transaction t;
    for (int i = 1; i <= n; ++i) {
        const BatchPrintRecord& r = records.at(i);
        db::Query q(QStringLiteral("UPDATE 票据 SET 实际票据编号 = ? WHERE ID = ? AND 开票日期 IS NULL AND 作废日期 IS NULL"));
        q.bindTextOrNull(r.ActualBillNo).bind(r.BillId.toLongLong()).exec();
        if (q.rowsAffected() != 1)
            throw BillTaken(QStringLiteral("第%1份发票的").arg(i) + takenMessage(r.BillNo));
    }
    t.commit();
}

}  // namespace printexport
