#pragma once
// The invoicing item settings: per management office, the invoicing
// software's item code and name, the VAT rate and the taxable subject of
// each charge item; behind two links, the office's interface file numbering
// and interface folders.
#include <QString>
#include <array>
#include <utility>

#include "platform/controls_fwd.h"
#include "platform/form.h"

class frm开票项目设置 : public platform::Form {
public:
    frm开票项目设置();
    // False when what the window opens with could not be read (the user was
    // told): the window is not shown.
    bool loaded() const { return loaded_; }

    // Grid columns.
    enum Col { ColNo = 0, ColItem, ColShown, ColSubject, ColSkdh, ColSkxm, ColRate, ColId };

    platform::ComboBox* Combo1 = nullptr;  // offices
    platform::FlexGrid* MSFlexGrid1 = nullptr;
    QLineEdit* Text1 = nullptr;       // cell editor
    QPushButton* Command1 = nullptr;  // 保存
    QPushButton* Command2 = nullptr;  // 退出
    QPushButton* Command3 = nullptr;  // … (subject picker)
    std::array<QPushButton*, 3> Label2{};  // 应用到其他项目, 接口文件目录设置, 接口文件编号设置
    std::array<QFrame*, 3> Shape1{};

    QFrame* Picture1 = nullptr;  // apply panel
    platform::ListBox* List1 = nullptr;
    QPushButton* Command4 = nullptr;  // 应用
    QToolButton* Image1 = nullptr;

    QFrame* Picture5 = nullptr;  // subject picker
    platform::KeyedTree* TreeView1 = nullptr;
    QLineEdit* Text6 = nullptr;
    QPushButton* Command11 = nullptr;
    QToolButton* Image5 = nullptr;

    QFrame* Picture4 = nullptr;  // numbering panel
    std::array<QLineEdit*, 2> Text5{};
    QLabel* Label1_11 = nullptr;  // preview, Label1(11)
    QPushButton* Command10 = nullptr;
    QToolButton* Image4 = nullptr;

    QFrame* Picture2 = nullptr;  // interface folder panel
    std::array<QLabel*, 4> FolderLabels{};
    std::array<QLineEdit*, 4> Text2{};
    std::array<QPushButton*, 4> Command6{};
    QPushButton* Command5 = nullptr;  // 保存
    QToolButton* Image2 = nullptr;

    QFrame* Picture3 = nullptr;  // folder browser
    QLabel* BrowserHeading = nullptr;
    QComboBox* Drive1 = nullptr;
    platform::ListBox* Dir1 = nullptr;  // the sub-folders of Dir1Path
    QString Dir1Path;
    QLineEdit* Text3 = nullptr;  // path
    QLineEdit* Text4 = nullptr;  // rename box
    QString Text4Path;           // the folder being renamed
    QPushButton* Command9 = nullptr;  // 新建文件夹
    QPushButton* Command7 = nullptr;  // 确定
    QPushButton* Command8 = nullptr;  // 取消
    QToolButton* Image3 = nullptr;
    int browsingIndex = -1;

    QString officeCode() const;
    QString officeText() const;

    void 科目列表();
    // False, having shown the failure, when the numbering could not be read:
    // its panel is not offered.
    bool 获取编号();

    void Combo1_Click();
    void MSFlexGrid1_Click();
    void MSFlexGrid1_Scroll();
    void Text1_KeyPress(int keyAscii);
    void Command3_Click();
    void TreeView1_NodeClick(QTreeWidgetItem* node);
    void Command11_Click();
    void Command1_Click();
    void Label2_Click(int index);
    void Command4_Click();
    void Text5_Change();
    bool Text5_KeyPress(int index, QChar c, QStringView before);  // false: the character is dropped
    void Command10_Click();
    void Command5_Click();
    void Command6_Click(int index);
    void Drive1_Change();
    void Dir1_Change(const QString& path);
    void Command7_Click();
    void Command8_Click();
    void Command9_Click();
    void Text4_KeyPress(int keyAscii);
    void Command2_Click();

    // Filters for the editor's keys: false when the key is dropped.
    bool acceptsEditorKey(QChar c, QStringView before) const;

private:
    void build();
    void hideEditor();
    // Stores what the cell editor holds into the cell it was opened over and
    // closes it: leaving the editor by a click, a scroll or a button takes
    // its text as Enter does.
    void takeCellEditor();
    std::pair<int, int> editCell_{0, 0};
    void hidePanels(bool keepApply);
    void openEditor(const QString& text);
    // Reads the office's rows before the grid shows them; `afterSave` when
    // they show a save just made, which a session lost under the read does
    // not make look unsaved.
    void loadOfficeRows(bool afterSave = false);
    // The office unchosen and its rows cleared, after its rows could not be read.
    void forgetOffice();
    void setLinksEnabled(bool on);
    // The panel is offered only with the office's folders read.
    void openFolderPanel();
    bool eventFilter(QObject* watched, class QEvent* event) override;
    // The office whose rows the grid holds; a change of the shown office that
    // did not come with a choice (Combo1_Click) loads it after all.
    QString loadedOffice_;
    bool loaded_ = false;
};

namespace bills {
// Shows the settings window modally.
void openItemSettings();
}  // namespace bills
