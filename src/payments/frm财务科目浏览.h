#pragma once
// The finance subject picker of the payment window: for the nature 预算 the
// lines of the department's approved budget plan of the year under the
// formula lines that total them; for 非预算 and 其他 the subjects flagged for
// the nature and allowed for the category, under their parents.
#include <QSet>
#include <QString>
#include <array>
#include <vector>

#include "platform/controls_fwd.h"
#include "platform/form.h"

namespace payments {
// The payment window's way in: the department, the nature and category the
// subjects are listed for and the subject shown (code, name); shows the
// browser modally.
void browseFinanceSubjects(const QString& department, const QString& nature, const QString& category,
                           const QString& code, const QString& name);
}  // namespace payments

class frm财务科目浏览 : public platform::Form {
public:
    frm财务科目浏览();

    // Inputs set by the opener: tag = the department; Command1Tag = the
    // mode; Text1Tag = nature and category; TreeView1Tag = empty.
    platform::KeyedTree* TreeView1 = nullptr;
    QString TreeView1Tag;
    std::array<QLineEdit*, 2> Text1{};  // 代码, 名称
    std::array<QString, 2> Text1Tag;
    QPushButton* Command1 = nullptr;    // 选择
    QString Command1Tag;
    QPushButton* Command2 = nullptr;    // 退出

    struct BudgetItem {
        int number = 0;  // 序
        QString name, code, formula, category;
    };
    std::vector<BudgetItem> BudgetItems;  // position 1 is element 0

    void activate() override;
    void LoadSubjectTree();
    QString AddShangJi(const QString& code);
    void 报销财务科目列表();
    QString TreeviewKey(int n);
    void TreeView1_NodeClick(QTreeWidgetItem* node);
    void Command1_Click();

    // A formula refers to line n when it holds "R" n "E".
    static bool refersTo(const QString& formula, int n);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void subjectTree(const QString& flag);
    QSet<QString> ancestry_;  // codes being added, against cycles
    QSet<int> lookups_;       // lines being placed, against cycles
};
