#pragma once
// The expiry reminder: the receipt and payment contracts in performance that
// end within the set number of days (or have ended), counted by type above
// each list, within the user's department scope; and the post's reminder
// setting, which the main window reads at start-up.
#include <QDate>
#include <QString>

#include "common/grid_sort_column.h"
#include "platform/controls_fwd.h"
#include "platform/form.h"
#include "statistics/department_scope.h"

class Frm合同到期提醒 : public platform::Form {
public:
    Frm合同到期提醒();

    // Form.Activate: maximises the window.
    void activate() override;

    // Reads the scope and the setting, fills the four grids; false after a
    // failure, which is shown. With `read`, the setting and the scope are
    // those already read.
    bool LoadDueContracts(const statistics::ReminderOpeningReads* read = nullptr);

    // While one lives, the window made is opened with the setting and scope
    // it hands over (the log-in's, read with its own reads) rather than
    // reading them again.
    class HandOver {
    public:
        explicit HandOver(const statistics::ReminderOpeningReads& read);
        ~HandOver();
        HandOver(const HandOver&) = delete;
        HandOver& operator=(const HandOver&) = delete;
    };
    const QDate& limitDate() const { return limit_; }

    QTabWidget* SSTab1 = nullptr;
    platform::FlexGrid* MSFlexGrid1 = nullptr;  // receipt counts
    platform::FlexGrid* MSFlexGrid2 = nullptr;  // receipt contracts
    platform::FlexGrid* MSFlexGrid3 = nullptr;  // payment contracts
    platform::FlexGrid* MSFlexGrid4 = nullptr;  // payment counts
    QLabel* Label1 = nullptr;  // 收款合同明细
    QLabel* Label2 = nullptr;  // 付款合同明细
    QFrame* Picture2 = nullptr;
    QLineEdit* Text1 = nullptr;  // days ahead
    QFrame* Picture1 = nullptr;
    QCheckBox* Check1 = nullptr;      // 自动提醒
    QPushButton* Command3 = nullptr;  // 设置
    QPushButton* Command1 = nullptr;  // 输出
    QPushButton* Command2 = nullptr;  // 关闭

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void MSFlexGrid1_Click();
    void MSFlexGrid4_Click();
    void MSFlexGrid2_DblClick();
    void MSFlexGrid3_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadDueContracts(const statistics::ReminderOpeningReads* read = nullptr);  // the same, throwing
    static const statistics::ReminderOpeningReads*& handedOver();
    bool openFailed_ = false;  // its load met an error: it does not open
    void buildControls();
    void showError(const std::exception& e);
    static void highlight(platform::FlexGrid& summary, platform::FlexGrid& detail);
    static void openRow(const platform::FlexGrid& grid);

    QDate limit_;
    cColFlexGridSortColumn sorter_;
};
