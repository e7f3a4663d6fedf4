// Submission for approval and the approval-progress panel of the contract
// record window.
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/error_box.h"
#include "contract/approval_route.h"
#include "contract/contract_rules.h"
#include "contract/contract_store.h"
#include "contract/countersign_document.h"
#include "contract/frm合同信息.h"
#include "contract/record_boxes.h"
#include "db/query.h"
#include "platform/control_build.h"
#include "platform/grid.h"
#include "platform/grid_rows.h"
#include "platform/msgbox.h"
#include "platform/settings.h"

using namespace contract;
using namespace contract::boxes;

namespace {
// Zero-based position of 意见 among the headers set in buildProgressPanel; both fills stretch this
// column, so moving the header means changing the number too.
constexpr int kRemarksColumn = 4;  // 意见, the widest
constexpr int kProgressPanelHeight = 260;
}  // namespace

// Builds the panel once and leaves it hidden; showProgressPanel places, fills and shows it. Row 0
// is the fixed header, which is why the fills cut the grid back to one row and not to none.
// Command9 must already exist, because its click is connected here.
void Frm合同信息::buildProgressPanel() {
    Picture10 = new QFrame(this);
    Picture10->setFrameShape(QFrame::Box);
    auto* v = new QVBoxLayout(Picture10);
    MSFlexGrid1 = new platform::FlexGrid(Picture10);
    MSFlexGrid1->setCols(6);
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setFixedRows(1);
    MSFlexGrid1->setFixedCols(0);
    const char* headers[] = {"序", "部门", "审批人", "日期", "意见", "同意"};
    for (int c = 0; c < 6; ++c) MSFlexGrid1->setTextMatrix(0, c, QString::fromUtf8(headers[c]));
    v->addWidget(MSFlexGrid1);
    Command27 = new QPushButton(QStringLiteral("关闭"), Picture10);
    v->addWidget(Command27);
    Picture10->hide();
    QObject::connect(Command27, &QPushButton::clicked, this, [this] { Picture10->hide(); });
    platform::onClick(Command9, this, &Frm合同信息::Command9_Click);
}

// The caption is what decides: "提交" submits, and with another text the click opens the progress
// panel. RecordState sets both captions, so rewording one there changes what this button does.
void Frm合同信息::Command9_Click() {
    if (Command9->text() == u"提交") submit();
    else showProgressPanel();
}

// Gathers the approval steps first and then takes one of three ways: no steps at all goes to
// 未设置处理, a contract handled in office approval goes out as a countersign document, and the rest
// goes to submitOwnRoute. Nothing is submitted before the route is complete, so leaving earlier
// has no effect on the contract.
void Frm合同信息::submit() {
    try {
        const QString typeText = text1(3);
        const std::optional<QString> code = typeCodeOf(typeText);
        if (!code) throw std::runtime_error("合同类型编号无效");
        const QString typeCode = *code;
        const QString number = text1(1);
        const QString dept = tagOf(Text3);

        TypeRouteRule rule = readTypeRouteRule(typeCode);
        // A type without a known rule takes the setting of the previous submission in this window,
        // and a known rule replaces it for the next. After a known parallel type, for example, an
        // unknown one goes out parallel as well.
        if (!rule.known) rule.parallel = lastParallel_;
        lastParallel_ = rule.parallel;
        std::vector<RouteStep> route;
        if (rule.headRequired) {
            // The department head goes in front of the type's own steps. If there is none, Yes
            // continues without that step and any other answer ends the submission.
            if (auto head = departmentHeadPost(dept)) {
                route.push_back({dept, *head, 1, 1});
            } else if (platform::msgBox(QStringLiteral("该合同类别设置了部门主管审批，但是[") + Text3->text() +
                                            QStringLiteral("]部门主管不存在，是否继续提交？"),
                                        platform::Buttons::YesNo, platform::Icon::Information) != platform::Answer::Yes) {
                return;
            }
        }
        for (const RouteStep& s : typeRouteSteps(typeCode, rule.headRequired)) route.push_back(s);
        // Reached with an empty list also when the head is missing, the user chose to go on and
        // the type has no steps of its own.
        if (route.empty()) {
            未设置处理();
            return;
        }
        CountersignTemplates templates;
        if (在行政办公审批(templates)) {
            CountersignDocument d;
            d.html = fillCountersign(templates.countersign,
                                     {text1(0), number, Text3->text(), typeText, text1(5), text1(6), text1(4),
                                      text1(2), text1(7), tagOf(Label1[16]) == u"1"});
            if (!templates.plan.isEmpty()) {
                // The list row doubles as index into typeCategories_, so it is checked before use.
                // With no row selected it is -1, and the throw ends in the outer handler before
                // anything is submitted.
                const int row = List1->currentRow();
                if (row < 0 || row >= typeCategories_.size()) throw std::runtime_error("合同类型不在本部门可用的类型中");
                d.html += planTable(templates.plan, typeCategories_[row] == u"收款合同", number);
            }
            d.title = text1(0);
            d.contractNumber = number;
            d.deptCode = dept;
            d.contractId = tagOf(Text1[1]).toInt();
            d.route = route;
            d.parallel = rule.parallel;
            try {
                submitCountersign(d);
            } catch (const NotWritten&) {
                // Passed on to the outer handler, which shows the message and loads the record
                // again; the other errors are shown here in their own form.
                throw;
            } catch (const std::exception& e) {
                errbox::show(e, errbox::Form::DescriptionOnly, platform::programFileTitle(), platform::Icon::Information);
                closeIfOutcomeUnknown(e);
                return;
            }
            reloadAfterSaved(QStringLiteral("提交完成"));
            return;
        }
        submitOwnRoute(number, route, rule.parallel);
    } catch (const NotWritten& e) {
        say(QString::fromStdString(e.what()));
        LoadContract();
        return;
    } catch (const std::exception& e) {
        errbox::show(e, errbox::Form::Piped);
        closeIfOutcomeUnknown(e);
        return;
    }
    // Submitted: what follows cannot take it back.
    reloadAfterSaved(QStringLiteral("提交完成"));
}

// Runs inside submit's try block, so errors thrown here end in its handlers. Answering No to both
// questions leaves the contract as it was.
void Frm合同信息::未设置处理() {
    const QString number = text1(1);
    if (ask(QStringLiteral("相应的合同流转路径未设置，是否为审批通过？"))) {
        approveWithoutRoute(number, QDate::currentDate());
        reloadAfterSaved(QString());
        return;
    }
    if (!ask(QStringLiteral("是否采用自定义审批路径？"))) return;
    // The opener is a callable that may be unset, so it is tested before the call.
    auto& opener = routeEditorOpener();
    if (!opener) {
        say(QStringLiteral("自定义审批路径窗口不可用，合同未提交。"));
        return;
    }
    // True means the editor has submitted the contract. The buttons are locked before the reload,
    // so they are already off while it runs. Otherwise the record is simply read again.
    if (opener(number, text1(0), text1(3))) {
        // Submitted: nothing more to submit, save, delete or void here.
        Command9->setEnabled(false);
        Command9->setText(QStringLiteral("流转情况"));
        Command2->setEnabled(false);
        Command3->setEnabled(false);
        Command10->setEnabled(false);
        reloadAfterSaved(QString());
        return;
    }
    LoadContract();
}

void Frm合同信息::审批列表() {
    const auto lines = ownProgress(text1(1));
    // Drops the lines of an earlier showing and keeps the header, so opening the panel twice
    // doesn't list the steps twice.
    MSFlexGrid1->setRows(1);
    for (const ProgressLine& l : lines) {
        platform::appendRow(*MSFlexGrid1, l.first(6));
    }
    MSFlexGrid1->fitColumnsToView(kRemarksColumn);
}

// Looks the progress up by the tag of Command9, not by the contract number as 审批列表 does.
void Frm合同信息::XZ审批列表() {
    const auto lines = officeProgress(tagOf(Command9));
    MSFlexGrid1->setRows(1);
    for (const ProgressLine& l : lines) platform::appendRow(*MSFlexGrid1, l.first(6));
    MSFlexGrid1->fitColumnsToView(kRemarksColumn);
    // Replies run to several lines; their rows grow to show them whole in
    // the remarks column as wide as it now is.
    QFont font(MSFlexGrid1->fontName());
    font.setPointSizeF(MSFlexGrid1->fontSize());
    font.setBold(MSFlexGrid1->fontBold());
    // Measured in pixels and converted to twips, the unit in which the text width is measured too.
    const int lineHeight = QFontMetrics(font).size(0, QStringLiteral("国")).height() *
                           platform::GridModel::kTwipsPerPixel;
    const auto widthOf = [this](const QString& t) { return MSFlexGrid1->textWidthTwips(t); };
    // Starts below the header. A row for which replyRowHeight gives no value keeps its height.
    for (int r = 1; r < MSFlexGrid1->rows(); ++r)
        if (const auto h = replyRowHeight(MSFlexGrid1->textMatrix(r, kRemarksColumn), MSFlexGrid1->colWidth(kRemarksColumn),
                                          widthOf, lineHeight))
            MSFlexGrid1->setRowHeight(r, *h);
}

// The panel sits at the bottom edge and shrinks with a low window. At 800 by 600 it starts at y
// 337 and is 796 wide and 260 high; at a height of 200 it starts at 0 and is 200 high.
void Frm合同信息::showProgressPanel() {
    // Placed before it is filled: its columns share the width it has, which
    // follows the window's.
    Picture10->setGeometry(2, std::max(0, height() - kProgressPanelHeight - 3), width() - 4,
                           std::min(kProgressPanelHeight, height()));
    // A hidden widget's layout is not applied until it is shown, so it is run by hand to give the
    // grid its width before the columns are fitted.
    Picture10->layout()->setGeometry(Picture10->rect());
    try {
        // A tag on Command9 selects the office progress, an empty one the contract's own route. If
        // reading fails, the return skips the show below.
        if (!tagOf(Command9).isEmpty()) XZ审批列表();
        else 审批列表();
    } catch (const std::exception& e) {
        errbox::show(e, errbox::Form::Piped);
        return;
    }
    Picture10->show();
    Picture10->raise();
}
