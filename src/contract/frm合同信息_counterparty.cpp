// The contract record's counterparty: the supplier picker with its
// incremental search, and the typed counterparty data.
#include "contract/frm合同信息.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include "common/error_box.h"
#include "contract/record_boxes.h"
#include "contract/supplier_picker.h"
#include "contract/contract_store.h"
#include "contract/suppliers.h"
#include "platform/control_build.h"
#include "platform/msgbox.h"

using namespace contract;
using namespace contract::boxes;
using platform::Buttons;
using platform::Icon;

// ---------------------------------------------------------------------------
// Counterparty

bool Frm合同信息::SupplierList(int byName) {
    try {
        Picture9->setRows(currentSuppliers(byName != 0), byName != 0);
    } catch (const std::exception& e) {
        // The rows are still in the order they were read in.
        Picture9->checkListedOrder();
        errbox::show(e, errbox::Form::DescriptionOnly, platform::programFileTitle(), platform::Icon::Information);
        return false;
    }
    return true;
}

void Frm合同信息::Command1_Click() {
    // Just below the counterparty field, left-aligned with it.
    const QPoint at = Text1[2]->mapTo(this, QPoint(0, Text1[2]->height()));
    Picture9->adjustSize();
    Picture9->move(at);
    Picture9->show();
    Picture9->raise();
}

void Frm合同信息::Text2_Change() {
    QLineEdit* box = Picture9->Text2;
    const QString typed = box->text();
    const int r = findByPrefix(Picture9->rows(), typed);
    if (r < 0) return;
    Picture9->selectRow(r);
    const SupplierRow& row = Picture9->rows()[r];
    if (typed != row.name) box->setText(row.name);  // runs the search once more, finding r again
    setTag(box, row.code);
    box->setSelection(int(typed.size()), int(row.name.size() - typed.size()));
}

void Frm合同信息::MSFlexGrid3_Click() {
    const int clicked = Picture9->currentRow();
    if (clicked < 0) return;
    // Assigning the name runs the search, which may land on an earlier row
    // whose name begins with it.
    Picture9->Text2->setText(Picture9->rows()[clicked].name);
    setTag(Picture9->Text2, Picture9->rows()[Picture9->currentRow()].code);
}

void Frm合同信息::Command24_Click() {
    const int r = findByName(Picture9->rows(), Picture9->Text2->text());
    if (r < 0) {
        say(QStringLiteral("未找到您所选择的供方单位，请核对输入或选择的供方单位名称是否正确"));
        return;
    }
    const SupplierRow row = Picture9->rows()[r];
    try {
        // The bank data are read before anything changes, so that a failed
        // lookup leaves the counterparty as it was.
        const BankData bank = supplierBankData(row.code);
        setText1(2, Picture9->Text2->text());
        setTag(Text1[2], row.code);
        platform::hidePanel(Picture9, Command1);
        state_.pickSupplier(row.qualified, bank.bank, bank.account, bank.taxNo);
        showState();
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

void Frm合同信息::Command4_Click() {
    Picture8->adjustSize();
    const QPoint at = Command4->mapTo(this, QPoint(Command4->width(), 0));
    Picture8->move(qMax(0, at.x() - Picture8->width()), at.y() + 23);
    Picture8->show();
    Picture8->raise();
    Text4[0]->setFocus();
}

void Frm合同信息::Command21_Click() {
    setText1(2, Text4[0]->text());
    if (!tagOf(Text1[1]).isEmpty() && !保存对方资料()) return;
    platform::hidePanel(Picture8, Command4);
    state_.typeCounterparty();
    showState();
}

bool Frm合同信息::保存对方资料() {
    try {
        if (!saveCounterparty(text1(1), Text4[0]->text(), {Text4[1]->text(), Text4[2]->text(), Text4[3]->text()},
                              rowState_)) {
            say(notWrittenMessage(text1(1)));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        showSaveError(e);
        return false;
    }
}
