#include "payments/frm会计科目浏览.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "common/error_box.h"
#include "common/window_helpers.h"
#include "db/query.h"
#include "payments/frm会计科目转换.h"
#include "payments/frm合同付款处理.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/msgbox.h"
#include "values/values.h"

namespace {
// True when `node` is `branch` or stands somewhere under it.
bool liesUnder(const QTreeWidgetItem* node, const QTreeWidgetItem* branch) {
    for (const QTreeWidgetItem* n = node; n; n = n->parent())
        if (n == branch) return true;
    return false;
}
}  // namespace

frm会计科目浏览::frm会计科目浏览() {
    platform::fixedDialog(*this, QStringLiteral("会计科目浏览"));
    auto* grid = new QGridLayout(this);
    TreeView1 = new platform::KeyedTree(this);
    TreeView1->setHeaderHidden(true);
    grid->addWidget(TreeView1, 0, 0, 1, 4);
    Text1[0] = new QLineEdit(this);
    Text1[1] = new QLineEdit(this);
    grid->addWidget(new QLabel(QStringLiteral("代码"), this), 1, 0);
    grid->addWidget(Text1[0], 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("名称"), this), 2, 0);
    grid->addWidget(Text1[1], 2, 1);
    Command1 = new QPushButton(QStringLiteral("选择"), this);
    Command2 = new QPushButton(QStringLiteral("取消"), this);
    grid->addWidget(Command1, 2, 2);
    grid->addWidget(Command2, 2, 3);
    resize(420, 520);

    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n, int) { TreeView1_NodeClick(n); });
    connect(TreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* n) { TreeView1_Expand(n); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    // Form.Load
    Module1::CenterForm(*this);
    openFailed_ = !LoadSubjectTree();
    const auto nodes = TreeView1->nodes();
    if (!nodes.isEmpty()) {
        TreeView1->setCurrentItem(nodes.first());
        showNode(nodes.first());
    }
}

void frm会计科目浏览::showEvent(QShowEvent* e) {
    Form::showEvent(e);
    // An empty tree would offer no subject to pick: it does not open.
    if (openFailed_ && !e->spontaneous()) unload();
}

bool frm会计科目浏览::LoadSubjectTree() {
    TreeView1->clearNodes();
    QList<QPair<QTreeWidgetItem*, QString>> added;  // node, superior code
    try {
        db::Query q(QStringLiteral("SELECT 科目代号, 科目名称, 上级科目代号 FROM 财务科目 ORDER BY LENGTH(科目代号), 科目代号"));
        q.exec();
        while (q.next()) {
            const QString code = q.text(0);
            added.append({TreeView1->addNode(QString(), u'$' + code, code + u' ' + q.text(1)),
                          q.isNull(2) ? QString() : q.text(2)});
        }
    } catch (const std::exception& e) {
        errbox::show(e, errbox::Form::DescriptionOnly, platform::programFileTitle());
        return false;
    }
    // Nest from the last added to the first, so that each subject arrives
    // under its superior with everything already under it.
    for (auto it = added.crbegin(); it != added.crend(); ++it) {
        if (it->second.isEmpty()) continue;
        QTreeWidgetItem* superior = TreeView1->node(u'$' + it->second);
        // A superior code that names no subject leaves the subject at the top,
        // and so does one that lies under the subject already: a chain of
        // superiors that comes back to itself (11 → 22 → 11) would otherwise
        // hang the subject under its own branch.
        QTreeWidgetItem* node = it->first;
        if (!superior || liesUnder(superior, node)) continue;
        if (node->parent()) node->parent()->removeChild(node);
        else TreeView1->takeTopLevelItem(TreeView1->indexOfTopLevelItem(node));
        superior->insertChild(0, node);
        superior->setExpanded(false);
    }
    return true;
}

void frm会计科目浏览::showNode(QTreeWidgetItem* node) {
    if (!node || !TreeView1->currentItem()) return;
    const QString text = node->text(0);
    Text1[0]->setText(values::firstWord(text));
    Text1[1]->setText(text.section(u' ', 1, 1));
}

void frm会计科目浏览::TreeView1_NodeClick(QTreeWidgetItem* node) { showNode(node); }
void frm会计科目浏览::TreeView1_Expand(QTreeWidgetItem* node) { showNode(node); }

void frm会计科目浏览::Command1_Click() {
    if (!TreeView1->currentItem()) return;
    if (tag == u"合同付款") {
        payments::takeSubject(Text1[0]->text(), Text1[1]->text());
    } else {
        payments::takeAccountingSubject(Text1[0]->text(), Text1[1]->text());
    }
    unload();
}

void frm会计科目浏览::Command2_Click() { unload(); }
