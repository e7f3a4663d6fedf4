// The demonstration's contracts: one in each state the windows tell apart,
// with receipt and payment plans, receipts with their bills, a payment made
// as an approved reimbursement form, and a performance plan. Every date is
// counted from today; the in-force service contract ends within the
// reminder's sixty days.
#include "app/demo_organisation_rows.h"
#include "values/values.h"

namespace app::demo {
namespace {

// One row of 合同信息 in the making: createContracts fills it with designated initialisers and
// addContract writes it. C++ requires designators to follow the declaration order, so moving a
// field here breaks the initialisers below. The text fields point at string literals and own
// nothing. A field left at its default marks something that has not happened or is not known, and
// for the optional ones addContract turns that into a null column.
struct Contract {
    // One run of serials serves every prefix: WY has 1 to 3, CG 4 and 7, GC 5 and 6.
    int serial = 0;
    const char* prefix = "";
    const char* name = "";
    // The contracts of type 01 below get receipt plans, those of types 02 and 03 payment plans.
    const char* type = "";
    // Written as it stands. Besides being shown, 履行中 and 已中止 make addContract fill in the signing
    // and effective dates, so a misspelt state would silently leave these null.
    const char* state = "";
    // Decimal text, so that no binary fraction rounds the money on its way to the database. The
    // plan rows made for the contract add up to it, as 12 times 10000 does for 120000.
    const char* amount = "";
    QDate start{}, end{};
    // Stored beside the two dates and not computed from them, so it has to be changed with them:
    // the garden contract sets 4 and the office contract 6.
    int termMonths = 12;
    const char* counterparty = "";
    const char* bank = "";
    const char* account = "";
    const char* taxNumber = "";
    const char* supplierCode = "";  // empty: not a qualified supplier
    const char* ourSigner = "";
    const char* theirSigner = "";
    const char* terms = "";
    // A whole percentage, 6 for 6%, unlike the rate of a Receipt, which is the fraction 0.06.
    int ratePercent = 6;
    // Set for contracts that were submitted, decided or ended.
    QDateTime submitted{}, decided{};
    // A valid date also sets 中止类别 to 协商中止; the default invalid date leaves both columns null.
    QDate terminated{};
    const char* terminationReason = "";
};

// The last day of a year's term that begins on `start`.
QDate yearFrom(const QDate& start) { return start.addYears(1).addDays(-1); }

// Submitted twenty days before the start and decided at once.
void decidedBeforeStart(Contract& c) {
    // Counts from c.start, which must be set before the call: an invalid start would give invalid
    // times, and addContract would then write the contract as never submitted.
    c.submitted = at(c.start.addDays(-20), 9).toDateTime();
    c.decided = c.submitted;
}

// Serial 1 with the prefix WY gives WY-00000001. The result is the key by which plans, bills,
// payment forms and routes refer to the contract.
QString numberOf(const Contract& c) {
    return QStringLiteral("%1-%2").arg(QString::fromUtf8(c.prefix)).arg(values::eightDigits(c.serial));
}

// These three helpers turn an unset value into a null, so that an empty bank or a missing date is
// stored as absent. The text must not be a null pointer, since its first character is read; the
// fields' default of an empty literal meets this.
QVariant textOrNull(const char* text) { return *text ? s(text) : QVariant(); }
QVariant dateOrNull(const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(); }
QVariant timeOrNull(const QDateTime& t) { return t.isValid() ? QVariant(t) : QVariant(); }

// Inserts the contract and returns its number, which the caller needs for every row that hangs on
// it. Some columns are derived and not taken from the struct: the signing date is ten days before
// the start, the effective date is the start, the supplier flag follows from the supplier code,
// and 流转通过 is 1 only when a decision time is set. The values stand in the order of the column
// list, so a new column needs its value at the same position.
QString addContract(const Contract& c) {
    const QString number = numberOf(c);
    // An approved contract that still waits for its signature is not in this list, so 审批通过 leaves
    // both dates null just as 未提交 and 审批中 do. A terminated contract was once in force and keeps
    // its dates.
    const bool signed_ = QStringList{QStringLiteral("履行中"), QStringLiteral("已中止")}.contains(QString::fromUtf8(c.state));
    insert(QStringLiteral("合同信息"),
           {QStringLiteral("合同编号"), QStringLiteral("流水号"), QStringLiteral("合同名称"), QStringLiteral("合同类型"),
            QStringLiteral("对应部门"), QStringLiteral("合同金额"), QStringLiteral("合同起始日期"),
            QStringLiteral("合同终止日期"), QStringLiteral("合同期限"), QStringLiteral("字"), QStringLiteral("主要条款"),
            QStringLiteral("签约人"), QStringLiteral("对方签约人"), QStringLiteral("合同签订日期"),
            QStringLiteral("合同生效日期"), QStringLiteral("对方单位"), QStringLiteral("对方开户行"),
            QStringLiteral("对方帐号"), QStringLiteral("对方税号"), QStringLiteral("是否是合格供方"),
            QStringLiteral("合格供方代码"), QStringLiteral("合同状态"), QStringLiteral("提交日期"),
            QStringLiteral("流转结束日期"), QStringLiteral("流转通过"), QStringLiteral("合同中止日期"),
            QStringLiteral("中止原因"), QStringLiteral("中止类别"), QStringLiteral("补充"), QStringLiteral("收付款计划合并"),
            QStringLiteral("是否含税"), QStringLiteral("约定税率"), QStringLiteral("CzyDH"), QStringLiteral("updatedate")},
           {{number,
             c.serial,
             s(c.name),
             s(c.type),
             s("0201"),
             s(c.amount),
             c.start,
             c.end,
             c.termMonths,
             s("月"),
             s(c.terms),
             s(c.ourSigner),
             s(c.theirSigner),
             signed_ ? QVariant(c.start.addDays(-10)) : QVariant(),
             signed_ ? QVariant(c.start) : QVariant(),
             s(c.counterparty),
             textOrNull(c.bank),
             textOrNull(c.account),
             textOrNull(c.taxNumber),
             *c.supplierCode ? 1 : 0,
             textOrNull(c.supplierCode),
             s(c.state),
             timeOrNull(c.submitted),
             timeOrNull(c.decided),
             c.decided.isValid() ? QVariant(1) : QVariant(),
             dateOrNull(c.terminated),
             textOrNull(c.terminationReason),
             c.terminated.isValid() ? s("协商中止") : QVariant(),
             0,
             0,
             1,
             c.ratePercent,
             s("1002"),
             at(c.start.addDays(-20), 9)}});
    return number;
}

// Plan rows `count` times `step` months apart from the first date; the
// returned ids in date order.
QList<QVariant> plan(const char* table, const char* dateColumn, const char* amountColumn, const char* conditionColumn,
                   const QString& number, const QDate& first, int step, int count, const char* amount,
                   const char* condition) {
    QList<QVariant> ids;
    // Each date is counted from the first one and not from the row before, so a short month does
    // not shift the later rows: from 31 January, steps of one month give 28 February and then 31
    // March. The balance starts equal to the amount because nothing has been settled yet, and the
    // condition text gets its instalment number, counted from 1.
    for (int i = 0; i < count; ++i)
        ids << insert(QString::fromUtf8(table),
                      {QStringLiteral("合同编号"), QString::fromUtf8(dateColumn), QString::fromUtf8(amountColumn),
                       QStringLiteral("余额"), QString::fromUtf8(conditionColumn)},
                      {{number, first.addMonths(step * i), s(amount), s(amount),
                        QStringLiteral("%1（第%2期）").arg(QString::fromUtf8(condition)).arg(i + 1)}},
                      QStringLiteral("ID"));
    return ids;
}

QList<QVariant> receiptPlan(const QString& number, const QDate& first, int step, int count, const char* amount,
                          const char* condition) {
    // Receipt and payment plans have the same shape and differ only in the table and in three
    // column names, so both wrappers pass these on to plan().
    return plan("合同收款计划表", "收款日期", "收款金额", "收款条件", number, first, step, count, amount, condition);
}

QList<QVariant> paymentPlan(const QString& number, const QDate& first, int step, int count, const char* amount,
                          const char* condition) {
    return plan("合同付款计划表", "付款日期", "付款金额", "付款条件", number, first, step, count, amount, condition);
}

// One issued bill with its one item line, and the receipt record of the
// plan row it settles. A program-numbered bill is inserted with its serial;
// a bill of a book takes a registered free number.
struct Receipt {
    QString contract{};
    // The id that receiptPlan returned for the instalment; it ties the receipt record to its plan
    // row.
    QVariant planId{};
    QDate day{};
    // For a bill of a book the book's number, such as RK0001; for a program-numbered bill the code
    // of its template, SJ0201. Both go into the column 入库单编号 and, together with the number,
    // identify the bill.
    const char* book = "";
    QString number{};
    int serial = 0;  // 0: a bill of a book
    const char* payer = "";
    // Has to be one of the methods that the finance settings put into 收款方式列表.
    const char* method = "转账";
    // The amount includes tax and equals tax plus net. At 6%, 10000 / 1.06 gives a net of 9433.96
    // and a tax of 566.04. Nothing here checks the sum, so the three texts must be changed
    // together.
    const char* amount = "";
    const char* tax = "";
    const char* net = "";
    const char* netUnitPrice = "";
    const char* rate = "";  // a fraction
    const char* item = "";
    const char* itemCode = "";
    const char* subject = "";
    QString summary{};
};

// Writes the bill first because its ID is needed by the item line; the receipt record then refers
// to the bill by book and number and to the plan by its row id.
void addReceipt(const Receipt& r) {
    const QString issuer = QStringLiteral("赵强");
    QVariant billId;
    if (r.serial > 0) {
        billId = insert(QStringLiteral("票据"),
                        {QStringLiteral("入库单编号"), QStringLiteral("票据编号"), QStringLiteral("流水号"),
                         QStringLiteral("开票部门编号"), QStringLiteral("开票日期"), QStringLiteral("收款日期"),
                         QStringLiteral("付款人"), QStringLiteral("金额"), QStringLiteral("税额"), QStringLiteral("开票人"),
                         QStringLiteral("收款人"), QStringLiteral("收款方式"), QStringLiteral("管理处"),
                         QStringLiteral("合同编号")},
                        {{s(r.book), r.number, r.serial, s("0201"), r.day, r.day, s(r.payer), s(r.amount), s(r.tax),
                          issuer, issuer, s(r.method), s("GL01"), r.contract}},
                        QStringLiteral("ID"));
    } else {
        // The numbers of a book are already in 票据 as bare rows, put there by the finance settings,
        // which must therefore have run before. The bill is looked up and filled in; inserting it
        // instead would put the same number into the book twice.
        billId = statement(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"), {s(r.book), r.number},
                           true);
        statement(QStringLiteral("UPDATE 票据 SET 开票部门编号 = ?, 开票日期 = ?, 收款日期 = ?, 付款人 = ?, 金额 = ?, "
                                 "税额 = ?, 开票人 = ?, 收款人 = ?, 收款方式 = ?, 管理处 = ?, 合同编号 = ? WHERE ID = ?"),
                  {s("0201"), r.day, r.day, s(r.payer), s(r.amount), s(r.tax), issuer, issuer, s(r.method), s("GL01"),
                   r.contract, billId});
    }
    // One unit is sold, so the unit price and the line amount are both the whole amount with tax,
    // while the price and amount without tax go into columns of their own. 222101 is the output
    // tax subject, as for the charge items in the finance settings.
    insert(QStringLiteral("票据开票数据"),
           {QStringLiteral("票据ID"), QStringLiteral("入库单编号"), QStringLiteral("票据编号"), QStringLiteral("项目"),
            QStringLiteral("摘要"), QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("单价"),
            QStringLiteral("金额"), QStringLiteral("税率"), QStringLiteral("税额"), QStringLiteral("科目代号"),
            QStringLiteral("收费项目代号"), QStringLiteral("应税科目"), QStringLiteral("不含税单价"),
            QStringLiteral("不含税金额"), QStringLiteral("非日常")},
           {{billId, s(r.book), r.number, s(r.item), r.summary, s("期"), 1, s(r.amount), s(r.amount), s(r.rate),
             s(r.tax), s(r.subject), s(r.itemCode), s("222101"), s(r.netUnitPrice), s(r.net), 1}});
    // The same book and number as on the bill, so that the receipt can be traced to it, and the
    // plan id, so that it counts towards the right instalment.
    insert(QStringLiteral("合同收款记录"),
           {QStringLiteral("合同收款计划ID"), QStringLiteral("收款日期"), QStringLiteral("收款金额"),
            QStringLiteral("入库单编号"), QStringLiteral("票据编号"), QStringLiteral("科目代号")},
           {{r.planId, at(r.day), s(r.amount), s(r.book), r.number, s(r.subject)}});
}

// A payment of a whole plan row as an approved reimbursement form: the
// form, its line and contract document, its approval path with every step
// agreed, and the payment record; the plan row's balance falls to zero.
void addPayment(const QString& contract, const char* contractName, const QVariant& planId, const QDate& day, const char* amount,
                const char* invoice, const char* tax, const char* subject, const char* expense,
                const char* counterparty, const char* bank, const char* account, const char* invoiceNumber) {
    // A payment in 2025 gets 2025-0201-000001. The serial is fixed here and in the form's 流水号, so
    // a second payment in the same year would repeat the number; createContracts makes only one.
    const QString number = QStringLiteral("%1-0201-000001").arg(day.year());
    const QVariant stamp = at(day, 11);
    // The form's id is read back because the line, the approval path and the answers all hang on
    // it. Its path LJ09 is the rule that approvalRules makes for department category 03 and 采购费,
    // so the category, the expense and the code must stay in step. The form stands at step 2, the
    // last of its path, and is approved two days after `day`.
    const QVariant form = insert(
        QStringLiteral("报销单表"),
        {QStringLiteral("报销单编号"), QStringLiteral("部门类别编号"), QStringLiteral("部门代号"), QStringLiteral("流水号"),
         QStringLiteral("报销费用类别"), QStringLiteral("报销类型"), QStringLiteral("报销日期"), QStringLiteral("付款方式"),
         QStringLiteral("对方单位名称"), QStringLiteral("对方帐号"), QStringLiteral("对方银行"), QStringLiteral("报销单类型"),
         QStringLiteral("制单人"), QStringLiteral("报销人"), QStringLiteral("一事一报"), QStringLiteral("合同编号"),
         QStringLiteral("合同名称"), QStringLiteral("金额"), QStringLiteral("CzyDH"), QStringLiteral("updatedate"),
         QStringLiteral("审批路径编号"), QStringLiteral("报批日期"), QStringLiteral("审批环节序号"),
         QStringLiteral("审批通过"), QStringLiteral("审批日期")},
        {{number, s("03"), s("0201"), 1, s(expense), s("预算"), day, s("银行-网上银行"), s(counterparty), s(account),
          s(bank), s("合同付款"), s("赵强"), s("赵强"), 0, contract, s(contractName), s(amount), s("1004"), stamp,
          s("LJ09"), day, 2, 1, day.addDays(2)}},
        QStringLiteral("报销单ID"));
    // The parameter `invoice` is the amount without tax: 5309.73 and the tax of 690.27 make up the
    // 6000 of the form, which is 6000 / 1.13 and the remainder. The tax goes to the input tax
    // subject 222102.
    const QVariant line = insert(QStringLiteral("报销单明细"),
                               {QStringLiteral("报销单ID"), QStringLiteral("摘要"), QStringLiteral("科目代号"),
                                QStringLiteral("金额"), QStringLiteral("税额"), QStringLiteral("应税科目"),
                                QStringLiteral("CzyDH"), QStringLiteral("updatedate")},
                               {{form, QStringLiteral("支付%1的合同款").arg(QString::fromUtf8(contractName)), s(subject),
                                 s(invoice), s(tax), s("222102"), s("1004"), stamp}},
                               QStringLiteral("ID"));
    // The contract is attached to the line and not to the form, hence the line's id. It shows the
    // full amount with tax, where the line itself splits it.
    insert(QStringLiteral("报销附件"),
           {QStringLiteral("报销单明细ID"), QStringLiteral("附件类型"), QStringLiteral("项目"), QStringLiteral("金额"),
            QStringLiteral("附件数量"), QStringLiteral("票据编号"), QStringLiteral("合同编号"), QStringLiteral("出票单位"),
            QStringLiteral("CzyDH"), QStringLiteral("updatedate")},
           {{line, s("合同"), contract + u' ' + QString::fromUtf8(contractName), s(amount), 1, s(invoiceNumber), contract,
             s(counterparty), s("1004"), stamp}});
    // Step 0 is the head of the paying department and has no level name, because the approval rule
    // only switches it on by a flag. Steps 1 and 2 repeat the department, post and level that
    // approvalRules sets up.
    insert(QStringLiteral("报销单审批路径"),
           {QStringLiteral("报销单ID"), QStringLiteral("序号"), QStringLiteral("部门代号"), QStringLiteral("层次"),
            QStringLiteral("岗位代号")},
           {{form, 0, s("0201"), QVariant(), s("G005")},
            {form, 1, s("0101"), s("财务审核"), s("G002")},
            {form, 2, s("01"), s("总经理审批"), s("G001")}});
    // One answer for each step of the path above, with matching step numbers, a day apart: `day`,
    // then one and two days later. The last date equals the approval date written on the form.
    insert(QStringLiteral("报销单审批"),
           {QStringLiteral("报销单ID"), QStringLiteral("层次"), QStringLiteral("部门代号"), QStringLiteral("岗位代号"),
            QStringLiteral("审批环节序号"), QStringLiteral("同意"), QStringLiteral("审批意见"), QStringLiteral("审批日期"),
            QStringLiteral("审批人")},
           {{form, QVariant(), s("0201"), s("G005"), 0, 1, s("同意"), day, s("赵强")},
            {form, s("财务审核"), s("0101"), s("G002"), 1, 1, s("同意"), day.addDays(1), s("李娜")},
            {form, s("总经理审批"), s("01"), s("G001"), 2, 1, s("同意支付"), day.addDays(2), s("张伟")}});
    // The form's number serves as the voucher number, which leads from the payment record back to
    // the form.
    insert(QStringLiteral("合同付款记录"),
           {QStringLiteral("合同付款计划ID"), QStringLiteral("付款日期"), QStringLiteral("付款金额"),
            QStringLiteral("凭证编号"), QStringLiteral("科目代号"), QStringLiteral("税金科目")},
           {{planId, day, s(amount), number, s(subject), s("222102")}});
    // Zero is right only for a payment of the whole instalment, here 6000 of 6000; a part payment
    // would have to leave the difference.
    statement(QStringLiteral("UPDATE 合同付款计划表 SET 余额 = 0 WHERE ID = ?"), {planId});
}

// The route of an engineering contract: the department head, the finance
// manager, the general manager, who decides. `answered` steps have agreed.
void route(const QString& number, const QDateTime& submitted, int answered) {
    struct Step {
        const char* dept;
        const char* post;
        int decides;
        const char* who;
    };
    // In the order of answering. Only the last step carries the power to decide.
    const Step steps[] = {{"0201", "G005", 0, "赵强"}, {"0101", "G002", 0, "李娜"}, {"01", "G001", 1, "张伟"}};
    QList<QVariantList> routeRows, tasks;
    for (int i = 0; i < 3; ++i) {
        // The full route is written whatever the progress, so the steps still to come are known.
        // Steps count from 1 here, whereas those of a reimbursement form count from 0.
        routeRows << QVariantList{number, s(steps[i].dept), s(steps[i].post), i + 1, steps[i].decides, 0};
        // A step gets a task once it is reached: the answered ones and the one now waiting. With
        // `answered` at 1, step 1 has agreed, step 2 has an open task with null answer columns,
        // and step 3 has none yet. With 3, each step is answered and no task stays open.
        if (i > answered) continue;
        const bool done = i < answered;
        // Step n is answered n days after the submission at the same hour, which lets a caller
        // work out the time of the final decision.
        tasks << QVariantList{number,
                              i + 1,
                              s(steps[i].dept),
                              s(steps[i].post),
                              steps[i].decides,
                              done ? s("同意") : QVariant(),
                              done ? QVariant(1) : QVariant(),
                              done ? QVariant(submitted.addDays(i + 1)) : QVariant(),
                              done ? s(steps[i].who) : QVariant()};
    }
    insert(QStringLiteral("合同实际流转路径设置"),
           {QStringLiteral("合同编号"), QStringLiteral("部门编号"), QStringLiteral("岗位编号"), QStringLiteral("环节序号"),
            QStringLiteral("决策权"), QStringLiteral("单级流转")},
           routeRows);
    insert(QStringLiteral("合同流转信息表"),
           {QStringLiteral("合同编号"), QStringLiteral("环节序号"), QStringLiteral("部门编号"), QStringLiteral("岗位编号"),
            QStringLiteral("决策权"), QStringLiteral("意见"), QStringLiteral("同意"), QStringLiteral("日期"),
            QStringLiteral("审批人")},
           tasks);
}

// Starting from the first keeps the month arithmetic below exact, since a day that exists in every
// month is never moved by addMonths.
QDate firstOfMonth(const QDate& d) { return QDate(d.year(), d.month(), 1); }

}  // namespace

// Needs the finance settings in the database first, because the parking receipts fill in free
// numbers of book RK0001. Each contract is inserted before its plan, and the plan before the
// receipts or payment that use its row ids. All dates derive from the one `today`, so a run across
// midnight stays consistent.
void createContracts(const QDate& today) {
    const QDate thisMonth = firstOfMonth(today);

    // In force for half a year: monthly fees, the first five received on
    // program-numbered receipts.
    const QDate serviceStart = thisMonth.addMonths(-5);
    // Run in June, the term goes from 1 January to 31 December. It began five months back, so this
    // month's instalment is the sixth and is the first one without a receipt.
    Contract service{.serial = 1, .prefix = "WY", .name = "阳光花园物业服务合同", .type = "01", .state = "履行中",
                     .amount = "120000", .start = serviceStart, .end = yearFrom(serviceStart),
                     .counterparty = "阳光花园业主委员会", .bank = "工商银行阳光支行", .account = "6222020000300001",
                     .taxNumber = "91310000000000301C", .ourSigner = "张伟", .theirSigner = "陈主任",
                     .terms = "甲方委托乙方提供阳光花园小区物业服务，物业服务费每月10000元，按月支付。"};
    decidedBeforeStart(service);
    const QString serviceNo = addContract(service);
    const QList<QVariant> servicePlan = receiptPlan(serviceNo, service.start.addDays(14), 1, 12, "10000", "按月支付物业服务费");
    for (int i = 0; i < 5; ++i) {
        // The fifteenth of the month, the same date as the instalment's. The last of the five
        // falls in the month before today's, so none of the receipts lies in the future.
        const QDate day = service.start.addMonths(i).addDays(14);
        // The positive serial makes addReceipt insert a new bill. SJ0201 is the code of the
        // office's own receipt template, and the number is the serial in eight digits.
        addReceipt({.contract = serviceNo, .planId = servicePlan[i], .day = day, .book = "SJ0201",
                    .number = values::eightDigits(i + 1), .serial = i + 1, .payer = "阳光花园业主委员会",
                    .amount = "10000", .tax = "566.04", .net = "9433.96", .netUnitPrice = "9433.962264", .rate = "0.06",
                    .item = "物业服务费", .itemCode = "F01", .subject = "5101",
                    .summary = QStringLiteral("%1月物业服务费").arg(day.month())});
    }
    // The stages show both conditions: the handover is done and has an inspector and a date, while
    // the two assessments lie ahead and have nulls there. The half-year one falls on the first of
    // next month.
    insert(QStringLiteral("合同履行计划表"),
           {QStringLiteral("合同编号"), QStringLiteral("阶段"), QStringLiteral("要求"), QStringLiteral("时间节点"),
            QStringLiteral("完成情况"), QStringLiteral("检查人"), QStringLiteral("检查日期")},
           {{serviceNo, s("进场交接"), s("完成房屋及设施设备交接"), service.start, s("已完成"), s("赵强"), service.start.addDays(3)},
            {serviceNo, s("半年考核"), s("业主满意度不低于85%"), service.start.addMonths(6), QVariant(), QVariant(), QVariant()},
            {serviceNo, s("年度考核"), s("年度服务质量考核"), service.end, QVariant(), QVariant(), QVariant()}});

    // Ends within the reminder's sixty days: quarterly parking fees, three
    // received on bills of the registered book.
    const QDate parkingEnd = today.addDays(30);
    // Reckoned backwards from the end: for an end on 17 July 2025 the start is 18 July 2024, which
    // makes a full year counting both days.
    Contract parking{.serial = 2, .prefix = "WY", .name = "星光商铺停车场管理合同", .type = "01", .state = "履行中",
                     .amount = "36000", .start = parkingEnd.addYears(-1).addDays(1), .end = parkingEnd,
                     .counterparty = "星光商业管理有限公司", .bank = "建设银行星光支行", .account = "6217000000300002",
                     .taxNumber = "91310000000000302D", .ourSigner = "张伟", .theirSigner = "刘经理",
                     .terms = "乙方管理星光商铺地面停车场，停车服务费每季度9000元。", .ratePercent = 9};
    decidedBeforeStart(parking);
    const QString parkingNo = addContract(parking);
    // Four times 9000 makes the 36000 of the contract. The fourth date, nine months and nine days
    // after the start, has already passed and gets no receipt, so one instalment is overdue.
    const QList<QVariant> parkingPlan = receiptPlan(parkingNo, parking.start.addDays(9), 3, 4, "9000", "按季支付停车服务费");
    for (int i = 0; i < 3; ++i) {
        // No serial is given, so addReceipt takes the numbers 00000001 to 00000003 of the book.
        // Adding the months before the days can miss the planned date slightly: from 25 January
        // the plan says 3 May and this gives 4 May. The link goes by the plan id, so the
        // difference does no harm.
        addReceipt({.contract = parkingNo, .planId = parkingPlan[i], .day = parking.start.addMonths(3 * i).addDays(9),
                    .book = "RK0001", .number = values::eightDigits(i + 1), .payer = "星光商业管理有限公司",
                    .amount = "9000", .tax = "743.12", .net = "8256.88", .netUnitPrice = "8256.880734", .rate = "0.09",
                    .item = "停车服务费", .itemCode = "F02", .subject = "5102",
                    .summary = QStringLiteral("第%1季度停车服务费").arg(i + 1)});
    }

    // Not yet submitted: a new estate from next month.
    const QDate draftStart = thisMonth.addMonths(1);
    // Without submission and decision times these columns stay null, in keeping with the state.
    // The plan can exist before approval, so it is written below all the same.
    const Contract draft{.serial = 3, .prefix = "WY", .name = "明月小区物业服务合同", .type = "01", .state = "未提交",
                         .amount = "80000", .start = draftStart, .end = yearFrom(draftStart),
                         .counterparty = "明月小区业主委员会", .ourSigner = "张伟",
                         .terms = "明月小区物业服务，物业服务费每季度20000元。"};
    const QString draftNo = addContract(draft);
    receiptPlan(draftNo, draft.start.addDays(14), 3, 4, "20000", "按季支付物业服务费");

    // In force: cleaning supplies bought quarterly, the first quarter paid.
    const QDate suppliesStart = thisMonth.addMonths(-5);
    Contract supplies{.serial = 4, .prefix = "CG", .name = "保洁用品年度采购合同", .type = "02", .state = "履行中",
                      .amount = "24000", .start = suppliesStart, .end = yearFrom(suppliesStart),
                      .counterparty = "华东建材有限公司", .bank = "工商银行城东支行", .account = "6222020000001111",
                      .taxNumber = "91310000000000001A", .supplierCode = "S001", .ourSigner = "赵强",
                      .theirSigner = "周经理", .terms = "乙方按季供应保洁用品，每季度6000元（含税13%）。",
                      .ratePercent = 13};
    decidedBeforeStart(supplies);
    const QString suppliesNo = addContract(supplies);
    // Due on the fifth, every three months. The second instalment fell due two months ago and is
    // left unpaid, the third comes next month.
    const QList<QVariant> suppliesPlan = paymentPlan(suppliesNo, supplies.start.addDays(4), 3, 4, "6000", "按季支付货款");
    // Paid two days after the planned date. Counterparty, bank and account are taken from the
    // contract so that the form cannot disagree with it, and 5401 is the subject that the finance
    // settings file under 采购费.
    addPayment(suppliesNo, supplies.name, suppliesPlan[0], supplies.start.addDays(6), "6000", "5309.73", "690.27", "5401",
               "采购费", supplies.counterparty, supplies.bank, supplies.account, "FP20250001");

    // In approval along its type's route: the department head has agreed,
    // the finance manager has still to answer.
    const QDate liftsStart = thisMonth.addMonths(1);
    // Submitted three days ago, so the one answer that route() writes is dated two days ago. The
    // decision time stays unset and 流转通过 therefore null.
    const Contract lifts{.serial = 5, .prefix = "GC", .name = "电梯维修保养工程合同", .type = "03", .state = "审批中",
                         .amount = "96000", .start = liftsStart, .end = yearFrom(liftsStart),
                         .counterparty = "捷达电梯工程有限公司", .bank = "农业银行开发区支行",
                         .account = "6228480000300005", .ourSigner = "赵强",
                         .terms = "乙方负责小区十二部电梯的维修保养，每月8000元。", .ratePercent = 9,
                         .submitted = at(today.addDays(-3), 14).toDateTime()};
    const QString liftsNo = addContract(lifts);
    paymentPlan(liftsNo, lifts.start.addDays(24), 1, 12, "8000", "按月支付维保费");
    route(liftsNo, lifts.submitted, 1);

    // Approved, to be signed: every step has agreed.
    const QDate gardenStart = today.addDays(15);
    const QDateTime gardenSubmitted = at(today.addDays(-12), 10).toDateTime();
    // Decided three days after the submission, which is the moment route() gives the third and
    // last answer. A route of another length needs this figure changed too.
    const Contract garden{.serial = 6, .prefix = "GC", .name = "小区绿化改造工程合同", .type = "03", .state = "审批通过",
                          .amount = "150000", .start = gardenStart, .end = gardenStart.addMonths(4), .termMonths = 4,
                          .counterparty = "华东建材有限公司", .bank = "工商银行城东支行", .account = "6222020000001111",
                          .supplierCode = "S001", .ourSigner = "赵强",
                          .terms = "小区中心绿地改造，预付30%，完工验收后付60%，质保期满付10%。", .ratePercent = 9,
                          .submitted = gardenSubmitted, .decided = gardenSubmitted.addDays(3)};
    const QString gardenNo = addContract(garden);
    // Written directly because plan() makes equal amounts at equal intervals, while these are 30%,
    // 60% and 10% of 150000. The last one is due a year after the end of the term.
    insert(QStringLiteral("合同付款计划表"),
           {QStringLiteral("合同编号"), QStringLiteral("付款日期"), QStringLiteral("付款金额"), QStringLiteral("余额"),
            QStringLiteral("付款条件")},
           {{gardenNo, garden.start, s("45000"), s("45000"), s("合同生效后预付30%")},
            {gardenNo, garden.end, s("90000"), s("90000"), s("完工验收后付60%")},
            {gardenNo, garden.end.addYears(1), s("15000"), s("15000"), s("质保期满付10%")}});
    route(gardenNo, garden.submitted, 3);

    // Terminated three weeks ago; its remaining payments stay unpaid.
    const QDate officeStart = thisMonth.addMonths(-4);
    // Terminated within its six months, as the start lies at least four months back. The state
    // counts as signed, so the signing and effective dates are filled in as well.
    Contract office{.serial = 7, .prefix = "CG", .name = "办公设备采购合同", .type = "02", .state = "已中止",
                    .amount = "18000", .start = officeStart, .end = officeStart.addMonths(6).addDays(-1),
                    .termMonths = 6, .counterparty = "旧城绿化工程队", .ourSigner = "李娜",
                    .terms = "分三期供应办公设备。", .terminated = today.addDays(-21),
                    .terminationReason = "供方无法按期供货，双方协商中止。"};
    decidedBeforeStart(office);
    const QString officeNo = addContract(office);
    // Three times 6000 makes the 18000. No payment is recorded, so each row keeps its full
    // balance.
    paymentPlan(officeNo, office.start.addDays(9), 2, 3, "6000", "按期支付设备款");
}

}  // namespace app::demo
