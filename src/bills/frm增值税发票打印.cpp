#include "bills/frm增值税发票打印.h"
#include "platform/control_build.h"
#include "platform/wait_cursor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QGuiApplication>
#include <utility>

#include "bills/bill_register.h"
#include "bills/interface_numbering.h"
#include "bills/interface_folders.h"
#include "bills/vat_files.h"
#include "common/error_box.h"
#include "common/session.h"
#include "common/window_helpers.h"
#include "db/connection.h"
#include "db/query.h"
#include "db/wait.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/msgbox.h"
#include "platform/setting_line.h"
#include "platform/settings.h"
#include "receipts/bill_choice.h"
#include "receipts/frm合同收款.h"
#include "receipts/receipt_records.h"

namespace {

void say(const QString& text) { platform::msgBox(text); }
void showDescription(const std::exception& e) { errbox::show(e, errbox::Form::DescriptionOnly); }

using platform::WaitCursor;

const QString kNoType = QStringLiteral("请选择票据类型");
const QString kNoNumbering = QStringLiteral("未设置导出文件编号规则，请先设置规则。暂时无法导出文件");
const QString kNoVersion = QStringLiteral("请输入商品编码版本号");
const QString kMendVersion =
    QStringLiteral("\n请在本窗口的[商品编码版本号]框中输入版本号，再按旁边的[保存]按钮保存");
const QString kMendFolders =
    QStringLiteral("\n按取消打印后，按[开票项目设置]按钮，点击[接口文件目录设置]重新设置并保存");

}  // namespace

frm增值税发票打印::frm增值税发票打印() {
    setWindowTitle(QStringLiteral("增值税发票打印"));
    setFixedSize(860, 600);
    build();

    // Form.Load.
    MSFlexGrid1->setCols(9);
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setFixedRows(1);
    MSFlexGrid1->setFixedCols(0);
    // The commodity code's column is hidden and has no heading.
    const QStringList heads = bills::itemColumnNames().mid(0, 8) << QString();
    for (int c = 0; c < 9; ++c) {
        MSFlexGrid1->setTextMatrix(0, c, heads[c]);
        MSFlexGrid1->setFixedAlignment(c, platform::AlignCenterCenter);
    }
    MSFlexGrid1->setColWidth(8, 0);
    MSFlexGrid2->setCols(2);
    MSFlexGrid2->setRows(6);
    MSFlexGrid2->setFixedRows(1);
    MSFlexGrid2->setFixedCols(1);
    MSFlexGrid2->setTextMatrix(0, 0, QStringLiteral("内容名称"));
    MSFlexGrid2->setTextMatrix(0, 1, QStringLiteral("内容"));
    MSFlexGrid2->setFixedAlignment(0, platform::AlignCenterCenter);
    MSFlexGrid2->setFixedAlignment(1, platform::AlignCenterCenter);
    MSFlexGrid2->setColWidth(0, 1800);
    MSFlexGrid2->setColWidth(1, 5400);
    const QStringList buyerLabels = bills::buyerFieldNames();
    for (int r = 1; r <= 5; ++r) MSFlexGrid2->setTextMatrix(r, 0, buyerLabels[r - 1]);
    if (!票据类型列表()) return;
    try {
        if (const auto version = bills::readCodeVersion(platform::programFolder())) Text2->setText(*version);
    } catch (const std::exception& e) {
        // The file is mended in this window: it opens with the box empty, and
        // no export goes out until a version is typed.
        Text2->clear();
        say(errbox::info(e).description + kMendVersion);
    }
    loaded_ = true;
}

void frm增值税发票打印::build() {
    const auto label = [this](int i, const QString& text, QWidget* parent, int x, int y, int w) {
        Label1[i] = platform::placed<QLabel>(text, parent, {x, y, w, 22});
    };
    const auto button = [](const QString& text, QWidget* parent, int x, int y, int w = 100) {
        return platform::placed<QPushButton>(text, parent, {x, y, w, 26});
    };
    label(0, QStringLiteral("发票类型："), this, 8, 8, 360);
    Combo1 = platform::placed<platform::ComboBox>(this, {380, 8, 220, 22});
    label(10, QStringLiteral("商品编码版本号"), this, 612, 8, 100);
    Text2 = platform::placed<QLineEdit>(QStringLiteral("10.0"), this, {712, 8, 70, 22});
    Command8 = button(QStringLiteral("保存"), this, 786, 6, 64);
    MSFlexGrid2 = platform::placed<platform::FlexGrid>(this, {8, 36, 840, 130});
    label(1, QStringLiteral("发票项目明细"), this, 8, 172, 200);
    MSFlexGrid1 = platform::placed<platform::FlexGrid>(this, {8, 196, 840, 260});
    label(2, QString(), this, 8, 462, 600);
    Command1 = button(QStringLiteral("批量导出文件"), this, 8, 560, 120);
    Command5 = button(QStringLiteral("手动导出文件"), this, 136, 560, 120);
    Command3 = button(QStringLiteral("取消打印"), this, 264, 560, 100);
    Label2 = platform::placed<QLabel>(this, {372, 562, 370, 22});
    Label2->hide();
    Command9 = button(QStringLiteral("取消等待"), this, 748, 560, 100);
    Command9->hide();

    Picture1 = new QFrame(this);
    Picture1->setFrameShape(QFrame::Box);
    Picture1->setGeometry(120, 120, 620, 330);
    Picture1->setAutoFillBackground(true);
    label(3, QString(), Picture1, 8, 8, 600);
    label(5, QString(), Picture1, 8, 34, 600);
    label(4, QStringLiteral("票据"), Picture1, 8, 62, 60);
    Text1 = platform::placed<QLineEdit>(Picture1, {70, 62, 160, 22});
    label(8, QStringLiteral("票据入库单"), Picture1, 250, 62, 80);
    Combo2 = platform::placed<platform::ComboBox>(Picture1, {334, 62, 200, 22});
    label(6, QStringLiteral("可能是废票处理"), Picture1, 8, 92, 200);
    List1 = new platform::ListBox(Picture1);
    List1->setSelectionMode(QAbstractItemView::MultiSelection);
    List1->setGeometry(8, 116, 300, 150);
    Command4 = button(QStringLiteral("标志为废票"), Picture1, 320, 116);
    Command4->setEnabled(false);
    label(7, QStringLiteral("如果未能自动定位您可以输入票据编号。"), Picture1, 320, 150, 290);
    Command6 = button(QStringLiteral("导出成功"), Picture1, 320, 190);
    Command7 = button(QStringLiteral("导出失败"), Picture1, 430, 190);
    Command6->hide();
    Command7->hide();
    Command2 = button(QStringLiteral("打印完成"), Picture1, 320, 290);
    Command2->setEnabled(false);
    Picture1->hide();

    QObject::connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    QObject::connect(Combo2, &QComboBox::activated, this, [this] { Combo2_Click(); });
    QObject::connect(Text1, &QLineEdit::returnPressed, this, [this] { 票据定位(); });
    platform::onClick(Command1, this, &frm增值税发票打印::Command1_Click);
    platform::onClick(Command2, this, &frm增值税发票打印::Command2_Click);
    platform::onClick(Command3, this, &frm增值税发票打印::Command3_Click);
    platform::onClick(Command4, this, &frm增值税发票打印::Command4_Click);
    platform::onClick(Command5, this, &frm增值税发票打印::Command5_Click);
    platform::onClick(Command6, this, &frm增值税发票打印::Command6_Click);
    platform::onClick(Command7, this, &frm增值税发票打印::Command7_Click);
    platform::onClick(Command8, this, &frm增值税发票打印::Command8_Click);
    platform::onClick(Command9, this, &frm增值税发票打印::Command9_Click);
}

void frm增值税发票打印::fill(const receipts::VatInvoiceFill& f) {
    Label1[0]->setText(f.invoiceTypeCaption);
    officeText = f.officeText;
    MSFlexGrid1->setRows(std::max(1, f.itemRowCount));
    for (int r = 1; r < MSFlexGrid1->rows() && r - 1 < f.items.size(); ++r)
        for (int c = 0; c < 9; ++c) MSFlexGrid1->setTextMatrix(r, c, f.items[r - 1][c]);
    for (int r = 1; r <= 5; ++r) MSFlexGrid2->setTextMatrix(r, 1, f.buyer[r - 1]);
    Label1[2]->setText(f.totalsCaption);
    fitGridColumns();
}

void frm增值税发票打印::fitGridColumns() {
    // Every value shows whole; the commodity code stays hidden and the buyer
    // grid keeps at least its designed widths.
    Module1::FitGridColWidth(*MSFlexGrid1, *this);
    MSFlexGrid1->setColWidth(8, 0);
    Module1::FitGridColWidth(*MSFlexGrid2, *this);
    MSFlexGrid2->setColWidth(0, std::max(MSFlexGrid2->colWidth(0), 1800));
    MSFlexGrid2->setColWidth(1, std::max(MSFlexGrid2->colWidth(1), 5400));
}

// ---------------------------------------------------------------- bill types and books

bool frm增值税发票打印::票据类型列表() {
    try {
        Combo1->clear();
        db::Query q(QStringLiteral("SELECT 票据类型代号, 票据类型 FROM 票据类型 WHERE 定额 = 0 ORDER BY 票据类型代号"));
        Combo1->addItems(q.codeNameEntries());
    } catch (const std::exception& e) {
        showDescription(e);
        return false;
    }
    // Nothing is chosen until the kept type is found: a type shown as chosen
    // would be exported without its books ever being listed.
    Combo1->setCurrentIndex(-1);
    keptBillType.clear();
    try {
        QStringList offered;
        for (int i = 0; i < Combo1->count(); ++i) offered << Combo1->itemText(i);
        keptBillType = receipts::readDefaultBillType(platform::programFolder(), offered).value_or(QString());
    } catch (const std::exception& e) {
        // As a kept type that matches no entry: the user chooses, and is
        // asked whether to keep the choice in place of the refused file.
        showDescription(e);
        return true;
    }
    const int kept = keptBillType.isEmpty() ? -1 : Combo1->findText(keptBillType, Qt::MatchExactly);
    if (kept < 0) return true;
    Combo1->setCurrentIndex(kept);
    // The kept type is the one chosen: no question to keep it.
    return ListVatBillBooks();
}

void frm增值税发票打印::Combo1_Click() {
    const QString entry = Combo1->currentText();
    if (entry != keptBillType) {
        const QString question = QStringLiteral("您选择了") + entry +
                                 QStringLiteral("这个票据类型，为增票的票据类型，是否要保存这个选择？\n"
                                                "(保存这个选择后，以后每次进入这个窗体时就不必选择了)\n\n"
                                                "[是] 保存     [否] 不保存");
        if (platform::msgBox(question, platform::Buttons::YesNo, platform::Icon::Question) ==
            platform::Answer::Yes) {
            try {
                bills::saveDefaultVatBillType(platform::programFolder(), entry);
                keptBillType = entry;
            } catch (const std::exception& e) {
                showDescription(e);
            }
        }
    }
    ListVatBillBooks();
}

bool frm增值税发票打印::ListVatBillBooks() {
    try {
        const QString entry = Combo1->currentText();
        const QStringList books = receipts::openBillBooks(receipts::typeKey(entry), receipts::typeName(entry),
                                                          session().SessionDeptCode);
        Combo2->clear();
        List1->clear();
        for (const QString& book : books) Combo2->addItem(receipts::typeKey(book));
        Combo2->setCurrentIndex(-1);
        booksUnread_ = false;
    } catch (const std::exception& e) {
        // The books listed are another type's.
        Combo2->clear();
        forgetSkippedNumbers();
        booksUnread_ = true;
        errbox::show(e, errbox::Form::SpaceNumbered, platform::programFileTitle(), platform::Icon::Information);
        return false;
    }
    return true;
}

void frm增值税发票打印::Combo2_Click() { ListSkippedBillNumbers(); }

bool frm增值税发票打印::ListSkippedBillNumbers(bool afterVoid) {
    try {
        WaitCursor wait;
        const QString invoice = Text1->text();
        QList<receipts::FreeBill> skipped;
        const QString book = Combo2->currentText();
        const auto read = [&] { return receipts::freeBills(book); };
        for (const auto& bill : afterVoid ? db::readAfterSave(read) : read())
            if (bill.number <= invoice) skipped << bill;
        // The highest is the invoice only when it carries the typed number;
        // otherwise the number is not free in this book, and no bill row may
        // be handed back under it.
        if (!skipped.isEmpty() && skipped.last().number == invoice) {
            invoiceId = QString::number(skipped.last().id);
            locatedBook = Combo2->currentText();
            locatedNumber = invoice;
            skipped.removeLast();
        } else {
            invoiceId.clear();
            locatedBook.clear();
            locatedNumber.clear();
        }
        List1->clear();
        for (const auto& bill : skipped) List1->addItemWithData(bill.number, bill.id);
        Command4->setEnabled(List1->count() > 0);
    } catch (const std::exception& e) {
        Combo2->setCurrentIndex(-1);
        forgetSkippedNumbers();
        // After a void the list follows a change that was saved: the box
        // must not say that it was not.
        if (afterVoid)
            errbox::showAfterSaved(e, errbox::Form::DescriptionOnly, QString(),
                                   QStringLiteral("票据编号没有重新列出，请重新定位票据。"));
        else showDescription(e);
        return false;
    }
    return true;
}

void frm增值税发票打印::forgetSkippedNumbers() {
    List1->clear();
    Command4->setEnabled(false);
    invoiceId.clear();
    locatedBook.clear();
    locatedNumber.clear();
}

// ---------------------------------------------------------------- exports

bool frm增值税发票打印::readFolders(bool manual) {
    const QString cfg = bills::interfaceFolderFile(platform::programFolder(), officeText);
    if (!QFileInfo::exists(cfg)) {
        say(QStringLiteral("未找到“") + QDir::toNativeSeparators(cfg) +
            QStringLiteral("”这个接口配置文件，暂时无法打印\n"
                           "按取消打印后，按[开票项目设置]按钮，点击[接口文件目录设置]进行设置"));
        return false;
    }
    // A folder written in by hand is held to what the settings window takes;
    // a file refused is set again there.
    try {
        folders = bills::absoluteInterfaceFolders(bills::readInterfaceFolders(cfg));
    } catch (const std::exception& e) {
        say(errbox::info(e).description + kMendFolders);
        return false;
    }
    return true;
}

bool frm增值税发票打印::checkFolders(bool manual) {
    // Every folder the export uses is checked before anything is emptied or
    // numbered, and the one it empties is held from then on.
    if (const QString why = bills::exportFolderRefusal(folders, manual, emptied_); !why.isEmpty()) {
        say(why + kMendFolders);
        return false;
    }
    return true;
}

bills::VatDocument frm增值税发票打印::document() const {
    bills::VatDocument doc;
    for (int r = 1; r <= 5; ++r) doc.buyer[r - 1] = MSFlexGrid2->textMatrix(r, 1);
    doc.userName = session().SessionUserName;
    doc.codeVersion = Text2->text();
    for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
        std::array<QString, 9> item;
        for (int c = 0; c < 9; ++c) item[c] = MSFlexGrid1->textMatrix(r, c);
        doc.items << item;
    }
    return doc;
}

bool frm增值税发票打印::checkDocument() {
    const auto numbering = bills::readExchangeNumbering(bills::officeCode(officeText));
    if (!numbering) {
        say(kNoNumbering);
        return false;
    }
    numbering_ = *numbering;
    if (Text2->text().trimmed().isEmpty()) {
        say(kNoVersion);
        return false;
    }
    for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
        if (MSFlexGrid1->textMatrix(r, 8).isEmpty()) {
            say(QStringLiteral("未设置") + MSFlexGrid1->textMatrix(r, 0) +
                QStringLiteral("项目的商品编号，暂时无法打印\n按取消打印后，按[开票项目设置]按钮在开票项目设置中进行设置"));
            return false;
        }
    }
    // Written once, with the number it would carry now: a text the document
    // cannot hold is refused by its box while no number is taken yet.
    bills::VatDocument doc = document();
    doc.number = bills::documentNumber(numbering->own.prefix, numbering->start.value_or(0));
    try {
        (void)bills::importDocument(doc);
    } catch (const platform::SettingLineError& e) {
        say(e.description());
        return false;
    }
    return true;
}

void frm增值税发票打印::makeDocumentFile(bool manual) {
    // Named, should it be refused, by the number it would carry now.
    const QString name =
        bills::importDocumentName(bills::documentNumber(numbering_.own.prefix, numbering_.start.value_or(0)));
    platform::HeldFolder into = manual && emptied_ ? std::move(*emptied_)
                                                   : platform::HeldFolder(folders[manual ? bills::ManualFolder
                                                                                         : bills::ExportFolder]);
    if (manual) emptied_.reset();
    auto file = into.newFile(name);
    documentFile_ = DocumentFile{std::move(into), std::move(file)};
}

bool frm增值税发票打印::takeDocumentNumber() {
    // Every check has passed: the document's number is taken now, so that
    // a station exporting for the office before this one is confirmed gets
    // the next number. A refused export takes none.
    const auto taken = bills::reserveDocumentNumber(bills::officeCode(officeText));
    if (!taken) {
        say(kNoNumbering);
        return false;
    }
    prefix = taken->prefix;
    start = taken->number;
    return true;
}

void frm增值税发票打印::setExportButtons(bool on) {
    Command1->setEnabled(on);
    Command5->setEnabled(on);
    Command3->setEnabled(on);
}

void frm增值税发票打印::Command1_Click() {
    if (Combo1->currentIndex() < 0) {
        say(kNoType);
        return;
    }
    // The folder held to be emptied is let go however the export ends: a
    // disk or share it lies on can then be taken away.
    const auto release = qScopeGuard([this] {
        emptied_.reset();
        documentFile_.reset();
    });
    bool waited = false;
    try {
        if (!readFolders(false) || !checkDocument() || !checkFolders(false)) return;
        setExportButtons(false);
        // The document of an export given up goes before any file is set
        // aside: it is deleted, never kept where it can still be imported.
        takeBackDocument();
        // An old reply must not answer this export; emptied before the
        // number is taken, a folder that cannot be emptied takes none.
        bills::setAsideExchangeFiles(*emptied_, bills::WriteBackFolder, numbering_);
        makeDocumentFile(false);
        if (!takeDocumentNumber()) {
            emptied_.reset();
            setExportButtons(true);
            return;
        }
        // What else the folder holds is no answer to this export.
        const QStringList before = bills::filesBeforeReply(*emptied_, bills::documentNumber(prefix, start));
        emptied_.reset();
        建立接口文件(false);
        Label1[7]->show();
        // The program goes on answering while the invoicing software imports;
        // the user sees what is awaited and may stop waiting.
        Label2->show();
        Command9->show();
        Command9->setEnabled(true);
        reply_ = bills::ReplyReader(replyPath());
        const auto outcome = replyWait_.run(
            folders[bills::WriteBackFolder], replyWait,
            [this](std::chrono::milliseconds left) {
                Label2->setText(QStringLiteral("正在等待开票软件回写开票结果，最多还等 %1 秒……")
                                    .arg((left.count() + 999) / 1000));
            },
            // Another ".TXT" file is an answer as it stands; the reply itself
            // may be created before it is filled.
            [this] { return !QFileInfo::exists(reply_.path()) || reply_.look().reply.has_value(); }, before);
        Label2->hide();
        Command9->hide();
        if (outcome == bills::ReplyWait::Outcome::Found) {
            解析回写文件();
            // Whatever the reply led to, the user may still give up the bill.
            Command3->setEnabled(true);
            return;
        }
        // Given up, or no answer in time: the invoicing software may still
        // run later, and must not find the document then.
        takeBackDocument();
        if (outcome == bills::ReplyWait::Outcome::Cancelled) {
            setExportButtons(true);
            return;
        }
        waited = true;
    } catch (const std::exception& e) {
        Label2->hide();
        Command9->hide();
        showDescription(e);
        // Nothing reached the invoicing software that the user must wait
        // for: the export may be tried again.
        takeBackDocument();
        setExportButtons(true);
        return;
    }
    if (!waited) return;
    if (!platform::askYesNo(QStringLiteral("税控盘软件无反应，请确定开票软件是否正常\n\n是否要继续打印？"))) {
        closeWithoutBill();
        return;
    }
    if (platform::askYesNo(QStringLiteral("是否要转成手动导出模式？"))) {
        // A manual export that refuses leaves the buttons usable again.
        setExportButtons(true);
        Command5_Click();
    } else {
        setExportButtons(true);
    }
}

void frm增值税发票打印::Command5_Click() {
    if (Combo1->currentIndex() < 0) {
        say(kNoType);
        return;
    }
    const auto release = qScopeGuard([this] {
        emptied_.reset();
        documentFile_.reset();
    });
    try {
        if (!readFolders(true)) return;
        const QString manual = folders[bills::ManualFolder];
        if (manual.isEmpty()) {
            say(QStringLiteral("您未设置手动导入目录，暂时无法进行手动导入票据信息"));
            return;
        }
        // The manual folder is made when missing, once nothing refuses it.
        if (!checkDocument() || !checkFolders(true)) return;
        // The document of an export given up is deleted, not set aside with
        // the old files, where it could still be imported by hand.
        takeBackDocument();
        bills::setAsideExchangeFiles(*emptied_, bills::ManualFolder, numbering_);
        makeDocumentFile(true);
        if (!takeDocumentNumber()) {
            emptied_.reset();
            return;
        }
        setExportButtons(false);
        Command2->setEnabled(false);
        建立接口文件(true);
    } catch (const std::exception& e) {
        showDescription(e);
        takeBackDocument();
        setExportButtons(true);
        return;
    }
    Label1[7]->hide();
    Label1[5]->setText(QStringLiteral("请定位票据"));
    Command6->show();
    Command7->show();
    Command2->setEnabled(false);
    showLocatingPanel();
}

bool frm增值税发票打印::建立接口文件(bool manual) {
    bills::VatDocument doc = document();
    doc.number = bills::documentNumber(prefix, start);
    // A new export replaces the one before it in this window.
    takeBackDocument();
    // Into the file made for it before its number was taken; the manual
    // export writes into the folder it emptied, as it was held.
    if (!documentFile_) makeDocumentFile(manual);
    DocumentFile made = std::move(*documentFile_);
    documentFile_.reset();
    emptied_.reset();
    platform::HeldFolder into = std::move(made.folder);
    platform::WrittenFile written = bills::writeImportDocument(into, doc, std::move(made.file));
    const QString path = QDir::toNativeSeparators(QDir(into.path()).filePath(written.name));
    pending_ = PendingDocument{std::move(into), std::move(written)};
    Label1[3]->setText((manual ? QStringLiteral("手动导入，导入文件：") : QStringLiteral("自动导入，导入文件：")) + path);
    documentNo = doc.number;
    return true;
}

QString frm增值税发票打印::replyPath() const {
    return QDir::toNativeSeparators(QDir(folders[bills::WriteBackFolder]).filePath(bills::replyFileName(documentNo)));
}

void frm增值税发票打印::解析回写文件() {
    const QString path = replyPath();
    const auto locateByHand = [this] {
        Text1->clear();
        Label1[5]->setText(QStringLiteral("请手动定位票据编号"));
        showLocatingPanel();
    };
    if (!QFileInfo::exists(path)) {
        say(QStringLiteral("未找到") + path + QStringLiteral("文件"));
        locateByHand();
        return;
    }
    // The wait is over: a first line still being written is given a moment
    // to end, and is otherwise refused.
    if (reply_.path() != path) reply_ = bills::ReplyReader(path);
    const bills::ReplyRead read = reply_.settle();
    if (!read.reply) {
        // The invoice may have been printed: the user finds it by its number.
        if (read.issued) {
            // Until it is found, it stands as issued and not recorded.
            issuedNumber_ = QStringLiteral("（号码无法识别）");
            say(read.refusal + QStringLiteral("\n\n开票软件已开具发票，但发票号码无法识别，请手动定位票据编号"));
        } else {
            say(read.refusal);
        }
        locateByHand();
        return;
    }
    const bills::VatReply reply = *read.reply;
    if (!reply.made) {
        say(QStringLiteral("批量导出失败"));
        Command1->setEnabled(true);
        Command5->setEnabled(true);
        return;
    }
    issuedNumber_ = reply.invoiceNumber;
    Text1->setText(reply.invoiceNumber);
    票据定位();
    showLocatingPanel();
}

void frm增值税发票打印::showLocatingPanel() {
    Picture1->show();
    Picture1->raise();
}

// ---------------------------------------------------------------- locating and voiding

void frm增值税发票打印::票据定位() {
    if (booksUnread_ && !ListVatBillBooks()) return;
    if (Combo2->count() == 0) {
        say(QStringLiteral("没有领用过 ") + Combo1->currentText() + QStringLiteral(" 票据"));
        return;
    }
    try {
        db::Connection::shared().reopen();
        QStringList books;
        for (int i = 0; i < Combo2->count(); ++i) books << Combo2->itemText(i);
        db::Query q(QStringLiteral("SELECT 入库单编号 FROM 票据 WHERE 票据编号 = ? AND 入库单编号 IN (%1) "
                                   "AND 开票日期 IS NULL AND 作废日期 IS NULL AND 核销日期 IS NULL "
                                   "ORDER BY 入库单编号")
                        .arg(db::placeholders(books.size())));
        q.bind(Text1->text());
        for (const QString& b : books) q.bind(b);
        q.exec();
        QStringList found;
        while (q.next()) found << q.text(0);
        Combo2->clear();
        Combo2->addItems(found);
        Combo2->setCurrentIndex(-1);
        if (!found.isEmpty()) {
            Combo2->setCurrentIndex(0);
            // Unread, the located invoice could not be handed back.
            if (!ListSkippedBillNumbers()) return;
            say(QStringLiteral("请核对票据入库单编号"));
            Command2->setEnabled(true);
        } else {
            say(QStringLiteral("票据定位失败，请核对票据的编号是否正确"));
            ListVatBillBooks();
        }
    } catch (const std::exception& e) {
        showDescription(e);
    }
}

void frm增值税发票打印::Command4_Click() {
    const auto selected = List1->selectedItems();
    if (selected.isEmpty()) {
        say(QStringLiteral("您没有选择任何要标志为作废的票据"));
        return;
    }
    try {
        QList<qint64> ids;
        for (int i = 0; i < List1->count(); ++i)
            if (List1->item(i)->isSelected()) ids << List1->dataAt(i);
        bills::voidSkipped(ids, session().SessionUserCode, QDateTime::currentDateTime());
    } catch (const receipts::BillNotFree&) {
        // The list is older than the register: another station has issued
        // or voided one of these numbers since.
        say(QStringLiteral("所选票据中有票据已被使用或作废，未作废任何票据，请重新选择！"));
        ListSkippedBillNumbers();
        return;
    } catch (const std::exception& e) {
        showDescription(e);
        return;
    }
    if (!ListSkippedBillNumbers(true)) return;
    say(QStringLiteral("作废处理完成"));
}

// ---------------------------------------------------------------- the user's report and the end

void frm增值税发票打印::Command6_Click() {
    Command2->setEnabled(true);
    say(QStringLiteral("请输入票据编号"));
}

void frm增值税发票打印::Command7_Click() {
    if (!platform::askYesNo(QStringLiteral("是否继续尝试打印？"))) {
        closeWithoutBill();
        return;
    }
    Picture1->hide();
    setExportButtons(true);
}

void frm增值税发票打印::Command8_Click() {
    if (Text2->text().trimmed().isEmpty()) {
        say(kNoVersion);
        return;
    }
    try {
        bills::saveCodeVersion(platform::programFolder(), Text2->text());
    } catch (const std::exception& e) {
        showDescription(e);
    }
}

void frm增值税发票打印::Command2_Click() {
    // A key without the bill row would record a bill the register cannot
    // find: the invoice must have been located first.
    // A number typed over the located one without Enter is not located: the
    // key would pair it with another row's ID.
    if (Combo2->currentIndex() < 0 || invoiceId.isEmpty() || Text1->text() != locatedNumber ||
        Combo2->currentText() != locatedBook) {
        say(QStringLiteral("请定位票据"));
        return;
    }
    // The export number was taken when the document was written; what is
    // left is to hand the printed invoice back.
    receipts::handBackBillKey(locatedBook + u',' + locatedNumber + u',' + invoiceId);
    // Completed: the document stays where the invoicing software took it.
    pending_.reset();
    issuedNumber_.clear();
    unload();
}

void frm增值税发票打印::Command3_Click() { closeWithoutBill(); }

void frm增值税发票打印::Command9_Click() { replyWait_.cancel(); }

bool frm增值税发票打印::queryUnload() {
    // The export that waits runs in this window: closing it stops the wait
    // and leaves the window where the export began.
    if (!replyWait_.running()) {
        leaveWithoutBill();
        return true;
    }
    replyWait_.cancel();
    return false;
}

void frm增值税发票打印::closeWithoutBill() {
    leaveWithoutBill();
    unload();
}

void frm增值税发票打印::leaveWithoutBill() {
    takeBackDocument();
    if (!issuedNumber_.isEmpty()) receipts::handBackUnregisteredInvoice(std::exchange(issuedNumber_, QString()));
}

void frm增值税发票打印::takeBackDocument() {
    if (!pending_) return;
    PendingDocument pending = std::move(*pending_);
    pending_.reset();
    platform::HeldFolder::Removal removal;
    try {
        // Another program's lock on the document (its reader's) is waited
        // for a few seconds, as every wait of the program is: the windows
        // drawn, the wait told on this one, the user's input held.
        const db::Wait waiting(db::WaitKind::FileLock);
        removal = pending.folder.removeWritten(pending.file, QString::fromUtf8(bills::kSetAsideFolder),
                                               [](std::chrono::milliseconds pause) { db::Wait::sleep(int(pause.count())); });
    } catch (const platform::FolderError& e) {
        // Another's file under the document's name, told where it stands.
        say(e.description());
        return;
    }
    // Not deleted: only the user can delete it now, where it stands.
    if (!removal.leftAt.isEmpty())
        say(QStringLiteral("未能删除导入文件") + QDir::toNativeSeparators(removal.leftAt) +
            QStringLiteral("，请手动删除，以免开票软件以后开具这张发票"));
}

namespace bills {

void openVatInvoice(const receipts::VatInvoiceFill& f) {
    auto& w = platform::form<frm增值税发票打印>();
    // Not shown half-read: its box said the opening ended, and the receipt
    // window's print ends with no bill.
    if (!w.loaded()) {
        platform::unloadForm<frm增值税发票打印>();
        return;
    }
    w.tag = QStringLiteral("前台收款");
    w.fill(f);
    w.showModal();
    // A modal run can end with the window still loaded (hidden, not closed):
    // that too leaves it without a bill.
    if (auto* still = platform::loadedForm<frm增值税发票打印>()) still->leaveWithoutBill();
    // However it closed, the next receipt starts from a fresh window.
    platform::unloadForm<frm增值税发票打印>();
}

}  // namespace bills
