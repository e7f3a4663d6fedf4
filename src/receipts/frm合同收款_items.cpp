// The receipt window's charge items: the management offices, the catalogue
// and its tree, the item grid's picker and cell editor, and the
// recomputation after the invoicing item settings.
#include "receipts/frm合同收款.h"

#include <QLineEdit>
#include <QPushButton>

#include "common/cell_editor.h"
#include "db/query.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/grid_editor.h"
#include "receipts/bill_windows.h"
#include "receipts/item_grid.h"
#include "receipts/receipt_plan.h"
#include "receipts/window_support.h"
#include "values/values.h"

using namespace receipts;
using namespace receipts::ui;
using namespace receipts::items;

namespace {

constexpr int kNodeTagRole = Qt::UserRole + 10;

// The integer division drops any part of a pixel, so positions worked out from twips land on whole
// pixels.
int px(int twips) { return twips / platform::GridModel::kTwipsPerPixel; }

}  // namespace

// The entry's text begins with the office code, so its first word is the key the catalogue is
// loaded by; with nothing selected the code is empty.
QString frm合同收款::officeCode() const {
    if (Combo3->currentIndex() < 0) return QString();
    return values::firstWord(Combo3->currentText());
}

// Offices and catalogue are read in one group and shown only after both have arrived. A failed
// read returns false with the combo box and tree still as they were. Without a department nothing
// is read, and the two empty results clear what the previous contract left.
bool frm合同收款::LoadManagementOffices() {
    const QString dept = values::firstWord(Text3[1]->text());
    QList<Office> offices;
    receipts::ChargeItemCatalogue catalogue;
    if (!dept.isEmpty()) {
        try {
            reading([&] {
                db::Reads reads;
                readOfficesWithCatalogue(reads, dept, offices, catalogue);
                reads.run();
            });
        } catch (const std::exception& e) {
            showReadError(e);
            return false;
        }
    }
    showManagementOffices(offices);
    showCatalogue(catalogue);
    return true;
}

void frm合同收款::showManagementOffices(const QList<Office>& offices) {
    Combo3->clear();
    if (values::firstWord(Text3[1]->text()).isEmpty()) {
        // No department, no offices: the previous contract's must not stay.
        // Nothing failed: the window shows the contract without them.
        showError(std::runtime_error(QStringLiteral("合同没有对应部门，无法列出管理处").toStdString()));
        return;
    }
    for (const Office& o : offices) Combo3->addItem(o.text());
    if (!offices.isEmpty()) Combo3->setCurrentIndex(0);
}

void frm合同收款::Combo3_Click() {
    if (Combo3->currentIndex() >= 0) 收费项目设置刷新();
}

// Everything is emptied before the load, so a failure leaves no items of the office selected
// before. False means that the read threw; having no office selected counts as success with an
// empty catalogue.
bool frm合同收款::收费项目设置刷新() {
    ChargeItemCatalogue.clear();
    TreeView3->clearNodes();
    if (Combo3->currentIndex() < 0) return true;
    // A failed load is said: left silent it would invoice every item at
    // rate 0.
    receipts::ChargeItemCatalogue catalogue;
    try {
        const QString office = officeCode();
        catalogue = reading([&] { return loadCatalogue(office); });
    } catch (const std::exception& e) {
        showReadError(e);
        return false;
    }
    showCatalogue(catalogue);
    return true;
}

// Node keys carry a prefix, L for a category and X for an item code, so that a category and an
// item with the same text stay apart. TreeView3_NodeClick relies on these prefixes.
void frm合同收款::showCatalogue(const receipts::ChargeItemCatalogue& catalogue) {
    ChargeItemCatalogue = catalogue;
    TreeView3->clearNodes();
    QString category;
    for (int i = 0; i < ChargeItemCatalogue.size(); ++i) {
        const ChargeItem& c = ChargeItemCatalogue[i];
        // The comparison only saves lookups within a run of one category. If the categories come
        // as A, B, A, the node check keeps the second A from being added again.
        if (c.category != category) {
            category = c.category;
            if (!category.isEmpty() && !TreeView3->node(u'L' + category))
                TreeView3->addNode(QString(), u'L' + category, category, QStringLiteral("1"));
        }
        // An item without a category has no node; the rate lookup still
        // finds it for a line that carries its code.
        if (c.category.isEmpty()) continue;
        // A code that occurs twice keeps its first node, with that name and parent, while the tag
        // moves on to the later index.
        QTreeWidgetItem* node = TreeView3->node(u'X' + c.dh);
        if (!node) node = TreeView3->addNode(u'L' + c.category, u'X' + c.dh, c.xm, QStringLiteral("2"));
        node->setData(0, kNodeTagRole, i);
    }
}

void frm合同收款::Command8_Click() {
    if (TreeView3->isVisible()) {
        TreeView3->hide();
        return;
    }
    TreeView3->raise();
    // The cell position read below is that of the grid's current column, so the item column has to
    // be current first.
    MSFlexGrid2->setCol(Item);
    const QPoint origin = MSFlexGrid2->mapTo(Picture4, QPoint(0, 0));
    TreeView3->move(origin.x() + px(MSFlexGrid2->cellLeft()), Command8->geometry().bottom() + 1);
    TreeView3->show();
    TreeView3->setFocus();
}

void frm合同收款::TreeView3_NodeClick(QTreeWidgetItem* node) {
    const QString key = platform::KeyedTree::keyOf(node);
    // A category is no charge item, so a click on it changes nothing and leaves the tree open.
    if (key.startsWith(u'L')) return;
    platform::FlexGrid& g = *MSFlexGrid2;
    const int row = g.row();
    if (row < 1) return;
    // Dropping the prefix gives the code back: X0101 becomes 0101.
    const QString code = key.mid(1);
    try {
        // pickItem tries the split before it writes, so a refused rate leaves the line untouched
        // and the tree open for another choice.
        pickItem(g, row, node->text(0), code, 查找当前税率(ChargeItemCatalogue, code));
    } catch (const InvalidRate&) {
        sayInvalidRate();
        return;
    }
    // The colour goes to the current cell, hence the move to the marker column before painting and
    // on to the unit column afterwards.
    g.setCol(Marker);
    g.setCellBackColor(Qt::red);
    g.setRowData(row, 1);
    TreeView3->hide();
    g.setCol(Unit);
    Text1[3]->setText(money(columnSum(g, Tax)));
    Text1[2]->setText(g.textMatrix(row, NetAmount));
}

void frm合同收款::MSFlexGrid2_Click() {
    // An open editor still belongs to the cell in itemCell_. Its text must be stored before that
    // is overwritten below; if it is refused, the click is dropped and the editor stays.
    if (!Module1::TakeOpenEditor(*Text4, [this] { return takeItemEditor(); })) return;
    TreeView3->hide();
    platform::FlexGrid& g = *MSFlexGrid2;
    const int row = g.row();
    if (row < 1 || !hasItem(g, row)) return;
    const int col = g.col();
    if (col < Summary || col > Amount) return;
    itemCell_ = {row, col};
    platform::openOverCell(*Text4, g, g.textMatrix(row, col));
}

void frm合同收款::showLineTotals() {
    const Totals t = totalsOfLines(*MSFlexGrid2);
    Text1[1]->setText(t.total);
    Text1[3]->setText(t.tax);
    Text1[2]->setText(t.income);
}

// Checks the editor's text, lets enter() store it and recompute the line, then refreshes the
// totals. On false the caller must keep the editor open. On true, `next` is the cell to edit next,
// or empty after the amount of the last line.
bool frm合同收款::storeItemCell(std::optional<std::pair<int, int>>& next) {
    platform::FlexGrid& g = *MSFlexGrid2;
    // The edited cell comes from itemCell_, because a click has already moved the grid's current
    // cell.
    const auto [row, col] = itemCell_;
    // What goes into these cells is worked with and billed as a number, with
    // no more places than the line keeps.
    struct NumberColumn { int col; const char16_t* caption; int places; };
    static const NumberColumn numberColumns[] = {{Quantity, u"数量", Decimal::kScale},
                                                 {UnitPrice, u"单价", values::kUnitPricePlaces},
                                                 {Amount, u"金额", values::kMoneyPlaces}};
    for (const NumberColumn& n : numberColumns) {
        if (col != n.col) continue;
        const QString refusal = values::amountRefusal(QString::fromUtf16(n.caption), Text4->text(), n.places);
        if (!refusal.isEmpty()) {
            say(refusal);
            return false;
        }
    }
    std::optional<Cell> moved;
    try {
        // On a refused rate enter() puts the cell's former text back before it throws.
        moved = enter(g, row, col, Text4->text(), ChargeItemCatalogue);
    } catch (const InvalidRate&) {
        sayInvalidRate();
        return false;
    }
    // This follows the cases in which enter() rewrites the amounts. A quantity of 2 with a price
    // of 10.60 at rate 0.06 gives 21.20, of which 1.20 is tax; a quantity entered while the price
    // is still zero changes no total.
    const bool recomputed = col == UnitPrice || col == Amount ||
                            (col == Quantity && !valueOf(g, row, Quantity).isZero() &&
                             !valueOf(g, row, UnitPrice).isZero());
    if (recomputed) showLineTotals();
    next.reset();
    if (moved) next = std::pair{moved->row, moved->col};
    return true;
}

// `next` is dropped here, since the click that led here chooses the next cell itself.
bool frm合同收款::takeItemEditor() {
    std::optional<std::pair<int, int>> next;
    if (!storeItemCell(next)) return false;
    Text4->hide();
    return true;
}

// Enter (13) walks from summary to amount and on to the summary of the next line. With four grid
// rows, Enter on the amount in row 3 closes the editor.
void frm合同收款::Text4_KeyPress(int keyAscii) {
    if (keyAscii != 13) return;
    std::optional<std::pair<int, int>> next;
    if (!storeItemCell(next)) return;
    if (!next) {
        Text4->hide();
        return;
    }
    platform::FlexGrid& g = *MSFlexGrid2;
    // Must follow the editor, or the next Enter would store its text in the cell just left.
    itemCell_ = *next;
    g.setRow(next->first);
    g.setCol(next->second);
    platform::openOverCell(*Text4, g, g.textMatrix(next->first, next->second));
}

void frm合同收款::Command22_Click() {
    const auto& settings = billWindows().itemSettings;
    if (!settings) return;
    settings();
    // Without the catalogue the lines would be recomputed at rate 0.
    if (!收费项目设置刷新()) return;
    try {
        if (recomputeAll(*MSFlexGrid2, ChargeItemCatalogue)) {
            const Decimal tax = columnSum(*MSFlexGrid2, Tax);
            Text1[3]->setText(money(tax));
            // The recomputation leaves the amounts alone, so the displayed total still holds and
            // income follows from it: 106.00 at rate 0.06 carries 6.00 tax and leaves 100.00.
            Text1[2]->setText(money(amountOf(Text1[1]->text()) - tax));
        }
    } catch (const InvalidRate&) {
        sayInvalidRate();
    }
    // The settings window closed over this one: the window is activated
    // again, which reloads the plan rows and hides the bill panel.
    activate();
}
