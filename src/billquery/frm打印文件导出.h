#pragma once
// The print-file export window (caption "打印文件导出"): writes one invoice,
// or a batch an opener hands over, into a copy of the template workbook for
// the tax authority's bill printing software, then records which bill of
// which bill book was printed, or voids a misprinted one. No window of the
// program opens it; an opener sets PJLX/PJLXMC, the window's tag and, for a
// batch, Picture7Tag with batchPrintRecords(), then shows it.
#include <QImage>
#include <QString>
#include <array>
#include <functional>

#include "billquery/print_export.h"
#include "platform/controls.h"
#include "platform/controls_fwd.h"
#include "platform/form.h"
#include "platform/grid.h"

class frm打印文件导出 : public platform::Form {
public:
    frm打印文件导出();

    // What an opener sets before showing the window.
    QString PJLX;    // bill type code of the bill books
    QString PJLXMC;  // bill type name shown in the book entries
    QString Picture7Tag;  // not empty: batch mode ("pclok" once bills are assigned)
    // The opener "装修登记" outside the program takes the bill key here.
    std::function<void(const QString& key)> renovationHandBack;

    // Form.Activate: builds the batch grid in batch mode.
    void activate() override;

    // Window state.
    QString ExportFilePath;
    int BatchResumeRow = 1;

    // Single-invoice entry.
    std::array<QLabel*, 8> Label1{};
    QLineEdit* Text3 = nullptr;   // 开票项目
    QLineEdit* Text4 = nullptr;   // 发票种类
    std::array<QRadioButton*, 2> Option1{};  // 单位, 个人
    QLineEdit* Text5 = nullptr;   // 付款方手机号码
    QLineEdit* Text6 = nullptr;   // 付款方名称
    QLineEdit* Text7 = nullptr;   // 付款方证件
    QLineEdit* Text8 = nullptr;   // 付款方证件号码
    QLineEdit* Text9 = nullptr;   // 收款方名称
    QLineEdit* Text10 = nullptr;  // 收款方证件号码
    QLineEdit* Text11 = nullptr;  // 主管税务机关
    std::array<QLineEdit*, 15> Text12{};  // 说明 0-4, 金额 5-9, 备注 10-14
    QLineEdit* Text13 = nullptr;  // 附注
    QLineEdit* Text14 = nullptr;  // 合计金额
    platform::ListBox* List1 = nullptr;  // invoice kinds
    platform::ListBox* List2 = nullptr;  // billing items
    platform::ListBox* List3 = nullptr;  // ID types
    QString List3Tag;                    // not empty: a choice goes to the payer popup
    QToolButton* Picture3 = nullptr;     // drop-down of List1
    QToolButton* Picture4 = nullptr;     // drop-down of List2
    QToolButton* Picture5 = nullptr;     // drop-down of List3

    // Button bar.
    QFrame* Picture1 = nullptr;
    QPushButton* Command8 = nullptr;   // 设置
    QPushButton* Command4 = nullptr;   // 生成导出文件
    QPushButton* Command5 = nullptr;   // 浏览导出文件
    QPushButton* Command1 = nullptr;   // 处理结束
    QPushButton* Command13 = nullptr;  // 批打印票据完成
    QPushButton* Command9 = nullptr;   // 取消打印

    // Settings panel.
    QFrame* Picture2 = nullptr;
    std::array<QLineEdit*, 2> Text1{};  // template, export folder
    QPushButton* Command6 = nullptr;    // 浏览 (template)
    QPushButton* Command3 = nullptr;    // 浏览 (folder)
    QPushButton* Command7 = nullptr;    // 保存
    QPushButton* Command2 = nullptr;    // 取消

    // Print-completion panel.
    QFrame* Picture6 = nullptr;
    platform::ComboBox* Combo1 = nullptr;  // bill books; item data: free count
    QLineEdit* Text16 = nullptr;           // the picked free bill
    QPushButton* Command11 = nullptr;      // drops List4
    platform::ListBox* List4 = nullptr;    // free bills; item data: ID
    QLineEdit* Text2 = nullptr;            // the number actually printed
    QPushButton* Command12 = nullptr;      // 票据作废
    QPushButton* Command10 = nullptr;      // 确定

    // Batch panel and its popups.
    QFrame* Picture7 = nullptr;
    platform::FlexGrid* MSFlexGrid1 = nullptr;
    QFrame* Picture8 = nullptr;  // payer popup
    QString Picture8Tag;
    std::array<QLabel*, 4> Label2{};
    std::array<QLineEdit*, 5> Text15{};
    std::array<QToolButton*, 7> Picture9{};
    platform::ListBox* List5 = nullptr;  // payer types
    QFrame* Picture11 = nullptr;  // bill popup
    QString Picture11Tag;
    std::array<QLabel*, 2> Label3{};
    std::array<QLineEdit*, 2> Text17{};
    QString Text17Tag;                   // the bill's ID
    QString Text17Book;                  // the book of that bill
    platform::ListBox* List6 = nullptr;  // free bills of the chosen book
    QString List6Tag;
    QString List6Book;                   // the book List6 was loaded from
    QImage Picture10;  // payer picture canvas
    QImage Picture12;  // bill picture canvas

    // Procedures.
    bool 数据合法性检查();
    bool 导出文件();
    bool To_Excel();
    bool P数据合法性检查();
    bool ToExcel();
    // Each shows its failure and returns false: the action that called it
    // ends there. `afterSave` when the numbers show a void just made, which
    // a lost session does not make look unsaved.
    bool LoadBillBooks();
    bool LoadBillNumbers(bool afterSave = false);
    bool LoadBatchBillNumbers();
    void DataToPicture8(int n);
    void DataToPicture11(int n);
    void PrintTopicture10();
    void PrintTopicture12();
    bool 票据冲突(const QString& number);
    printexport::SingleInvoice singleInvoice() const;

    // Event handlers.
    void Command7_Click();
    void Command6_Click();
    void Command3_Click();
    void Command8_Click();
    void Command2_Click();
    void Form_Click();
    void Picture3_MouseUp();
    void Picture4_MouseUp();
    void Picture5_MouseUp();
    void List1_Click();
    void List2_Click();
    void List3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command9_Click();
    void Command1_Click();
    void Combo1_Click();
    void Command11_Click();
    void List4_Click();
    void Command12_Click();
    void MSFlexGrid1_Click();
    void MSFlexGrid1_Scroll();
    void Picture9_DblClick(int index);
    void List5_Click();
    void List6_Click();
    void Command10_Click();
    void Command13_Click();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    // The popups' image buttons act on a double click.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Form_Load();
    void hideLists();
    void handBack(const QString& key);
    void placePopup(QWidget* popup, int row, int col);
    bool batchMode() const { return !Picture7Tag.isEmpty(); }
    void takeBatchBill(int index);
    bool loadingList6_ = false;
};
