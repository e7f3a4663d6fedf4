#pragma once
// Every accounting subject as a tree of codes and names, to look a subject
// up; in the mode "合同付款" the pick goes to the payment window's subject.
#include <array>

#include "platform/controls_fwd.h"
#include "platform/form.h"

class frm会计科目浏览 : public platform::Form {
public:
    frm会计科目浏览();

    platform::KeyedTree* TreeView1 = nullptr;
    std::array<QLineEdit*, 2> Text1{};  // 代码, 名称
    QPushButton* Command1 = nullptr;    // 选择
    QPushButton* Command2 = nullptr;    // 取消

    bool LoadSubjectTree();  // false after a failure, which is shown
    void TreeView1_NodeClick(QTreeWidgetItem* node);
    void TreeView1_Expand(QTreeWidgetItem* node);
    void Command1_Click();
    void Command2_Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool openFailed_ = false;  // its load met an error: it does not open
    void showNode(QTreeWidgetItem* node);
};
