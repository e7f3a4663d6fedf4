#include "bills/frm自定义票据打印.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

#include "bills/bill_register.h"
#include "bills/bill_render.h"
#include "common/connection_procs.h"
#include "common/error_box.h"
#include "common/session.h"
#include "db/connection.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/fit_text.h"
#include "platform/fonts.h"
#include "platform/msgbox.h"
#include "receipts/bill_choice.h"
#include "receipts/frm合同收款.h"
#include "receipts/receipt_records.h"
#include "receipts/window_support.h"

using namespace bills;
using platform::Answer;
using platform::Buttons;

namespace {

constexpr double kPxPerMm = 96.0 / 25.4;
const QString kReceiptMode = QStringLiteral("前台收款");
const QString kPrint = QStringLiteral("打印");
const QString kReprint = QStringLiteral("重新打印");
const QString kListNotRead = QStringLiteral("票据编号没有列出，请重新选择票据簿。");
// How often a void is tried when the server cannot be reached.
constexpr int kVoidAttempts = 3;

int px(double mm) { return int(std::lround(mm * kPxPerMm)); }

// The preview canvas: the template's ruled lines are painted on it; its
// labels and boxes are child widgets.
class BillCanvas : public QWidget {
public:
    using QWidget::QWidget;
    QList<TemplateLine> lines;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (const TemplateLine& l : lines) {
            p.setPen(QPen(palette().windowText().color(), l.width));
            p.drawLine(QPointF(l.x1 * kPxPerMm, l.y1 * kPxPerMm), QPointF(l.x2 * kPxPerMm, l.y2 * kPxPerMm));
        }
    }
};

QFont fontOf(const platform::PrintFont& f) { return platform::makeFont(f.name, f.size, f.bold); }

QString printerName() {
    const platform::PrinterSetup setup = platform::currentPrinterSetup();
    if (!setup.pdfPath.isEmpty()) return setup.pdfPath;
    const QString chosen = setup.printerName;
    return chosen.isEmpty() ? QPrinterInfo::defaultPrinterName() : chosen;
}


}  // namespace

namespace bills {

void openTemplatePrinter(const receipts::TemplatePrint& print, std::function<void()> endProgram) {
    auto& w = platform::form<frm自定义票据打印>();
    w.endProgram = std::move(endProgram);
    w.tag = kReceiptMode;
    w.receipt = print.bill;
    if (print.code == receipts::BookTemplate) {
        w.setPanel6(print.billTypeText);
        w.Command4->setVisible(true);
        w.Command4->setEnabled(true);
        w.Command1->setEnabled(false);
    }
    w.showModal();
    // The window is unloaded whenever it closes, so each bill starts afresh.
    platform::unloadForm<frm自定义票据打印>();
}

}  // namespace bills

frm自定义票据打印::frm自定义票据打印() {
    setWindowTitle(QStringLiteral("自定义票据打印"));
    resize(1024, 700);
    setWindowState(Qt::WindowMaximized);

    Picture1 = new QFrame(this);
    Picture1->setAutoFillBackground(true);
    Picture1->setBackgroundRole(QPalette::Dark);
    auto* canvas = new BillCanvas(Picture1);
    canvas->setAutoFillBackground(true);
    canvas->setBackgroundRole(QPalette::Base);
    Picture2 = canvas;
    HScroll1 = new QScrollBar(Qt::Horizontal, Picture1);
    VScroll1 = new QScrollBar(Qt::Vertical, Picture1);
    HScroll1->setEnabled(false);
    VScroll1->setEnabled(false);
    QObject::connect(HScroll1, &QScrollBar::valueChanged, this, [this](int v) { Picture2->move(-px(v), Picture2->y()); });
    QObject::connect(VScroll1, &QScrollBar::valueChanged, this, [this](int v) { Picture2->move(Picture2->x(), -px(v)); });

    Picture3 = new QFrame(this);
    Picture3->setFixedHeight(44);
    Command4 = new QPushButton(QStringLiteral("票据选择"), Picture3);
    Command3 = new QPushButton(QStringLiteral("选择打印机"), Picture3);
    Command1 = new QPushButton(kPrint, Picture3);
    Command2 = new QPushButton(QStringLiteral("退出"), Picture3);
    Label2 = platform::placed<QLabel>(Picture3, {8, 12, 400, 20});
    int x = 440;
    for (QPushButton* b : {Command4, Command3, Command1, Command2}) {
        b->setGeometry(x, 6, 100, 32);
        x += 108;
    }
    Command4->setVisible(false);
    Command1->setEnabled(false);

    Picture4 = platform::hiddenPanel(this, QFrame::Box);
    Picture4->resize(300, 150);
    platform::placed<QLabel>(QStringLiteral("请选择票据编号"), Picture4, {8, 6, 280, 20});
    platform::placed<QLabel>(QStringLiteral("票据簿编号"), Picture4, {8, 34, 80, 24});
    platform::placed<QLabel>(QStringLiteral("票据编号"), Picture4, {8, 66, 80, 24});
    Combo1 = platform::placed<platform::ComboBox>(Picture4, {92, 34, 196, 24});
    Combo2 = platform::placed<platform::ComboBox>(Picture4, {92, 66, 196, 24});
    Command5 = platform::placed<QPushButton>(QStringLiteral("确定"), Picture4, {92, 106, 90, 30});
    Command6 = platform::placed<QPushButton>(QStringLiteral("作废票据"), Picture4, {196, 106, 90, 30});
    Command6->setVisible(false);
    Command6->setEnabled(false);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    for (QLabel*& panel : StatusPanels) {
        panel = new QLabel(StatusBar1);
        StatusBar1->addWidget(panel, 1);
    }

    platform::onClick(Command1, this, &frm自定义票据打印::Command1_Click);
    platform::onClick(Command2, this, &frm自定义票据打印::Command2_Click);
    platform::onClick(Command3, this, &frm自定义票据打印::Command3_Click);
    platform::onClick(Command4, this, &frm自定义票据打印::Command4_Click);
    platform::onClick(Command5, this, &frm自定义票据打印::Command5_Click);
    platform::onClick(Command6, this, &frm自定义票据打印::Command6_Click);
    QObject::connect(Combo1, &QComboBox::activated, this, [this](int) { Combo1_Click(); });
    QObject::connect(Combo2, &QComboBox::activated, this, [this](int) { Combo2_Click(); });

    // Form.Load
    Label2->setText(QStringLiteral("所选打印机：") + printerName());
}

QString frm自定义票据打印::panel6() const { return StatusPanels[5]->text(); }
void frm自定义票据打印::setPanel6(const QString& text) { StatusPanels[5]->setText(text); }

void frm自定义票据打印::showError(const std::exception& e) { errbox::show(e, errbox::Form::DescriptionOnly); }

// ---------------------------------------------------------------- opening

void frm自定义票据打印::showEvent(QShowEvent* e) {
    platform::Form::showEvent(e);
    if (activated_) return;
    activated_ = true;
    // Opened half-read, the window would offer a bill it could not number
    // or fill: it closes, its box having said why.
    if (!activated()) unload();
}

void frm自定义票据打印::activate() { activated(); }

bool frm自定义票据打印::activated() {
    if (!panel6().isEmpty() && !票据簿列表()) return false;
    if (tag == kReceiptMode && !获取前台收款数据()) return false;
    if (panel6().isEmpty() && !blocked_) Command1->setEnabled(true);
    return true;
}

bool frm自定义票据打印::获取前台收款数据() {
    // Until a template is loaded and filled there is nothing that could be
    // printed: an empty page would still take a bill number.
    blocked_ = true;
    if (!receipt) return true;
    try {
        const ReceiptBill& r = *receipt;
        values = valuesOf(r);
        const std::optional<BillTemplate> t =
            loadBillTemplate(templateNameOf(r.billTypeText), session().SessionDeptCode, !panel6().isEmpty());
        if (!t) {
            platform::msgBox(QStringLiteral("没有找到自定义票据格式设置"));
            Command1->setEnabled(false);
            return true;
        }
        TemplatePrefix = t->prefix;
        BookManaged = t->bookManaged;
        sheet = sheetOf(*t);
        buildCanvas(*t);
        const bool complete = fillRows(sheet, r, values);
        if (!complete) {
            showSheet();
            platform::msgBox(QStringLiteral("您所选择的自定义票据格式的行数少于应打票据的行数，请重新选择自定义票据格式"));
            Command1->setEnabled(false);
        }
        fillHeaders(sheet, r, values, session().SessionUserName);
        showSheet();
        showChosenNumber();
        blocked_ = !complete;
    } catch (const std::exception& e) {
        Command1->setEnabled(false);
        showError(e);
        return false;
    }
    return true;
}

bool frm自定义票据打印::loadTemplate(const QString& name) {
    blocked_ = true;
    const std::optional<BillTemplate> t = loadBillTemplate(name, session().SessionDeptCode, !panel6().isEmpty());
    if (!t) {
        platform::msgBox(QStringLiteral("没有找到自定义票据格式设置"));
        Command1->setEnabled(false);
        return false;
    }
    TemplatePrefix = t->prefix;
    BookManaged = t->bookManaged;
    sheet = sheetOf(*t);
    buildCanvas(*t);
    showSheet();
    blocked_ = false;
    return true;
}

void frm自定义票据打印::获取装修票据数据() {
    try {
        values = BillValues();
        values.paymentMethod = QStringLiteral("现金");
        loadTemplate(Picture3->property("tag").toString());
    } catch (const std::exception& e) {
        Command1->setEnabled(false);
        showError(e);
    }
}

void frm自定义票据打印::获取调换票处理数据(const ExchangeBill& source) { fillFromExchange(source); }

void frm自定义票据打印::获取内换票处理数据(const ExchangeBill& source) { fillFromExchange(source); }

void frm自定义票据打印::fillFromExchange(const ExchangeBill& source) {
    try {
        if (!loadTemplate(source.templateName)) return;
        const bool complete =
            fillExchange(sheet, source, values, session().SessionUserName, QDate::currentDate());
        showSheet();
        if (!complete) {
            platform::msgBox(QStringLiteral("您所选择的自定义票据格式的行数少于应打票据的行数，请重新选择自定义票据格式"));
            Command1->setEnabled(false);
            blocked_ = true;
        }
    } catch (const std::exception& e) {
        blocked_ = true;
        Command1->setEnabled(false);
        showError(e);
    }
}

void frm自定义票据打印::buildCanvas(const BillTemplate& t) {
    auto* canvas = static_cast<BillCanvas*>(Picture2);
    canvas->lines = t.lines;
    canvas->resize(px(t.width), px(t.height));
    for (const TemplateText& text : t.texts) {
        auto* label = new QLabel(text.text, canvas);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setFont(fontOf(text.font));
        label->move(px(text.left), px(text.top));
        label->adjustSize();
        label->show();
    }
    for (const BillBox& b : sheet.boxes) {
        auto* box = new QLineEdit(canvas);
        const QFont font = fontOf(b.field.font);
        box->setFont(font);
        box->setFrame(false);
        box->setFocusPolicy(Qt::ClickFocus);
        box->setStyleSheet(QStringLiteral("background: rgb(210,234,236); color: rgb(0,0,255);"));
        // About 1.17 times a line of the field's font.
        const double heightMm = QFontMetricsF(font).height() * 1.1666 / kPxPerMm;
        box->setGeometry(px(b.field.left), px(b.field.top), px(b.field.width), std::max(1, px(heightMm)));
        box->setAlignment(previewRightAligned(b.field.family) ? Qt::AlignRight : Qt::AlignLeft);
        box->setProperty("tag", b.field.family == Family::Header ? QVariant(b.field.key) : QVariant(b.field.row));
        // The number box shows its number whole, whatever the template's width.
        if (b.field.family == Family::Header && b.field.key == u"票据编号") {
            platform::growWithText(*box);
        } else {
            const int i = int(boxes.size());
            QObject::connect(box, &QLineEdit::textChanged, this, [this, i] { showFitted(i); });
            QObject::connect(box, &QLineEdit::editingFinished, this, [this, i] { showFitted(i); });
        }
        box->show();
        boxes << box;
    }
    // Placed once, at the window's opening size; the scroll bars move it.
    const double innerW = Picture1->width() / kPxPerMm, innerH = Picture1->height() / kPxPerMm;
    const double barW = VScroll1->width() / kPxPerMm, barH = HScroll1->height() / kPxPerMm;
    const auto place = [](double inner, double bar, double size, QScrollBar* s) {
        if (inner - bar >= size) {
            s->setEnabled(false);
            return (inner - size) / 2;
        }
        s->setEnabled(true);
        s->setRange(0, int(std::lround(size - inner)));
        s->setValue(0);
        return 0.0;
    };
    const double left = place(innerW, barW, t.width, HScroll1);
    const double top = place(innerH, barH, t.height, VScroll1);
    canvas->move(px(left), px(top));
    canvas->update();
}

void frm自定义票据打印::showSheet() {
    for (int i = 0; i < boxes.size() && i < sheet.boxes.size(); ++i) {
        if (sheet.boxes[i].rightAligned) boxes[i]->setAlignment(Qt::AlignRight);
        boxes[i]->setText(sheet.boxes[i].text);
        showFitted(i);
    }
}

// The box shows its text as the bill prints it: in the size the printed bill
// sets it in. A figure that fits is shown whole (the box takes the few pixels
// its own margins need); one that does not is marked, since the bill will not
// print it; another text keeps its beginning in view. What is not shown
// whole reads whole in the tooltip.
void frm自定义票据打印::showFitted(int i) {
    if (i >= boxes.size() || i >= sheet.boxes.size()) return;
    QLineEdit* box = boxes[i];
    BillBox b = sheet.boxes[i];
    if (b.field.family == Family::Header && b.field.key == u"票据编号") return;
    b.text = box->text();
    const bills::BoxFit fit = bills::fitBoxOnScreen(b);
    const bool marked = fit.refused();
    // The mark in the box's own size: legible, where the figure is not.
    box->setFont(fontOf(marked ? b.field.font : fit.font));
    QRect at(px(b.field.left), px(b.field.top), px(b.field.width), box->height());
    if (fit.fits) {
        const int need = platform::lineEditWidthFor(*box, b.text);
        if (need > at.width()) {
            if (box->alignment() & Qt::AlignRight) at.setLeft(at.right() + 1 - need);
            else at.setWidth(need);
        }
    }
    box->setGeometry(at);
    platform::markNotFitting(*box, marked);
    box->setToolTip(fit.fits ? QString() : b.text);
    // While the user types, the cursor stays where it is.
    if (!fit.fits && !box->hasFocus()) box->setCursorPosition(0);
}

// The placeholder stands only for a number the program has yet to make: a
// bill of a book shows, and prints, the number chosen for it.
void frm自定义票据打印::showChosenNumber() {
    if (!BookManaged || BillNumber.isEmpty()) return;
    setHeader(sheet, QStringLiteral("票据编号"), BillNumber);
    showSheet();
}

void frm自定义票据打印::takeTypedTexts() {
    for (int i = 0; i < boxes.size() && i < sheet.boxes.size(); ++i) sheet.boxes[i].text = boxes[i]->text();
}

// ---------------------------------------------------------------- bill books

bool frm自定义票据打印::票据簿列表() {
    try {
        const QString type = panel6();
        Combo1->clear();
        Combo2->clear();
        for (const QString& book :
             receipts::openBillBooks(receipts::typeKey(type), receipts::typeName(type), session().SessionDeptCode))
            Combo1->addItemWithData(book);
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
    if (Combo1->count() == 0) return true;
    Combo1->setCurrentIndex(0);
    return ListUnusedBillNumbers();
}

void frm自定义票据打印::Combo1_Click() { ListUnusedBillNumbers(); }

bool frm自定义票据打印::ListUnusedBillNumbers(bool afterVoid) {
    receipts::ui::WaitCursor wait;
    try {
        Combo2->clear();
        const QString book = receipts::typeKey(Combo1->currentText());
        const auto read = [&] { return receipts::freeBills(book); };
        QList<receipts::FreeBill> bills = afterVoid ? db::readAfterSave(read) : read();
        // The misprinted bill is issued, so no longer free; it is listed all
        // the same, or 作废票据 could never reach it.
        int chosen = 0;
        if (misprint_ && misprint_->book == book) {
            chosen = int(std::find_if(bills.cbegin(), bills.cend(),
                                      [&](const receipts::FreeBill& f) { return f.number > misprint_->number; }) -
                         bills.cbegin());
            bills.insert(chosen, receipts::FreeBill{misprint_->number, misprint_->id});
        }
        for (const receipts::FreeBill& f : bills) Combo2->addItemWithData(f.number, f.id);
        if (Combo2->count() == 0) {
            Command6->setEnabled(false);
        } else {
            Combo2->setCurrentIndex(chosen);
            Combo2_Click();
        }
    } catch (const std::exception& e) {
        wait.restore();
        // The book is not left chosen over an empty list: chosen again, it
        // is read again.
        Combo1->setCurrentIndex(-1);
        Command6->setEnabled(false);
        // The void was made: a list that cannot follow it must not say
        // that it was not.
        if (afterVoid) errbox::showAfterSaved(e, errbox::Form::DescriptionOnly, QString(), kListNotRead);
        else showError(e);
        return false;
    }
    return true;
}

void frm自定义票据打印::Combo2_Click() {
    BillNumber = Combo2->currentText();
    Command6->setEnabled(true);
    showChosenNumber();
}

void frm自定义票据打印::Command4_Click() {
    const QPoint at = Command4->mapTo(this, QPoint(0, 0));
    Picture4->move(at.x() + Command4->width() - Picture4->width(), Picture3->y() - Picture4->height());
    Picture4->show();
    Picture4->raise();
}

void frm自定义票据打印::Command5_Click() {
    if (Combo2->currentIndex() < 0) {
        platform::msgBox(QStringLiteral("请确定票据编号"));
        return;
    }
    if (!noMisprintLeft()) return;
    Picture4->hide();
    if (!blocked_) Command1->setEnabled(true);
}

// ---------------------------------------------------------------- printing

void frm自定义票据打印::Command1_Click() {
    // A number taken for a bill that cannot print would have to be voided:
    // the printer (or a PDF file) is settled before anything is written.
    if (!platform::printerAvailable()) {
        platform::msgBox(QStringLiteral("没有可用的打印机，请按[选择打印机]选择打印机或打印到PDF文件"));
        return;
    }
    // So is what the print does to a PDF file: one that stands under its
    // name is replaced only with the user's word, asked now.
    try {
        platform::settlePrintFile();
    } catch (const platform::PrintError& e) {
        showError(e);
        return;
    }
    bool written = false;
    try {
        takeTypedTexts();
        if (Command1->text() == kPrint) {
            const Issuer who{session().SessionDeptCode, session().SessionUserName};
            if (maybeIssued_) {
                const bills::IssuedBill earlier = *maybeIssued_;
                const bool there = billIssued(earlier, who);
                maybeIssued_.reset();
                if (there) {
                    takeIssued(earlier);
                    written = true;
                }
            }
            // The bill and its lines are one transaction; the receipt records
            // are the receipt window's, written once the user has confirmed
            // the print and the key is handed back. Should that never come
            // (the user gives up, the program stops), the bill stays issued
            // without receipt records: a program-numbered bill is voided
            // when the user leaves after a misprint, a bill-book bill is
            // voided with 作废票据.
            if (written) {
                // Issued by the earlier press: printed now, not issued again.
            } else if (BookManaged) {
                const int i = Combo2->currentIndex();
                if (i < 0) {
                    platform::msgBox(QStringLiteral("请确定票据编号"));
                    return;
                }
                BillNumber = Combo2->currentText();
                showChosenNumber();
                if (refusedAsTooNarrow(sheet)) return;
                try {
                    issueFromBook(Combo2->dataAt(i), receipts::typeKey(Combo1->currentText()), BillNumber, values,
                                  headerTexts(sheet), who);
                    issuedId_ = Combo2->dataAt(i);
                } catch (const receipts::BillNotFree&) {
                    platform::msgBox(QStringLiteral("票据%1已被使用或作废，请重新选择票据！").arg(BillNumber));
                    ListUnusedBillNumbers();
                    return;
                }
            } else {
                // Checked with the number the bill takes, within the
                // transaction that takes it: refused, nothing is written.
                std::optional<QString> refusal;
                const std::optional<IssuedBill> bill = issueProgramNumbered(
                    TemplatePrefix, values, headerTexts(sheet), who, [&](const QString& number) {
                        BillSheet numbered = sheet;
                        setHeader(numbered, QStringLiteral("票据编号"), number);
                        refusal = boxTooNarrow(numbered, platform::printer());
                        return !refusal;
                    });
                if (!bill) {
                    platform::msgBox(*refusal);
                    return;
                }
                BillNumber = bill->number;
                setHeader(sheet, QStringLiteral("票据编号"), BillNumber);
                showSheet();
            }
            written = true;
        }
        票据打印(sheet, platform::printer());
    } catch (const bills::BillMaybeIssued& e) {
        maybeIssued_ = e.bill;
        platform::msgBox(e.description() +
                         QStringLiteral("\n\n再按[打印]时，程序先核对票据%1,%2：已经开具的，打印这张票据，不另开新票据。")
                             .arg(e.bill.book, e.bill.number));
        return;
    } catch (const std::exception& e) {
        showError(e);
        // A bill written but not printed is handled as a misprint, so its
        // number is printed again or voided, never left behind.
        if (written) afterMisprint();
        return;
    }

    if (platform::msgBox(QStringLiteral("是否正常打印票据了？"), Buttons::YesNo) == Answer::No) {
        if (BookManaged)
            platform::msgBox(QStringLiteral(
                "请确认打印机处于正常，并处理作废的票据后，根据打印机上的票据编号选择票据，然后进行打印"));
        else
            platform::msgBox(QStringLiteral("请确认打印机处于正常,然后按[重新打印]按钮"));
        afterMisprint();
        return;
    }
    if (tag != kReceiptMode) return;
    const QString book = BookManaged ? receipts::typeKey(Combo1->currentText()) : TemplatePrefix;
    leave(book + u',' + BillNumber);
}

bool frm自定义票据打印::refusedAsTooNarrow(const BillSheet& toPrint) {
    const std::optional<QString> refusal = boxTooNarrow(toPrint, platform::printer());
    if (refusal) platform::msgBox(*refusal);
    return refusal.has_value();
}

void frm自定义票据打印::afterMisprint() {
    if (BookManaged) {
        if (issuedId_ >= 0)
            misprint_ = Misprint{issuedId_, receipts::typeKey(Combo1->currentText()), BillNumber};
        Command6->setVisible(true);
        Command6->setEnabled(true);
        Command1->setEnabled(false);
        Picture4->show();
        Picture4->raise();
    } else {
        Command1->setText(kReprint);
    }
}

void frm自定义票据打印::leave(const QString& key) {
    receipts::handBackBillKey(key);
    leaving_ = true;
    unload();
}

bool frm自定义票据打印::noMisprintLeft() {
    if (!misprint_) return true;
    platform::msgBox(QStringLiteral("票据%1没有正常打印，已被使用，请先按[作废票据]作废该票据，然后选择其他票据打印！")
                         .arg(misprint_->number));
    chooseMisprint();
    return false;
}

void frm自定义票据打印::chooseMisprint() {
    if (!misprint_) return;
    Picture4->show();
    Picture4->raise();
    Command6->setVisible(true);
    if (receipts::typeKey(Combo1->currentText()) != misprint_->book) {
        for (int i = 0; i < Combo1->count(); ++i) {
            if (receipts::typeKey(Combo1->itemText(i)) != misprint_->book) continue;
            Combo1->setCurrentIndex(i);
            // Listed with its book, it is chosen there.
            ListUnusedBillNumbers();
            return;
        }
    }
    const int i = Combo2->indexOfData(misprint_->id);
    if (i < 0) return;
    Combo2->setCurrentIndex(i);
    Combo2_Click();
}

void frm自定义票据打印::takeIssued(const bills::IssuedBill& bill) {
    BillNumber = bill.number;
    if (BookManaged) {
        issuedId_ = bill.id;
        showChosenNumber();
    } else {
        setHeader(sheet, QStringLiteral("票据编号"), BillNumber);
        showSheet();
    }
}

bool frm自定义票据打印::settleMaybeIssued() {
    if (!maybeIssued_) return true;
    const bills::IssuedBill bill = *maybeIssued_;
    bool there = false;
    try {
        there = billIssued(bill, Issuer{session().SessionDeptCode, session().SessionUserName});
    } catch (const std::exception&) {
        platform::msgBox(QStringLiteral("票据%1,%2可能已经开具，但没有打印，也没有收款记录。\n"
                                        "请在票据查询中核对：已经开具的，请作废这张票据。")
                             .arg(bill.book, bill.number));
        return true;
    }
    maybeIssued_.reset();
    if (!there) return true;
    takeIssued(bill);
    if (!BookManaged) {
        // Left as a misprint is: voided if the user gives it up.
        Command1->setText(kReprint);
        return true;
    }
    platform::msgBox(QStringLiteral("票据%1,%2已经开具，但没有打印：请按[作废票据]作废这张票据。")
                         .arg(bill.book, bill.number));
    afterMisprint();
    return false;
}

void frm自定义票据打印::Command2_Click() {
    if (!settleMaybeIssued()) return;
    if (misprint_) {
        // Left issued with no receipt, the bill would be out of every
        // list: it is voided on the way out, or the window stays.
        if (platform::msgBox(QStringLiteral("票据%1没有正常打印，尚未作废，确认不再使用该票据？\n"
                                            "如果您选择[是]，系统将自动作废该票据")
                                 .arg(misprint_->number),
                             Buttons::YesNo) == Answer::No) {
            chooseMisprint();
            return;
        }
        try {
            voidMisprint(misprint_->id, session().SessionUserCode, QDateTime::currentDateTime(), true);
        } catch (const receipts::BillNotFree&) {
            // Voided meanwhile (from the bill query): that void stands.
        } catch (const std::exception& e) {
            showError(e);
            return;
        }
        misprint_.reset();
    }
    if (Command1->text() != kPrint) {
        if (platform::msgBox(QStringLiteral("确认不再重新打印票据？\n如果您选择[是]，系统将自动作废该票据"),
                             Buttons::YesNo) == Answer::No)
            return;
        try {
            voidFailedPrint(TemplatePrefix, BillNumber, session().SessionUserName, QDate::currentDate());
        } catch (const std::exception& e) {
            showError(e);
            return;
        }
    }
    leave(QString());
}

bool frm自定义票据打印::queryUnload() {
    if (leaving_) return true;
    // Closing the window is leaving it.
    Command2_Click();
    return false;
}

void frm自定义票据打印::Command3_Click() {
    if (platform::choosePrinter(this)) Label2->setText(QStringLiteral("选择打印机：") + printerName());
}

// ---------------------------------------------------------------- voids

void frm自定义票据打印::Command6_Click() {
    if (platform::msgBox(QStringLiteral("确认要作废") + Combo2->currentText() + QStringLiteral(" 这张单据"),
                         Buttons::YesNo) != Answer::Yes)
        return;
    const VoidOutcome done = 票据作废();
    if (leaving_) return;  // the program is ending
    if (done != VoidOutcome::Failed) ListUnusedBillNumbers(done == VoidOutcome::Made);
}

frm自定义票据打印::VoidOutcome frm自定义票据打印::票据作废() {
    const int i = Combo2->currentIndex();
    if (i < 0) return VoidOutcome::Failed;
    const qint64 id = Combo2->dataAt(i);
    for (int failures = 0;;) {
        try {
            // The misprinted bill was issued here; any other listed number
            // is voided only while it is still free.
            voidMisprint(id, session().SessionUserCode, QDateTime::currentDateTime(), id == issuedId_);
            if (misprint_ && misprint_->id == id) misprint_.reset();
            return VoidOutcome::Made;
        } catch (const receipts::BillNotFree&) {
            platform::msgBox(QStringLiteral("票据%1已被使用或作废，不能作废！").arg(Combo2->currentText()));
            // The misprint voided meanwhile elsewhere no longer waits here.
            if (misprint_ && misprint_->id == id) misprint_.reset();
            return VoidOutcome::Taken;
        } catch (const std::exception& e) {
            // Only a lost session is worth another attempt; a void whose
            // COMMIT the server could not settle, tried again, would be told
            // as a bill voided by someone else.
            if (!db::sessionLost(e)) {
                showError(e);
                return VoidOutcome::Failed;
            }
        }
        Connection::ReopenConnection();
        if (++failures < kVoidAttempts) continue;
        platform::msgBox(QStringLiteral("由于无法登录服务器，收款数据将不能保存。\n"
                                        "请记住本票据的编号，等本系统恢复运行后作废该票据，切记！"));
        platform::msgBox(QStringLiteral("【提醒】本系统将自动退出！等服务器或网络正常后再使用本系统。"));
        leaving_ = true;
        if (endProgram) endProgram();
        hideForm();
        return VoidOutcome::Failed;
    }
}

// ---------------------------------------------------------------- layout

void frm自定义票据打印::resizeEvent(QResizeEvent* e) {
    platform::Form::resizeEvent(e);
    const int statusH = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - statusH, width(), statusH);
    Picture3->setGeometry(0, height() - statusH - Picture3->height(), width(), Picture3->height());
    const int left = 3;
    Picture1->setGeometry(left, 0, std::max(0, width() - left - 3), std::max(0, Picture3->y()));
    placeScrollBars();
}

void frm自定义票据打印::placeScrollBars() {
    const int barW = VScroll1->sizeHint().width(), barH = HScroll1->sizeHint().height();
    VScroll1->setGeometry(Picture1->width() - barW, 0, barW, std::max(0, Picture1->height() - barH));
    HScroll1->setGeometry(0, Picture1->height() - barH, std::max(0, Picture1->width() - barW), barH);
    VScroll1->raise();
    HScroll1->raise();
}
