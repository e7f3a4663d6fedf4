/*
 * Lets the user keep, per office, the tax subject, tax-disk code, name and rate of each charge
 * item, and copy those rows to other offices. The constructor builds the controls, then reads the
 * subject tree, the offices and the active items. Choosing an office fills the grid by way of
 * loadOfficeRows, and one floating editor, Text1, writes into its cells. The grid is the working
 * copy that saving and applying both read, so text still in the editor has to be stored in its
 * cell first. Side panels edit the office's interface numbering and its four interface folders,
 * the latter through a small folder browser.
 */
#include "bills/frm开票项目设置.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QToolButton>

#include "bills/interface_folders.h"
#include "bills/interface_numbering.h"
#include "bills/item_settings.h"
#include "bills/vat_files.h"
#include "common/error_box.h"
#include "common/key_filter.h"
#include "common/session.h"
#include "db/connection.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/deferred.h"
#include "platform/grid.h"
#include "platform/grid_editor.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/twips.h"
#include "values/values.h"

using platform::px;

namespace {

void showDescription(const std::exception& e) { errbox::show(e, errbox::Form::DescriptionOnly); }
bool isDigit(int k) { return k >= '0' && k <= '9'; }
constexpr int kEnter = 13;

// Panels lie over the grid and over each other, so they fill their own background, and start
// hidden; whoever shows one raises it as well.
QFrame* panel(QWidget* parent, int x, int y, int w, int h) {
    auto* p = new QFrame(parent);
    p->setFrameShape(QFrame::Box);
    p->setAutoFillBackground(true);
    p->setGeometry(x, y, w, h);
    p->hide();
    return p;
}

// Placed from the parent's right edge, so the panel must have its final size by now: a panel 300
// wide puts the button at x = 274.
QToolButton* closeImage(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(QStringLiteral("×"));
    b->setGeometry(parent->width() - 26, 4, 22, 22);
    return b;
}

QLabel* label(const QString& text, QWidget* parent, int x, int y, int w) {
    return platform::placed<QLabel>(text, parent, {x, y, w, 22});
}

QPushButton* button(const QString& text, QWidget* parent, int x, int y, int w = 90) {
    return platform::placed<QPushButton>(text, parent, {x, y, w, 26});
}

}  // namespace

// A failure in the load is shown here and leaves loaded_ unset, which keeps openItemSettings from
// showing the window. build() comes first because the load writes into the controls it makes.
frm开票项目设置::frm开票项目设置() {
    setWindowTitle(QStringLiteral("开票项目设置"));
    setFixedSize(900, 600);
    build();

    // Form.Load.
    try {
        db::Connection::shared().reopen();
        科目列表();
        MSFlexGrid1->setCols(8);
        MSFlexGrid1->setRows(1);
        MSFlexGrid1->setFixedRows(1);
        MSFlexGrid1->setFixedCols(1);
        const QStringList heads{QStringLiteral("序"), QStringLiteral("收费项目"), QStringLiteral("显示名称"),
                                QStringLiteral("应税科目"), QStringLiteral("税控盘对应项目编号"),
                                QStringLiteral("税控盘对应项目名称"), QStringLiteral("税率（%）"), QString()};
        for (int c = 0; c < 8; ++c) {
            MSFlexGrid1->setTextMatrix(0, c, heads[c]);
            MSFlexGrid1->setFixedAlignment(c, platform::AlignCenterCenter);
        }
        for (int c = ColItem; c <= ColSkxm; ++c) MSFlexGrid1->setColAlignment(c, platform::AlignLeftCenter);
        MSFlexGrid1->setColAlignment(ColRate, platform::AlignRightCenter);
        // The id column has no width but still carries each row's record id, which gridRows hands
        // to the save.
        MSFlexGrid1->setColWidth(ColId, 0);
        for (const auto& office : bills::userOffices(session().SessionUserCode)) Combo1->addItem(office.text());
        // Starts with no office chosen. Qt's combo box selects the first entry added to an empty
        // list; the reload this queues finds the index back at -1 and does nothing.
        Combo1->setCurrentIndex(-1);
        const auto items = bills::activeChargeItems();
        MSFlexGrid1->setRows(1 + int(items.size()));
        for (int i = 0; i < items.size(); ++i) {
            // Row 0 holds the headings, so item i stands in row i + 1, and its shown number is
            // that same row number.
            const int r = i + 1;
            MSFlexGrid1->setTextMatrix(r, ColNo, QString::number(r));
            MSFlexGrid1->setTextMatrix(r, ColItem, items[i].item);
            MSFlexGrid1->setTextMatrix(r, ColShown, items[i].shown);
            MSFlexGrid1->setTextMatrix(r, ColSubject, items[i].subject);
        }
        // The columns follow the names they hold; the item name the user
        // types takes the room left.
        MSFlexGrid1->fitColumnsToView(ColSkxm);
        loaded_ = true;
    } catch (const std::exception& e) {
        showDescription(e);
    }
}

void frm开票项目设置::build() {
    label(QStringLiteral("请选择项目"), this, 8, 8, 80);
    Combo1 = platform::placed<platform::ComboBox>(this, {90, 8, 260, 22});
    const QStringList links{QStringLiteral("应用到其他项目"), QStringLiteral("接口文件目录设置"),
                            QStringLiteral("接口文件编号设置")};
    for (int i = 0; i < 3; ++i) {
        Shape1[i] = platform::placed<QFrame>(this, {368 + 130 * i, 6, 124, 26});
        Label2[i] = new QPushButton(links[i], this);
        Label2[i]->setFlat(true);
        Label2[i]->setGeometry(370 + 130 * i, 8, 120, 22);
        Label2[i]->setEnabled(false);
    }
    MSFlexGrid1 = platform::placed<platform::FlexGrid>(this, {8, 40, 884, 510});
    // A child of the grid's viewport, so that it is placed in the same coordinates as the cells it
    // covers.
    Text1 = new QLineEdit(MSFlexGrid1->viewport());
    Text1->hide();
    // Sits inside Text1, so its position is relative to that box and it can only be seen while the
    // box is.
    Command3 = new QPushButton(QStringLiteral("…"), Text1);
    Command3->hide();
    Command1 = button(QStringLiteral("保存"), this, 700, 562);
    Command1->setEnabled(false);
    Command2 = button(QStringLiteral("退出"), this, 800, 562);

    Picture1 = panel(this, 300, 80, 300, 320);
    label(QStringLiteral("应用到其他项目"), Picture1, 8, 4, 200);
    label(QStringLiteral("请选择应用到的项目"), Picture1, 8, 30, 200);
    List1 = new platform::ListBox(Picture1);
    List1->setSelectionMode(QAbstractItemView::MultiSelection);
    List1->setGeometry(8, 56, 284, 220);
    Command4 = button(QStringLiteral("应用"), Picture1, 200, 286);
    Image1 = closeImage(Picture1);

    Picture5 = panel(this, 420, 80, 340, 400);
    label(QStringLiteral("应税科目选择"), Picture5, 8, 4, 200);
    TreeView1 = platform::placed<platform::KeyedTree>(Picture5, {8, 30, 324, 300});
    Text6 = platform::placed<QLineEdit>(Picture5, {8, 338, 230, 22});
    Command11 = button(QStringLiteral("确定"), Picture5, 244, 336);
    Image5 = closeImage(Picture5);

    Picture4 = panel(this, 250, 120, 400, 200);
    label(QStringLiteral("接口文件编号设置"), Picture4, 8, 4, 200);
    label(QStringLiteral("编号字"), Picture4, 8, 36, 70);
    Text5[0] = platform::placed<QLineEdit>(Picture4, {80, 36, 80, 22});
    Text5[0]->setMaxLength(3);
    label(QStringLiteral("（数字，最多3位，第一位不能为0）"), Picture4, 166, 36, 230);
    label(QStringLiteral("起始编号"), Picture4, 8, 66, 70);
    Text5[1] = platform::placed<QLineEdit>(Picture4, {80, 66, 160, 22});
    Label1_11 = label(QString(), Picture4, 8, 100, 384);
    Command10 = button(QStringLiteral("确定"), Picture4, 300, 160);
    Image4 = closeImage(Picture4);

    Picture2 = panel(this, 200, 100, 520, 240);
    label(QStringLiteral("接口文件目录设置"), Picture2, 8, 4, 200);
    for (int i = 0; i < 4; ++i) {
        FolderLabels[i] = label(bills::interfaceFolderName(i), Picture2, 8, 36 + 32 * i, 90);
        Text2[i] = platform::placed<QLineEdit>(Picture2, {100, 36 + 32 * i, 370, 22});
        Command6[i] = button(QStringLiteral("…"), Picture2, 476, 34 + 32 * i, 30);
    }
    Command5 = button(QStringLiteral("保存"), Picture2, 410, 200);
    Image2 = closeImage(Picture2);

    Picture3 = panel(this, 260, 60, 320, 440);
    BrowserHeading = label(QString(), Picture3, 8, 4, 260);
    Drive1 = platform::placed<QComboBox>(Picture3, {8, 30, 300, 22});
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) Drive1->addItem(volume.rootPath());
    // The browser starts from this list's current text, so the list must not be empty even where
    // no volume is reported.
    if (Drive1->count() == 0) Drive1->addItem(QDir::rootPath());
    Dir1 = platform::placed<platform::ListBox>(Picture3, {8, 58, 300, 260});
    Text3 = platform::placed<QLineEdit>(Picture3, {8, 326, 300, 22});
    Text3->setReadOnly(true);
    // The rename box belongs to the panel, not to the list it is laid over; Command9_Click
    // therefore adds the list's own offset.
    Text4 = new QLineEdit(Picture3);
    Text4->hide();
    Command9 = button(QStringLiteral("新建文件夹"), Picture3, 8, 360);
    Command7 = button(QStringLiteral("确定"), Picture3, 110, 360);
    Command8 = button(QStringLiteral("取消"), Picture3, 212, 360);
    Image3 = closeImage(Picture3);

    Text1->installEventFilter(this);
    Text4->installEventFilter(this);
    for (auto* t : Text5) t->installEventFilter(this);

    QObject::connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    // Whatever way the list comes to show an office, the grid holds that
    // office's rows: a choice loads them at once, and a change that came
    // without one is caught up after it.
    QObject::connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        // Deferred so that a user's choice, which loads at once through the activated signal, has
        // set loadedOffice_ by then and is not loaded twice. The index is looked at again because
        // it may have been cleared in the meantime.
        platform::later(this, [this] {
            if (Combo1->currentIndex() >= 0 && Combo1->currentText() != loadedOffice_) Combo1_Click();
        });
    });
    MSFlexGrid1->onClick = [this] { MSFlexGrid1_Click(); };
    MSFlexGrid1->onScroll = [this] { MSFlexGrid1_Scroll(); };
    platform::onClick(Command3, this, &frm开票项目设置::Command3_Click);
    QObject::connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n) { TreeView1_NodeClick(n); });
    platform::onClick(Command11, this, &frm开票项目设置::Command11_Click);
    platform::onClick(Command1, this, &frm开票项目设置::Command1_Click);
    platform::onClick(Command2, this, &frm开票项目设置::Command2_Click);
    for (int i = 0; i < 3; ++i) {
        QObject::connect(Label2[i], &QPushButton::clicked, this, [this, i] { Label2_Click(i); });
        QObject::connect(Label2[i], &QPushButton::pressed, this, [this, i] { Shape1[i]->setFrameShape(QFrame::Box); });
        QObject::connect(Label2[i], &QPushButton::released, this, [this, i] { Shape1[i]->setFrameShape(QFrame::NoFrame); });
    }
    platform::onClick(Command4, this, &frm开票项目设置::Command4_Click);
    QObject::connect(Image1, &QToolButton::clicked, this, [this] {
        Picture1->hide();
        // Label2_Click disabled the grid when it opened this panel; closing it without applying
        // has to give the grid back.
        MSFlexGrid1->setEnabled(true);
    });
    QObject::connect(Image5, &QToolButton::clicked, this, [this] { Picture5->hide(); });
    for (auto* t : Text5) QObject::connect(t, &QLineEdit::textChanged, this, [this] { Text5_Change(); });
    platform::onClick(Command10, this, &frm开票项目设置::Command10_Click);
    QObject::connect(Image4, &QToolButton::clicked, this, [this] { Picture4->hide(); });
    platform::onClick(Command5, this, &frm开票项目设置::Command5_Click);
    for (int i = 0; i < 4; ++i)
        QObject::connect(Command6[i], &QPushButton::clicked, this, [this, i] { Command6_Click(i); });
    QObject::connect(Image2, &QToolButton::clicked, this, [this] { Picture2->hide(); });
    QObject::connect(Drive1, &QComboBox::activated, this, [this] { Drive1_Change(); });
    QObject::connect(Dir1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The list shows bare folder names, so the one chosen is joined to the folder being
        // listed.
        Dir1_Change(QDir(Dir1Path).filePath(item->text()));
    });
    platform::onClick(Command7, this, &frm开票项目设置::Command7_Click);
    platform::onClick(Command8, this, &frm开票项目设置::Command8_Click);
    platform::onClick(Image3, this, &frm开票项目设置::Command8_Click);
    platform::onClick(Command9, this, &frm开票项目设置::Command9_Click);
}

// Returning true swallows the key before the box sees it. For filtered boxes that happens when
// FilterKey gives 0; Enter in the cell editor and in the rename box is handled here and swallowed
// too.
bool frm开票项目设置::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int ascii = Module1::KeyAscii(*static_cast<QKeyEvent*>(event));
    if (ascii == 0) return false;  // caret and selection keys
    if (watched == Text1) {
        if (ascii == kEnter) {
            Text1_KeyPress(kEnter);
            return true;
        }
        return Module1::FilterKey(ascii, [this](QChar c, QStringView before) { return acceptsEditorKey(c, before); }) == 0;
    }
    for (int i = 0; i < 2; ++i)
        if (watched == Text5[i])
            return Module1::FilterKey(ascii, [this, i](QChar c, QStringView before) { return Text5_KeyPress(i, c, before); }) == 0;
    if (watched == Text4 && ascii == kEnter) {
        Text4_KeyPress(kEnter);
        return true;
    }
    return false;
}

QString frm开票项目设置::officeText() const { return Combo1->currentText(); }
QString frm开票项目设置::officeCode() const { return bills::officeCode(Combo1->currentText()); }

// ---------------------------------------------------------------- subjects

void frm开票项目设置::科目列表() {
    TreeView1->clearNodes();
    const auto subjects = bills::subjectsForTree();
    // The "$" before the code is part of the node key, and the lookups below must build the key
    // the same way. The nodes all start at the top level, so that a superior can be found wherever
    // it stands in the list.
    for (const auto& s : subjects) TreeView1->addNode(QString(), u'$' + s.code, s.text());
    // Attached from the last to the first; a subject whose superior is
    // missing stays at the top rather than failing the whole load.
    for (qsizetype i = subjects.size() - 1; i >= 0; --i) {
        const auto& s = subjects[i];
        if (s.parent.isEmpty()) continue;
        QTreeWidgetItem* parent = TreeView1->node(u'$' + s.parent);
        QTreeWidgetItem* item = TreeView1->node(u'$' + s.code);
        if (!parent || !item || parent == item) continue;
        bool cycle = false;
        // Walks from the intended superior up to the root; meeting the item itself means the link
        // would close a loop. If A names B and B names A with B later in the list, B goes under A
        // first, then A finds itself above B and stays at the top.
        for (auto* p = parent; p; p = p->parent()) cycle = cycle || p == item;
        if (cycle) continue;
        // Qt's addChild ignores an item that still belongs to a tree or a parent, so it is
        // detached first.
        if (auto* old = item->parent()) old->removeChild(item);
        else TreeView1->takeTopLevelItem(TreeView1->indexOfTopLevelItem(item));
        parent->addChild(item);
        parent->setExpanded(false);
    }
}

// ---------------------------------------------------------------- office rows

void frm开票项目设置::hideEditor() {
    Text1->hide();
    Command3->hide();
}

// keepApply leaves the apply panel as it is; a click in the grid uses this, while a change of
// office closes it with the others.
void frm开票项目设置::hidePanels(bool keepApply) {
    if (!keepApply) Picture1->hide();
    Picture2->hide();
    Picture3->hide();
    Picture4->hide();
    Picture5->hide();
}

void frm开票项目设置::setLinksEnabled(bool on) {
    for (auto* l : Label2) l->setEnabled(on);
}

void frm开票项目设置::Combo1_Click() {
    // Noted before the load, so that the deferred check in build() sees this office as dealt with
    // and does not load it again.
    loadedOffice_ = Combo1->currentText();
    hideEditor();
    hidePanels(false);
    // The previous office's apply panel may have been open and have left the grid disabled.
    MSFlexGrid1->setEnabled(true);
    try {
        loadOfficeRows();
    } catch (const std::exception& e) {
        forgetOffice();
        showDescription(e);
        return;
    }
    Command1->setEnabled(true);
    setLinksEnabled(true);
    List1->clear();
    // The office being shown is left out, so its rows cannot be applied to itself.
    for (int i = 0; i < Combo1->count(); ++i)
        if (i != Combo1->currentIndex()) List1->addItem(Combo1->itemText(i));
}

void frm开票项目设置::forgetOffice() {
    // The grid holds another office's rows, or none: saved under this
    // office they would take that office's ids.
    for (int r = 1; r < MSFlexGrid1->rows(); ++r)
        for (int c = ColSkdh; c <= ColId; ++c) MSFlexGrid1->setTextMatrix(r, c, QString());
    loadedOffice_.clear();
    // Goes to -1, which the index handler ignores, so clearing the choice does not start another
    // load. Choosing the same office again then counts as a change.
    Combo1->setCurrentIndex(-1);
    Command1->setEnabled(false);
    setLinksEnabled(false);
    hidePanels(false);
}

void frm开票项目设置::loadOfficeRows(bool afterSave) {
    const QString office = officeCode();
    const auto read = [&] { return bills::officeTaxRows(office); };
    // Read before the grid is touched: if the query throws, the cells are still as they were and
    // the caller decides what becomes of them.
    const auto rows = afterSave ? db::readAfterSave(read) : read();
    for (int r = 1; r < MSFlexGrid1->rows(); ++r)
        for (int c = ColSkdh; c <= ColId; ++c) MSFlexGrid1->setTextMatrix(r, c, QString());
    for (const auto& row : rows) {
        for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
            // Records are matched by the first word of the item cell: a cell "05 房费" takes the
            // record whose dh is "05". Items without a record keep blank cells and an empty id,
            // and a record whose item is not in the grid is passed over.
            if (values::firstWord(MSFlexGrid1->textMatrix(r, ColItem)) != row.dh) continue;
            MSFlexGrid1->setTextMatrix(r, ColSkdh, row.skdh);
            MSFlexGrid1->setTextMatrix(r, ColSkxm, row.skxm);
            MSFlexGrid1->setTextMatrix(r, ColRate, row.rate);
            MSFlexGrid1->setTextMatrix(r, ColId, QString::number(row.id));
            // A record without a subject leaves the subject cell as it stands instead of blanking
            // it.
            if (!row.subject.isEmpty()) MSFlexGrid1->setTextMatrix(r, ColSubject, row.subject);
            break;
        }
    }
    MSFlexGrid1->fitColumnsToView(ColSkxm);
}

// ---------------------------------------------------------------- cell editing

void frm开票项目设置::takeCellEditor() {
    // Does nothing when no editor is open, so callers can run it without checking. isHidden() asks
    // about the box's own state, not whether the window around it is on screen.
    if (Text1->isHidden()) return;
    // Stored as typed into the cell it was opened over, as Enter stores it.
    MSFlexGrid1->setTextMatrix(editCell_.first, editCell_.second, Text1->text());
    // Applying to other offices is turned off once a cell has been written, even with the same
    // text; a completed save or loading an office turns it on again.
    Label2[0]->setEnabled(false);
    hideEditor();
}

void frm开票项目设置::MSFlexGrid1_Click() {
    // Must come first: the click has already moved the grid's current cell, and the open text
    // belongs to the cell kept in editCell_.
    takeCellEditor();
    hidePanels(true);
    if (MSFlexGrid1->rows() <= 1) return;
    const int c = MSFlexGrid1->col();
    // Only the columns from the subject to the rate can be edited; number, item, shown name and id
    // cannot.
    if (c < ColSubject || c > ColRate) return;
    openEditor(MSFlexGrid1->textMatrix(MSFlexGrid1->row(), c));
}

void frm开票项目设置::openEditor(const QString& text) {
    const int c = MSFlexGrid1->col();
    // Kept apart from the grid's current cell, which may move while the editor is open.
    editCell_ = {MSFlexGrid1->row(), c};
    // A subject cannot be typed, only picked from the tree; setText still works on a read-only
    // box, which Command11_Click relies on.
    Text1->setReadOnly(c == ColSubject);
    platform::openOverCell(*Text1, *MSFlexGrid1, text);
    if (c == ColSubject) {
        Command3->setGeometry(Text1->width() - 22, 0, 22, Text1->height());
        Command3->show();
    } else {
        Command3->hide();
    }
}

// The editor does not move with the rows, so after a scroll it would lie over a different cell;
// its text is stored and it closes.
void frm开票项目设置::MSFlexGrid1_Scroll() { takeCellEditor(); }

bool frm开票项目设置::acceptsEditorKey(QChar c, QStringView before) const {
    switch (MSFlexGrid1->col()) {
    case ColSkdh: return isDigit(c.unicode());
    // At most one decimal point, counting both the text in the box and the characters ahead of
    // this one in the same paste: in "1.2.3" pasted into an empty box, the second point is
    // refused.
    case ColRate: return isDigit(c.unicode()) || (c == u'.' && !Text1->text().contains(u'.') && !before.contains(u'.'));
    default: return true;
    }
}

// Stores the cell and moves one column right, so repeated Enter goes from subject to code, name
// and rate; after the rate the editor stays closed.
void frm开票项目设置::Text1_KeyPress(int keyAscii) {
    if (keyAscii != kEnter) return;
    Label2[0]->setEnabled(false);
    const int r = MSFlexGrid1->row();
    const int c = MSFlexGrid1->col();
    MSFlexGrid1->setTextMatrix(r, c, Text1->text());
    // Closed while it moves on: the grid may scroll to the next cell, and a
    // scroll takes an open editor's text.
    hideEditor();
    if (c == ColRate) return;
    // The column is moved before openEditor runs, since that takes its cell, read-only state and
    // picker button from the grid's current column.
    MSFlexGrid1->setCol(c + 1);
    Picture5->hide();
    QString text = MSFlexGrid1->textMatrix(r, c + 1);
    // An empty name is proposed from the item cell's second word, so "05 房费" offers "房费". It
    // reaches the cell only when the editor is taken or Enter is pressed.
    if (c + 1 == ColSkxm && text.isEmpty()) text = MSFlexGrid1->textMatrix(r, ColItem).section(u' ', 1, 1);
    openEditor(text);
}

void frm开票项目设置::Command3_Click() {
    // The button toggles the picker. The rest runs on closing as well, which only resets the
    // picker's text and selection to what the cell holds.
    Picture5->setVisible(Picture5->isHidden());
    Picture5->raise();
    const QString current = MSFlexGrid1->textMatrix(MSFlexGrid1->row(), ColSubject);
    Text6->setText(current);
    if (current.isEmpty()) return;
    for (QTreeWidgetItem* node : TreeView1->nodes()) {
        if (node->text(0) != current) continue;
        // Subjects were attached collapsed, so every superior has to be opened before the node can
        // be scrolled to.
        for (auto* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
        TreeView1->setCurrentItem(node);
        TreeView1->scrollToItem(node);
        break;
    }
}

void frm开票项目设置::TreeView1_NodeClick(QTreeWidgetItem* node) { Text6->setText(node->text(0)); }

void frm开票项目设置::Command11_Click() {
    // The pick goes through the editor and then the same path as Enter, so it is stored and the
    // editor moves on to the code column.
    Text1->setText(Text6->text());
    Text1_KeyPress(kEnter);
}

// ---------------------------------------------------------------- saving and applying

namespace {
QList<bills::SettingsRow> gridRows(const platform::FlexGrid& g) {
    QList<bills::SettingsRow> rows;
    // The values go into SettingsRow by position, so their order must follow that type's fields.
    // An item with no record yet for the office hands over an empty id.
    for (int r = 1; r < g.rows(); ++r)
        rows << bills::SettingsRow{g.textMatrix(r, frm开票项目设置::ColItem), g.textMatrix(r, frm开票项目设置::ColSubject),
                                   g.textMatrix(r, frm开票项目设置::ColSkdh), g.textMatrix(r, frm开票项目设置::ColSkxm),
                                   g.textMatrix(r, frm开票项目设置::ColRate), g.textMatrix(r, frm开票项目设置::ColId)};
    return rows;
}
}  // namespace

void frm开票项目设置::Command1_Click() {
    // Without this, text still in the open editor would be missing from the rows saved.
    takeCellEditor();
    const auto rows = gridRows(*MSFlexGrid1);
    // Zero means every row passed; any other value is the row number told to the user, and nothing
    // is saved.
    if (const int bad = bills::firstIncompleteRow(rows)) {
        platform::msgBox(QStringLiteral("第") + QString::number(bad) + QStringLiteral("行，数据不完整，请核对"));
        return;
    }
    try {
        // A false return ends the action here without an error box: the rows are not read again
        // and the apply link stays as it was.
        if (!bills::saveSettingsRows(officeCode(), rows)) return;
    } catch (const std::exception& e) {
        showDescription(e);
        return;
    }
    // Separate from the save's own try, because a failure here must be told as "saved but not
    // reread", not as a failed save.
    try {
        loadOfficeRows(true);
    } catch (const std::exception& e) {
        // Saved: the rows shown lack the ids of those just added, and saved
        // again they would be added twice.
        forgetOffice();
        errbox::showAfterSaved(e, errbox::Form::DescriptionOnly, QString(),
                               QStringLiteral("设置没有重新读取，请重新选择项目查看。"));
        return;
    }
    // Grid and stored rows agree again, so applying them to other offices is allowed.
    Label2[0]->setEnabled(true);
}

void frm开票项目设置::Label2_Click(int index) {
    Picture2->hide();
    Picture3->hide();
    Picture4->hide();
    Picture5->hide();
    switch (index) {
    case 0:
        takeCellEditor();
        // Holds the rows still while targets are picked, as Command4_Click reads them from the
        // grid when the user confirms. Applying and the panel's close button both enable it again.
        MSFlexGrid1->setEnabled(false);
        Picture1->show();
        Picture1->raise();
        break;
    case 1:
        openFolderPanel();
        break;
    case 2:
        // When the numbering could not be read the panel stays closed, so that no leftover values
        // from another office can be confirmed for this one.
        if (!获取编号()) return;
        Picture4->show();
        Picture4->raise();
        break;
    }
}

void frm开票项目设置::Command4_Click() {
    QStringList targets;
    // The list holds the offices' full texts; the save works on their codes.
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->isSelected()) targets << bills::officeCode(List1->item(i)->text());
    if (targets.isEmpty()) {
        platform::msgBox(QStringLiteral("您没有选择要应用的项目，请选择项目后再应用"));
        return;
    }
    if (!platform::askYesNo(QStringLiteral("一旦应用到所选项目，将会覆盖所选项目原有设置\n是否要继续应用？"))) return;
    try {
        bills::applySettingsRows(targets, gridRows(*MSFlexGrid1));
    } catch (const std::exception& e) {
        showDescription(e);
        // The panel stays open with its selection, so the user can try again.
        return;
    }
    platform::msgBox(QStringLiteral("应用到其他项目完成！"));
    Picture1->hide();
    MSFlexGrid1->setEnabled(true);
}

void frm开票项目设置::Command2_Click() { unload(); }

// ---------------------------------------------------------------- numbering

bool frm开票项目设置::获取编号() {
    try {
        const auto n = bills::readNumbering(officeCode());
        // Each value falls back on its own: a stored prefix of 12 without a start shows "12" and
        // "1", and an office with no numbering shows "888" and "1".
        Text5[0]->setText(n && n->prefix ? QString::number(*n->prefix) : QStringLiteral("888"));
        Text5[1]->setText(n && n->start ? QString::number(*n->start) : QStringLiteral("1"));
        // QLineEdit signals only a real change of text, so the preview is refreshed outright in
        // case both boxes already held these values.
        Text5_Change();
    } catch (const std::exception& e) {
        showDescription(e);
        return false;
    }
    return true;
}

void frm开票项目设置::Text5_Change() { Label1_11->setText(bills::numberingPreview(Text5[0]->text(), Text5[1]->text())); }

bool frm开票项目设置::Text5_KeyPress(int index, QChar c, QStringView before) {
    if (!isDigit(c.unicode())) return false;
    // No leading zero, where the character lands (after what a paste put
    // before it).
    const QLineEdit* box = Text5[index];
    // With a selection the character replaces it, so it lands at the selection's start. Pasting
    // "10" into an empty box passes: the 1 lands at 0 and the 0 at 1. A 0 typed at the very front
    // is refused.
    const int at = (box->hasSelectedText() ? box->selectionStart() : box->cursorPosition()) + int(before.size());
    return !(c == u'0' && at == 0);
}

void frm开票项目设置::Command10_Click() {
    try {
        const QString refusal = bills::saveNumbering(officeCode(), Text5[0]->text(), Text5[1]->text());
        // An empty text means the numbering was saved; otherwise it is the reason to show, and the
        // panel stays open for correction.
        if (!refusal.isEmpty()) {
            platform::msgBox(refusal);
            return;
        }
        Picture4->hide();
    } catch (const std::exception& e) {
        showDescription(e);
    }
}

// ---------------------------------------------------------------- interface folders

void frm开票项目设置::openFolderPanel() {
    // The boxes are shared by all offices, so the last office's folders are cleared before this
    // one's are read.
    for (auto* t : Text2) t->clear();
    const auto read = bills::loadInterfaceFolders(bills::interfaceFolderFile(platform::programFolder(), officeText()));
    // A file refused as it is read is mended here, or nowhere in the
    // program: the panel opens on the folders that read as written, the
    // others empty, and its 保存 replaces the file whole.
    if (!read.refusal.isEmpty())
        platform::msgBox(read.refusal + QStringLiteral("\n请在[接口文件目录设置]中重新设置并保存。"));
    for (int i = 0; i < 4; ++i) Text2[i]->setText(read.folders[i]);
    Picture2->show();
    Picture2->raise();
}

void frm开票项目设置::Command5_Click() {
    std::array<QString, 4> folders;
    for (int i = 0; i < 4; ++i) folders[i] = Text2[i]->text();
    try {
        folders = bills::saveInterfaceFolders(bills::interfaceFolderFile(platform::programFolder(), officeText()), folders);
    } catch (const std::exception& e) {
        showDescription(e);
        return;
    }
    // The boxes show what was kept: "~/" written out.
    for (int i = 0; i < 4; ++i) Text2[i]->setText(folders[i]);
    Picture2->hide();
}

void frm开票项目设置::Command6_Click(int index) {
    BrowserHeading->setText(FolderLabels[index]->text());
    Picture3->setVisible(Picture3->isHidden());
    Picture3->raise();
    const QString current = Text2[index]->text();
    // Opens at the folder already in the box if it exists; otherwise the browser stays where it
    // was last, and on first use starts at the chosen drive.
    if (!current.isEmpty() && QFileInfo(current).isDir()) Dir1_Change(current);
    else if (Dir1Path.isEmpty()) Dir1_Change(Drive1->currentText());
    // Tells Command7_Click which of the four boxes receives the chosen folder.
    browsingIndex = index;
}

void frm开票项目设置::Drive1_Change() { Dir1_Change(Drive1->currentText()); }

void frm开票项目设置::Dir1_Change(const QString& path) {
    // Callers refresh the list by passing Dir1Path itself; the cleaned path is built in full
    // before it is assigned, so that works.
    Dir1Path = QDir::cleanPath(path);
    Dir1->clear();
    for (const QString& name : QDir(Dir1Path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        Dir1->addItem(name);
    Text3->setText(QDir::toNativeSeparators(Dir1Path));
    // The rename box was laid over a row of the old list and would now cover some other name.
    Text4->hide();
}

void frm开票项目设置::Command7_Click() {
    std::array<QString, 4> folders;
    for (int i = 0; i < 4; ++i) folders[i] = Text2[i]->text();
    // Compared with what the boxes hold now, saved or not, and browsingIndex tells which box is
    // being replaced. The choice goes only into the box; Command5_Click writes it to the file.
    if (bills::clashesWithOtherFolders(browsingIndex, Text3->text(), folders)) {
        platform::msgBox(QStringLiteral("不能与其他两个目录中任何目录相同，请重新选择"));
        return;
    }
    if (browsingIndex >= 0) Text2[browsingIndex]->setText(Text3->text());
    Picture3->hide();
}

void frm开票项目设置::Command8_Click() { Picture3->hide(); }

void frm开票项目设置::Command9_Click() {
    try {
        // The folder is made at once under a default name and its path kept in Text4Path; the box
        // opened below only renames it, so leaving that box without Enter keeps the folder.
        Text4Path = bills::makeNewFolder(Dir1Path);
    } catch (const std::exception& e) {
        showDescription(e);
        return;
    }
    const QString name = QFileInfo(Text4Path).fileName();
    Dir1_Change(Dir1Path);
    const auto found = Dir1->findItems(name, Qt::MatchExactly);
    if (found.isEmpty()) return;
    // Selected before its rectangle is asked for, because selecting may scroll the list and move
    // the row.
    Dir1->setCurrentItem(found.first());
    const QRect rect = Dir1->visualItemRect(found.first());
    // visualItemRect counts from the list's viewport, while the box is placed in the panel, hence
    // the list's x and y are added.
    Text4->setGeometry(Dir1->x() + rect.x() + 2, Dir1->y() + rect.y() + 2, Dir1->width() - 8, 22);
    platform::openEditor(*Text4, name);
}

void frm开票项目设置::Text4_KeyPress(int keyAscii) {
    if (keyAscii != kEnter) return;
    QString renamed;
    try {
        renamed = bills::renameFolder(Text4Path, Text4->text());
    } catch (const std::exception& e) {
        showDescription(e);
        // A failed rename leaves the box open with the typed name, and Text4Path unchanged, for
        // another attempt.
        return;
    }
    // The list is read again before searching, as it still shows the name from before the rename.
    Dir1_Change(Dir1Path);
    const auto found = Dir1->findItems(QFileInfo(renamed).fileName(), Qt::MatchExactly);
    if (!found.isEmpty()) Dir1->setCurrentItem(found.first());
    Text4->hide();
}

namespace bills {

void openItemSettings() {
    // The window loads its data as it is constructed, so loaded() can be asked straight away. It
    // is unloaded whether or not it was shown.
    auto& w = platform::form<frm开票项目设置>();
    // Not shown half-read: its box said the opening ended.
    if (w.loaded()) w.showModal();
    platform::unloadForm<frm开票项目设置>();
}

}  // namespace bills
