#pragma once
// The contract record window's state: its mode, which buttons are enabled,
// shown and captioned how, the state label, the qualified-supplier mark and
// the bank data of the picked supplier. The window shows this model; the
// rules that change it live here so that they can be tested without it.
#include <QDate>
#include <QString>
#include <optional>

namespace contract {

struct ContractRow;

struct Ctl {
    Ctl(bool enabled = true, bool visible = true, QString caption = {})
        : enabled(enabled), visible(visible), caption(std::move(caption)) {}
    bool enabled;
    bool visible;
    QString caption;
};

// What the state rules read of a loaded contract.
struct LoadedState {
    std::optional<QString> state;  // no value for a Null 合同状态
    bool submitted = false;        // 提交日期 set
    bool circulationEnded = false;  // 流转结束日期 set
    bool passed = false;            // 流转通过 is 1
    QString oaNumber;               // 行政审批编号
    QString endDate;                // the boxes as loaded
    QString signDate;
    QString effectDate;
    QString stopDate;
};
LoadedState loadedState(const ContractRow& r);

class RecordState {
public:

    // Everything as in a newly created window.
    void reset();

    // Activation in mode "新增": every field and button back to the design
    // state, then the add-mode rule, so that nothing of the previous contract
    // stays live. The plan editor waits for the first save: until then the
    // contract has no number its plan rows could belong to.
    void activateAdd();
    // The load of a contract: the buttons the load disables, the state label
    // and the state rules.
    void applyLoad(const LoadedState& s, const QDate& today);
    // The view-mode rule, applied after every load (also when the number
    // matched no row): nothing that changes the contract, its follow-ups,
    // its plans or its attachments is offered; the fields, the approval
    // progress, the plan (to browse) and opening attachments stay.
    void applyViewRule();
    bool viewOnly() const { return mode == u"查看"; }

    // A Text1 field (by index) takes the focus: until the contract is
    // submitted, the period calendar button of the field shows and the other
    // hides. Answers whether the field is to be emptied: the number field of
    // a new contract.
    bool focusText1(int index);

    // A save went through; a new contract turns the mode into "修改".
    void afterSave();
    void afterSign(bool tookEffect);
    void afterTakeEffect();
    void afterTerminate();
    void afterVoid();
    // The contract was deleted: the window offers nothing that would act on
    // its number, which automatic numbering may give to the next contract.
    void afterDelete();

    // The qualified mark and the picked bank data.
    void loadCounterparty(bool qualified, const QString& bank, const QString& account, const QString& taxNo);
    void pickSupplier(bool qualified, const QString& bank, const QString& account, const QString& taxNo);
    void typeCounterparty() { qualified = false; }

    QString mode;
    bool autoNumber = false;    // 采用自动编号 Check1
    bool numberLocked = true;   // Text1(1)

    // Design state of a newly created window.
    Ctl Command1{};                                           // 选择合格供方
    Ctl Command2{false};                                      // 确定
    Ctl Command3{false};                                      // 删除
    Ctl Command4{};                                           // 输入对方资料
    Ctl Command5{};                                           // type drop-down
    Ctl Command7{true, true, QStringLiteral("收付款计划")};
    Ctl Command8{false};                                      // 删除资料
    Ctl Command9{false, true, QStringLiteral("提交")};
    Ctl Command10{false, false};                              // 作废
    Ctl Command11{false};                                     // 添加资料
    Ctl Command12{true, false};                               // 中止日期 calendar
    Ctl Command13{true, false};                               // period calendars
    Ctl Command14{true, false};
    Ctl Command15{true, false};                               // 签订日期 calendar
    Ctl Command16{false};                                     // 设置履行计划
    Ctl Command17{};                                          // 主要条款保存为模板
    Ctl Command18{false, true, QStringLiteral("合同签订")};
    Ctl Command19{false};                                     // 合同中止
    Ctl Command20{false};                                     // 续签
    Ctl Command26{true, false};                               // 生效日期 calendar
    Ctl Command29{};                                          // 使用模板
    Ctl Command31{false};                                     // 补充
    bool Frame1 = true;  // 合同状态信息 enabled
    bool Frame3 = true;  // 合同资料或附件 enabled
    QString Command9Tag;  // 行政审批编号 of a submitted contract
    QString stateLabel;   // Label1(18)

    bool qualified = false;  // Label1(16) shown, tag "1"
    QString pickedBank;
    QString pickedAccount;
    QString pickedTaxNo;

private:
    void setSubmittedButton(const LoadedState& s);
};

}  // namespace contract
