// The demonstration's money settings: the management office with its charge
// items and tax items, bill types, templates and bill books, payment
// methods, accounting subjects and their categories, reimbursement approval
// rules, budgets, bank cards and the electronic-invoice addresses.
#include "app/demo_organisation_rows.h"
#include "values/values.h"

namespace app::demo {
namespace {

// The codes given out here recur as literals in the demonstration's contracts: GL01 on the bills,
// and F01 and F02 with the subjects 5101 and 5102 on their item lines. A code changed here has to
// be changed there too.
void officeAndChargeItems() {
    insert(QStringLiteral("设置管理处"),
           {QStringLiteral("GYD_DH"), QStringLiteral("GYD_Name"), QStringLiteral("对应部门代号"), QStringLiteral("编号字"),
            QStringLiteral("起始编号")},
           {{s("GL01"), s("阳光花园管理处"), s("0201"), 1, 1}});
    insert(QStringLiteral("SETUPSFXM"),
           {QStringLiteral("DH"), QStringLiteral("XM"), QStringLiteral("对应科目"), QStringLiteral("收费类别"),
            QStringLiteral("显示名称"), QStringLiteral("应税科目")},
           {{s("F01"), s("物业服务费"), s("5101"), s("物业服务"), s("物业服务费"), s("222101")},
            {s("F02"), s("停车服务费"), s("5102"), s("停车服务"), s("停车费"), s("222101")},
            {s("F03"), s("保洁服务费"), s("5103"), s("物业服务"), s("保洁费"), s("222101")}});
    // Rates are whole percentages. The 6 of F01 and the 9 of F02 agree with the fractions 0.06 and
    // 0.09 on the receipts of the service and parking contracts.
    insert(QStringLiteral("税控盘收费项目设置"),
           {QStringLiteral("管理处"), QStringLiteral("DH"), QStringLiteral("SKDH"), QStringLiteral("SKXM"),
            QStringLiteral("税率"), QStringLiteral("应税科目")},
           {{s("GL01"), s("F01"), s("3040802"), s("物业管理服务"), 6, s("222101")},
            {s("GL01"), s("F02"), s("3040502"), s("停车服务"), 9, s("222101")},
            {s("GL01"), s("F03"), s("3040801"), s("保洁服务"), 6, s("222101")}});
    insert(QStringLiteral("收款方式列表"), {QStringLiteral("收款方式")},
           {{s("现金")}, {s("转账")}, {s("微信支付")}, {s("支付宝")}});
}

// The boxes of a receipt template, in millimetres: a frame, the header
// fields, four item rows and the totals.
void templateLayout(const QVariant& id, const char* title) {
    // The first four lines form the frame from (10, 22) to (180, 80) and are drawn heavier than
    // the two inner rules. These rules, at 30 and 70, set the heading row and the totals apart
    // from the items.
    insert(QStringLiteral("票据自定义格式线"),
           {QStringLiteral("格式ID"), QStringLiteral("X1"), QStringLiteral("Y1"), QStringLiteral("X2"), QStringLiteral("Y2"),
            QStringLiteral("W")},
           {{id, 10, 22, 180, 22, 2}, {id, 10, 22, 10, 80, 2}, {id, 180, 22, 180, 80, 2}, {id, 10, 80, 180, 80, 2},
            {id, 10, 30, 180, 30, 1}, {id, 10, 70, 180, 70, 1}});
    const QStringList textColumns{QStringLiteral("格式ID"), QStringLiteral("内容"), QStringLiteral("L"),
                                  QStringLiteral("T"),      QStringLiteral("字体"), QStringLiteral("字号"),
                                  QStringLiteral("粗体")};
    // Fixed captions only; the values that change from bill to bill are placed by the fields
    // below, at the same heights. The caption 付款人： stands at 12 and its value at 28, both 14 down,
    // so the two lists have to be moved together.
    insert(QStringLiteral("票据自定义格式文字"), textColumns,
           {{id, s(title), 70, 4, s("宋体"), 16, 1},
            {id, s("付款人："), 12, 14, s("宋体"), 10, 0},
            {id, s("No."), 140, 14, s("宋体"), 10, 0},
            {id, s("项目"), 14, 24, s("宋体"), 10, 1},
            {id, s("摘要"), 44, 24, s("宋体"), 10, 1},
            {id, s("数量"), 94, 24, s("宋体"), 10, 1},
            {id, s("单价"), 114, 24, s("宋体"), 10, 1},
            {id, s("金额"), 150, 24, s("宋体"), 10, 1},
            {id, s("合计（大写）："), 12, 72, s("宋体"), 10, 0},
            {id, s("开票人："), 12, 84, s("宋体"), 10, 0},
            {id, s("收款方式："), 80, 84, s("宋体"), 10, 0}});
    const QStringList fieldColumns{QStringLiteral("格式ID"), QStringLiteral("内容"), QStringLiteral("L"),
                                   QStringLiteral("T"),      QStringLiteral("W"),    QStringLiteral("行"),
                                   QStringLiteral("字体"),   QStringLiteral("字号"), QStringLiteral("粗体")};
    // The column 行 is 0 for a field that appears once on the bill and 1 to 4 for a field of that
    // item row.
    QList<QVariantList> fields{{id, s("付款人"), 28, 14, 100, 0, s("宋体"), 10, 0},
                               {id, s("票据编号"), 150, 14, 30, 0, s("宋体"), 10, 0},
                               {id, s("开票日期"), 150, 8, 30, 0, s("宋体"), 10, 0},
                               {id, s("大写"), 40, 72, 80, 0, s("宋体"), 10, 0},
                               {id, s("合计金额"), 140, 72, 38, 0, s("宋体"), 10, 0},
                               {id, s("备注"), 12, 64, 120, 0, s("宋体"), 9, 0},
                               {id, s("开票人"), 28, 84, 40, 0, s("宋体"), 10, 0},
                               {id, s("收款方式"), 100, 84, 40, 0, s("宋体"), 10, 0}};
    for (int row = 1; row <= 4; ++row) {
        // The rows start at 32, 40, 48 and 56. The fourth ends at 64, where the remark begins,
        // above the rule at 70, so a fifth row would run into both.
        const double top = 24 + 8 * row;
        fields << QVariantList{id, s("项目"), 12, top, 30, row, s("宋体"), 10, 0}
               << QVariantList{id, s("摘要"), 44, top, 48, row, s("宋体"), 10, 0}
               << QVariantList{id, s("数量"), 94, top, 18, row, s("宋体"), 10, 0}
               << QVariantList{id, s("单价"), 114, top, 30, row, s("宋体"), 10, 0}
               << QVariantList{id, s("金额"), 146, top, 32, row, s("宋体"), 10, 0};
    }
    insert(QStringLiteral("票据自定义格式内容"), fieldColumns, fields);
}

// Templates come first because their lines, texts and fields hang on the id that each insert
// returns. The numbers of the books come last, as bare rows that the contracts' receipts fill in
// later.
void billTypesAndTemplates(const QDate& today) {
    insert(QStringLiteral("票据类型"),
           {QStringLiteral("票据类型代号"), QStringLiteral("票据类型"), QStringLiteral("无票据编号"), QStringLiteral("定额")},
           {{s("01"), s("增值税普通发票"), 0, 0}, {s("02"), s("电子发票"), 0, 0}});
    const QStringList columns{QStringLiteral("部门编号"), QStringLiteral("格式名称"), QStringLiteral("高"),
                              QStringLiteral("宽"),       QStringLiteral("编号字"),   QStringLiteral("票据管理")};
    // The bill types, templates and books a receipt offers are those of the
    // user's department: the office and the head office's two departments
    // each number their own receipts, and share the office's bill book.
    for (const char* dept : {"0201", "01", "0101"}) {
        // The codes come out as SJ0201, SJ01 and SJ0101, so each department counts its receipts
        // separately. The closing 0 in 票据管理 marks a template whose bills are numbered by the
        // program and not drawn from a book. SJ0201 is the code that the receipts of the service
        // contract carry.
        const QVariant own = insert(QStringLiteral("票据自定义格式"), columns,
                                  {{s(dept), s("收款收据"), 93, 190, QStringLiteral("SJ") + QString::fromUtf8(dept), 0}},
                                  QStringLiteral("ID"));
        templateLayout(own, "示范物业收款收据");
    }
    // Here 票据管理 is 1: the numbers come from registered books. Book RK0001 names this template's
    // code WYSJ as its bill type, while RK0002 names the type 01 from the table above.
    const QVariant books = insert(QStringLiteral("票据自定义格式"), columns,
                                {{s("0201"), s("物业收费专用收据"), 93, 190, s("WYSJ"), 1}}, QStringLiteral("ID"));
    templateLayout(books, "物业收费专用收据");

    // Book RK0001 of the bill-book template, issued to the office: fifty
    // numbers, the first three of which the demonstration's receipts use.
    // Book RK0002 holds the office's 增值税普通发票, fifty free numbers from
    // 00000001: the VAT window finds an invoice the invoicing software
    // reports by its number among them.
    insert(QStringLiteral("票据入库单"),
           {QStringLiteral("入库单编号"), QStringLiteral("票据类型编号"), QStringLiteral("入库时间")},
           {{s("RK0001"), s("WYSJ"), at(today.addDays(-400), 9)}, {s("RK0002"), s("01"), at(today.addDays(-400), 9)}});
    // The issue record says which department drew the books, and the list below it which books
    // these were. Both were registered 400 days ago, before the parking contract's first receipt
    // of some 325 days ago.
    insert(QStringLiteral("票据领用记录"), {QStringLiteral("票据领用记录编号"), QStringLiteral("领用部门代号")},
           {{s("LY0001"), s("0201")}});
    insert(QStringLiteral("票据领用清单"), {QStringLiteral("领用记录编号"), QStringLiteral("入库单编号")},
           {{s("LY0001"), s("RK0001")}, {s("LY0001"), s("RK0002")}});
    // Only 0201 drew the books; these rows let 01 and 0101 use them as well.
    insert(QStringLiteral("票据共用设置"), {QStringLiteral("共用部门编号"), QStringLiteral("领用部门编号")},
           {{s("01"), s("0201")}, {s("0101"), s("0201")}});
    // A hundred rows holding just the book and the number. A number is free as long as its other
    // columns are unset; addReceipt looks for these very rows, so the format must be the eight
    // digits it uses.
    QList<QVariantList> numbers;
    for (const char* book : {"RK0001", "RK0002"})
        for (int n = 1; n <= 50; ++n) numbers << QVariantList{s(book), values::eightDigits(n)};
    insert(QStringLiteral("票据"), {QStringLiteral("入库单编号"), QStringLiteral("票据编号")}, numbers);
}

void subjects() {
    const QStringList columns{QStringLiteral("科目代号"), QStringLiteral("科目名称"), QStringLiteral("上级科目代号"),
                              QStringLiteral("费用类别"), QStringLiteral("支出项"),   QStringLiteral("非预算"),
                              QStringLiteral("其他")};
    const QVariant none;
    // A subject with a parent names it by code, and parents stand before their children. Only the
    // four spending subjects carry an expense category and the flags; the category's text is the
    // key that the category table, the approval rules and the payment form share.
    insert(QStringLiteral("财务科目"), columns,
           {{s("1001"), s("库存现金"), none, none, 0, 0, 0},
            {s("1002"), s("银行存款"), none, none, 0, 0, 0},
            {s("2221"), s("应交税费"), none, none, 0, 0, 0},
            {s("222101"), s("应交增值税（销项税额）"), s("2221"), none, 0, 0, 0},
            {s("222102"), s("应交增值税（进项税额）"), s("2221"), none, 0, 0, 0},
            {s("5101"), s("物业服务收入"), none, none, 0, 0, 0},
            {s("5102"), s("停车服务收入"), none, none, 0, 0, 0},
            {s("5103"), s("保洁服务收入"), none, none, 0, 0, 0},
            // The subjects the payment contract types point at.
            {s("5401"), s("采购支出"), none, s("采购费"), 1, 1, 1},
            {s("5402"), s("工程支出"), none, s("工程费"), 1, 1, 1},
            {s("6602"), s("管理费用"), none, none, 0, 0, 0},
            {s("660201"), s("办公费"), s("6602"), s("办公费"), 1, 1, 1},
            {s("660202"), s("差旅费"), s("6602"), s("差旅费"), 1, 1, 1}});
    // The tax subject is where the input tax of such an expense is booked. 差旅费 has none, so its
    // column is null.
    insert(QStringLiteral("科目类别"), {QStringLiteral("类别"), QStringLiteral("税额科目"), QStringLiteral("终止")},
           {{s("采购费"), s("222102"), 0},
            {s("工程费"), s("222102"), 0},
            {s("办公费"), s("222102"), 0},
            {s("差旅费"), none, 0}});
    // Repeats the pairing already given by 费用类别 in the subjects above; a subject moved to another
    // category must be changed in both.
    insert(QStringLiteral("科目类别对应科目"), {QStringLiteral("科目代号"), QStringLiteral("类别")},
           {{s("5401"), s("采购费")}, {s("5402"), s("工程费")}, {s("660201"), s("办公费")}, {s("660202"), s("差旅费")}});
}

// Every department category and expense category has a rule: the
// department head, then the finance manager, then the general manager.
void approvalRules() {
    QList<QVariantList> rules, steps;
    // The ids are assigned here and not read back, so the steps can refer to their rules before
    // either table is written.
    int id = 0;
    // Three department categories times four expenses make twelve rules, LJ01 to LJ12. The loop
    // order fixes the codes: category 03 begins at 9, so 采购费 there is LJ09, which the
    // demonstration's payment form names. A category or expense put in before it would shift that
    // code.
    for (const char* deptCategory : {"01", "02", "03"}) {
        for (const char* expense : {"采购费", "工程费", "办公费", "差旅费"}) {
            ++id;
            // The limits 0 and 99999999 let one rule cover any amount the demonstration uses. The
            // department head is not a step row but the flag 1 in 本部门主管审批, with the post left
            // null; the two steps that follow are therefore numbered 1 and 2.
            rules << QVariantList{id, QStringLiteral("LJ%1").arg(id, 2, 10, QChar(u'0')),
                                  QString::fromUtf8(expense) + QStringLiteral("审批"), s(deptCategory), s(expense),
                                  QStringLiteral("0"), QStringLiteral("99999999"), 1, QVariant()};
            steps << QVariantList{id, 1, s("0101"), s("G002"), s("财务审核")}
                  << QVariantList{id, 2, s("01"), s("G001"), s("总经理审批")};
        }
    }
    insert(QStringLiteral("报销审批路径设置"),
           {QStringLiteral("ID"), QStringLiteral("审批路径代号"), QStringLiteral("审批路径名称"),
            QStringLiteral("报销部门类别代号"), QStringLiteral("报销类别"), QStringLiteral("金额下限"),
            QStringLiteral("金额上限"), QStringLiteral("本部门主管审批"), QStringLiteral("本部门审批岗位")},
           rules);
    insert(QStringLiteral("报销审批路径"),
           {QStringLiteral("报销审批ID"), QStringLiteral("审批环节序号"), QStringLiteral("部门代号"),
            QStringLiteral("岗位代号"), QStringLiteral("层次")},
           steps);
}

// This year's approved budgets of the departments that pay under contracts.
void budgets(const QDate& today) {
    const int year = today.year();
    const QStringList months{QStringLiteral("一月"), QStringLiteral("二月"), QStringLiteral("三月"),
                             QStringLiteral("四月"), QStringLiteral("五月"), QStringLiteral("六月"),
                             QStringLiteral("七月"), QStringLiteral("八月"), QStringLiteral("九月"),
                             QStringLiteral("十月"), QStringLiteral("十一月"), QStringLiteral("十二月")};
    // Three leading columns, the twelve months in calendar order and the source make sixteen; each
    // line below is built in that same order and must match it in length.
    QStringList lineColumns{QStringLiteral("计划编号"), QStringLiteral("科目代码"), QStringLiteral("序")};
    lineColumns << months << QStringLiteral("数据来源");
    QList<QVariantList> plans, lines;
    for (const char* dept : {"01", "0101", "0201"}) {
        // Department 0201 in 2025 gets YS2025-0201, the key that joins the plan to its lines. The
        // plan is marked approved as of 1 January, so it covers the whole year.
        const QString plan = QStringLiteral("YS%1-%2").arg(year).arg(QString::fromUtf8(dept));
        plans << QVariantList{plan, s(dept), year, 1, QDate(year, 1, 1)};
        int order = 0;
        // std::pair takes the literals as plain character pointers, so codes of different lengths
        // still give one pair type, which the list needs. The amount is for one month: 8000 for
        // 5401 makes 96000 a year in each department.
        for (const auto& [subject, monthly] : {std::pair{"5401", "8000"}, std::pair{"5402", "30000"},
                                                std::pair{"660201", "2000"}, std::pair{"660202", "1500"}}) {
            QVariantList line{plan, s(subject), ++order};
            for (int m = 0; m < 12; ++m) line << s(monthly);
            line << s("支出预算");
            lines << line;
        }
    }
    insert(QStringLiteral("预算计划"),
           {QStringLiteral("计划编号"), QStringLiteral("部门代号"), QStringLiteral("年度"), QStringLiteral("审核通过"),
            QStringLiteral("审核完成日期")},
           plans);
    insert(QStringLiteral("预算详细"), lineColumns, lines);
}

void bankCardsAndAddresses() {
    QList<QVariantList> cards;
    // Cards are drawn from the staff list, so a person added there gets one without a change here.
    for (const Staff& p : kStaff) cards << QVariantList{s(p.number), s(p.bank), s(p.name), s(p.card)};
    insert(QStringLiteral("银行卡设置"),
           {QStringLiteral("员工编号"), QStringLiteral("银行"), QStringLiteral("卡名"), QStringLiteral("卡号")}, cards);
    // The electronic-invoice service is the installation's own; the
    // demonstration names addresses that never resolve, so a request fails
    // at once and is reported instead of reaching anybody's service.
    insert(QStringLiteral("系统设置表"), {QStringLiteral("名称"), QStringLiteral("值")},
           {{s("获取PC小票接口"), s("http://einvoice.invalid/pc/ticket")},
            {s("电子发票PC开票接口"), s("http://einvoice.invalid/pc/invoice")},
            {s("Tolvenu电子发票PC接口"), s("http://einvoice.invalid/tolvenu/invoice")}});
    insert(QStringLiteral("SystemSetup"), {QStringLiteral("Code"), QStringLiteral("Value")}, {{s("合同同步"), s("0")}});
}

}  // namespace

// Has to run before the contracts are created, which rely on its book numbers and repeat its
// codes. Only the bills and the budgets depend on the date: the first for the day the books were
// registered, the second for the year.
void createFinanceSettings(const QDate& today) {
    officeAndChargeItems();
    billTypesAndTemplates(today);
    subjects();
    approvalRules();
    budgets(today);
    bankCardsAndAddresses();
}

}  // namespace app::demo
