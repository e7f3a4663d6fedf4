#pragma once
// The plan editor: one contract's receipt or payment plan in a grid, edited a
// row at a time in the editor frame below it, deleted row by row or as a
// whole, saved back into the plan table of the window's mode, and generated
// in the panel that lies hidden over the grid.
#include <QDate>
#include <QString>
#include <array>
#include <vector>

#include "plans/plan_generators.h"
#include "plans/plan_table.h"
#include "platform/controls_fwd.h"
#include "platform/form.h"

class frm合同收付款计划设置 : public platform::Form {
public:
    // Grid columns.
    enum Col { ColNo = 0, ColNumber = 1, ColDate = 2, ColAmount = 3, ColBalance = 4, ColCondition = 5, ColId = 6 };

    frm合同收付款计划设置();

    // The tag of a window opened to browse the plan: every button that
    // changes it is disabled.
    static inline const QString kBrowseTag = QStringLiteral("浏览");

    // Form.Activate: the mode from the caption, the plan and the performance
    // nodes from the tables. Runs each time the window is shown.
    void activate() override;

    // The contract number: the caption of Label1 before its first blank.
    QString contractNumber() const;
    // The table of the window's mode, chosen at activation.
    const plans::PlanTable& planTable() const { return *table_; }
    bool addMode() const;

    // Public procedures.
    void ClearPlanEditor();
    void LoadPlanGrid();
    void LoadPerformanceNodes();
    // The generators behind 生成计划: each appends its rows to the grid and
    // answers true, or shows why it refused and answers false.
    bool 每次相同金额();
    bool 按比例生成计划();
    bool 按节点生成计划();
    bool 按周期生成计划();
    bool 按长期合同();

    // The dates of the performance nodes, at the index of their entry in List1.
    std::vector<QDate> NodeDates;

    // Contract and plan.
    QLabel* Label1 = nullptr;                 // number and name
    std::array<QLabel*, 2> Label13{};         // "合同金额：", the amount
    platform::FlexGrid* MSFlexGrid1 = nullptr;

    // Editor frame.
    QGroupBox* Frame1 = nullptr;
    QLabel *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr;
    platform::DatePicker* DTPicker1 = nullptr;
    QLineEdit* Text1 = nullptr;       // amount
    QLineEdit* Text2 = nullptr;       // balance
    QPlainTextEdit* Text3 = nullptr;  // condition

    QPushButton* Command5 = nullptr;  // 自动生成计划
    QPushButton* Command2 = nullptr;  // 新增计划 / 取消新增
    QPushButton* Command1 = nullptr;  // 计划确定
    QPushButton* Command3 = nullptr;  // 计划删除
    QPushButton* Command8 = nullptr;  // 计划保存
    QPushButton* Command9 = nullptr;  // 清空计划
    QPushButton* Command4 = nullptr;  // 关闭

    // Generation panel.
    QFrame* Picture1 = nullptr;
    QLabel* Label12 = nullptr;
    QLineEdit* Text8 = nullptr;  // 总金额
    std::array<QLabel*, 2> Label7{};
    platform::DatePicker* DTPicker2 = nullptr;  // 起始
    platform::DatePicker* DTPicker3 = nullptr;  // 终止
    QGroupBox* Frame3 = nullptr;
    std::array<QRadioButton*, 4> Option4{};
    std::array<QLabel*, 5> Label6{};
    QLineEdit* Text4 = nullptr;   // 计划次数
    QLineEdit* Text10 = nullptr;  // 付款日期 (day of the month)
    QCheckBox* Check1 = nullptr;  // 最后一次收/付款补差
    QCheckBox* Check2 = nullptr;  // 先做后付
    platform::ComboBox* Combo1 = nullptr;  // 元 角 分
    QGroupBox* frame4 = nullptr;
    QPlainTextEdit* Text7 = nullptr;  // proportions
    std::array<QLabel*, 5> Label11{};
    QGroupBox* Frame2 = nullptr;
    std::array<QRadioButton*, 8> Option1{};  // 0-3 in Frame2, 5-7 in Frame5; no 4
    platform::ListBox* List1 = nullptr;      // performance nodes
    QLineEdit* Text9 = nullptr;              // node ratios
    QGroupBox* Frame5 = nullptr;
    platform::DatePicker* DTPicker4 = nullptr;
    QLineEdit* Text6 = nullptr;  // long-term count
    QLineEdit* Text5 = nullptr;  // long-term amount
    QPushButton* Command6 = nullptr;  // 生成计划
    QPushButton* Command7 = nullptr;  // 取消

    // Handlers.
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void Command9_Click();
    void MSFlexGrid1_Click();
    void Text1_Change();
    void Option4_Click(int index);
    void Option1_Click(int index);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildControls();
    void buildPanel();
    void connectHandlers();
    void placePanel();
    bool hasRows() const;
    void cutToHeader();
    int appendRow();
    void widen(int r);
    void editorFromRow(int r);
    // The editor as it was filled or last written into the grid, and as it
    // stands now. What the user changed in it is written into the grid as
    // 计划确定 writes it before anything else reads or refills the grid;
    // false when that was refused (the user was told).
    QStringList editorState() const;
    void editorSettled();
    bool takeEditor();
    bool writeEditor();
    QStringList settledEditor_;
    int editorRow_ = 0;
    void setEditorDate(const QString& text);
    void offerLongTermOnly();
    void appendGenerated(const QList<plans::GeneratedRow>& rows);
    bool take(const plans::Generated& result);

    const plans::PlanTable* table_ = &plans::PlanTable::payment();
    // The stored rows as loaded or last saved, so that a save writes only
    // what the user changed.
    plans::LoadedPlan loaded_;
};
