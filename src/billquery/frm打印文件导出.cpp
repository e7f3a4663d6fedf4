/*
 * Builds the window that writes bill data into a print file and afterwards settles which bill
 * numbers were used. It works on one invoice taken from the form's boxes or, when batchMode()
 * holds, on the shared batchPrintRecords(), shown in a grid with five rows to an invoice. A
 * successful export sets ExportFilePath and enables the completion step, which picks a bill book,
 * records the numbers, deletes the file, hands a key to the opener and closes. The popups over the
 * grid hold copies of a record, written back when their ✓ is double-clicked.
 */
#include "billquery/frm打印文件导出.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <new>

#include "common/error_box.h"
#include "common/session.h"
#include "common/xlsx_package.h"
#include "db/connection.h"
#include "platform/column_fitter.h"
#include "platform/control_build.h"
#include "platform/dialogs.h"
#include "platform/fit_text.h"
#include "platform/msgbox.h"
#include "files/owner_folder.h"
#include "platform/shell.h"
#include "platform/wait_cursor.h"
#include "receipts/bill_choice.h"
#include "receipts/frm合同收款.h"
#include "platform/twips.h"

using platform::px;
using printexport::batchPrintRecords;

namespace {

// A rectangle given in twips, as the layout is, at least a pixel each way.
QRect area(int left, int top, int width, int height) {
    return QRect(px(left), px(top), std::max(px(width), 1), std::max(px(height), 1));
}

// Places a control in twips, as the layout is given.
void place(QWidget* w, int left, int top, int width, int height) { w->setGeometry(area(left, top, width, height)); }

// A panel of its own colour that lies over the window until its command shows
// it.
QFrame* tintedPanel(QWidget* window, const QString& colour, int left, int top, int width, int height) {
    auto* p = new QFrame(window);
    p->setAutoFillBackground(true);
    p->setStyleSheet(QStringLiteral("QFrame { background: %1; }").arg(colour));
    place(p, left, top, width, height);
    return p;
}

// One of the window's numbered captions, moved onto a panel with its text.
void caption(QLabel* label, QWidget* panel, const QString& text, int left, int top, int width, int height) {
    label->setParent(panel);
    label->setText(text);
    place(label, left, top, width, height);
}

// A frameless box of one line, 255 twips high. A maxLength of 0 leaves Qt's own limit in place,
// and a read-only box still takes text that the code sets, which is how the lists and browse
// dialogs fill theirs.
QLineEdit* box(QWidget* parent, int left, int top, int width, int maxLength = 0, bool readOnly = false) {
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    place(e, left, top, width, 255);
    if (maxLength > 0) e->setMaxLength(maxLength);
    e->setReadOnly(readOnly);
    return e;
}

// Needs a corner but no size, because the label fits itself to its text. That happens once, in the
// font inherited at this moment, so the window's font has to be set before the first call.
QLabel* word(QWidget* parent, const QString& text, int left, int top) {
    auto* l = new QLabel(text, parent);
    l->move(px(left), px(top));
    l->adjustSize();
    return l;
}

// A box with its word before it on the same line.
QLineEdit* field(QWidget* parent, const QString& caption, int captionLeft, int top, int boxLeft, int width,
                 int maxLength = 0, bool readOnly = false) {
    word(parent, caption, captionLeft, top);
    return box(parent, boxLeft, top, width, maxLength, readOnly);
}

void showDescription(const std::exception& e) { errbox::show(e, errbox::Form::DescriptionOnly); }

// Fills the export file from its template; true once it is written, the
// user told why otherwise.
bool writeExport(const std::function<void()>& write) {
    // The first handler that fits wins, so the particular errors stand before std::exception.
    // bad_alloc derives from it and would otherwise lose its message about the size of the
    // template. Each handler falls through to the false at the end.
    try {
        write();
        return true;
    } catch (const printexport::NotAPrintTemplate&) {
        platform::msgBox(QStringLiteral("模板文件不是票据打印模板文件，请核对"));
    } catch (const xlsx::Error& e) {
        platform::msgBox(e.description());
    } catch (const std::bad_alloc&) {
        platform::msgBox(QStringLiteral("内存不足，模板文件太大"));
    } catch (const std::exception& e) {
        showDescription(e);
    }
    return false;
}

QToolButton* arrow(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setArrowType(Qt::DownArrow);
    b->setAutoRaise(true);
    return b;
}

// Lists the free bills of the book chosen in `books`.
void listFreeBills(const platform::ComboBox& books, platform::ListBox& list) {
    const QString book = printexport::bookOf(books.currentText());
    // Emptied before the read starts, so that a read that throws leaves an empty list and not the
    // numbers of the book chosen before.
    list.clear();
    // The row's text is the bill number and its data is the bill's id. Voiding and recording take
    // the id from the row data, so both have to be added together.
    for (const receipts::FreeBill& b : receipts::freeBills(book)) list.addItemWithData(b.number, b.id);
}

// Puts a drawn picture, centred, into a cell of the batch grid; the cell
// stays the grid's current one.
void pictureInCell(platform::FlexGrid& g, int row, int col, const QImage& picture) {
    g.setRow(row);
    g.setCol(col);
    g.setCellPicture(picture);
    g.setCellPictureAlignment(platform::AlignCenterCenter);
}

// Shows a hidden widget and hides a shown one. isHidden() asks for the widget's own flag, so the
// answer does not depend on its parent being on screen. Raising it puts a drop-down list above
// siblings that were created later.
void toggle(QWidget* w) {
    w->setHidden(!w->isHidden());
    w->raise();
}

}  // namespace

// Creates the controls panel by panel, keeps the panels, popups and lists hidden, then connects
// the handlers and ends with Form_Load, which writes into boxes that must exist by then. Positions
// are in twips. Several of them are repeated in PrintTopicture10 and PrintTopicture12, which draw
// the two popups as pictures, so moving a popup control here means changing the drawing too.
frm打印文件导出::frm打印文件导出() {
    setWindowTitle(QStringLiteral("打印文件导出"));
    setFont(QFont(QStringLiteral("微软雅黑"), 9));
    setFixedSize(px(12525), px(8940));

    // Single-invoice entry: the field words of the printing software's entry
    // screen, each box where that screen has its field.
    for (size_t i = 0; i < Label1.size(); ++i) Label1[i] = new QLabel(this);
    word(this, QStringLiteral("开票日期"), 300, 600);
    // Label1[3] stays on the window and shows the date. Labels 0 to 2 and 4 to 7 are moved later
    // onto the settings and completion panels by caption().
    place(Label1[3], 1200, 600, 2000, 255);
    QFont bold = font();
    bold.setBold(true);
    Label1[3]->setFont(bold);
    Text3 = field(this, QStringLiteral("开票项目"), 300, 1000, 1200, 3300, 0, true);
    Picture4 = arrow(this);
    place(Picture4, 4500, 1000, 255, 255);
    Text4 = field(this, QStringLiteral("发票种类"), 5000, 1000, 5900, 5700, 0, true);
    Picture3 = arrow(this);
    place(Picture3, 11600, 1000, 255, 255);
    word(this, QStringLiteral("付款方类型"), 300, 1400);
    Option1[0] = platform::placed<QRadioButton>(QStringLiteral("单位"), this, area(1300, 1400, 900, 255));
    Option1[1] = platform::placed<QRadioButton>(QStringLiteral("个人"), this, area(2300, 1400, 900, 255));
    Option1[0]->setChecked(true);
    Text5 = field(this, QStringLiteral("付款方手机号码"), 5000, 1400, 6400, 3000, 13);
    Text6 = field(this, QStringLiteral("付款方名称"), 300, 1800, 1300, 10300, 74);
    Text7 = field(this, QStringLiteral("付款方证件"), 300, 2200, 1300, 3000, 0, true);
    Picture5 = arrow(this);
    place(Picture5, 4300, 2200, 255, 255);
    Text8 = field(this, QStringLiteral("付款方证件号码"), 5000, 2200, 6400, 5200, 66);
    Text9 = field(this, QStringLiteral("收款方名称"), 300, 2600, 1300, 10300);
    Text10 = field(this, QStringLiteral("收款方证件号码"), 300, 3000, 1600, 3500);
    Text11 = field(this, QStringLiteral("主管税务机关"), 5400, 3000, 6600, 5000);
    word(this, QStringLiteral("开票项目说明"), 300, 3500);
    word(this, QStringLiteral("金额"), 7300, 3500);
    word(this, QStringLiteral("备注"), 9300, 3500);
    // Each of the five detail lines takes three boxes that lie five apart in Text12: description
    // n, amount n + 5 and remark n + 10. The third line (n = 2) therefore uses boxes 2, 7 and 12
    // at 3850 + 2 * 350 = 4550 twips. singleInvoice() reads them back by the same rule.
    for (int n = 0; n < 5; ++n) {
        Text12[size_t(n)] = box(this, 300, 3850 + n * 350, 6800, 110, true);
        Text12[size_t(n + 5)] = box(this, 7200, 3850 + n * 350, 1900, 0, true);
        Text12[size_t(n + 5)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        platform::showFiguresWhole(*Text12[size_t(n + 5)]);
        Text12[size_t(n + 10)] = box(this, 9200, 3850 + n * 350, 2400, 0, true);
    }
    Text14 = field(this, QStringLiteral("合计金额(元)"), 300, 5700, 1500, 2500);
    Text14->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    platform::showFiguresWhole(*Text14);
    Text13 = field(this, QStringLiteral("附注"), 300, 6100, 1000, 10600, 100);

    // The lists are children of the window and drop down just below their boxes: a box at 1000
    // twips that is 255 high ends at 1255, and its list begins at 1285.
    List1 = new platform::ListBox(this);
    for (const QString& s : printexport::invoiceKinds()) List1->addItem(s);
    place(List1, 5900, 1285, 5700, 600);
    List2 = new platform::ListBox(this);
    for (const QString& s : printexport::billingItems()) List2->addItem(s);
    place(List2, 1200, 1285, 3300, 3000);
    List3 = new platform::ListBox(this);
    for (const QString& s : printexport::idTypes()) List3->addItem(s);
    place(List3, 1300, 2485, 2000, 2300);
    for (QWidget* l : {static_cast<QWidget*>(List1), static_cast<QWidget*>(List2), static_cast<QWidget*>(List3)}) l->hide();

    // Button bar.
    Picture1 = platform::placed<QFrame>(this, area(0, 8400, 12525, 540));
    Command8 = new QPushButton(QStringLiteral("设置"), Picture1);
    Command4 = new QPushButton(QStringLiteral("生成导出文件"), Picture1);
    Command5 = new QPushButton(QStringLiteral("浏览导出文件"), Picture1);
    Command1 = new QPushButton(QStringLiteral("处理结束"), Picture1);
    Command13 = new QPushButton(QStringLiteral("批打印票据完成"), Picture1);
    Command9 = new QPushButton(QStringLiteral("取消打印"), Picture1);
    // Six buttons of 1800 twips, one every 2000: the last begins at 10300 and ends at 12100,
    // within the window's 12525.
    int left = 300;
    for (QPushButton* b : {Command8, Command4, Command5, Command1, Command13, Command9}) {
        place(b, left, 60, 1800, 420);
        left += 2000;
    }
    // 生成导出文件 waits until both paths are set, which Form_Load and Command7_Click look at. The other
    // two wait for a written export file, and Command4_Click enables them.
    Command4->setEnabled(false);
    Command5->setEnabled(false);
    Command1->setEnabled(false);

    // Settings panel.
    Picture2 = tintedPanel(this, QStringLiteral("#FFFFE0"), 60, 5900, 8000, 2400);
    caption(Label1[0], Picture2, QStringLiteral("模板文件路径及文件名"), 120, 120, 3000, 255);
    Text1[0] = box(Picture2, 120, 420, 6600, 0, true);
    Command6 = platform::placed<QPushButton>(QStringLiteral("浏览"), Picture2, area(6840, 390, 900, 330));
    caption(Label1[1], Picture2, QStringLiteral("导出文件保存文件夹"), 120, 840, 3000, 255);
    Text1[1] = box(Picture2, 120, 1140, 6600, 0, true);
    Command3 = platform::placed<QPushButton>(QStringLiteral("浏览"), Picture2, area(6840, 1110, 900, 330));
    Command7 = platform::placed<QPushButton>(QStringLiteral("保存"), Picture2, area(4800, 1800, 1200, 400));
    Command2 = platform::placed<QPushButton>(QStringLiteral("取消"), Picture2, area(6200, 1800, 1200, 400));
    Picture2->hide();

    // Print-completion panel.
    Picture6 = tintedPanel(this, QStringLiteral("#E0FFE0"), 3000, 2000, 6500, 3600);
    caption(Label1[4], Picture6, QStringLiteral("票据打印完成处理"), 2000, 120, 3000, 300);
    caption(Label1[5], Picture6, QStringLiteral("票据簿"), 240, 600, 900, 255);
    Combo1 = platform::placed<platform::ComboBox>(Picture6, area(1200, 560, 4800, 330));
    caption(Label1[6], Picture6, QStringLiteral("票据"), 240, 1100, 900, 255);
    Text16 = box(Picture6, 1200, 1100, 2400, 0, true);
    Command11 = platform::placed<QPushButton>(QStringLiteral("▼"), Picture6, area(3600, 1080, 300, 300));
    caption(Label1[7], Picture6, QStringLiteral("票据张数："), 4100, 1100, 2300, 255);
    caption(Label1[2], Picture6, QStringLiteral("输入打印完成的票据编号"), 240, 1700, 3000, 255);
    Text2 = box(Picture6, 240, 2050, 3400);
    Command12 = platform::placed<QPushButton>(QStringLiteral("票据作废"), Picture6, area(2400, 2900, 1500, 420));
    // Stays off until List4_Click puts a bill number in Text16, so there is a number to name in
    // the question before voiding.
    Command12->setEnabled(false);
    Command10 = platform::placed<QPushButton>(QStringLiteral("确定"), Picture6, area(4200, 2900, 1500, 420));
    Picture6->hide();
    List4 = platform::placed<platform::ListBox>(this, area(4200, 3400, 2400, 1800));
    List4->hide();

    // Batch panel.
    Picture7 = platform::placed<QFrame>(this, area(30, 480, 12435, 7815));
    MSFlexGrid1 = platform::placed<platform::FlexGrid>(Picture7, {0, 0, px(12435), px(7815)});
    MSFlexGrid1->setFont(QFont(QStringLiteral("微软雅黑"), 9));
    MSFlexGrid1->setCols(6);
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setFixedRows(1);
    MSFlexGrid1->setFixedCols(1);
    {
        const QStringList heads = {QStringLiteral("序"), QStringLiteral("开票信息"), QStringLiteral("项目"),
                                   QStringLiteral("金额"), QStringLiteral("备注"), QStringLiteral("票据信息")};
        // A column is as wide as its heading followed by this many blanks, measured in the grid's
        // own font. The first column, for example, has room for its one character and two blanks.
        const int blanks[] = {2, 47, 29, 21, 34, 15};
        platform::ColumnFitter fit(MSFlexGrid1->font());
        for (int c = 0; c < 6; ++c) {
            MSFlexGrid1->setTextMatrix(0, c, heads[c]);
            MSFlexGrid1->setColWidth(c, fit.textTwips(heads[c] + QString(blanks[c], u' ')));
        }
    }
    Picture7->hide();

    // Payer popup.
    Picture8 = new QFrame(this);
    Picture8->setAutoFillBackground(true);
    // Parked outside the window until placePopup moves it onto a cell: its right edge lies at
    // -4000 + 3645 = -355. The size 3645 by 1515 is also the size of the picture PrintTopicture10
    // draws of it.
    place(Picture8, -4000, -2000, 3645, 1515);
    const struct { const char16_t* text; int left, top; } payerWords[] = {
        {u"付款方式", 60, 60}, {u"手机", 1620, 60}, {u"付款方", 60, 420}, {u"证件", 60, 780}};
    for (int i = 0; i < 4; ++i) {
        Label2[size_t(i)] = word(Picture8, QString::fromUtf16(payerWords[i].text), payerWords[i].left, payerWords[i].top);
    }
    Text15[0] = box(Picture8, 840, 60, 735, 0, true);
    Text15[1] = box(Picture8, 2010, 60, 1545);
    Text15[2] = box(Picture8, 660, 420, 2895);
    Text15[3] = box(Picture8, 480, 780, 1275, 0, true);
    Text15[4] = box(Picture8, 1770, 780, 1785);
    for (QLineEdit* e : Text15) e->setStyleSheet(QStringLiteral("background: rgb(227, 230, 255);"));
    // Buttons 0 to 3 belong to the payer popup. The later ones start without a parent because the
    // bill popup does not exist yet; they are moved onto it once it is built.
    for (size_t i = 0; i < Picture9.size(); ++i) Picture9[i] = new QToolButton(i < 4 ? Picture8 : nullptr);
    place(Picture9[2], 1440, 60, 135, 255);
    place(Picture9[3], 1620, 780, 135, 255);
    place(Picture9[0], 2790, 1170, 225, 225);
    place(Picture9[1], 3180, 1170, 225, 225);
    Picture9[0]->setText(QStringLiteral("✓"));
    Picture9[1]->setText(QStringLiteral("✕"));
    Picture9[2]->setArrowType(Qt::DownArrow);
    Picture9[3]->setArrowType(Qt::DownArrow);
    List5 = new platform::ListBox(Picture8);
    List5->addItem(QStringLiteral("0 个人"));
    List5->addItem(QStringLiteral("1 单位"));
    place(List5, 840, 300, 765, 540);
    List5->hide();
    Picture8->hide();

    // Bill popup.
    Picture11 = new QFrame(this);
    Picture11->setAutoFillBackground(true);
    place(Picture11, -4000, -2000, 1725, 1515);
    Label3[1] = word(Picture11, QStringLiteral("票据编号："), 120, 30);
    Label3[0] = word(Picture11, QStringLiteral("实际票据编号："), 120, 600);
    Text17[0] = box(Picture11, 60, 300, 1575, 0, true);
    Text17[1] = box(Picture11, 60, 870, 1575);
    for (QLineEdit* e : Text17) e->setStyleSheet(QStringLiteral("background: rgb(227, 230, 255);"));
    for (size_t i = 4; i < 7; ++i) Picture9[i]->setParent(Picture11);
    place(Picture9[4], 1500, 300, 135, 255);
    place(Picture9[5], 960, 1200, 225, 225);
    place(Picture9[6], 1350, 1200, 225, 225);
    Picture9[4]->setArrowType(Qt::DownArrow);
    Picture9[5]->setText(QStringLiteral("✓"));
    Picture9[6]->setText(QStringLiteral("✕"));
    Picture11->hide();
    List6 = platform::placed<platform::ListBox>(this, area(0, 0, 1605, 2070));
    List6->hide();

    platform::onClick(Command7, this, &frm打印文件导出::Command7_Click);
    platform::onClick(Command6, this, &frm打印文件导出::Command6_Click);
    platform::onClick(Command3, this, &frm打印文件导出::Command3_Click);
    platform::onClick(Command8, this, &frm打印文件导出::Command8_Click);
    platform::onClick(Command2, this, &frm打印文件导出::Command2_Click);
    platform::onClick(Picture3, this, &frm打印文件导出::Picture3_MouseUp);
    platform::onClick(Picture4, this, &frm打印文件导出::Picture4_MouseUp);
    platform::onClick(Picture5, this, &frm打印文件导出::Picture5_MouseUp);
    // The handlers ask the list for its current item instead of taking the clicked one. Choosing a
    // row from code does not raise itemClicked, so code that needs a handler's effect has to call
    // it directly, as LoadBillNumbers does with List4_Click.
    QObject::connect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
    QObject::connect(List2, &QListWidget::itemClicked, this, [this] { List2_Click(); });
    QObject::connect(List3, &QListWidget::itemClicked, this, [this] { List3_Click(); });
    platform::onClick(Command4, this, &frm打印文件导出::Command4_Click);
    platform::onClick(Command5, this, &frm打印文件导出::Command5_Click);
    platform::onClick(Command9, this, &frm打印文件导出::Command9_Click);
    platform::onClick(Command1, this, &frm打印文件导出::Command1_Click);
    // activated comes from a choice the user makes, not from setCurrentIndex. Code that changes
    // the book calls Combo1_Click itself when the count and numbers should follow.
    QObject::connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this] { Combo1_Click(); });
    platform::onClick(Command11, this, &frm打印文件导出::Command11_Click);
    QObject::connect(List4, &QListWidget::itemClicked, this, [this] { List4_Click(); });
    platform::onClick(Command12, this, &frm打印文件导出::Command12_Click);
    QObject::connect(List5, &QListWidget::itemClicked, this, [this] { List5_Click(); });
    QObject::connect(List6, &QListWidget::itemClicked, this, [this] { List6_Click(); });
    platform::onClick(Command10, this, &frm打印文件导出::Command10_Click);
    platform::onClick(Command13, this, &frm打印文件导出::Command13_Click);
    MSFlexGrid1->onClick = [this] { MSFlexGrid1_Click(); };
    MSFlexGrid1->onScroll = [this] { MSFlexGrid1_Scroll(); };
    // These buttons act on a double click. The window watches their events and eventFilter passes
    // on the index of the button that was hit.
    for (QToolButton* b : Picture9) b->installEventFilter(this);

    Form_Load();
}

// ---- Settings (start-up, 保存, 浏览, 设置, 取消) --------------------------------

void frm打印文件导出::Form_Load() {
    Label1[3]->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    try {
        const printexport::Settings s = printexport::readSettings(printexport::settingsPath());
        // The settings are kept by position, so this order has to match the list Command7_Click
        // writes: the third value goes to Text3 and the eighth to Text7. Changing one list without
        // the other would put saved values into the wrong boxes.
        QLineEdit* boxes[] = {Text1[0], Text1[1], Text3, Text4, Text9, Text10, Text11, Text7};
        for (size_t i = 0; i < s.size(); ++i) boxes[i]->setText(s[i]);
    } catch (const std::exception& e) {
        showDescription(e);
    }
    // Without both paths no export is possible, so the settings panel opens by itself. The same
    // happens after settings that could not be read, since the boxes are then still empty.
    if (!Text1[0]->text().isEmpty() && !Text1[1]->text().isEmpty()) {
        Command4->setEnabled(true);
    } else {
        Picture2->show();
        Picture2->raise();
    }
    MSFlexGrid1->setRows(1);
}

// Saves the two paths together with the present contents of the 开票项目, 发票种类, payee, tax office and
// 付款方证件 boxes, which come back at the next start. A failed save returns before the export button
// is enabled. The panel stays open until 取消 is pressed.
void frm打印文件导出::Command7_Click() {
    try {
        printexport::writeSettings(printexport::settingsPath(),
                                   {Text1[0]->text(), Text1[1]->text(), Text3->text(), Text4->text(), Text9->text(),
                                    Text10->text(), Text11->text(), Text7->text()});
    } catch (const std::exception& e) {
        showDescription(e);
        return;
    }
    if (!Text1[0]->text().isEmpty() && !Text1[1]->text().isEmpty()) Command4->setEnabled(true);
}

void frm打印文件导出::Command6_Click() {
    const QString chosen = platform::getOpenFileName(this, QString(), QString(),
                                                     QStringLiteral("Excel 文件|*.xls;*.xlsx|所有文件|*.*|"));
    // A cancelled dialog leaves the box as it was.
    if (!chosen.isEmpty()) Text1[0]->setText(chosen);
}

// The folder is named by choosing a file in it; the file itself is not kept. A cancelled dialog,
// or a choice that yields no folder, leaves the box unchanged.
void frm打印文件导出::Command3_Click() {
    const QString chosen = platform::getOpenFileName(this, QString(), QString(),
                                                     QStringLiteral("Excel 文件|*.xls;*.xlsx|所有文件|*.*|"));
    if (chosen.isEmpty()) return;
    const QString folder = printexport::folderOfChosenFile(chosen);
    if (!folder.isEmpty()) Text1[1]->setText(folder);
}

void frm打印文件导出::Command8_Click() {
    Picture2->show();
    Picture2->raise();
    hideLists();
}

void frm打印文件导出::Command2_Click() {
    Picture2->setHidden(!Picture2->isHidden());
    Picture2->raise();
}

void frm打印文件导出::Form_Click() { hideLists(); }

// Reached by a press on the bare window, which closes the three drop-down lists of the entry
// screen before the base class handles the event.
void frm打印文件导出::mousePressEvent(QMouseEvent* e) {
    Form_Click();
    platform::Form::mousePressEvent(e);
}

// Turns a double click on one of the Picture9 buttons into a call with its index. Returning true
// ends the event there; everything else goes on to the base class.
bool frm打印文件导出::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick)
        for (size_t i = 0; i < Picture9.size(); ++i)
            if (watched == Picture9[i]) {
                Picture9_DblClick(int(i));
                return true;
            }
    return platform::Form::eventFilter(watched, e);
}

void frm打印文件导出::hideLists() {
    List1->hide();
    List2->hide();
    List3->hide();
}

// ---- Drop-down lists -------------------------------------------------------------

void frm打印文件导出::Picture3_MouseUp() { toggle(List1); }
void frm打印文件导出::Picture4_MouseUp() { toggle(List2); }

// List3 serves two boxes, and List3Tag says which: empty means Text7 on the entry screen, "pcl"
// means Text15[3] in the payer popup. The list is moved back under Text7 each time because the
// popup moves it to its own box.
void frm打印文件导出::Picture5_MouseUp() {
    List3->move(Text7->x(), Text7->y() + Text7->height() + 2);
    List3Tag.clear();
    toggle(List3);
}

void frm打印文件导出::List1_Click() {
    if (auto* i = List1->currentItem()) Text4->setText(i->text());
    List1->hide();
}

void frm打印文件导出::List2_Click() {
    if (auto* i = List2->currentItem()) Text3->setText(i->text());
    List2->hide();
}

void frm打印文件导出::List3_Click() {
    // An empty tag sends the choice to the entry screen, any other to the payer popup.
    if (auto* i = List3->currentItem()) (List3Tag.isEmpty() ? Text7 : Text15[3])->setText(i->text());
    List3->hide();
}

// ---- Single export -------------------------------------------------------------------

printexport::SingleInvoice frm打印文件导出::singleInvoice() const {
    // Collects the entry screen as it stands, for the check as well as for the writing. The payee
    // and tax office boxes Text9 to Text11 are not part of what is handed on.
    printexport::SingleInvoice v;
    v.kind = Text4->text();
    v.billingItem = Text3->text();
    v.unit = Option1[0]->isChecked();
    v.mobile = Text5->text();
    v.payerName = Text6->text();
    v.idType = Text7->text();
    v.idNumber = Text8->text();
    v.total = Text14->text();
    v.note = Text13->text();
    for (size_t n = 0; n < 5; ++n) v.details[n] = {Text12[n]->text(), Text12[n + 5]->text(), Text12[n + 10]->text()};
    return v;
}

// checkSingle answers with the text of the problem, and empty text means the entry may be
// exported.
bool frm打印文件导出::数据合法性检查() {
    const QString problem = printexport::checkSingle(singleInvoice());
    if (problem.isEmpty()) return true;
    platform::msgBox(problem);
    return false;
}

// Checks the data, settles ExportFilePath and writes the file, with batchMode() choosing between
// the two kinds at each step. A failed check returns before ExportFilePath changes, so it goes on
// naming the earlier export. The path is a member because opening the file and deleting it at
// completion come later.
bool frm打印文件导出::导出文件() {
    if (batchMode() ? !P数据合法性检查() : !数据合法性检查()) return false;
    // The export reads the path boxes and not the saved settings, so a path that was browsed but
    // not saved already counts.
    const QString folder = Text1[1]->text();
    const QString templatePath = Text1[0]->text();
    ExportFilePath = batchMode() ? printexport::batchExportPath(folder, QDateTime::currentDateTime(), templatePath)
                                 : printexport::singleExportPath(folder, Text6->text(), templatePath);
    // The template's copy is filled beside any earlier print file of this
    // name and takes its place only when whole: a refused template or a
    // failed fill leaves the earlier file as it was.
    return batchMode() ? ToExcel() : To_Excel();
}

bool frm打印文件导出::To_Excel() {
    return writeExport([&] { printexport::writeSingle(Text1[0]->text(), ExportFilePath, singleInvoice()); });
}

// Goes from the cheap checks to the writing: the template exists, it is not a binary workbook, the
// target folder exists or can be made, the data is valid, the file is written. A failure at any of
// these tells the user and returns, so 浏览导出文件 and 处理结束 become available after a first successful
// export and stay so.
void frm打印文件导出::Command4_Click() {
    hideLists();
    Picture2->hide();
    const QString templatePath = Text1[0]->text();
    if (templatePath.isEmpty() || !QFileInfo(templatePath).isFile()) {
        platform::msgBox(QStringLiteral("未找到 ") + templatePath + QStringLiteral(" 模板文件，请核对"));
        return;
    }
    try {
        // A binary (.xls) template cannot be filled: say so before copying it.
        xlsx::refuseLegacyWorkbook(templatePath);
        const QString folder = Text1[1]->text();
        // mkpath also creates missing parent folders, so a saved folder that has been deleted
        // since is made again before the export needs it.
        if (!QDir(folder).exists() && !QDir().mkpath(folder))
            throw platform::RuntimeError(76, QStringLiteral("路径未找到：") + folder);
    } catch (const xlsx::Error& e) {
        platform::msgBox(e.description());
        return;
    } catch (const std::exception& e) {
        showDescription(e);
        return;
    }
    if (!导出文件()) return;
    platform::msgBox(QStringLiteral("打印文件已保存为：") + ExportFilePath + QStringLiteral("\r\n\r\n") +
                     QStringLiteral("您可以在票据打印软件中用该文件打印票据了"));
    Command5->setEnabled(true);
    Command1->setEnabled(true);
}

void frm打印文件导出::Command5_Click() { platform::openWithAssociatedProgram(ExportFilePath); }

void frm打印文件导出::Command9_Click() { unload(); }

// ---- Bill books, numbers and voiding --------------------------------------------------

void frm打印文件导出::Command1_Click() {
    // The completion panel opens only over a list of books that was read; on failure the user has
    // already been told.
    if (!LoadBillBooks()) return;
    Picture6->show();
    Picture6->raise();
}

// Lists the bill books of the session's department, each with its number of free bills as the
// entry's data. Combo1_Click shows that count without another query, and Command12_Click corrects
// it after a void. A read that fails halfway empties the list again instead of leaving part of the
// books.
bool frm打印文件导出::LoadBillBooks() {
    Combo1->clear();
    try {
        for (const printexport::BillBook& b :
             printexport::loadBillBooks(PJLX, PJLXMC, session().SessionDeptCode))
            Combo1->addItemWithData(b.text, b.freeCount);
    } catch (const std::exception& e) {
        errbox::show(e, errbox::Form::SpaceNumbered, platform::programFileTitle());
        Combo1->clear();
        return false;
    }
    // Leaves no book chosen, so that the user has to pick one; Command10_Click refuses to go on
    // while the index is below 0.
    Combo1->setCurrentIndex(-1);
    return true;
}

void frm打印文件导出::Combo1_Click() {
    if (Combo1->currentIndex() < 0) return;
    Label1[7]->setText(QStringLiteral("票据剩余张数：") + QString::number(Combo1->dataAt(Combo1->currentIndex())));
    LoadBillNumbers();
}

// Fills List4 with the free bills of the chosen book and takes the first one as the proposal. A
// book without free bills still returns true, since the read itself worked. On failure the choice
// of the book is undone as well. afterSave is set when a void has just been stored, and changes
// both how the list is read and how an error is worded.
bool frm打印文件导出::LoadBillNumbers(bool afterSave) {
    platform::WaitCursor wait;
    try {
        if (afterSave) db::readAfterSave([&] { listFreeBills(*Combo1, *List4); });
        else listFreeBills(*Combo1, *List4);
        if (List4->count() > 0) {
            // Choosing the row from code raises no click, so the handler is called here to fill
            // Text16 and enable 票据作废.
            List4->setCurrentRow(0);
            List4_Click();
        }
    } catch (const std::exception& e) {
        // The normal cursor comes back before a message box opens, or the wait cursor would stay
        // over a window that expects an answer.
        wait.restore();
        // A book whose numbers could not be read is not left chosen over an
        // empty list, nor with the number chosen before.
        Combo1->setCurrentIndex(-1);
        Label1[7]->setText(QStringLiteral("票据张数："));
        Text16->clear();
        Command12->setEnabled(false);
        // After a void the list follows a change that was saved: the box
        // must not say that it was not.
        if (afterSave)
            errbox::showAfterSaved(e, errbox::Form::DescriptionOnly, QString(),
                                   QStringLiteral("票据编号没有列出，请重新选择票据簿。"));
        else showDescription(e);
        return false;
    }
    return true;
}

// Loads the free bills that Command10_Click deals out to the batch and that the bill popup offers.
// An empty book is not a failure: the result is true, and the caller finds out that there is
// nothing to deal.
bool frm打印文件导出::LoadBatchBillNumbers() {
    platform::WaitCursor wait;
    try {
        // Noted at loading time because Combo1 can move on to another book while List6 still holds
        // these bills. takeBatchBill and 票据冲突 take the book from here.
        List6Book = printexport::bookOf(Combo1->currentText());
        listFreeBills(*Combo1, *List6);
        if (List6->count() == 0) {
            List6Tag = QStringLiteral("-1");
        } else {
            List6->setCurrentRow(0);
            takeBatchBill(0);
            List6Tag = QStringLiteral("0");
        }
    } catch (const std::exception& e) {
        showDescription(e);
        return false;
    }
    return true;
}

void frm打印文件导出::Command11_Click() {
    // List4 is a child of the window while Text16 lies on Picture6, so the positions of both are
    // added to find the spot below the box.
    List4->move(Picture6->x() + Text16->x(), Picture6->y() + Text16->y() + Text16->height() + 1);
    toggle(List4);
}

void frm打印文件导出::List4_Click() {
    if (auto* i = List4->currentItem()) Text16->setText(i->text());
    List4->hide();
    Command12->setEnabled(true);
}

// Voids the bill chosen in List4 after a confirmation. If another user has taken it meanwhile,
// nothing was voided, but the list is still read again, as its contents are out of date in both
// cases. Any other error returns at once and leaves list and count as they were.
void frm打印文件导出::Command12_Click() {
    const int row = List4->currentRow();
    if (row < 0) {
        platform::msgBox(QStringLiteral("请选择票据"));
        return;
    }
    if (platform::msgBox(QStringLiteral("确定要作废 ") + Text16->text() + QStringLiteral(" 这张票据？"),
                         platform::Buttons::YesNo) != platform::Answer::Yes)
        return;
    // Passed on to LoadBillNumbers, so that an error while reading the list is reported as
    // following a saved change only when there was one.
    bool voided = true;
    try {
        printexport::voidMisprinted(List4->dataAt(row), List4->textAt(row), session().SessionUserCode,
                                    QDateTime::currentDateTime());
    } catch (const printexport::BillTaken& e) {
        // Someone else used the bill: the list shows what is free now.
        voided = false;
        platform::msgBox(e.message());
    } catch (const std::exception& e) {
        showDescription(e);
        return;
    }
    // A count from a list that could not be read would be no count.
    if (!LoadBillNumbers(voided)) return;
    // The count stored with the book is replaced by the length of the list just read: a book that
    // had 12 free bills shows 11 after one void, if nobody else used any meanwhile.
    if (Combo1->currentIndex() >= 0) {
        Combo1->setDataAt(Combo1->currentIndex(), List4->count());
        Label1[7]->setText(QStringLiteral("票据剩余张数：") + QString::number(List4->count()));
    }
    // LoadBillNumbers has just proposed the next free number and enabled the button. Both are
    // undone here, so that a further void begins with a new choice from the list.
    Text16->clear();
    Command12->setEnabled(false);
}

// ---- Batch mode -------------------------------------------------------------------------

void frm打印文件导出::activate() {
    // Outside batch mode there is nothing to prepare. In batch mode each call rebuilds the grid
    // from the records and sets the dealing of bills back to the first invoice in row 1.
    if (!batchMode()) return;
    Picture7->show();
    Picture7->raise();
    BatchResumeRow = 1;
    try {
        printexport::buildBatchGrid(*MSFlexGrid1, batchPrintRecords());
        // A block of five rows shows the pictures, 1515 twips high.
        for (int r = 1; r < MSFlexGrid1->rows(); ++r) MSFlexGrid1->setRowHeight(r, 303);
        const int n = batchPrintRecords().count();
        for (int i = 1; i <= n; ++i) {
            // The payer popup's boxes are the source of the drawing even while the popup is
            // hidden, so they are filled for each record before PrintTopicture10 runs. Records
            // count from 1.
            DataToPicture8(i);
            PrintTopicture10();
            pictureInCell(*MSFlexGrid1, printexport::blockFirstRow(i), 1, Picture10);
        }
    } catch (const std::exception& e) {
        showDescription(e);
    }
}

// Copies record n into the payer popup. The counterpart is case 0 of Picture9_DblClick, which
// writes the same five fields back.
void frm打印文件导出::DataToPicture8(int n) {
    const printexport::BatchPrintRecord& r = batchPrintRecords().at(n);
    Text15[0]->setText(r.PayerType);
    Text15[1]->setText(r.PayerMobile);
    Text15[2]->setText(r.PayerName);
    Text15[3]->setText(r.PayerIdType);
    Text15[4]->setText(r.PayerIdNumber);
}

// The two boxes show the bill numbers, while Text17Tag and Text17Book carry the bill's id and book
// alongside, unseen. All four return to the record together when the popup is confirmed, so a
// number keeps the id and book it came with.
void frm打印文件导出::DataToPicture11(int n) {
    const printexport::BatchPrintRecord& r = batchPrintRecords().at(n);
    Text17[0]->setText(r.BillNo);
    Text17Tag = r.BillId;
    Text17Book = r.BillBookNo;
    Text17[1]->setText(r.ActualBillNo);
}

namespace {

// A popup drawn as a picture: its words, then its values in teal, each at
// its control's place (twips) + 225 down to the text's top.
QImage drawPopup(int widthTwips, int heightTwips, const QFont& font, const QColor& fore,
                 const std::vector<std::pair<QPoint, QString>>& words,
                 const std::vector<std::pair<QPoint, QString>>& values) {
    QImage img(px(widthTwips), px(heightTwips), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    // drawText places text by its baseline, whereas the positions given are tops; adding the
    // ascent turns one into the other.
    const int ascent = QFontMetrics(font).ascent();
    p.setPen(fore);
    for (const auto& [at, text] : words) p.drawText(px(at.x()), px(at.y()) + ascent, text);
    p.setPen(QColor(0, 128, 128));
    for (const auto& [at, text] : values) p.drawText(px(at.x()), px(at.y()) + ascent, text);
    return img;
}

}  // namespace

void frm打印文件导出::PrintTopicture10() {
    std::vector<std::pair<QPoint, QString>> words, values;
    // These positions repeat those of the popup's labels and boxes in the constructor, in the same
    // order, so that the picture in the cell looks like the popup that opens over it.
    const int lefts[] = {60, 1620, 60, 60};
    const int tops[] = {60, 60, 420, 780};
    for (int i = 0; i < 4; ++i) words.push_back({QPoint(lefts[i], tops[i] + 225), Label2[size_t(i)]->text()});
    const int valueLefts[] = {840, 2010, 660, 480, 1770};
    // Five values share four rows. std::min(i, 3) puts the fifth on the row of the fourth: the
    // type of identity paper stands at 480 and its number at 1770, both at 780 twips down.
    for (int i = 0; i < 5; ++i)
        values.push_back({QPoint(valueLefts[i], tops[std::min(i, 3)] + 225), Text15[size_t(i)]->text()});
    Picture10 = drawPopup(3645, 1515, font(), palette().color(QPalette::WindowText), words, values);
}

// Draws whatever the two Text17 boxes hold, so a caller fills them first. Command10_Click does
// this for each invoice without opening the popup.
void frm打印文件导出::PrintTopicture12() {
    Picture12 = drawPopup(1725, 1515, font(), palette().color(QPalette::WindowText),
                          {{QPoint(120, 600 + 225), Label3[0]->text()}, {QPoint(120, 30 + 225), Label3[1]->text()}},
                          {{QPoint(60, 300 + 225), Text17[0]->text()}, {QPoint(60, 870 + 225), Text17[1]->text()}});
}

// Lays a popup over a grid cell. The cell is made current first, because cellLeft and cellTop take
// no cell and speak of the current one. The popup is a child of the window, so the offsets of the
// panel and of the grid inside it are added.
void frm打印文件导出::placePopup(QWidget* popup, int row, int col) {
    MSFlexGrid1->setRow(row);
    MSFlexGrid1->setCol(col);
    popup->move(Picture7->x() + MSFlexGrid1->x() + px(MSFlexGrid1->cellLeft()),
                Picture7->y() + MSFlexGrid1->y() + px(MSFlexGrid1->cellTop()));
    popup->show();
    popup->raise();
}

// Opens the popup that suits the clicked column and the stage of the work. Before the bills are
// dealt out, the payer column can be edited; afterwards, once Picture7Tag is "pclok", the bill
// column can. The invoice number comes from column 0 of the clicked row, and text that is no
// number gives 0 and is ignored. The popup is placed at the first row of the invoice's block,
// whichever of its rows was hit.
void frm打印文件导出::MSFlexGrid1_Click() {
    List3->hide();
    List5->hide();
    List6->hide();
    const int col = MSFlexGrid1->col();
    const int n = MSFlexGrid1->textMatrix(MSFlexGrid1->row(), 0).toInt();
    if (n < 1) return;
    try {
        if (col == 1 && Picture7Tag != u"pclok") {
            DataToPicture8(n);
            // Remembers which record the popup belongs to; the ✓ button writes to this record, not
            // to the grid's current row.
            Picture8Tag = QString::number(n);
            placePopup(Picture8, printexport::blockFirstRow(n), 1);
        } else if (col == 5 && Picture7Tag == u"pclok") {
            DataToPicture11(n);
            Picture11Tag = QString::number(n);
            placePopup(Picture11, printexport::blockFirstRow(n), 5);
        }
    } catch (const std::exception& e) {
        showDescription(e);
    }
}

void frm打印文件导出::MSFlexGrid1_Scroll() {
    // The popups and lists stand at fixed places in the window and do not move with the cells, so
    // they are closed. What was typed into an open popup is not written to its record.
    for (QWidget* w : std::initializer_list<QWidget*>{Picture8, Picture11, List3, List5, List6}) w->hide();
}

// Handles the seven popup buttons. In the payer popup 0 confirms, 1 cancels, 2 opens the payer
// types and 3 the identity papers; in the bill popup 4 opens the free bills, 5 confirms and 6
// cancels. The record's number comes from the tag set when the popup was opened. Confirming stores
// the boxes in the record and then redraws the cell, so that the picture agrees with the record.
void frm打印文件导出::Picture9_DblClick(int index) {
    try {
        if (index <= 3) {
            const int n = Picture8Tag.toInt();
            switch (index) {
            case 0: {
                printexport::BatchPrintRecord& r = batchPrintRecords().at(n);
                r.PayerType = Text15[0]->text();
                r.PayerMobile = Text15[1]->text();
                r.PayerName = Text15[2]->text();
                r.PayerIdType = Text15[3]->text();
                r.PayerIdNumber = Text15[4]->text();
                PrintTopicture10();
                pictureInCell(*MSFlexGrid1, printexport::blockFirstRow(n), 1, Picture10);
                Picture8->hide();
                break;
            }
            case 1: Picture8->hide(); break;
            case 2:
                List3->hide();
                toggle(List5);
                break;
            case 3:
                List5->hide();
                List3->move(Picture8->x() + Text15[3]->x(), Picture8->y() + Text15[3]->y() + px(255));
                toggle(List3);
                // Sends the next choice in List3 to the payer popup; Picture5_MouseUp clears the
                // tag again for the entry screen.
                List3Tag = QStringLiteral("pcl");
                break;
            }
            return;
        }
        const int n = Picture11Tag.toInt();
        switch (index) {
        case 4: {
            const int left = Picture11->x() + Text17[0]->x();
            int top = Picture11->y() + Text17[0]->y() + px(255);
            // A list that would reach below the batch panel opens above the box instead. The panel
            // ends at 480 + 7815 = 8295 twips and the list is 2070 high, so this happens when its
            // top would lie below about 6225.
            if (top + List6->height() > Picture7->y() + Picture7->height())
                top = Picture11->y() + Text17[0]->y() - List6->height();
            List6->move(left, top);
            toggle(List6);
            break;
        }
        case 5: {
            printexport::BatchPrintRecord& r = batchPrintRecords().at(n);
            r.BillNo = Text17[0]->text();
            r.ActualBillNo = Text17[1]->text();
            r.BillId = Text17Tag;
            // The book of the bill in the popup, which need not be the book
            // chosen now.
            r.BillBookNo = Text17Book;
            PrintTopicture12();
            pictureInCell(*MSFlexGrid1, printexport::blockFirstRow(n), 5, Picture12);
            Picture11->hide();
            break;
        }
        case 6:
            Picture11->hide();
            List6->hide();
            break;
        }
    } catch (const std::exception& e) {
        showDescription(e);
    }
}

void frm打印文件导出::List5_Click() {
    if (auto* i = List5->currentItem()) Text15[0]->setText(i->text());
    List5->hide();
}

// Sets number, id and book of the popup's bill in one go, so that they cannot come from different
// bills. The record itself is left alone until the popup is confirmed.
void frm打印文件导出::takeBatchBill(int index) {
    Text17[0]->setText(List6->textAt(index));
    Text17Tag = QString::number(List6->dataAt(index));
    Text17Book = List6Book;
}

bool frm打印文件导出::票据冲突(const QString& number) {
    // A bill is its book and its number: the same number in another book is
    // another bill. The list offers the bills of the book it was loaded
    // from, which need not be the book chosen now.
    const QString& book = List6Book;
    // The invoice whose popup is open is passed over, so its own bill may be chosen again. With
    // invoice 3 open, a number held by invoice 3 is accepted, while the same number of the same
    // book held by invoice 1 is a conflict.
    const int open = Picture11Tag.toInt();
    const printexport::BatchPrintRecords& records = batchPrintRecords();
    for (int i = 1; i <= records.count(); ++i) {
        if (i == open) continue;
        const printexport::BatchPrintRecord& r = records.at(i);
        if (r.BillNo == number && r.BillBookNo == book) return true;
    }
    return false;
}

// Takes the clicked bill into the popup unless another invoice of the batch holds it. After a
// conflict the list stays open, so that a different number can be picked straight away.
void frm打印文件导出::List6_Click() {
    const int row = List6->currentRow();
    if (row < 0) return;
    try {
        if (票据冲突(List6->textAt(row))) {
            platform::msgBox(List6->textAt(row) + QStringLiteral("号票据已经被选择，请选择其他编号票据"));
            return;
        }
    } catch (const std::exception& e) {
        showDescription(e);
        return;
    }
    takeBatchBill(row);
    List6->hide();
}

// The batch counterpart of 数据合法性检查. An error thrown by the check counts as a failed check: the
// user is told, and the false stops the export before a path is set or a file written.
bool frm打印文件导出::P数据合法性检查() {
    QString problem;
    try {
        problem = printexport::checkBatch(Text3->text(), Text4->text(), batchPrintRecords(), *MSFlexGrid1);
    } catch (const std::exception& e) {
        showDescription(e);
        return false;
    }
    if (problem.isEmpty()) return true;
    platform::msgBox(problem);
    return false;
}

bool frm打印文件导出::ToExcel() {
    return writeExport([&] {
        printexport::writeBatch(Text1[0]->text(), ExportFilePath, Text4->text(), batchPrintRecords(), *MSFlexGrid1);
    });
}

// ---- Print completion ---------------------------------------------------------------------

void frm打印文件导出::handBack(const QString& key) {
    // As the other bill printers hand their key back: to the receipt window
    // that opened this one.
    if (tag == u"前台收款") {
        receipts::handBackBillKey(key);
    }
    else if (tag == u"装修登记" && renovationHandBack) renovationHandBack(key);
}

namespace {

// The completion's one connection: closed and opened again as the shared
// connection string gives it, as every completion starts afresh.
void reconnect() {
    db::Connection& c = db::Connection::shared();
    // A connection with a transaction under way is left as it is, because closing it would break
    // that transaction off.
    if (!c.inTransaction()) c.reopen();
}

// Deletes the export file once the bills are recorded; false (the user was
// told) while it cannot be deleted.
bool deleteExportFile(const QString& path) {
    // No path, or a file that is already gone, counts as deleted, so completion can go on.
    // remove() is tried only on a file that exists, and its failure is what brings up the message.
    if (path.isEmpty() || !QFile::exists(path) || QFile::remove(path)) return true;
    platform::msgBox(QStringLiteral("导出的打印文件打开之中，无法删除，请先关闭") + path);
    return false;
}

}  // namespace

// In batch mode this deals the free bills of the chosen book out to the invoices in the grid and
// stores nothing in the database; Command13_Click records them later. Otherwise it completes the
// single invoice: the chosen bill is recorded, the export file deleted, the key handed back and
// the window closed. Both ways need a chosen book.
void frm打印文件导出::Command10_Click() {
    if (Combo1->currentIndex() < 0) {
        platform::msgBox(QStringLiteral("请选择票据簿"));
        return;
    }
    try {
        if (batchMode()) {
            // Without the free bills every invoice would seem to have run
            // out of them.
            if (!LoadBatchBillNumbers()) return;
            // From now on a click in the grid opens the bill popup in place of the payer popup.
            Picture7Tag = QStringLiteral("pclok");
            Picture6->hide();
            int k = 0;
            // The invoices before the resume row keep their bills: none of
            // those is given out again, though the book still lists it free.
            const std::set<qint64> held =
                printexport::billsHeldBefore(batchPrintRecords(), (BatchResumeRow + 4) / 5);
            // One step per invoice, as each block is five rows high. With three invoices at rows
            // 1, 6 and 11 and two free bills, rows 1 and 6 are served; at row 11 the list is used
            // up, so BatchResumeRow becomes 11 and the panel returns for another book. The next
            // run begins there, and (11 + 4) / 5 = 3 makes the bills of invoices 1 and 2 count as
            // held.
            for (int r = BatchResumeRow; r < MSFlexGrid1->rows(); r += 5) {
                const int n = MSFlexGrid1->textMatrix(r, 0).toInt();
                while (k < List6->count() && held.count(List6->dataAt(k))) ++k;
                if (k >= List6->count()) {
                    BatchResumeRow = r;
                    platform::msgBox(Combo1->currentText() + QStringLiteral(" 的票据已经用完，请选择另外的票据簿"));
                    Picture6->show();
                    Picture6->raise();
                    // Proposes the next book, if there is one. setCurrentIndex does not raise
                    // activated, so Combo1_Click is called to bring up its count and numbers.
                    if (Combo1->currentIndex() < Combo1->count() - 1) {
                        Combo1->setCurrentIndex(Combo1->currentIndex() + 1);
                        Combo1_Click();
                    }
                    return;
                }
                // The popup's boxes are filled because PrintTopicture12 draws from them. The
                // record is written separately below, and its actual number starts empty.
                Text17[0]->setText(List6->textAt(k));
                Text17[1]->clear();
                PrintTopicture12();
                pictureInCell(*MSFlexGrid1, r, 5, Picture12);
                printexport::BatchPrintRecord& rec = batchPrintRecords().at(n);
                rec.BillNo = List6->textAt(k);
                rec.ActualBillNo.clear();
                rec.BillId = QString::number(List6->dataAt(k));
                rec.BillBookNo = List6Book;
                ++k;
            }
            return;
        }

        const int row = List4->currentRow();
        if (row < 0) {
            platform::msgBox(QStringLiteral("请选择票据"));
            return;
        }
        reconnect();
        // The bill is recorded before the file goes: a failed record keeps
        // the file for another try.
        const qint64 id = List4->dataAt(row);
        const QString number = printexport::recordPrinted(id, Text2->text());
        if (!deleteExportFile(ExportFilePath)) return;
        // The key is built from the number recordPrinted gave back, not from the text in the list.
        handBack(printexport::billKey(Combo1->currentText(), number, id));
        platform::msgBox(QStringLiteral("打印处理完成！"));
        unload();
    } catch (const printexport::BillTaken& e) {
        platform::msgBox(e.message());
    } catch (const std::exception& e) {
        showDescription(e);
    }
}

// Finishes the batch: the bills dealt out are checked, recorded in one call, and then the export
// file is deleted. A problem found by the check stops everything before the database is touched.
// An empty batch skips the recording but still clears the file and closes the window.
void frm打印文件导出::Command13_Click() {
    try {
        const printexport::BatchPrintRecords& records = batchPrintRecords();
        const int n = records.count();
        if (const QString problem = printexport::checkBatchBills(records); !problem.isEmpty()) {
            platform::msgBox(problem);
            return;
        }
        reconnect();
        if (n > 0) printexport::recordBatch(records);
        if (!deleteExportFile(ExportFilePath)) return;
        // Many bills have no single key, so the opener gets this fixed text where a single invoice
        // would hand back its bill key.
        handBack(QStringLiteral("批处理完成"));
        platform::msgBox(QStringLiteral("打印处理完成！"));
        unload();
    } catch (const printexport::BillTaken& e) {
        platform::msgBox(e.message());
    } catch (const std::exception& e) {
        errbox::show(e, errbox::Form::SpaceNumbered);
    }
}
