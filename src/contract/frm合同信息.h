#pragma once
// The contract record window: one contract created, edited, numbered,
// signed, put into force, ended, voided or deleted, its supplementary and
// renewal contracts, its counterparty, its main-terms templates, its plans and
// the calendar of its date fields. The button and caption states
// live in contract::RecordState, which this window shows.
#include <QStringList>
#include <array>
#include <functional>

#include "contract/attachments.h"
#include "contract/record_state.h"
#include "platform/controls_fwd.h"
#include "platform/form.h"

namespace contract {

class SupplierPicker;
struct ContractValues;
struct AttachmentItem;

// The contract list sets this: 退出 asks it to reload (except in view mode),
// so that the list shows what was saved.
void setContractListReload(std::function<void()> reload);

}  // namespace contract

class Frm合同信息 : public platform::Form {
public:
    Frm合同信息();

    // What an opener hands over.
    struct Opening {
        QString mode;      // "新增", "修改" or "查看"
        QString deptCode;  // the department: tag of Text3
        QString deptText;  // its code-and-name text
        QString number;    // the contract (not for "新增")
        QString id;        // its 合同信息.id
    };
    // Re-targets the window, shows it as a child of the main window in front
    // of the others and activates it, which loads the contract.
    void open(const Opening& o);
    void activate() override;
    // The contract's number in the main window's window list, where the
    // contract list bears the same caption.
    QString windowMenuDetail() const override;

    // Fills the type lists with the types the department may use; false
    // after a failure, which is shown.
    bool 合同类型列表();
    // The panel's procedures: check, number and create the follow-up contract
    // and switch the window to it; true when it was created.
    bool 续签合同确定();
    bool 补充合同确定();
    // Fills the supplier grid, by name when byName is non-zero; false after
    // a failure, which is shown.
    bool SupplierList(int byName);
    // Writes the typed counterparty data into the contract row.
    bool 保存对方资料();
    // Fills the attachment list with the contract's attachments.
    // With `read`, the attachments read with the contract's row.
    void 附件列表(int contractId, const std::vector<contract::AttachmentItem>* read = nullptr);

    const contract::RecordState& state() const { return state_; }

    // Text1(7) is the multi-line terms box; these read and write any Text1.
    QString text1(int i) const;
    void setText1(int i, const QString& text);
    static QString tagOf(const QWidget* w);
    static void setTag(QWidget* w, const QString& tag);

    // Record panel.
    std::array<QLineEdit*, 15> Text1{};  // index 7 is Text1_7
    QPlainTextEdit* Text1_7 = nullptr;
    std::array<QLabel*, 35> Label1{};  // the numbered labels the code uses
    QCheckBox* Check1 = nullptr;       // 采用自动编号
    QCheckBox* Check2 = nullptr;       // 签定即生效
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr,
                *Command5 = nullptr, *Command6 = nullptr, *Command7 = nullptr, *Command8 = nullptr,
                *Command9 = nullptr, *Command10 = nullptr, *Command11 = nullptr, *Command12 = nullptr,
                *Command13 = nullptr, *Command14 = nullptr, *Command15 = nullptr, *Command16 = nullptr,
                *Command17 = nullptr, *Command18 = nullptr, *Command19 = nullptr, *Command20 = nullptr,
                *Command26 = nullptr, *Command29 = nullptr, *Command31 = nullptr;
    QGroupBox* Frame1 = nullptr;  // 合同状态信息
    QGroupBox* Frame3 = nullptr;  // 合同资料或附件
    platform::FlexGrid* MSFlexGrid2 = nullptr;  // its attachment list
    QLineEdit* Text3 = nullptr;   // 部门
    QListWidget* List1 = nullptr;
    // The calendar of the five main date fields; its tag names the field.
    QCalendarWidget* MonthView1 = nullptr;

    // Renewal/supplement panel.
    QFrame* Picture6 = nullptr;
    std::array<QRadioButton*, 2> Option2{};
    std::array<QLineEdit*, 6> Text5{};
    QCheckBox* Check3 = nullptr;  // 采用自动编号
    QCheckBox* Check4 = nullptr;  // 补充合同收付款计划合并
    std::array<QPushButton*, 3> Command23{};
    QListWidget* List2 = nullptr;
    QPushButton* Command28 = nullptr;  // 确定
    QPushButton* Command30 = nullptr;  // 取消
    QToolButton* Image1 = nullptr;     // close
    QCalendarWidget* MonthView2 = nullptr;

    // Counterparty data panel.
    QFrame* Picture8 = nullptr;
    std::array<QLineEdit*, 4> Text4{};
    QPushButton* Command21 = nullptr;  // 确定
    QPushButton* Command22 = nullptr;  // 关闭

    // Supplier picker, a floating panel shown by 选择合格供方.
    contract::SupplierPicker* Picture9 = nullptr;

    // Approval-progress panel, shown by 流转情况.
    QFrame* Picture10 = nullptr;
    platform::FlexGrid* MSFlexGrid1 = nullptr;
    QPushButton* Command27 = nullptr;  // 关闭

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildRecordPanel();
    void buildFollowUpPanel();
    void buildCounterpartyPanel();
    void buildPicker();
    void buildProgressPanel();
    void makeTempFolder();
    void connectHandlers();

    void showState();
    void resetFields();
    // Shows the contract as stored; false after a failure, which is shown.
    bool LoadContract();
    void loadContractRow();  // the same, throwing
    // After an action that was committed: the contract is shown again and
    // the user told `done` (when not empty). A reload that fails is told in
    // words that do not take back the save, and the window, out of date,
    // closes: false.
    bool reloadAfterSaved(const QString& done);
    // Shows a failed action's error; one whose outcome nobody could tell
    // (the answer to its COMMIT lost, and the server not asked) also closes the
    // window, as closeIfOutcomeUnknown does.
    void showSaveError(const std::exception& e);
    bool closeIfOutcomeUnknown(const std::exception& e);
    contract::ContractValues counterpartyValues() const;

    void Check1_Click();
    void Command2_Click();   // 确定
    void Command3_Click();   // 删除
    void Command5_Click();   // type drop-down
    void Command6_Click();   // 退出
    void Command10_Click();  // 作废
    void Command18_Click();  // 合同签订 / 合同生效
    void Command19_Click();  // 合同中止
    void List1_Click();

    void Command20_Click();  // 续签
    void Command31_Click();  // 补充
    void Option2_Click();
    void Command23_Click(int index);
    void List2_Click();
    void MonthView2_DateClick(const QDate& d);
    void Command28_Click();
    void closeFollowUpPanel();
    void placeFollowUpPanel();
    bool createFollowUp(bool renewal);
    void placeCalendar(QLineEdit* box);

    void Command17_Click();  // 主要条款保存为模板
    void Command29_Click();  // 使用模板
    void Command16_Click();  // 设置履行计划
    void Command7_Click();   // 收付款计划
    void calendarButton_Click(int field);  // Command13, 14, 15, 26, 12
    void placeMonthView1(int field);
    void MonthView1_DateClick(const QDate& d);
    void Text1_Change(int index);
    void Text1_GotFocus(int index);
    int text1Index(const QObject* o) const;

    void Command1_Click();   // 选择合格供方
    void Command24_Click();  // picker 确定
    void Text2_Change();
    void MSFlexGrid3_Click();
    void Command4_Click();   // 输入对方资料
    void Command21_Click();  // data panel 确定

    void buildAttachmentFrame();
    void connectAttachmentHandlers();
    void appendAttachmentRow(const contract::AttachmentItem& item);
    void setDeleteAttachmentEnabled(bool on);
    void openAttachment(int id);
    void Command11_Click();  // 添加资料
    void Command8_Click();   // 删除资料
    void MSFlexGrid2_Click();
    void Command9_Click();  // 提交 / 流转情况
    void submit();
    void 未设置处理();
    void 审批列表();
    void XZ审批列表();
    void showProgressPanel();
    // A type code that 合同类型 does not hold keeps the route kind of the
    // previous submission; parallel before the first.
    bool lastParallel_ = true;
    bool openFailed_ = false;  // its load met an error: it does not open
    bool suppliersPending_ = false;  // the supplier list is still to be read

    contract::RecordState state_;
    // 合同状态 as the window last loaded or wrote it: the state its writes
    // expect to find.
    QString rowState_;
    QStringList typeCategories_;  // one per entry of List1 and List2
    QLineEdit* calendarBox_ = nullptr;  // the panel box MonthView2 serves
};
