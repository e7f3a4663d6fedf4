/*
 * Offers finance subjects as a tree and hands the chosen code and name to payments::takeSubject.
 * browseFinanceSubjects fills the tags and text boxes before the window is shown, since activate
 * reads them to choose and filter the tree. Budget subjects are nested by the formulas that add
 * them up, the other two kinds by their superior code. A click copies a subject without children
 * into the text boxes, and Command1 passes on what these hold.
 */
#include "payments/frm财务科目浏览.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "common/error_box.h"
#include "common/window_helpers.h"
#include "db/query.h"
#include "payments/frm合同付款处理.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "values/values.h"

using platform::px;
using platform::place;

namespace {
// Ends the key of a node made from a subject code: 6602 has the key "6602 K". Adding and finding
// nodes must both use it.
const QString kSubjectKey = QStringLiteral(" K");

// 上级科目代号 of a subject row (column 2): Null and empty text both stand
// for a top-level subject.
QString superiorOf(const db::Query& q) { return q.isNull(2) ? QString() : q.text(2).trimmed(); }

}  // namespace

namespace payments {

void browseFinanceSubjects(const QString& department, const QString& nature, const QString& category,
                           const QString& code, const QString& name) {
    auto& browser = platform::form<frm财务科目浏览>();
    browser.tag = department;
    browser.Command1Tag = QStringLiteral("合同付款");
    // The nature picks the way the tree is loaded; the category limits which subjects are listed.
    browser.Text1Tag = {nature, category};
    browser.TreeView1Tag.clear();
    browser.Text1[0]->setText(code);
    browser.Text1[1]->setText(name);
    browser.showModal();
}

}  // namespace payments

frm财务科目浏览::frm财务科目浏览() {
    platform::fixedDialog(*this, QStringLiteral("财务科目浏览"));
    setFixedSize(px(6210), px(6720));
    setFont(QFont(QStringLiteral("微软雅黑"), 9));
    TreeView1 = place(new platform::KeyedTree(this), 60, 60, 6075, 5685);
    TreeView1->setHeaderHidden(true);
    place(new QLabel(QStringLiteral("代码"), this), 120, 5900, 500, 300);
    Text1[0] = place(new QLineEdit(this), 660, 5850, 2115, 375);
    place(new QLabel(QStringLiteral("名称"), this), 120, 6320, 500, 300);
    Text1[1] = place(new QLineEdit(this), 660, 6270, 2115, 375);
    for (auto* t : Text1) t->setReadOnly(true);
    Command1 = place(new QPushButton(QStringLiteral("选择"), this), 4050, 6180, 1000, 375);
    Command2 = place(new QPushButton(QStringLiteral("退出"), this), 5100, 6180, 1000, 375);
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n, int) { TreeView1_NodeClick(n); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { unload(); });
}

void frm财务科目浏览::showEvent(QShowEvent* e) {
    Form::showEvent(e);
    // A show event from the window system, as on restoring the window, must not load the tree a
    // second time.
    if (e->spontaneous()) return;
    Module1::CenterForm(*this);
    activate();
}

void frm财务科目浏览::activate() {
    try {
        LoadSubjectTree();
    } catch (const std::exception& e) {
        errbox::show(e, errbox::Form::DescriptionOnly);
        // An empty tree would offer no subject to pick: it does not open.
        unload();
        // unload is an ordinary call, so without this the code below would go on to select a node.
        return;
    }
    if (Command1Tag != u"合同付款" || !TreeView1Tag.isEmpty()) return;
    const QString shown = payments::subjectCodeShown();
    if (shown.isEmpty()) return;
    // Budget nodes have keys starting with VV or X, so a subject is found here in the other two
    // trees alone.
    if (auto* node = TreeView1->node(shown + kSubjectKey)) {
        // This does not raise itemClicked, so the text boxes keep the code and name given by the
        // opener.
        TreeView1->setCurrentItem(node);
        TreeView1->scrollToItem(node);
    }
}

// Any other nature loads nothing and leaves the tree as it is, without an error.
void frm财务科目浏览::LoadSubjectTree() {
    const QString nature = Text1Tag[0];
    if (nature == u"预算") 报销财务科目列表();
    else if (nature == u"非预算") subjectTree(QStringLiteral("非预算"));
    else if (nature == u"其他") subjectTree(QStringLiteral("其他"));
}

// Lists the subjects of one category under their superiors. The flag becomes a column name, which
// cannot be bound as a parameter, so it must stay a fixed word and never be text from outside.
void frm财务科目浏览::subjectTree(const QString& flag) {
    // The flag column comes from the fixed pair above.
    db::Query q(QStringLiteral("SELECT s.科目代号, s.科目名称, s.上级科目代号 FROM 财务科目 s "
                               "JOIN 科目类别对应科目 c ON c.科目代号 = s.科目代号 WHERE s.%1 = 1 AND c.类别 = ? "
                               "ORDER BY s.科目代号")
                    .arg(flag));
    q.bind(Text1Tag[1]).exec();
    while (q.next()) {
        const QString code = q.text(0);
        const QString key = code + kSubjectKey;
        // A subject may be in the tree before its own row comes up, placed by AddShangJi as the
        // superior of an earlier one.
        if (TreeView1->node(key)) continue;
        const QString text = code + u' ' + q.text(1);
        const QString superior = superiorOf(q);
        if (superior.isEmpty()) {
            TreeView1->addNode(QString(), key, text);
        } else if (TreeView1->node(superior + kSubjectKey)) {
            TreeView1->addNode(superior + kSubjectKey, key, text);
        } else {
            const QString parent = AddShangJi(superior);
            // A chain of superiors that comes back to this subject has
            // placed it already.
            if (TreeView1->node(key)) continue;
            TreeView1->addNode(parent + kSubjectKey, key, text);  // no such parent: the tree refuses it
        }
    }
}

// Places a subject that is not yet in the tree, its missing superiors first, and returns its code,
// or empty text when there is no such subject. For 660201 under 6602, with neither placed, it
// calls itself for 6602, adds that at the root, then adds 660201 below it. Callers check
// beforehand that the subject has no node.
QString frm财务科目浏览::AddShangJi(const QString& code) {
    db::Query q(QStringLiteral("SELECT 科目代号, 科目名称, 上级科目代号 FROM 财务科目 WHERE 科目代号 = ?"));
    q.bind(code).exec();
    if (!q.next()) return QString();
    const QString own = q.text(0);
    const QString key = own + kSubjectKey;
    const QString text = own + u' ' + q.text(1);
    const QString superior = superiorOf(q);
    // A chain of superiors that comes back to itself ends at the root.
    if (superior.isEmpty() || superior == own || ancestry_.contains(superior)) {
        TreeView1->addNode(QString(), key, text);
    } else if (TreeView1->node(superior + kSubjectKey)) {
        TreeView1->addNode(superior + kSubjectKey, key, text);
    } else {
        // Holds the subjects still waiting for their superior. If A and B name each other, the row
        // of A asks for B, B is noted here and asks for A, and A finds B noted and goes to the
        // root; B then goes under A.
        ancestry_.insert(own);
        const QString parent = AddShangJi(superior);
        ancestry_.remove(own);
        TreeView1->addNode(parent + kSubjectKey, key, text);
    }
    return own;
}

bool frm财务科目浏览::refersTo(const QString& formula, int n) {
    return formula.contains(u'R' + QString::number(n) + u'E');
}

// Builds the tree from this year's approved budget of the department in `tag`. Lines of the wanted
// category without a formula become the leaves; lines with a formula come in through TreeviewKey,
// as parents.
void frm财务科目浏览::报销财务科目列表() {
    db::Query q(QStringLiteral(
        "SELECT d.科目代码, d.公式, s.科目名称, c.类别, d.序 FROM 预算计划 p JOIN 预算详细 d ON d.计划编号 = p.计划编号 "
        "JOIN 财务科目 s ON s.科目代号 = d.科目代码 LEFT JOIN 科目类别对应科目 c ON c.科目代号 = s.科目代号 "
        "WHERE p.部门代号 = ? AND p.年度 = ? AND p.审核通过 = 1 AND p.审核完成日期 IS NOT NULL ORDER BY d.序"));
    q.bind(tag).bind(QDate::currentDate().year()).exec();
    // The order of this list matters: an X key holds a 1-based position in it, while VV keys and
    // formulas use the line's own number.
    BudgetItems.clear();
    auto text = [&](int c) { return q.isNull(c) ? QString() : q.text(c); };
    while (q.next()) BudgetItems.push_back({q.toInt(4), text(2), text(0), text(1), text(3)});
    TreeView1->clearNodes();
    QTreeWidgetItem* first = nullptr;
    for (const auto& item : BudgetItems) {
        if (item.category != Text1Tag[1] || !item.formula.isEmpty()) continue;
        const QString parent = TreeviewKey(item.number);
        const QString key = QStringLiteral("VV%1").arg(item.number);
        if (TreeView1->node(key)) continue;
        auto* node = TreeView1->addNode(parent, key, item.code + u' ' + item.name);
        if (!first) first = node;
    }
    if (!TreeView1->nodes().isEmpty()) TreeView1->nodes().first()->setExpanded(true);
}

QString frm财务科目浏览::TreeviewKey(int n) {
    for (auto* node : TreeView1->nodes()) {
        const QString key = platform::KeyedTree::keyOf(node);
        if (!key.startsWith(u'X')) continue;
        const int k = key.mid(1).toInt();
        if (k >= 1 && k <= int(BudgetItems.size()) && refersTo(BudgetItems[k - 1].formula, n)) return key;
    }
    // A formula that comes back to a line being placed ends at the root.
    if (lookups_.contains(n)) return QString();
    for (int idx = 1; idx <= int(BudgetItems.size()); ++idx) {
        const auto& item = BudgetItems[idx - 1];
        if (item.formula.isEmpty() || !refersTo(item.formula, n)) continue;
        lookups_.insert(n);
        const QString parent = TreeviewKey(item.number);
        lookups_.remove(n);
        const QString key = QStringLiteral("X%1").arg(idx);
        // With circular formulas the call above may have placed this very line already, so the key
        // is checked again.
        if (!TreeView1->node(key)) TreeView1->addNode(parent, key, item.code + u' ' + item.name);
        return key;
    }
    return QString();
}

// Only a subject without children can be picked; clicking one that has children empties both
// boxes. A node reads "code name", so the code is its first word and the name the part after the
// first space, up to the next one.
void frm财务科目浏览::TreeView1_NodeClick(QTreeWidgetItem* node) {
    auto* selected = TreeView1->currentItem();
    if (selected && selected->childCount() > 0) {
        Text1[0]->clear();
        Text1[1]->clear();
        return;
    }
    if (!node) return;
    Text1[0]->setText(values::firstWord(node->text(0)));
    Text1[1]->setText(node->text(0).section(u' ', 1, 1));
}

// Does nothing while no node is current. It passes on the text boxes and not the node, so a
// subject selected on opening goes back with the opener's own code and name.
void frm财务科目浏览::Command1_Click() {
    if (!TreeView1->currentItem()) return;
    payments::takeSubject(Text1[0]->text(), Text1[1]->text());
    unload();
}
