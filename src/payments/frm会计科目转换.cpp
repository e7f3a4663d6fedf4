/*
 * Keeps the table 票据科目转换, which gives each invoice subject code an accounting subject, in a window
 * with a list on the left and the selected entry's fields on the right. The caption of Command1
 * doubles as the mode: 取消 while a new entry is typed, 新增 otherwise. shownRow_ remembers which row
 * filled the boxes, or -1 for none, so that a failed read can put the selection back. Each write
 * is followed by a fresh read of the whole list, which selects and shows the first entry.
 */
#include "payments/frm会计科目转换.h"

#include <QShowEvent>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "common/error_box.h"
#include "common/session.h"
#include "common/window_helpers.h"
#include "db/connection.h"
#include "db/query.h"
#include "payments/frm会计科目浏览.h"
#include "payments/subject_mapping.h"
#include "platform/controls.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "values/values.h"

using platform::px;
using platform::place;
using platform::Answer;
using platform::Buttons;
using platform::Icon;
using payments::MappingSave;

namespace {
const QString kNew = QStringLiteral("新增");
const QString kCancel = QStringLiteral("取消");

void tell(const QString& text) { platform::msgBox(text, Buttons::Ok, Icon::Information); }
void showError(const std::exception& e) {
    errbox::show(e, errbox::Form::DescriptionOnly, QString(), Icon::Information);
}
}  // namespace

namespace payments {

// Called by the subject browser when a subject is picked; does nothing while the mapping window is
// not loaded. Code and name are joined by one blank because Command2_Click takes them apart again
// at the first word.
void takeAccountingSubject(const QString& code, const QString& name) {
    // The subject box is read-only: the pick is the only way a new mapping
    // gets its accounting subject.
    if (auto* mapping = platform::loadedForm<frm会计科目转换>()) mapping->Text3->setText(code + u' ' + name);
}

}  // namespace payments

// Sizes and positions are given in twips, 15 to a pixel, so 7110 by 5625 makes a window of 474 by
// 375 pixels.
frm会计科目转换::frm会计科目转换() {
    setWindowTitle(QStringLiteral("会计科目转换"));
    setFixedSize(px(7110), px(5625));
    place(new QLabel(QStringLiteral("发票科目明细"), this), 120, 120, 2000, 240);
    List1 = place(new platform::ListBox(this), 90, 360, 2595, 4740);
    place(new QLabel(QStringLiteral("发票科目代号"), this), 2880, 420, 1200, 240);
    Text1 = place(new QLineEdit(this), 4080, 360, 2500, 300);
    place(new QLabel(QStringLiteral("发票科目名称"), this), 2880, 810, 1200, 240);
    Text2 = place(new QLineEdit(this), 4080, 750, 2500, 300);
    place(new QLabel(QStringLiteral("会计科目"), this), 2910, 1215, 1200, 240);
    Text3 = place(new QLineEdit(this), 4080, 1140, 2500, 300);
    Text3->setReadOnly(true);
    Command5 = place(new QPushButton(QStringLiteral("…"), this), 6660, 1140, 345, 300);
    place(new QLabel(QStringLiteral("备    注"), this), 2880, 2610, 1200, 240);
    Text4 = place(new QPlainTextEdit(this), 4080, 1530, 2505, 2300);
    Text4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Command1 = place(new QPushButton(kNew, this), 4530, 4410, 1000, 330);
    Command2 = place(new QPushButton(QStringLiteral("确定"), this), 5580, 4410, 1000, 330);
    Command3 = place(new QPushButton(QStringLiteral("删除"), this), 4530, 4770, 1000, 330);
    Command4 = place(new QPushButton(QStringLiteral("退出"), this), 5580, 4770, 1000, 330);
    auto* bar = place(new QWidget(this), 0, 5310, 7110, 315);
    auto* panels = new QHBoxLayout(bar);
    panels->setContentsMargins(2, 0, 2, 0);
    // The loop creates the labels and fills the array at once, so it must run before the texts
    // below are set. Panel 4 gets no text.
    for (auto& p : StatusBar1) panels->addWidget(p = new QLabel(bar));
    StatusBar1[0]->setText(QStringLiteral("部门"));
    StatusBar1[1]->setText(u' ' + session().SessionDeptName);
    StatusBar1[2]->setText(QStringLiteral("岗位"));
    StatusBar1[3]->setText(u' ' + session().SessionPostName);
    StatusBar1[5]->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    StatusBar1[6]->setText(QTime::currentTime().toString(QStringLiteral("HH:mm")));

    // itemClicked comes from the mouse only, not from setCurrentRow, so code that moves the
    // selection must call showEntry itself when the boxes are to follow.
    connect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { unload(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });

    Module1::CenterForm(*this);
    // The error has already been shown by then; the result is only noted here and acted on in
    // showEvent.
    openFailed_ = !LoadSubjectMap();
}

// Spontaneous show events come from the window system, such as a restore after minimizing, and do
// not count as opening.
void frm会计科目转换::showEvent(QShowEvent* e) {
    Form::showEvent(e);
    // An empty list would read as "no mappings": the window does not open.
    if (openFailed_ && !e->spontaneous()) unload();
}

// Reads the mode from the caption, so whatever sets the caption of Command1 also switches between
// adding and changing.
bool frm会计科目转换::newEntry() const { return Command1->text() == kCancel; }

// The entry's code as stored: a code kept from before codes were checked
// may hold a blank, so it is not read back from the entry's text.
QString frm会计科目转换::selectedCode() const {
    // A list can have a current item that is not selected; such an item counts as no choice and
    // gives a null string.
    const auto* item = List1->currentItem();
    return item && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
}

void frm会计科目转换::clearBoxes() {
    Text1->clear();
    Text2->clear();
    Text3->clear();
    Text4->clear();
}

bool frm会计科目转换::LoadSubjectMap() {
    try {
        loadSubjectMap();
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
    return true;
}

// The write has already succeeded here, so a failing read must not look like a failed save: the
// success text comes first, then the error, then the window closes. On false the caller must
// return without touching the boxes.
bool frm会计科目转换::reloadAfterSaved(const QString& done) {
    try {
        db::readAfterSave([this] { loadSubjectMap(); });
    } catch (const std::exception& e) {
        if (!done.isEmpty()) tell(done);
        errbox::showAfterSaved(e, errbox::Form::DescriptionOnly);
        unload();
        return false;
    }
    if (!done.isEmpty()) tell(done);
    return true;
}

void frm会计科目转换::loadSubjectMap() {
    {
        // Sorting by length first puts shorter codes ahead: 22 comes before 101, which plain text
        // order would reverse.
        db::Query q(QStringLiteral("SELECT 发票科目代号, 发票科目名称 FROM 票据科目转换 ORDER BY LENGTH(发票科目代号), 发票科目代号"));
        q.exec();
        // Cleared only after the query has run, so a query that fails leaves the old list
        // standing. Row numbers from before mean nothing now, hence the reset of shownRow_.
        List1->clear();
        shownRow_ = -1;
        while (q.next()) {
            auto* item = new QListWidgetItem(q.text(0) + u' ' + (q.isNull(1) ? QString() : q.text(1)));
            item->setData(Qt::UserRole, q.text(0));
            List1->addItem(item);
        }
        if (List1->count() > 0) {
            List1->setCurrentRow(0);
            showEntry();
        }
    }
}

void frm会计科目转换::List1_Click() {
    try {
        showEntry();
    } catch (const std::exception& e) {
        // The boxes still hold what they held: 确定 must write it back to
        // its own entry, not to the one clicked.
        selectShownEntry();
        showError(e);
    }
}

// With shownRow_ at -1 nothing stays selected, which is the state wanted for a new entry.
void frm会计科目转换::selectShownEntry() {
    if (shownRow_ >= 0 && shownRow_ < List1->count()) {
        List1->setCurrentRow(shownRow_);
        return;
    }
    List1->clearSelection();
    List1->setCurrentItem(nullptr);
}

// The query runs before any box changes, so if it throws, the boxes and shownRow_ still belong
// together; List1_Click relies on this.
void frm会计科目转换::showEntry() {
    const QString code = selectedCode();
    if (code.isNull() && !List1->currentItem()) return;
    {
        db::Query q(QStringLiteral("SELECT 发票科目代号, 发票科目名称, 会计科目代号, 会计科目名称, 备注 FROM 票据科目转换 "
                                   "WHERE 发票科目代号 = ?"));
        q.bind(code).exec();
        if (q.next()) {
            auto text = [&](int c) { return q.isNull(c) ? QString() : q.text(c); };
            Text1->setText(text(0));
            Text2->setText(text(1));
            // If both columns are Null the box holds a single blank, which Command2_Click trims
            // away and reports as a missing subject.
            Text3->setText(text(2) + u' ' + text(3));
            Text4->setPlainText(text(4));
            shownRow_ = List1->currentRow();
        }
    }
    Text1->setReadOnly(true);
    // Showing an entry also ends the new-entry mode, so clicking in the list drops what was typed
    // for a new one.
    Command1->setText(kNew);
}

void frm会计科目转换::Command1_Click() {
    if (!newEntry()) {
        Command1->setText(kCancel);
        clearBoxes();
        // Must precede selectShownEntry, which would otherwise select the old row again.
        shownRow_ = -1;
        selectShownEntry();
        Text1->setReadOnly(false);
        Text1->setFocus();
    } else {
        Command1->setText(kNew);
    }
}

// A code is read back from its entry as one word, so it may hold no blank,
// and one code names one mapping.
void frm会计科目转换::Command2_Click() {
    const QString code = Text1->text().trimmed();
    if (code.isEmpty()) return tell(QStringLiteral("发票科目代号不能为空!"));
    if (Text2->text().trimmed().isEmpty()) return tell(QStringLiteral("发票科目名称不能为空!"));
    if (Text3->text().trimmed().isEmpty()) return tell(QStringLiteral("会计科目不能为空!"));
    const QString selected = selectedCode();
    if (!newEntry() && selected.isEmpty()) return tell(QStringLiteral("没有可以修改的科目!"));
    // A code kept from before codes were checked may still be written back.
    const bool newCode = newEntry() || code != selected;
    // The ends are trimmed already, so this finds blanks and tabs inside: "62 01" is refused as a
    // new code, but passes when the selected entry already has it.
    if (newCode && code.contains(QRegularExpression(QStringLiteral("\\s"))))
        return tell(QStringLiteral("发票科目代号不能含有空格!"));
    const QString subject = Text3->text();
    // The subject box is split at its first word: "6601 管理费用" is stored as code 6601 and name
    // 管理费用.
    const payments::SubjectMapping entry{code,
                                         Text2->text().trimmed(),
                                         values::firstWord(subject),
                                         values::afterFirstWord(subject),
                                         Text4->toPlainText().trimmed(),
                                         session().SessionUserCode};

    // The user is told the outcome once the save's transaction has ended.
    MappingSave outcome;
    try {
        // A null old code marks a new mapping; otherwise the selected code names the entry to
        // change, even if the code box differs.
        outcome = payments::saveSubjectMapping(entry, newEntry() ? QString() : selected);
    } catch (const std::exception& e) {
        return showError(e);
    }
    // Every outcome but Saved returns from here. Taken and Several leave the boxes as typed, so
    // the user can correct them.
    switch (outcome) {
    case MappingSave::Taken: return tell(QStringLiteral("发票科目代号【") + code + QStringLiteral("】已经存在!"));
    case MappingSave::Several:
        return tell(QStringLiteral("发票科目代号【") + selected + QStringLiteral("】有多条记录，不能修改!"));
    case MappingSave::Gone:
        tell(QStringLiteral("发票科目【") + selected + QStringLiteral("】已被其他用户删除!"));
        LoadSubjectMap();
        return;
    case MappingSave::Saved: break;
    }
    // The mode is tested before the reload, because showing the first entry sets the caption back
    // to 新增. The lines after it restore the new-entry mode with empty boxes, ready for the next
    // mapping.
    if (newEntry()) {
        if (!reloadAfterSaved(QString())) return;
        Command1->setText(kCancel);
        clearBoxes();
        shownRow_ = -1;
        selectShownEntry();
        Text1->setReadOnly(false);
        return;
    }
    if (!reloadAfterSaved(QString())) return;
    Command1->setText(kNew);
}

void frm会计科目转换::Command3_Click() {
    // Without a selected entry there is nothing to name in the question.
    const QString code = selectedCode();
    // The selection is required as well as the list, since currentItem is used below without a
    // check.
    if (List1->count() == 0 || code.isEmpty()) return tell(QStringLiteral("没有可以删除的信息!"));
    if (platform::msgBox(QStringLiteral("是否要删除  发票科目为= ") + List1->currentItem()->text() + QStringLiteral("的信息？"),
                         Buttons::YesNo, Icon::Information) != Answer::Yes)
        return;
    try {
        // An entry deleted meanwhile elsewhere is gone all the same.
        db::Query q(QStringLiteral("DELETE FROM 票据科目转换 WHERE 发票科目代号 = ?"));
        q.bind(code).execAlone();
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    if (!reloadAfterSaved(QStringLiteral("删除成功!"))) return;
    Command1->setText(kNew);
    // The reload has just selected the first entry. Clearing it makes a second press of 删除 find no
    // code and stop, rather than offer an entry the user never picked.
    clearBoxes();
    List1->clearSelection();
    List1->setCurrentItem(nullptr);
}

void frm会计科目转换::Command5_Click() {
    auto& browser = platform::form<frm会计科目浏览>();
    // The browser sends its pick to takeAccountingSubject for any tag other than 合同付款, so the
    // subject arrives through that function and not as a result here.
    browser.tag = QStringLiteral("会计科目转换");
    browser.showChild();
    browser.raise();
}
