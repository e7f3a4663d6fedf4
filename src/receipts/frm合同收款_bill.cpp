// The receipt window's bill panel: its controls, the fixed lists, and the
// choice of bill type, bill book and bill number.
#include "receipts/frm合同收款.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

#include "db/query.h"
#include "common/session.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/fit_text.h"
#include "platform/grid.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "receipts/bill_choice.h"
#include "receipts/item_grid.h"
#include "receipts/receipt_lists.h"
#include "receipts/window_support.h"

using namespace receipts;
using namespace receipts::ui;

// ---------------------------------------------------------------- building

void frm合同收款::buildBillPanel() {
    Picture4 = platform::hiddenPanel(this, QFrame::Panel, QFrame::Raised);
    Picture4->setGeometry(3, 66, 974, 560);
    QFrame* p = Picture4;
    const auto label = [p](const QString& text, int x, int y, int w = 64) {
        return platform::placed<QLabel>(text, p, {x, y, w, 22});
    };
    const auto box = [p](int x, int y, int w) {
        return platform::placed<QLineEdit>(p, {x, y, w, 22});
    };

    Image4[0] = new QToolButton(p);
    Image4[0]->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    Image4[0]->setGeometry(946, 4, 24, 24);

    label(QStringLiteral("票据类型"), 8, 8);
    Combo2 = platform::placed<platform::ComboBox>(p, {76, 8, 300, 22});
    Check6 = platform::placed<QCheckBox>(QStringLiteral("无需打印票据"), p, {392, 8, 120, 22});
    // The panel starts in the "no printing" state: this box is ticked, and Command16 further down
    // is disabled to match. The book and number lists stay disabled until chooseBillType() enables
    // them for a chosen type.
    Check6->setChecked(true);
    Check2 = platform::placed<QCheckBox>(QStringLiteral(" 预开票据"), p, {516, 8, 100, 22});
    // Ties the two radio buttons together so that checking one clears the other.
    auto* media = new QButtonGroup(p);
    Option2[0] = platform::placed<QRadioButton>(QStringLiteral("电子发票"), p, {640, 8, 90, 22});
    Option2[1] = platform::placed<QRadioButton>(QStringLiteral("纸质发票"), p, {736, 8, 90, 22});
    media->addButton(Option2[0]);
    media->addButton(Option2[1]);
    Option2[1]->setChecked(true);
    Option2[0]->setEnabled(false);
    Option2[1]->setEnabled(false);

    label(QStringLiteral("票据簿"), 8, 38);
    Combo5 = platform::placed<platform::ComboBox>(p, {76, 38, 300, 22});
    Combo5->setEnabled(false);
    label(QStringLiteral("票据"), 392, 38, 40);
    Combo8 = platform::placed<platform::ComboBox>(p, {436, 38, 180, 22});
    Combo8->setEnabled(false);
    label(QStringLiteral("定位票据"), 640, 38);
    Text10 = box(708, 38, 160);

    const QString payerLabels[5] = {QStringLiteral("付款人"), QStringLiteral("税   号"), QStringLiteral("地   址"),
                                    QStringLiteral("账   号"), QStringLiteral("备注")};
    // Each row holds the label's x and y and the width of its edit box, which starts 68 to the
    // right of the label. The first box therefore starts at 8 + 68 = 76, in line with Combo2, and
    // ends at 496, just short of the next label at 500.
    const int payerPlaces[5][3] = {{8, 70, 420}, {500, 70, 400}, {8, 98, 420}, {500, 98, 400}, {8, 126, 892}};
    for (int i = 0; i < 5; ++i) {
        label(payerLabels[i], payerPlaces[i][0], payerPlaces[i][1]);
        Text5[i] = box(payerPlaces[i][0] + 68, payerPlaces[i][1], payerPlaces[i][2]);
    }

    MSFlexGrid2 = platform::placed<platform::FlexGrid>(p, {8, 160, 958, 190});
    MSFlexGrid2->setCols(items::kColumns);
    MSFlexGrid2->setRows(1);
    MSFlexGrid2->setFixedRows(1);
    MSFlexGrid2->setFixedCols(0);
    MSFlexGrid2->setFormatString(QStringLiteral("<项  目              |<摘  要                    |^单位  |>数量    |"
                                                ">单价        |>金额        |>税率  |>税额      ||<对应科目    "
                                                "||||||"));
    // Centres the headings only; the <, ^ and > marks in the format string align the columns
    // beneath them left, centre and right.
    for (int c = 0; c < items::kColumns; ++c) MSFlexGrid2->setFixedAlignment(c, platform::AlignCenterCenter);
    MSFlexGrid2->setColWidth(items::Marker, 45);
    // The back colour applies to the current cell, so row and column must be set first; this
    // paints the heading cell of the Marker column.
    MSFlexGrid2->setRow(0);
    MSFlexGrid2->setCol(items::Marker);
    MSFlexGrid2->setCellBackColor(Qt::red);
    // The columns from ItemCode on are kept at zero width: they hold values for the code, not for
    // the user. This has to come after the format string, which sets column widths itself.
    for (int c = items::ItemCode; c < items::kColumns; ++c) MSFlexGrid2->setColWidth(c, 0);
    // The button, the tree and the cell editor are created after MSFlexGrid2 because Qt stacks
    // later siblings on top; created earlier, they would lie hidden behind the grid.
    Command8 = new QPushButton(QStringLiteral("▼"), p);
    Command8->resize(22, 18);
    TreeView3 = new platform::KeyedTree(p);
    TreeView3->setHeaderHidden(true);
    TreeView3->resize(280, 220);
    QMap<QString, QIcon> images;
    images.insert(QStringLiteral("1"), style()->standardIcon(QStyle::SP_DirIcon));
    images.insert(QStringLiteral("2"), style()->standardIcon(QStyle::SP_FileIcon));
    TreeView3->setImageList(images);
    TreeView3->hide();
    Text4 = new QLineEdit(p);
    Text4->hide();

    label(QStringLiteral("合计"), 8, 360, 40);
    Text1[1] = box(52, 360, 140);
    label(QStringLiteral("合计收入"), 212, 360);
    Text1[2] = box(280, 360, 140);
    label(QStringLiteral("合计税额"), 440, 360);
    Text1[3] = box(508, 360, 140);
    // Starts at 1 because this method creates no Text1[0]; the panel's boxes are Text1[1] to
    // Text1[5], so code that loops over the array must skip the first entry.
    for (int i = 1; i <= 3; ++i) platform::showFiguresWhole(*Text1[i]);

    label(QStringLiteral("收款日期"), 8, 394);
    DTPicker1 = platform::placed<platform::DatePicker>(p, {76, 394, 130, 24});
    label(QStringLiteral("开票日期"), 220, 394);
    DTPicker2 = platform::placed<platform::DatePicker>(p, {288, 394, 130, 24});
    label(QStringLiteral("收款方式"), 432, 394);
    Combo1 = platform::placed<platform::ComboBox>(p, {500, 394, 120, 22});
    label(QStringLiteral("开票人"), 636, 394, 50);
    Combo6 = platform::placed<platform::ComboBox>(p, {688, 394, 100, 22});
    label(QStringLiteral("收款人"), 800, 394, 50);
    Combo7 = platform::placed<platform::ComboBox>(p, {852, 394, 100, 22});

    label(QStringLiteral("电子发票附加信息："), 8, 430, 130);
    label(QStringLiteral("移动电话号码"), 140, 430, 90);
    Text1[4] = box(232, 430, 160);
    label(QStringLiteral("邮箱地址"), 408, 430);
    Text1[5] = box(476, 430, 240);

    Command22 = platform::placed<QPushButton>(QStringLiteral("开票项目设置"), p, {8, 500, 130, 32});
    Command26 = platform::placed<QPushButton>(QStringLiteral("扫码收款"), p, {560, 500, 120, 32});
    Command26->setEnabled(false);
    Command16 = platform::placed<QPushButton>(QStringLiteral("票据打印"), p, {696, 500, 120, 32});
    Command16->setEnabled(false);
    Command1 = platform::placed<QPushButton>(QStringLiteral("收款确定"), p, {832, 500, 120, 32});
}

void frm合同收款::buildScanPanel() {
    Picture7 = platform::hiddenPanel(this, QFrame::Panel);
    platform::placed<QLabel>(QStringLiteral("扫码前请把光标置于条码框内"), Picture7, {300, 200, 400, 24});
    platform::placed<QLabel>(QStringLiteral("金额"), Picture7, {300, 240, 60, 24});
    // The indexes run against the screen order: the amount, on top, is Text12[1] and the barcode
    // below it is Text12[0].
    Text12[1] = platform::placed<QLineEdit>(Picture7, {364, 240, 240, 24});
    platform::placed<QLabel>(QStringLiteral("条码"), Picture7, {300, 276, 60, 24});
    Text12[0] = platform::placed<QLineEdit>(Picture7, {364, 276, 240, 24});
    Command19 = platform::placed<QPushButton>(QStringLiteral("取消"), Picture7, {484, 316, 120, 30});
}

// ---------------------------------------------------------------- lists

bool frm合同收款::InitReceiptLists() {
    // The lists and the bill types go together.
    QList<BillType> types;
    // The three reads are gathered in one db::Reads and the lists are used only after run(). The
    // controls are filled after that, so a failed read leaves them as they were. Combo1, Combo6
    // and Combo7 are appended to without being cleared, so a second call would repeat their
    // entries.
    try {
        QList<PaymentMethod> methods;
        QStringList names;
        db::Reads reads;
        readPaymentMethods(reads, methods);
        readStaffNames(reads, session().SessionDeptCode, names);
        readBillTypes(reads, session().SessionDeptCode, types);
        reads.run();
        for (const PaymentMethod& m : methods) Combo1->addItemWithData(m.text, m.id);
        Combo1->setCurrentIndex(-1);
        Combo6->addItems(names);
        Combo7->addItems(names);
        // One index serves both boxes because both were filled from the same list in the same
        // order.
        const int me = entryOfUser(names, session().SessionUserName);
        Combo6->setCurrentIndex(me);
        Combo7->setCurrentIndex(me);
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
    // The types are already read, so they are passed on instead of being queried again. A failure
    // to load the preselected type's books also makes this method return false.
    return initBillTypes(&types);
}

// Refills the type list, from `read` when given and otherwise by its own query, then preselects
// the kept default if it is among the types offered. Without a match it returns true with nothing
// chosen, which is a normal outcome.
bool frm合同收款::initBillTypes(const QList<BillType>* read) {
    // Cleared before the read, so after a failure no type can be chosen and billTypeCode() gives
    // 0.
    Combo2->clear();
    QList<BillType> types;
    try {
        types = read ? *read : loadBillTypes(session().SessionDeptCode);
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
    for (const BillType& t : types) Combo2->addItemWithData(t.text, t.code);
    Combo2->setCurrentIndex(-1);
    std::optional<QString> kept;
    try {
        QStringList offered;
        for (const BillType& t : types) offered << t.text;
        kept = readDefaultBillType(platform::programFolder(), offered);
    } catch (const std::exception& e) {
        // The window opens choosing nothing, as for a kept type that matches
        // no entry: the user chooses the type.
        showError(e);
        return true;
    }
    const int chosen = preselectedBillType(types, kept);
    if (chosen < 0) return true;
    Combo2->setCurrentIndex(chosen);
    // Called directly so that a failure to read the books reaches the caller; the click handler
    // drops this result.
    return chooseBillType();
}

int frm合同收款::billTypeCode() const {
    const int i = Combo2->currentIndex();
    return i < 0 ? 0 : int(Combo2->dataAt(i));
}

// ---------------------------------------------------------------- bill choice

bool frm合同收款::setNoPrint(bool on) {
    // Does nothing when the box already has the wanted state, so the books are not read again
    // without need. Only a real change goes through noPrintChanged(), as a user's click does.
    if (Check6->isChecked() == on) return true;
    Check6->setChecked(on);
    return noPrintChanged();
}

void frm合同收款::Combo2_Click() { chooseBillType(); }

// Brings the panel in line with the chosen type. With 无需打印票据 unticked the program prints the bill,
// so book and number are locked and nothing is read. With it ticked the bill is one written by
// hand, so printing is disabled and the type's books are listed for the user to pick from.
bool frm合同收款::chooseBillType() {
    if (Combo2->currentIndex() < 0) return true;
    Check6->setEnabled(true);
    const int code = billTypeCode();
    StatusPanels[4]->setText(billModeText(code));
    // These three types are switched to printing as soon as they are chosen. The result can be
    // ignored: clearing the box makes noPrintChanged() return true before it reads anything. For
    // other types the tick stays as the user left it.
    if (code == ProgramNumbered || code == BookTemplate || code == PrintExport) setNoPrint(false);
    if (!Check6->isChecked()) {
        Combo5->setEnabled(false);
        Combo8->setEnabled(false);
        return true;
    }
    Command16->setEnabled(false);
    Combo5->setCurrentIndex(-1);
    Combo8->setCurrentIndex(-1);
    Combo5->setEnabled(true);
    Combo8->setEnabled(true);
    return LoadBillBooks();
}

void frm合同收款::Check6_Click() { noPrintChanged(); }

// Printing and picking a bill by hand exclude each other: Command16 gets the opposite state of the
// book list, the number list and the two date pickers.
bool frm合同收款::noPrintChanged() {
    const bool noPrint = Check6->isChecked();
    Command16->setEnabled(!noPrint);
    for (QWidget* w : {static_cast<QWidget*>(Combo5), static_cast<QWidget*>(Combo8),
                       static_cast<QWidget*>(DTPicker1), static_cast<QWidget*>(DTPicker2)})
        w->setEnabled(noPrint);
    // The books are needed only for a bill picked by hand and depend on the type, so without the
    // tick or without a type there is nothing to read.
    if (!noPrint || Combo2->currentIndex() < 0) return true;
    // Reached when the user ticks the box again after choosing such a type: no books are listed
    // for it, and those of an earlier type are removed.
    if (billTypeCode() == ProgramNumbered) {
        Combo5->clear();
        Combo8->clear();
        return true;
    }
    return LoadBillBooks();
}

// Index 0 is the electronic invoice, which rules out both a pre-issued bill and a bill without
// printing; the two boxes are cleared and locked. Index 1 unlocks them and the print button but
// leaves the ticks alone.
void frm合同收款::Option2_Click(int index) {
    if (index == 0) {
        Check2->setChecked(false);
        setNoPrint(false);
        Check2->setEnabled(false);
        Check6->setEnabled(false);
        // Must come after setNoPrint(false), which enables Command16 when it clears a ticked box.
        Command16->setEnabled(false);
    } else {
        Check2->setEnabled(true);
        Check6->setEnabled(true);
        Command16->setEnabled(true);
    }
}

bool frm合同收款::LoadBillBooks() {
    // The entry's text carries both key and name, which are split for the query. A type must be
    // chosen: chooseBillType() and noPrintChanged() check this before they call.
    const QString type = Combo2->currentText();
    QStringList books;
    try {
        books = openBillBooks(typeKey(type), typeName(type), session().SessionDeptCode);
    } catch (const std::exception& e) {
        // The books listed are another type's: none is offered until the
        // type is chosen again.
        Combo5->clear();
        Combo8->clear();
        showError(e);
        return false;
    }
    Combo5->clear();
    Combo8->clear();
    Combo5->addItems(books);
    // No book is preselected, so the number list stays empty until one is picked and
    // LoadBillNumbers() runs.
    Combo5->setCurrentIndex(-1);
    Combo8->setCurrentIndex(-1);
    return true;
}

void frm合同收款::Combo5_Click() { LoadBillNumbers(); }

// Lists the free bills of the chosen book, with each bill's ID as item data, and offers the first
// one. A book with no free bills gives an empty list and still returns true.
bool frm合同收款::LoadBillNumbers() {
    WaitCursor wait;
    QList<FreeBill> bills;
    try {
        bills = freeBills(typeKey(Combo5->currentText()).trimmed());
    } catch (const std::exception& e) {
        // Restores the cursor before the error box opens; otherwise the wait cursor would stay on
        // while the user has to answer it.
        wait.restore();
        // The book is not left chosen over an empty list, or over the
        // numbers of the book chosen before.
        Combo5->setCurrentIndex(-1);
        Combo8->clear();
        showError(e);
        return false;
    }
    Combo8->clear();
    for (const FreeBill& b : bills) Combo8->addItemWithData(b.number, b.id);
    if (Combo8->count() > 0) Combo8->setCurrentIndex(0);
    return true;
}

// On Enter (13), finds the book holding the typed number and selects book and number. Only the
// books now in Combo5 are searched, so a bill from a book not listed there ends in the "not found"
// message.
void frm合同收款::Text10_KeyPress(int keyAscii) {
    if (keyAscii != 13) return;
    const QString number = Text10->text().trimmed();
    std::optional<QString> book;
    try {
        book = bookOfBill(number);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    bool found = false;
    if (book) {
        for (int i = 0; i < Combo5->count(); ++i) {
            if (typeKey(Combo5->itemText(i)) != *book) continue;
            Combo5->setCurrentIndex(i);
            // LoadBillNumbers() has already shown its own error, so the "not found" message is not
            // added to it.
            if (!LoadBillNumbers()) return;
            // The whole text must match: typing 12 does not find 0012. The list holds only what
            // freeBills() returned, so a bill of this book that is not among them also counts as
            // not found.
            const int n = Combo8->findText(number, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (n >= 0) {
                Combo8->setCurrentIndex(n);
                found = true;
            }
            break;
        }
    }
    if (!found)
        platform::msgBox(QStringLiteral("未找到匹配的票据本和票据，请核对！"), platform::Buttons::Ok,
                         platform::Icon::Information, QStringLiteral("提醒"));
}
