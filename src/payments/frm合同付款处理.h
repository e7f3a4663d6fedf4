#pragma once
// The payment window: one payment contract's terms and payment plan with
// what each instalment still owes, and the entry of one payment against the
// ticked instalments, submitted as a reimbursement form with an approval
// path.
#include <QDate>
#include <QString>
#include <optional>
#include <QPair>
#include <QList>
#include <array>
#include <functional>
#include <vector>

#include "contractlist/hand_offs.h"
#include "payments/approval_path.h"
#include "payments/budget.h"
#include "payments/payment_list.h"
#include "payments/plan_rows.h"
#include "payments/reimbursement.h"
#include "platform/controls_fwd.h"
#include "platform/form.h"
#include "values/decimal.h"

namespace db {
class Reads;
}

class frm合同付款处理 : public platform::Form {
public:
    enum Col { ColNo = 0, ColTick = 1, ColDate = 2, ColAmount = 3, ColPaid = 4, ColBalance = 5, ColThis = 6,
               ColSubject = 7, ColTaxSubject = 8, ColId = 9 };

    frm合同付款处理();

    // Form.Activate: the first activation of an opening reconnects, sets the
    // defaults from the contract's subject, fills the handler list and loads
    // the plan; later ones keep what the user entered.
    void activate() override;

    // Contract terms.
    QGroupBox* Frame1 = nullptr;
    std::array<QLineEdit*, 7> Text3{};
    QString Text3Tag0;  // the contract row's id
    QLabel* Label4 = nullptr;

    // Plan.
    QGroupBox* Frame2 = nullptr;
    platform::FlexGrid* MSFlexGrid1 = nullptr;
    QLineEdit* Text2 = nullptr;  // in-cell editor of 本次付款金额

    // This payment.
    QGroupBox* Frame3 = nullptr;
    QLineEdit* Text1 = nullptr;  // 付款金额
    QPushButton* Command4 = nullptr;  // 分摊
    platform::ComboBox* Combo1 = nullptr;  // 付款方式
    platform::ComboBox* Combo2 = nullptr;  // 费用性质
    platform::ComboBox* Combo3 = nullptr;  // 类别
    QLineEdit* Text17 = nullptr;  // 报销摘要
    QLineEdit* Text9 = nullptr;   // 财务科目
    QLineEdit* Text10 = nullptr;  // 科目代号
    QPushButton* Command5 = nullptr;
    QLineEdit* Text18 = nullptr;  // 税金摘要
    QLineEdit* Text15 = nullptr;  // 应税科目
    QLineEdit* Text16 = nullptr;  // its code
    QLineEdit* Text12 = nullptr;  // 发票金额
    QLineEdit* Text19 = nullptr;  // 税率
    std::array<QLabel*, 55> Label1{};  // [39]: "%" after the rate; [21]: the count of papers
    QLineEdit* Text13 = nullptr;  // 发票税额
    QLineEdit* Text8 = nullptr;   // 经办部门
    QString Text8Tag;             // its code
    platform::ComboBox* Combo4 = nullptr;  // 经办人
    QLineEdit* Text4 = nullptr;  // 发票编号
    QLineEdit* Text5 = nullptr;  // 对方单位
    QLineEdit* Text6 = nullptr;  // 开户行
    QLineEdit* Text7 = nullptr;  // 帐号
    platform::DatePicker* DTPicker1 = nullptr;  // 付款日期
    QString DTPicker1Tag;  // the department category during a submission
    QDate ServerToday;     // the server's date, read once per submission
    QPushButton* Command8 = nullptr;    // 添加资料; Label1[21] counts the papers

    // Attachment panel.
    QWidget* Picture6 = nullptr;
    platform::FlexGrid* MSFlexGrid4 = nullptr;  // 序, 类型, 路径及文件名, thumbnail
    QPushButton* Command9 = nullptr;   // 添加图片
    QPushButton* Command10 = nullptr;  // 添加文件
    QPushButton* Command11 = nullptr;  // 删除资料
    QPushButton* Command12 = nullptr;  // 关闭
    QLabel* Image2 = nullptr;          // the close picture at the top right

    // Payment list panel.
    QWidget* Picture1 = nullptr;
    QCheckBox* Check1 = nullptr;  // 显示审批未通过记录
    platform::FlexGrid* MSFlexGrid2 = nullptr;
    QPushButton* Command7 = nullptr;  // 打印清单
    QPushButton* Command6 = nullptr;  // 关闭
    // Reimbursement form view, its cashier-return box and its approvals.
    QWidget* Picture2 = nullptr;
    QString Picture2Tag;  // the 报销单ID on show
    std::array<QLineEdit*, 6> Text11{};
    platform::FlexGrid* MSFlexGrid5 = nullptr;
    std::array<QPushButton*, 6> Label3{};  // 审批情况, 支付情况, 凭证打印, 关闭, 返回, 返回
    QWidget* Picture5 = nullptr;
    QLineEdit* Text14 = nullptr;
    QWidget* Picture7 = nullptr;
    platform::FlexGrid* MSFlexGrid3 = nullptr;

    QGroupBox* Frame4 = nullptr;  // hidden
    QLineEdit* txtMoney = nullptr;

    QLabel* Label2 = nullptr;  // status line
    QPushButton* Command1 = nullptr;  // 确定
    QPushButton* Command3 = nullptr;  // 支付情况察看
    QPushButton* Command2 = nullptr;  // 关闭

    // Expense categories' tax subjects, parallel to Combo3's entries.
    struct TaxSubject { QString name; QString code; };
    std::vector<TaxSubject> CategoryTaxSubjects;
    // The steps of the path chosen by the last 获取审批路径.
    std::vector<payments::ApprovalStep> ApprovalSteps;

    void Command1_Click();
    void Command2_Click();
    void Command4_Click();
    void Command5_Click();
    void Command8_Click();
    void Command9_Click();
    void Command10_Click();
    void Command11_Click();
    void Command12_Click();
    void Image2_Click();
    void Image2_MouseDown();
    void Image2_MouseUp();
    void MSFlexGrid4_Click();
    void Command3_Click();
    void Command6_Click();
    void Command7_Click();
    void MSFlexGrid2_Click();
    void MSFlexGrid2_DblClick();
    void Label3_Click(int index);
    // The form's view, shown once all of it has been read: a read that fails
    // shows nothing of it.
    void 报销单显示(const QString& number);
    void ShowVoucherLines(const std::vector<payments::FormLine>& lines);
    void ShowApprovalList(const std::vector<payments::ApprovalTask>& tasks);
    void 凭证打印();
    void MSFlexGrid4_DblClick();
    void Combo2_Click();
    void Combo3_Click();
    void MSFlexGrid1_Click();
    void MSFlexGrid1_Scroll();
    void Text12_LostFocus();
    // Key handlers: given the character code, return the one to let through.
    int Text1_KeyPress(int keyAscii);
    int Text2_KeyPress(int keyAscii);
    int Text12_KeyPress(int keyAscii);
    int Text19_KeyPress(int keyAscii);
    // The amount editor over the plan grid: its text is stored in the row it
    // was opened over and the editor closes, or it is refused with a box and
    // stays (false). Enter and every way of leaving it run this.
    bool takePaymentEditor();

    // With `readTerms` and `readPlan`, what the activation read with its
    // other reads.
    void LoadPaymentPlan(const payments::ContractTerms* readTerms = nullptr,
                         const std::vector<payments::PlanRow>* readPlan = nullptr);
    Decimal 合计();
    bool SubmitPayment();
    // With `known`, the subject's budget line of the month's year as the
    // caller has just read it.
    bool CheckBudget(const QString& subject, const Decimal& amount, const QString& month, const QString& department,
                     const std::optional<payments::BudgetLine>* known = nullptr);
    bool 获取审批路径(const QString& expenseCategory, const Decimal& amount, const QString& department);
    bool isTicked(int row) const;

    // Procedures no action of the window calls.
    // Fills the rate from the invoicing item settings of the contract
    // department's management office, when it has one for the tax subject.
    void LookupTaxRate(const QString& taxSubject);
    // The budget the user's department may spend on the plan line up to the
    // named month of this year; 0 after a failure, which is shown.
    Decimal 预算金额(const QString& plan, const QString& monthName, const QString& subject);
    // What the user's department has spent on the subject; 0 after a
    // failure, which is shown.
    Decimal 已用预算金额(const QString& plan, const QString& monthName, const QString& subject);
    // The budget columns 5 to 8 of a row of MSFlexGrid4; false on any failure.
    bool 填写预算情况数据(int row);
    // Whether the documents of a form line add up to the amount.
    bool CheckAttachmentTotal(long long lineId, const Decimal& amount);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildListPanels();
    void connectHandlers();
    void prepareGrids();
    void loadCategories();
    // What the subject gives the form: its name and category, and its line
    // in the approved budget.
    struct SubjectDefaults {
        bool found = false;
        QString name;
        QString category;
        std::optional<payments::BudgetLine> line;
    };
    void readSubjectDefaults(db::Reads& reads, SubjectDefaults& d);
    void setDefaultsFromSubject(const SubjectDefaults& d);
    // The department's staff, as staff number and name.
    void readHandlers(db::Reads& reads, QList<QPair<QString, QString>>& handlers);
    void fillHandlers(const QList<QPair<QString, QString>>& handlers);
    void setTick(int row, bool on);
    void addAttachmentRow(const QString& type, const QString& path, const QString& thumbnail);
    void countAttachments();
    // Empties what belonged to the payment just saved.
    void clearSavedPayment();
    void sumIntoText1();
    bool validate();
    bool SaveReimbursement(long long& formId);
    QString contractDepartment() const;

    bool Activated = false;
    bool openFailed_ = false;  // its load met an error: it does not open
    payments::Card card_;  // the handler's card, kept by the cash checks
    int editRow_ = -1;
};

namespace payments {

// Opens the voucher printer for one reimbursement form (报销单ID); tests may
// put something else here.
std::function<void(long long formId)>& voucherPrinter();

// Opens the payment window modally for a contract of the contract list.
void openPaymentWindow(const contractlist::PaymentHandOff& o);

// The subject browsers' way in: the picked subject goes to Text10 (code) and
// Text9 (name), loading the window when it is not.
void takeSubject(const QString& code, const QString& name);
// The subject code (Text10) a browser opens at; empty when the window is not
// loaded.
QString subjectCodeShown();

}  // namespace payments
