/*
 * Shows a user the contracts of a department in a grid and starts the work done on a selected one.
 * Activation builds the department tree, settles the user's rights and loads the list once. Each
 * load turns the controls into criteria, builds a query from them and fills the grid, and
 * remembers the criteria and the count so that a failed load can tell whether the old rows still
 * hold. Clicking a row sets the department scope and the buttons, whose handlers then read the
 * grid's current row. Changes saved elsewhere come in through a listener that refreshes the rows
 * concerned.
 */
#include "contractlist/frm合同管理.h"
#include "contract/contract_rules.h"
#include "db/connection.h"
#include "platform/control_build.h"
#include "platform/wait_cursor.h"

#include "contract/approval_route.h"
#include "contractlist/frm合同会签提交处理.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "common/error_box.h"
#include "common/frm_to_excel.h"
#include "common/permissions.h"
#include "common/session.h"
#include "contract/contract_changes.h"
#include "contract/contract_store.h"
#include "contract/frm合同信息.h"
#include "contractlist/contract_list_load.h"
#include "contractlist/grid_find_sort.h"
#include "contractlist/hand_offs.h"
#include "contractlist/row_refresh.h"
#include "contractlist/row_rules.h"
#include "db/query.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/msgbox.h"
#include "values/values.h"

using namespace contractlist;

namespace {

using platform::WaitCursor;

// The key under which buildControls stores the folder icon and by which LoadDepartmentTree asks
// for it, so both must use the same text.
const QString kTreeImage = QStringLiteral("1");
// The count label before any list was read.
const QString kNoCount = QStringLiteral("共有  份合同");

// Errors of the list's actions show their description alone.
void showError(const std::exception& e) { errbox::show(e, errbox::Form::DescriptionOnly); }

// A reload or a sort moves the current row without a row selection; the
// receipt/payment button then still named the row selected before, while
// it opens the window of the current row's category.
void captionFollowsCurrentRow(frm合同管理& w) {
    // Row 0 holds the headers, so a grid of one row is an empty list and a current row below 1
    // names no contract. In both cases the caption stays as it is.
    const int r = w.MSFlexGrid1->row();
    if (w.MSFlexGrid1->rows() <= 1 || r < 1) return;
    w.Command7->setText(command7CaptionFor(w.MSFlexGrid1->textMatrix(r, ColCategory)));
}

}  // namespace

namespace contractlist {

// One object for the whole program, made on the first call. The handlers test each function in it
// before the call, so an entry left unset makes its button do nothing.
HandOffs& handOffs() {
    static HandOffs h;
    return h;
}

// Gives the contract module its two ways back into the list: reloading it and opening the
// countersign editor. Until this has run, neither callback is set from here.
void wire() {
    // Created unseen when the list is not open: it then has no department
    // and finds nothing, as the classic window did.
    contract::setContractListReload([] { platform::form<frm合同管理>().Command1_Click(); });
    // The braces fill the editor's argument by position: number, name, then type text. The
    // editor's result goes back to the caller unchanged.
    contract::routeEditorOpener() = [](const QString& number, const QString& name, const QString& typeText) {
        return openCountersignEditor({number, name, typeText});
    };
}

}  // namespace contractlist

// ---------------------------------------------------------------- building

frm合同管理::frm合同管理() {
    setWindowTitle(QStringLiteral("合同信息"));
    // The three build steps come before connectHandlers, which dereferences the controls they
    // create. The Form.Load part below also writes to the status panels and date pickers made
    // here.
    buildControls();
    buildFilterPanel();
    buildQuickFind();
    connectHandlers();

    // Form.Load.
    const Session& s = session();
    // The panels with odd index up to 5 take the values. Their neighbours 0, 2 and 4 hold the
    // fixed captions set in buildControls.
    StatusPanels[1]->setText(s.SessionUserName);
    StatusPanels[3]->setText(s.SessionDeptName);
    StatusPanels[5]->setText(s.SessionPostName);
    updateClock();
    DTPicker1->setValue(QDate::currentDate());
    DTPicker2->setValue(QDate::currentDate());
    activated_ = false;
    // The callback captures this window, so the returned registration is kept for the destructor
    // to cancel.
    contractChanges_ = contract::listenToContractChanges([this](const QString& number) { contractChanged(number); });
}

// Without this, a later contract change would call into a window that no longer exists.
frm合同管理::~frm合同管理() { contract::stopListeningToContractChanges(contractChanges_); }

// Runs when some window announces a saved change. It refreshes the rows of that one contract in
// place instead of reloading the list, so filter, scope and count label are left alone.
void frm合同管理::contractChanged(const QString& number) {
    try {
        db::readAfterSave([&] { refreshContractRows(*MSFlexGrid1, number); });
    } catch (const std::exception& e) {
        // The change was saved by the window that announced it; the list,
        // now out of date, is read afresh when it is next opened or
        // activated (and closes if it still cannot be).
        activated_ = false;
        errbox::showAfterSaved(e, errbox::Form::DescriptionOnly, QString(),
                               QStringLiteral("合同列表没有更新，请重新打开合同列表。"));
    }
}

void frm合同管理::buildControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 0);

    auto* top = new QHBoxLayout;
    Label3 = new QLabel(QStringLiteral(" 合同列表"), this);
    QFont big = Label3->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    Label3->setFont(big);
    Label1[0] = new QLabel(QStringLiteral("所属部门"), this);
    Text1 = new QLineEdit(this);
    Text1->setReadOnly(true);
    Text1->setMinimumWidth(220);
    Command12 = new QPushButton(QStringLiteral("…"), this);
    Command12->setFixedWidth(28);
    Check1 = new QCheckBox(QStringLiteral("所有部门的合同"), this);
    // Stays disabled until activate has checked that the user may see all departments.
    Check1->setEnabled(false);
    Command6 = new QPushButton(QStringLiteral("合同筛选"), this);
    Command13 = new QPushButton(QStringLiteral("快速查找"), this);
    top->addWidget(Label3);
    top->addSpacing(16);
    top->addWidget(Label1[0]);
    top->addWidget(Text1);
    top->addWidget(Command12);
    top->addSpacing(8);
    top->addWidget(Check1);
    top->addStretch(1);
    top->addWidget(Command6);
    top->addWidget(Command13);
    root->addLayout(top);

    MSFlexGrid1 = new platform::FlexGrid(this);
    // The fitter is bound to this grid and must exist before the layout call, which takes it, and
    // before the first load, which passes it on.
    fitter_ = std::make_unique<ColumnFitter>(*MSFlexGrid1);
    layoutContractGrid(*MSFlexGrid1, *fitter_);
    root->addWidget(MSFlexGrid1, 1);

    Label1[2] = new QLabel(kNoCount, this);
    root->addWidget(Label1[2]);

    Picture1 = new QFrame(this);
    auto* bar = new QHBoxLayout(Picture1);
    bar->setContentsMargins(0, 2, 0, 2);
    Command7 = new QPushButton(kPaymentCaption, Picture1);
    Command8 = new QPushButton(QStringLiteral("合同履行计划"), Picture1);
    Command9 = new QPushButton(QStringLiteral("合同到期/中止处理"), Picture1);
    Command9->setVisible(false);  // nothing shows it
    Command5 = new QPushButton(QStringLiteral("删除"), Picture1);
    Command3 = new QPushButton(QStringLiteral("新增"), Picture1);
    Command2 = new QPushButton(QStringLiteral("修改/查看"), Picture1);
    Command10 = new QPushButton(QStringLiteral("输出EXCEL"), Picture1);
    Command4 = new QPushButton(QStringLiteral("关闭"), Picture1);
    for (QPushButton* b : {Command7, Command8, Command9, Command5})
        bar->addWidget(b);
    bar->addStretch(1);
    for (QPushButton* b : {Command3, Command2, Command10, Command4})
        bar->addWidget(b);
    root->addWidget(Picture1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    // Eight panels in display order: three caption and value pairs, then the date in 6 and the
    // time in 7. The empty texts are filled by the constructor and by updateClock.
    const QString fixedTexts[8] = {QStringLiteral("操作员"), {}, QStringLiteral("部门"), {}, QStringLiteral("岗位"), {}, {}, {}};
    for (int i = 0; i < 8; ++i) {
        StatusPanels[i] = new QLabel(fixedTexts[i], StatusBar1);
        // Odd panels get stretch 1 and share the spare width, while even ones keep the width of
        // their text.
        StatusBar1->addWidget(StatusPanels[i], i % 2 ? 1 : 0);
    }
    root->addWidget(StatusBar1);
    // Fires every second. The window is its parent, so the timer goes with it.
    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    QObject::connect(clock_, &QTimer::timeout, this, [this] { updateClock(); });
    clock_->start();

    // The drop-down tree lies over the grid, under the department box.
    TreeView1 = new platform::KeyedTree(this);
    // The tree is given this window as parent but is not put into the layout, so it keeps its own
    // size and position and Command12_Click can move it freely.
    QMap<QString, QIcon> images;
    images.insert(kTreeImage, style()->standardIcon(QStyle::SP_DirIcon));
    TreeView1->setImageList(images);
    TreeView1->setVisible(false);
    TreeView1->resize(320, 360);
}

void frm合同管理::buildFilterPanel() {
    Picture2 = platform::hiddenPanel(this, QFrame::Panel, QFrame::Raised);
    Picture2->resize(560, 300);

    Label5 = platform::placed<QLabel>(QStringLiteral("  合同筛选"), Picture2, {0, 0, 560, 24});
    Label5->setAutoFillBackground(true);
    QPalette strip = Label5->palette();
    strip.setColor(QPalette::Window, QColor(0, 0, 128));
    strip.setColor(QPalette::WindowText, Qt::white);
    Label5->setPalette(strip);

    // This group makes the eight list filters exclude one another. The Option5 buttons are
    // children of Frame2 and so form a set of their own under Qt's automatic exclusion.
    auto* group = new QButtonGroup(Picture2);
    auto option = [&](const QString& caption, int x, int y) {
        auto* o = platform::placed<QRadioButton>(caption, Picture2, {x, y, 230, 24});
        group->addButton(o);
        return o;
    };
    Option3[0] = option(QStringLiteral("全部履行中合同"), 20, 36);
    Option3[1] = option(QStringLiteral("应付到期合同"), 20, 66);
    Option3[2] = option(QStringLiteral("应收到期合同"), 20, 96);
    Option3[3] = option(QStringLiteral("到期合同"), 20, 126);
    Option1[0] = option(QStringLiteral("已终止履行合同"), 300, 36);
    Option1[1] = option(QStringLiteral("已到期未终止履行合同"), 300, 66);
    Option2 = option(QStringLiteral("全部(合同较多时会影响速度)"), 300, 96);
    Option4 = option(QStringLiteral("签约中"), 300, 126);
    // Narrowed from 230 to 120 so that they end at x 140 and leave room on their line for the day
    // label at 150 and its box at 212.
    for (QRadioButton* o : {Option3[1], Option3[2], Option3[3]}) o->setFixedWidth(120);
    // Checking a button in code does not emit clicked, so optionClicked does not run here. The
    // hidden day box and the disabled Frame2 below are therefore set by hand to match this first
    // choice.
    Option3[0]->setChecked(true);

    Label1[3] = platform::placed<QLabel>(QStringLiteral("天数范围"), Picture2, {150, 66, 60, 24});
    Label1[3]->setVisible(false);
    // The day count for the three due filters. It stays text here and is passed on as typed, so a
    // bad entry comes to light only when the query is built.
    Text2 = platform::placed<QLineEdit>(QStringLiteral("60"), Picture2, {212, 66, 60, 24});
    Text2->setVisible(false);

    Frame2 = platform::placed<QGroupBox>(QStringLiteral("已终止合同时间范围筛选条件"), Picture2, {12, 160, 536, 90});
    Frame2->setEnabled(false);
    Option5[0] = new QRadioButton(QStringLiteral("按生效日期"), Frame2);
    Option5[1] = new QRadioButton(QStringLiteral("按终止日期"), Frame2);
    Option5[2] = new QRadioButton(QStringLiteral("按中止日期"), Frame2);
    for (int i = 0; i < 3; ++i) Option5[i]->setGeometry(12 + i * 120, 22, 110, 24);
    Option5[0]->setChecked(true);
    platform::placed<QLabel>(QStringLiteral("日期范围"), Frame2, {12, 56, 60, 24});
    platform::placed<QLabel>(QStringLiteral("从"), Frame2, {80, 56, 20, 24});
    DTPicker1 = platform::placed<platform::DatePicker>(Frame2, {100, 54, 150, 28});
    platform::placed<QLabel>(QStringLiteral("至"), Frame2, {270, 56, 20, 24});
    DTPicker2 = platform::placed<platform::DatePicker>(Frame2, {290, 54, 150, 28});

    Command1 = platform::placed<QPushButton>(QStringLiteral("确定"), Picture2, {370, 260, 80, 30});
    Command11 = platform::placed<QPushButton>(QStringLiteral("关闭"), Picture2, {460, 260, 80, 30});
}

void frm合同管理::buildQuickFind() {
    Picture3 = platform::hiddenPanel(this, QFrame::Panel, QFrame::Raised);
    Picture3->resize(360, 320);
    // Lets eventFilter see the mouse events of the panel, which is how the panel can be dragged.
    Picture3->installEventFilter(this);

    Label4 = platform::placed<QLabel>(QStringLiteral("合同快速查找"), Picture3, {8, 4, 300, 24});
    Image1[0] = new QToolButton(Picture3);
    Image1[0]->setText(QStringLiteral("×"));
    Image1[0]->setAutoRaise(true);
    Image1[0]->setGeometry(330, 4, 24, 24);
    Label6 = platform::placed<QLabel>(QStringLiteral("请输入对方单位名称"), Picture3, {8, 34, 300, 24});
    Text3 = platform::placed<QLineEdit>(Picture3, {8, 60, 344, 26});
    List1 = platform::placed<QListWidget>(Picture3, {8, 92, 344, 180});
    Command14 = platform::placed<QPushButton>(QStringLiteral("查找"), Picture3, {8, 280, 100, 30});
    Command16 = platform::placed<QPushButton>(QStringLiteral("查下一个"), Picture3, {128, 280, 100, 30});
    Command15 = platform::placed<QPushButton>(QStringLiteral("关闭"), Picture3, {252, 280, 100, 30});
}

void frm合同管理::connectHandlers() {
    platform::onClick(Command1, this, &frm合同管理::Command1_Click);
    platform::onClick(Command2, this, &frm合同管理::Command2_Click);
    platform::onClick(Command3, this, &frm合同管理::Command3_Click);
    platform::onClick(Command4, this, &frm合同管理::Command4_Click);
    platform::onClick(Command5, this, &frm合同管理::Command5_Click);
    platform::onClick(Command6, this, &frm合同管理::Command6_Click);
    platform::onClick(Command7, this, &frm合同管理::Command7_Click);
    platform::onClick(Command8, this, &frm合同管理::Command8_Click);
    platform::onClick(Command9, this, &frm合同管理::Command9_Click);
    platform::onClick(Command10, this, &frm合同管理::Command10_Click);
    platform::onClick(Command11, this, &frm合同管理::Command11_Click);
    platform::onClick(Command12, this, &frm合同管理::Command12_Click);
    platform::onClick(Command13, this, &frm合同管理::Command13_Click);
    platform::onClick(Command14, this, &frm合同管理::Command14_Click);
    platform::onClick(Command15, this, &frm合同管理::Command15_Click);
    platform::onClick(Command16, this, &frm合同管理::Command16_Click);
    // The cross must go through the same handler as the close button, because that handler also
    // gives the grid and the button bar back.
    platform::onClick(Image1[0], this, &frm合同管理::Command15_Click);
    // Only the user's click: the activation unticks the box without it.
    QObject::connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
    // Also fires when the text is changed in code, as by the clear in Command13_Click when the box
    // was not empty.
    QObject::connect(Text3, &QLineEdit::textChanged, this, [this] { Text3_Change(); });
    QObject::connect(TreeView1, &QTreeWidget::itemClicked, this,
                     [this](QTreeWidgetItem* node) { TreeView1_NodeClick(node); });
    QObject::connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1_DblClick(); });
    // The clicked signal comes only from the button pressed. The toggled signal would also come
    // from the button that loses its mark, and optionClicked would run for both.
    for (QRadioButton* o : {Option3[0], Option3[1], Option3[2], Option3[3], Option1[0], Option1[1], Option2, Option4})
        QObject::connect(o, &QRadioButton::clicked, this, [this, o] { optionClicked(o); });

    // This handler leaves its result in sortedRow_, which the click handler below reads to tell a
    // sort from a selection.
    MSFlexGrid1->onMouseDown = [this](int button, int shift, int x, int y) { MSFlexGrid1_MouseDown(button, shift, x, y); };
    // A press on the header only sorts; a press on a contract row selects it.
    MSFlexGrid1->onClick = [this] {
        // A value of -1 means the press did not sort. The row under the mouse is then compared
        // with the fixed rows, so a header press that sorted nothing does not select a contract
        // either.
        if (sortedRow_ >= 0)
            keepSortedRow();
        else if (MSFlexGrid1->mouseRow() >= MSFlexGrid1->fixedRows())
            MSFlexGrid1_Click();
    };
}

void frm合同管理::updateClock() {
    // Read once for both panels, so that date and time belong to the same moment even at midnight.
    const QDateTime now = QDateTime::currentDateTime();
    StatusPanels[6]->setText(values::formatDate(now.date()));
    StatusPanels[7]->setText(now.time().toString(QStringLiteral("HH:mm:ss")));
}

// ---------------------------------------------------------------- activation and loading

void frm合同管理::activate() {
    // Done at every activation, even when the list is already loaded.
    if (QMdiSubWindow* sub = subWindow()) sub->showMaximized();
    // A loaded list is not read again just because the window comes to the front. A failed refresh
    // after a save sets the flag back to false, and the next activation then goes through the
    // whole load, including the tree and the rights.
    if (activated_) return;

    WaitCursor wait;
    const Session& s = session();
    try {
        LoadDepartmentTree();
        // When the user's own department is not in the tree, the department box and its code stay
        // as they were.
        if (QTreeWidgetItem* own = TreeView1->node(departmentKey(s.SessionDeptCode))) {
            TreeView1->setCurrentItem(own);
            Text1->setText(own->text(0));
            Text1Tag = s.SessionDeptCode;
        }
        // The right decides two things: whether the box for all departments can be used, and the
        // tag, which TreeView1_NodeClick later passes to the scope rule.
        if (permissions::hasAllDepartmentsRight(s.SessionDeptCode, s.SessionPostCode)) {
            Check1->setEnabled(true);
            tag = QStringLiteral("1");
        } else {
            Check1->setEnabled(false);
            Check1->setChecked(false);
            tag = QStringLiteral("0");
        }
        TreeView1->setEnabled(true);
    } catch (const std::exception& e) {
        // A list without its departments would show the user's scope
        // wrongly: the window does not open, and opening it again starts
        // afresh.
        wait.restore();
        showError(e);
        unload();
        return;
    }

    // Down to the header row. The load that follows then finds no current contract and is given an
    // empty number to keep.
    MSFlexGrid1->setRows(1);
    // The columns from kFirstHiddenColumn on carry values that the row actions read, such as codes
    // and ids. Width 0 hides them while their text stays available.
    for (int c = kFirstHiddenColumn; c < kColumnCount; ++c) MSFlexGrid1->setColWidth(c, 0);
    // An empty list would read as "no contracts": the window does not open.
    if (!LoadContractList()) {
        unload();
        return;
    }
    // Set only after tree and list have both loaded, so that a failure on the way leads to a fresh
    // attempt.
    activated_ = true;
}

// Fills the visible tree and also keeps the built tree in tree_, which the click rule and 显示部门 use
// afterwards. Both come from the same read and so agree.
void frm合同管理::LoadDepartmentTree() {
    TreeView1->clearNodes();
    tree_ = DepartmentTree::build(loadDepartments());
    for (const DepartmentNode& n : tree_.nodes()) TreeView1->addNode(n.parentKey, n.key, n.text, kTreeImage);
}

// Takes a snapshot of the filter controls. LoadContractList builds the query from it and stores it
// in listed_ after success, to compare it with what a later load asks for.
ListCriteria frm合同管理::criteria() const {
    ListCriteria c;
    if (Option3[1]->isChecked()) c.filter = ListFilter::PayableDue;
    else if (Option3[2]->isChecked()) c.filter = ListFilter::ReceivableDue;
    else if (Option3[3]->isChecked()) c.filter = ListFilter::EndingSoon;
    else if (Option1[0]->isChecked()) c.filter = ListFilter::Ended;
    else if (Option1[1]->isChecked()) c.filter = ListFilter::PastEndNotEnded;
    else if (Option4->isChecked()) c.filter = ListFilter::Signing;
    else if (Option2->isChecked()) c.filter = ListFilter::All;
    else c.filter = ListFilter::InPerformance;
    c.dayCountText = Text2->text();
    // The effective date is the fallback, which matches the button checked at the start.
    c.endedBy = Option5[1]->isChecked()   ? EndedDateColumn::End
                : Option5[2]->isChecked() ? EndedDateColumn::Termination
                                          : EndedDateColumn::Effective;
    c.from = DTPicker1->date();
    c.to = DTPicker2->date();
    c.allDepartments = Check1->isChecked();
    // The code goes along even when all departments are asked for; the flag above tells the two
    // cases apart.
    c.departmentCode = Text1Tag;
    c.today = QDate::currentDate();
    return c;
}

// Reloads and tries to stay on the contract that is current now, by its number rather than its
// row, since rows may move.
bool frm合同管理::LoadContractList() { return LoadContractList(currentContract()); }

// Fills the grid for the present criteria and returns false after it has shown the error itself.
// With afterSave set, a failure is reported as a stale list after a successful save, not as a
// failed action.
bool frm合同管理::LoadContractList(const QString& keep, bool afterSave) {
    WaitCursor wait;
    // The grid is frozen and hidden while it is filled. Both exits must call showGrid, or it would
    // stay invisible.
    MSFlexGrid1->setRedraw(false);
    MSFlexGrid1->setVisible(false);
    auto showGrid = [this] {
        MSFlexGrid1->setRedraw(true);
        MSFlexGrid1->setVisible(true);
    };
    const ListCriteria asked = criteria();
    bool reading = false;  // the criteria were taken and the read began
    try {
        // A day count outside the calendar is refused before anything is
        // read, and the list stays as it was.
        const BuiltQuery built = buildContractListQuery(asked);
        reading = true;
        const auto load = [&] { return loadContractGrid(*MSFlexGrid1, built, *fitter_, keep); };
        // Both branches run the same load; after a save it goes through the wrapper that
        // contractChanged also uses.
        const int n = afterSave ? db::readAfterSave(load) : load();
        Label1[2]->setText(QStringLiteral("共有 ") + QString::number(n) + QStringLiteral(" 份合同"));
        // The failure branch compares this with the rows below the header. With 12 contracts the
        // grid has 13 rows, and 13 - 1 = 12 lets the list stay. If a failed load left only the
        // header, 0 differs from 12 and the list is cut.
        counted_ = n;
        listed_ = asked;
        captionFollowsCurrentRow(*this);
    } catch (const std::exception& e) {
        // A read refused or failed before it answered leaves the list and
        // its count as they were when they are what the department box and
        // the filter now ask for; rows read for other criteria, or filled by
        // a load before it failed, go with their count.
        if (MSFlexGrid1->rows() - 1 != counted_ || (reading && listed_ != asked)) cutList();
        // The normal cursor comes back before the message box, which waits for the user.
        wait.restore();
        showGrid();
        if (afterSave) {
            // As after a change another window saved: read afresh at the
            // next activation.
            activated_ = false;
            errbox::showAfterSaved(e, errbox::Form::DescriptionOnly, QString(),
                                   QStringLiteral("合同列表没有更新，请重新打开合同列表。"));
        } else {
            showError(e);
        }
        return false;
    }
    showGrid();
    return true;
}

// Serves the panel's confirm button and also the reload callback installed by wire. The load
// reports its own failure, so the result is not needed and the panel closes either way.
void frm合同管理::Command1_Click() {
    LoadContractList();
    // After a refusal or a failed read the main window is given back its
    // activation only later: the panel, which holds the focus, leaves it to
    // the list first, or the list would go behind another child window.
    platform::hidePanel(Picture2, MSFlexGrid1);
}

// ---------------------------------------------------------------- filter panel and scope

void frm合同管理::Command6_Click() {
    Picture2->setVisible(!Picture2->isVisible());
    // Centred anew at each call, since the window may have been resized. In a window 1000 wide the
    // panel of 560 starts at x 220.
    Picture2->move((width() - Picture2->width()) / 2, (height() - Picture2->height()) / 2);
    Picture2->raise();
}

void frm合同管理::Command11_Click() { Picture2->setVisible(false); }

void frm合同管理::optionClicked(QRadioButton* option) {
    const bool due = option == Option3[1] || option == Option3[2] || option == Option3[3];
    if (due) {
        // One label and one box serve three filters and move to the line of the chosen one. For
        // Option3[2], for example, both go to y 96.
        Label1[3]->move(Label1[3]->x(), option->y());
        Text2->move(Text2->x(), option->y());
        Label1[3]->setEnabled(true);
        Label1[3]->setVisible(true);
        Text2->setVisible(true);
        Text2->setFocus();
    } else {
        Label1[3]->setVisible(false);
        Text2->setVisible(false);
    }
    // The date range applies only to contracts already ended, so any other choice disables the
    // frame.
    Frame2->setEnabled(option == Option1[0]);
}

void frm合同管理::cutList() {
    MSFlexGrid1->setRows(1);
    Label1[2]->setText(kNoCount);
    // The header row stays, so the row count less one is at least 0 and cannot equal -1. A failed
    // load after a cut therefore does not take the empty grid for a valid list.
    counted_ = -1;
    listed_.reset();
}

void frm合同管理::Check1_Click() {
    // Taken before the cut, which the reload then fills again.
    const QString keep = currentContract();
    TreeView1->setVisible(false);
    cutList();
    if (Check1->isChecked()) {
        // With all departments shown, editing waits until a row is clicked, because
        // MSFlexGrid1_Click enables Command2 and sets the department of that row. Unticking the
        // box gives back only Command3 at once.
        Command2->setEnabled(false);
        Command3->setEnabled(false);
    } else {
        Command3->setEnabled(true);
    }
    LoadContractList(keep);
    platform::hidePanel(Picture2, MSFlexGrid1);
}

void frm合同管理::Command12_Click() {
    if (!TreeView1->isVisible()) {
        // The tree is a child of the window, so the lower left corner of the department box is
        // converted to window coordinates. It is worked out at each opening, as the layout may
        // have moved the box.
        const QPoint below = Text1->mapTo(this, QPoint(0, Text1->height()));
        TreeView1->move(below);
    }
    TreeView1->setVisible(!TreeView1->isVisible());
    TreeView1->raise();
}

void frm合同管理::TreeView1_NodeClick(QTreeWidgetItem* node) {
    if (!node) return;
    const QString key = platform::KeyedTree::keyOf(node);
    // The rule weighs the tag, the tree, the clicked key and the user's own department. Only
    // Choose changes the scope, and it does not load anything yet.
    switch (nodeClickScope(tag, tree_, key, session().SessionDeptCode)) {
    case NodeClick::Ignore: return;
    case NodeClick::Refuse:
        platform::msgBox(QStringLiteral("不属于您的部门，无法显示相关合同信息"));
        // The rows are cleared along with the refusal, while the department box keeps the earlier
        // choice.
        cutList();
        return;
    case NodeClick::Choose:
        Text1->setText(node->text(0));
        // Drops the one character that precedes the department code in a node key. A key made of a
        // prefix and 0102 gives 0102.
        Text1Tag = key.mid(1);
        return;
    }
}

// The first click of the pair has already passed through TreeView1_NodeClick, so an accepted
// department is in Text1Tag when the list is read.
void frm合同管理::TreeView1_DblClick() { LoadContractList(); }

QString frm合同管理::显示部门(const QString& code) const { return tree_.displayText(code); }

// ---------------------------------------------------------------- rows

bool frm合同管理::hasContracts() const { return MSFlexGrid1->rows() > 1; }

// Returns an empty string when the list is empty or the header is current.
QString frm合同管理::currentContract() const {
    const int r = MSFlexGrid1->row();
    return hasContracts() && r >= 1 ? MSFlexGrid1->textMatrix(r, ColNumber) : QString();
}

// Copies the texts of a row, so that a handler keeps its values even if the grid is reloaded while
// another window is open. The loop stops at the smaller of the two column counts, and the cells
// past it stay empty.
RowCells frm合同管理::rowCells(int row) const {
    RowCells cells;
    for (int c = 0; c < kColumnCount && c < MSFlexGrid1->cols(); ++c) cells[c] = MSFlexGrid1->textMatrix(row, c);
    return cells;
}

void frm合同管理::MSFlexGrid1_Click() {
    if (!hasContracts()) return;
    const int r = MSFlexGrid1->row();
    if (r < 1) return;
    const RowSelection s = selectRow(rowCells(r));
    // Selecting a contract also moves the scope to its department. The next load without all
    // departments, and a new contract from Command3_Click, will use this code.
    Text1->setText(s.departmentText);
    Text1Tag = s.departmentCode;
    // The column is set first and the selection end after it, which marks the row from column 0 to
    // the last.
    MSFlexGrid1->setCol(0);
    MSFlexGrid1->setColSel(MSFlexGrid1->cols() - 1);
    // Kept off while the message below is open, so the actions become available only after it has
    // been answered.
    for (QPushButton* b : {Command7, Command8, Command9, Command5}) b->setEnabled(false);
    Command7->setText(s.command7Caption);
    if (s.message) platform::msgBox(*s.message);
    // Not the same four as above: Command2 is enabled here, while Command5 follows the deletion
    // rule on the next line.
    for (QPushButton* b : {Command7, Command8, Command9, Command2}) b->setEnabled(true);
    Command5->setEnabled(s.deleteEnabled);
}

void frm合同管理::Command2_Click() {
    if (!hasContracts()) return;
    const RowCells row = rowCells(MSFlexGrid1->row());
    Frm合同信息::Opening o;
    o.mode = QStringLiteral("修改");
    o.deptCode = Text1Tag;
    o.deptText = Text1->text();
    o.number = row[ColNumber];
    o.id = row[ColId];
    platform::form<Frm合同信息>().open(o);
}

// Needs no selected row. It passes the chosen department and leaves number and id unset.
void frm合同管理::Command3_Click() {
    Frm合同信息::Opening o;
    o.mode = QStringLiteral("新增");
    o.deptCode = Text1Tag;
    o.deptText = Text1->text();
    platform::form<Frm合同信息>().open(o);
}

void frm合同管理::Command7_Click() {
    if (!hasContracts()) return;
    const RowCells row = rowCells(MSFlexGrid1->row());
    WaitCursor wait;
    const HandOffs& h = handOffs();
    // The category decides the window just as it decides the button's caption, which is why the
    // caption has to follow the current row after a sort or a reload.
    if (moneyWindowFor(row[ColCategory]) == MoneyWindow::Payment) {
        if (!h.payment) return;
        const Session& s = session();
        // Filled by position with texts only, so the compiler would not notice two fields
        // exchanged. The order must match the struct.
        PaymentHandOff p{row[ColNumber], row[ColId], row[ColName], row[ColAmount], 显示部门(row[ColDepartmentCode]),
                         row[ColSubject], s.SessionDeptCode + u' ' + s.SessionDeptName, s.SessionDeptCode,
                         row[ColCounterparty], row[ColBank], row[ColAccount]};
        wait.restore();
        h.payment(p);
    } else {
        if (!h.receipt) return;
        ReceiptHandOff p{row[ColNumber], row[ColName], 显示部门(row[ColDepartmentCode])};
        wait.restore();
        h.receipt(p);
    }
    // Reads the list again only if a refresh failed in the meantime and cleared activated_;
    // otherwise this just maximizes the window.
    activate();
}

void frm合同管理::Command8_Click() {
    if (!hasContracts() || !handOffs().performancePlan) return;
    const RowCells row = rowCells(MSFlexGrid1->row());
    handOffs().performancePlan(row[ColNumber], row[ColName]);
    activate();
}

void frm合同管理::Command9_Click() {
    if (!hasContracts() || !handOffs().expiry) return;
    const RowCells row = rowCells(MSFlexGrid1->row());
    handOffs().expiry(row[ColNumber], row[ColName]);
    activate();
}

void frm合同管理::Command10_Click() {
    frmToExcel& excel = platform::form<frmToExcel>();
    excel.Config(*MSFlexGrid1, QStringLiteral("合同列表"), Text1->text() + QStringLiteral("合同信息"));
    excel.showModeless();
}

void frm合同管理::Command4_Click() { unload(); }

void frm合同管理::Command5_Click() {
    if (!hasContracts()) return;
    const platform::Answer a = platform::msgBox(QStringLiteral("您确定要删除该合同吗？"), platform::Buttons::YesNo,
                                                platform::Icon::Information, QStringLiteral("删除合同"));
    // Tells the reload at the end whether something was really saved, which decides how a failed
    // read is reported.
    bool deleted = false;
    if (a == platform::Answer::Yes) {
        const RowCells row = rowCells(MSFlexGrid1->row());
        const QString refused = QStringLiteral("已经提交、流转结束或流转通过的合同不能删除！");
        // A quick refusal from the texts in the grid, which saves a call to the database when the
        // row already shows the answer.
        if (submittedOrRouted(row)) {
            platform::msgBox(refused);
            return;
        }
        try {
            // The database decides, not the grid, which may be older than the
            // contract: only a contract still unsubmitted goes, with its own
            // rows, as the contract record deletes it.
            const QString& number = row[ColNumber];
            switch (contract::deleteContract(number, contract::DeleteScope::Unsubmitted)) {
            case contract::DeleteResult::Deleted: deleted = true; break;
            case contract::DeleteResult::NotFound:
                // Not found within the unsubmitted scope can mean two things. If the number still
                // exists, the contract was submitted since the list was read and gets the refusal;
                // if not, it is gone.
                platform::msgBox(contract::numberTaken(number) ? refused : contract::goneMessage(number));
                break;
            case contract::DeleteResult::HasRecords:
                platform::msgBox(QStringLiteral("该合同已有收款或付款记录，不能删除！"));
                break;
            }
        } catch (const std::exception& e) {
            errbox::show(e, errbox::Form::SpaceNumbered, platform::programFileTitle(), platform::Icon::Information);
            return;
        }
    }
    // Reached also after the answer No and after a refusal by the database, so rows that had
    // become outdated are read again. Only a real deletion counts as a save.
    LoadContractList(currentContract(), deleted);
}

// ---------------------------------------------------------------- quick find and sorting

void frm合同管理::Command13_Click() {
    // The bar and the grid stay disabled as long as the search panel is open. Command15_Click is
    // the step that enables them again.
    Picture1->setEnabled(false);
    MSFlexGrid1->setEnabled(false);
    Text3->clear();
    // Comes after the text is cleared, since that may run Text3_Change and fill the list with
    // names for the empty text.
    List1->clear();
    Command16->setEnabled(false);
    Picture3->move((width() - Picture3->width()) / 2, (height() - Picture3->height()) / 2);
    Picture3->setVisible(true);
    Picture3->raise();
    Text3->setFocus();
}

void frm合同管理::Text3_Change() {
    try {
        // Runs at each change of the text. The old names are removed only once the new ones have
        // arrived.
        const QStringList names = findCounterparties(Text3->text());
        List1->clear();
        List1->addItems(names);
    } catch (const std::exception& e) {
        // The names found for the text before are not those of this one.
        List1->clear();
        showError(e);
    }
}

namespace {
// The counterparty chosen in the list; none while no entry is selected.
std::optional<QString> chosenName(const QListWidget* list) {
    // In Qt an item can be current without being selected, so both are tested.
    const QListWidgetItem* item = list->currentItem();
    if (!item || !item->isSelected()) {
        platform::msgBox(QStringLiteral("请选择对方单位！"), platform::Buttons::Ok, platform::Icon::Information,
                         QStringLiteral("系统提示"));
        return std::nullopt;
    }
    return item->text();
}
}  // namespace

// Records where the next search goes on from and makes the row current before the click handler
// runs, because that handler takes its contract from the grid's current row.
void frm合同管理::showFound(int row) {
    lastFound_ = row;
    MSFlexGrid1->setTopRow(row);
    MSFlexGrid1->setRow(row);
    MSFlexGrid1_Click();
}

void frm合同管理::Command14_Click() {
    const auto name = chosenName(List1);
    if (!name) return;
    // Row 1 is the first contract, so a new search starts at the top whatever was found before.
    lastFound_ = 1;
    const int r = findCounterpartyRow(*MSFlexGrid1, *name, lastFound_);
    if (r < 0) {
        Command16->setEnabled(false);
        return;
    }
    showFound(r);
    Command16->setEnabled(true);
}

void frm合同管理::Command16_Click() {
    const auto name = chosenName(List1);
    if (!name) return;
    // Starts one row below the last match. After a hit in row 4 the search goes on from row 5 and
    // cannot return row 4 again.
    ++lastFound_;
    const int r = findCounterpartyRow(*MSFlexGrid1, *name, lastFound_);
    if (r < 0) {
        Command16->setEnabled(false);  // the row found last stays current
        return;
    }
    showFound(r);
}

void frm合同管理::Command15_Click() {
    Picture3->setVisible(false);
    Picture1->setEnabled(true);
    MSFlexGrid1->setEnabled(true);
}

bool frm合同管理::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Picture3) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            dragging_ = true;
            // The position is relative to the panel and marks the point that should stay under the
            // mouse.
            dragFrom_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            break;
        case QEvent::MouseMove:
            if (dragging_) {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                // With the panel at (100, 100), a press at (10, 10) and a move to (15, 12) put it
                // at (105, 102). The mouse is then over point (10, 10) again, so each move adds
                // only the new distance.
                Picture3->move(Picture3->pos() + at - dragFrom_);
            }
            break;
        case QEvent::MouseButtonRelease: dragging_ = false; break;
        default: break;
        }
    }
    // The drag does not consume the events; they go on to the base class for their normal
    // handling.
    return platform::Form::eventFilter(watched, event);
}

void frm合同管理::MSFlexGrid1_MouseDown(int, int, int x, int y) {
    // Reset at every press. Otherwise the row of an earlier sort would make onClick treat a press
    // on a contract as a sort.
    sortedRow_ = -1;
    if (!sortByHeaderPress(*MSFlexGrid1, MSFlexGrid1->leftCol(), x, y)) return;
    // Taken right after the sort, before the grid's own handling of the press moves the current
    // row. keepSortedRow puts it back on the click.
    sortedRow_ = MSFlexGrid1->row();
    captionFollowsCurrentRow(*this);
}

void frm合同管理::keepSortedRow() {
    // The grid's own press on a header has made row 1 current with the whole
    // column selected; the row actions would then act on another contract.
    if (sortedRow_ < 1 || sortedRow_ >= MSFlexGrid1->rows()) return;
    // The row goes first and the column range after it, as in MSFlexGrid1_Click, so the whole row
    // is marked again. The department box and the buttons are not touched.
    MSFlexGrid1->setRow(sortedRow_);
    MSFlexGrid1->setCol(0);
    MSFlexGrid1->setColSel(MSFlexGrid1->cols() - 1);
}
