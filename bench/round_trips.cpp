// Saves and window openings as the program makes them, over a link between
// offices: each runs through the program's own routines (the openings
// through its windows, offscreen) against the PostgreSQL server the tests
// use (QL_TEST_PG), through a relay that adds QL_BENCH_DELAY_MS (default 10)
// each way and counts round trips (a burst from the program answered by the
// server). Reported per save: round_trips, and over_delay, the save's time
// over round trips × the round trip's delay; per opening, a line
// "opening=<action> round_trips=<n>". The same saves run on an embedded file
// too, for their time there.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextStream>
#include <cstdio>
#include <deque>

#include "app/MDIForm1.h"
#include "app/child_windows.h"
#include "app/frmLogin.h"
#include "app/schema_all.h"
#include "app/setup_database.h"
#include "billquery/frm票据查询.h"
#include "bills/frm自定义票据打印.h"
#include "common/session.h"
#include "contract/frm合同信息.h"
#include "contractlist/contract_list_query.h"
#include "contractlist/frm合同管理.h"
#include "payments/frm合同付款处理.h"
#include "platform/controls.h"
#include "platform/form.h"
#include "platform/grid.h"
#include "platform/msgbox.h"
#include "platform/printer.h"
#include "platform/settings.h"
#include "receipts/frm合同收款.h"
#include "statistics/Frm合同到期提醒.h"
#include "bench_main.h"
#include "bills/bill_register.h"
#include "contract/contract_store.h"
#include "db/connection.h"
#include "db/query.h"
#include "delay_relay.h"
#include "payments/reimbursement.h"
#include "plans/performance_nodes.h"
#include "plans/plan_table.h"
#include "platform/grid_model.h"
#include "receipts/bill_choice.h"
#include "receipts/receipt_records.h"

namespace {

// Counts up for the life of the process, so the first contract is BENCH-000001. Starting again at
// 1 in the next run is harmless because each run works in a database of its own.
int g_serial = 0;
QString nextContractNumber() { return QStringLiteral("BENCH-%1").arg(++g_serial, 6, 10, QChar(u'0')); }

// Returns the number instead of a row id, since the plans and performance nodes below are attached
// to a contract by its number.
QString newContract() {
    contract::NewContract c;
    c.number = nextContractNumber();
    c.department = QStringLiteral("01");
    c.values.name = QStringLiteral("物业服务合同");
    c.values.counterparty = QStringLiteral("上海某某物业服务有限公司");
    c.values.typeCode = QStringLiteral("T1");
    c.values.amount = Decimal(120000);
    c.values.start = QDate(2024, 1, 1);
    c.values.end = QDate(2024, 12, 31);
    contract::insertContract(c);
    return c.number;
}

// Row i falls i months after 1 January 2024 and carries the same amount in both amount cells; with
// n = 30 the last row is dated 2026-06-01. The ids stay empty, so a caller that means rows already
// saved must fill them in.
QList<plans::PlanCells> planRows(int n, int amount) {
    QList<plans::PlanCells> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({QString(), QDate(2024, 1, 1).addMonths(i).toString(Qt::ISODate), QString::number(amount),
                        QString::number(amount), QStringLiteral("第%1期").arg(i + 1)});
    return rows;
}

// savePlan gives the ids as text; the receipt and payment lines want them as numbers, in the order
// of the rows.
QList<long long> savePlanIds(const plans::PlanTable& t, const QString& number, int n) {
    QList<long long> ids;
    for (const QString& id : plans::savePlan(t, number, planRows(n, 1000))) ids << id.toLongLong();
    return ids;
}

// The plan rows the receipts and payments are recorded against, made once.
struct Plans {
    // Three receipt rows and two payment rows of 1000 each, on two separate contracts. Each save
    // takes 1 from every row, so 51 runs use up 51 of the 1000.
    QList<long long> receipt, payment;
};
// The static is filled on the first call, which comes from the untimed first run of a save. The
// round trips of making these contracts and plans therefore stay out of the counts. The ids belong
// to the database open at that moment.
Plans& plansOnce() {
    static Plans p = [] {
        Plans made;
        made.receipt = savePlanIds(plans::PlanTable::receipt(), newContract(), 3);
        made.payment = savePlanIds(plans::PlanTable::payment(), newContract(), 2);
        return made;
    }();
    return p;
}

// A receipt without printing: the book's next free number issued with its
// receipt records, one for each of three plan rows.
void saveReceipt() {
    // Fetched before the transaction opens, because the first call saves contracts and plans of
    // its own.
    const Plans& p = plansOnce();
    receipts::BillIssue b;
    b.deptCode = QStringLiteral("01");
    b.billDate = b.receiptDate = QDate(2024, 3, 1);
    b.payer = QStringLiteral("张三");
    // Must equal the sum of the receipt lines below: three plan rows at 1 each.
    b.amount = Decimal(3);
    const platform::GridModel items;
    // Opened before the free number is looked up and committed after the issue, so that finding
    // the number and using it are one unit of work. The number and the id found are both handed on
    // to the issue.
    db::Transaction t;
    const receipts::FreeBill f = receipts::获取自定义编号(QStringLiteral("R01"), b.deptCode);
    QList<receipts::ReceiptLine> lines;
    for (long long id : p.receipt) lines.push_back({id, Decimal(1), std::nullopt});
    receipts::issueWithoutPrinting(QStringLiteral("R01"), f.number, f.id, b, items, lines, QDateTime::currentDateTime());
    t.commit();
}

// A payment form paying two plan rows, with two 64 KB attachments and a
// three-step approval path.
void savePaymentForm() {
    const Plans& p = plansOnce();
    payments::Reimbursement r;
    r.handlingDepartment = r.department = QStringLiteral("01");
    r.paymentDate = QDate(2024, 3, 1);
    // The sum of the two plan rows paid below, 1 each.
    r.amount = Decimal(2);
    r.summary = QStringLiteral("合同付款");
    for (int i = 0; i < 2; ++i) {
        QByteArray bytes(64 * 1024, '\0');
        // 31 is odd, so the pattern runs through all 256 byte values, zero included, before it
        // repeats; byte 1 of the first attachment is 31 and of the second 32. The two attachments
        // thus differ in every byte.
        for (qsizetype k = 0; k < bytes.size(); ++k) bytes[k] = char((k * 31 + i) & 0xff);
        r.attachments.push_back({QStringLiteral("pdf"), bytes, {}});
    }
    for (long long id : p.payment) r.rows.push_back({id, Decimal(1)});
    // Three steps numbered from 0, each with its own department and group.
    r.steps = {{0, QStringLiteral("01"), QStringLiteral("G1"), {}},
               {1, QStringLiteral("02"), QStringLiteral("G2"), {}},
               {2, QStringLiteral("03"), QStringLiteral("G3"), {}}};
    payments::saveReimbursement(r, QStringLiteral("0001"), r.paymentDate, QDateTime::currentDateTime());
}

// A bill of five lines with a number the program gives.
void saveBill() {
    bills::BillValues v;
    v.billDate = v.receiptDate = QDate(2024, 3, 1);
    // Quantity 1 at 100 gives a line amount of 100, with the net figures equal to the gross ones.
    // The bill's amount is built from the lines, 100 added for each of the five, so the two cannot
    // drift apart.
    for (int i = 0; i < 5; ++i) {
        bills::BillLine l;
        l.item = QStringLiteral("物业费%1").arg(i + 1);
        l.quantity = Decimal(1);
        l.unitPrice = l.amount = l.netUnitPrice = l.netAmount = Decimal(100);
        v.lines << l;
        v.amount += l.amount;
    }
    bills::issueProgramNumbered(QStringLiteral("A01"), v, {}, {QStringLiteral("01"), QStringLiteral("张三")});
}

// A contract, then its 30-row plan saved, then saved again with each
// amount changed.
void saveContractAndPlanTwice() {
    const plans::PlanTable& t = plans::PlanTable::receipt();
    const QString number = newContract();
    // The code below relies on ids[i] belonging to row i of the plan just saved.
    const QStringList ids = plans::savePlan(t, number, planRows(30, 1000));
    // Same dates and texts as the first save, with 900 in place of 1000, so all 30 rows differ
    // from what was loaded.
    QList<plans::PlanCells> again = planRows(30, 900);
    plans::LoadedPlan loaded;
    const QList<plans::PlanCells> first = planRows(30, 1000);
    // The second save has to look like an edit of stored rows: the new cells carry the ids the
    // first save returned, and `loaded` holds the cells as they were, keyed by the same ids.
    // planRows leaves the id empty, hence the id is set in the loaded copy as well.
    for (int i = 0; i < again.size(); ++i) {
        again[i].id = ids[i];
        loaded.insert(ids[i], first[i]);
        loaded[ids[i]].id = ids[i];
    }
    plans::savePlan(t, number, again, loaded);
}

// A contract with a 10-row plan and 5 performance nodes, then deleted.
void saveContractWithNodesThenDelete() {
    // A fresh contract on each run, since the run ends by deleting it together with whatever hangs
    // on it.
    const QString number = newContract();
    plans::savePlan(plans::PlanTable::receipt(), number, planRows(10, 1000));
    for (int i = 0; i < 5; ++i)
        plans::insertNode(number, {QStringLiteral("阶段%1").arg(i + 1), QStringLiteral("按期完成"),
                                   QDate(2024, 2, 1).addMonths(i).toString(Qt::ISODate)});
    contract::deleteContract(number);
}

// A plain function pointer is enough, as the saves take no arguments and keep what they share in
// plansOnce and g_serial.
struct Save {
    const char* name;
    void (*run)();
};
// The name becomes the part of the benchmark's name after the slash, so renaming an entry breaks
// comparison with earlier results.
const Save kSaves[] = {
    {"receipt", saveReceipt},
    {"payment_form_2x64KB", savePaymentForm},
    {"bill", saveBill},
    {"contract_then_30_row_plan_twice", saveContractAndPlanTwice},
    {"contract_10_rows_5_nodes_then_deleted", saveContractWithNodesThenDelete},
};

// Null on an embedded run and between the walk and the saves. Whatever reads it, such as counted
// and BM_SaveOverLink, must run while a relay stands.
std::unique_ptr<benchrelay::DelayRelay> g_relay;

void BM_SaveOverLink(benchmark::State& state, const Save& save) {
    save.run();  // the first of a kind sets up what it finds once (books, numbering rows)
    double ns = 0;
    long long trips = 0;
    for (auto _ : state) {
        // Reset before the clock starts, so that the trips read after the save are those of this
        // one run.
        g_relay->resetCount();
        QElapsedTimer t;
        t.start();
        save.run();
        ns += double(t.nsecsElapsed());
        trips += g_relay->roundTrips();
    }
    const double n = double(state.iterations());
    state.counters["round_trips"] = double(trips) / n;
    // Both sums cover all iterations, so no division by n is needed. A round trip costs the delay
    // twice: at 10 ms each way, 40 trips make 800 ms, and a measured 1000 ms gives 1.25. Near 1
    // the save does little but wait on the link; the excess is work on either side.
    state.counters["over_delay"] = ns / (double(trips) * 2 * g_relay->delayMs() * 1e6);
}

void BM_SaveEmbedded(benchmark::State& state, const Save& save) {
    // Untimed, for the same reason as over the link: the shared plan rows and other first-time
    // set-up would otherwise fall into the first iteration.
    save.run();
    for (auto _ : state) save.run();
}

// ---------------------------------------------------------------- openings

// The windows as a user opens them, driven offscreen through the program's
// own windows on the demonstration organisation, over the same link: the
// round trips of a log-in and of each window's opening, printed one line
// per action, and those of the whole walk.
struct Opening {
    // The label in the printed line; the sums at the end of the walk pick openings out by it, so a
    // changed label must be changed there too.
    QString name;
    int trips = 0;
};
QList<Opening> g_openings;

// Books the trips since the last reset under `name` and starts again from zero, so consecutive
// calls cut the walk into adjoining pieces. Work that belongs to no opening must be followed by a
// resetCount, or it lands in the next one. With QL_BENCH_TRACE set, the name is written after the
// action it describes.
void counted(const QString& name) {
    if (std::getenv("QL_BENCH_TRACE")) std::fprintf(stderr, "== %s\n", name.toUtf8().constData());
    g_openings.push_back({name, g_relay->roundTrips()});
    g_relay->resetCount();
}

// Starts at row 1 because row 0 holds the headings. The first exact match wins, and -1 means the
// text is not in the column.
int rowWith(const platform::FlexGrid& grid, int col, const QString& text) {
    for (int r = 1; r < grid.rows(); ++r)
        if (grid.textMatrix(r, col) == text) return r;
    return -1;
}

// Modal windows and message boxes are answered here: each modal window by
// the next driver, each box by its first button (Yes where asked).
std::deque<std::function<void(platform::Form&)>> g_modalDrivers;
// Filled by the message box handler and printed after a complete walk, so that a box nobody
// expected shows up in the output.
QStringList g_boxes;

void logIn(const QString& user) {
    // Goes through the window's own fields and button, so the trips counted are those of a real
    // log-in. The fields are filled after startUp, just before the press.
    frmLogin& login = platform::form<frmLogin>();
    login.startUp(QString());
    login.TxtUser->setText(user);
    login.txtPassword->setText(QStringLiteral("123456"));
    login.cmdOK->click();
}

// Returns false as soon as a window or contract the walk needs is not there; nothing is printed
// for the openings then. The database must already exist under both strings: the direct one is
// used for the set-up, the relayed one for everything counted.
bool walkOpenings(const QString& directString, const QString& relayedString, const QString& folder) {
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        if (app::runSetupCommand({directString, true}, o, e) != 0) {
            std::fprintf(stderr, "set-up failed: %s\n", err.toUtf8().constData());
            return false;
        }
    }
    platform::setSettingsFile(QDir(folder).filePath(QStringLiteral("settings.ini")));
    platform::setSystemSettingsFolder(QDir(folder).filePath(QStringLiteral("system")));
    platform::setProgramFolder(folder);
    const auto cs = db::ConnectionString::parse(relayedString);
    const QString a = QStringLiteral("Quenlo2011"), s = QStringLiteral("DBConfig");
    // Host and port share one setting, joined by a comma. They are the relay's, which is what puts
    // the program's own connection on the delayed link.
    platform::saveSetting(a, s, QStringLiteral("Svr"), cs.value(QStringLiteral("Data Source")) + u',' + cs.value(QStringLiteral("Port")));
    platform::saveSetting(a, s, QStringLiteral("UID"), cs.value(QStringLiteral("User ID")));
    platform::saveSetting(a, s, QStringLiteral("PWD"), cs.value(QStringLiteral("Password")));
    platform::saveSetting(a, s, QStringLiteral("DBname"), cs.value(QStringLiteral("Initial Catalog")));
    platform::setMsgBoxHandler([](const platform::MsgBoxRequest& r) {
        g_boxes << r.text;
        return r.buttons == platform::Buttons::YesNo || r.buttons == platform::Buttons::YesNoCancel ? platform::Answer::Yes
                                                                                                      : platform::Answer::Ok;
    });
    platform::setModalHook([](platform::Form& f) {
        // Without a driver nobody would answer the window, so it is reported and closed, and the
        // walk goes on.
        if (g_modalDrivers.empty()) {
            std::fprintf(stderr, "an unexpected modal window: %s\n", f.windowTitle().toUtf8().constData());
            f.close();
            return;
        }
        // Taken off the queue before it runs. A driver may queue further drivers and open windows
        // inside its own, as the receipt window does; left at the front, it would be called again
        // for the inner window.
        auto drive = std::move(g_modalDrivers.front());
        g_modalDrivers.pop_front();
        drive(f);
    });
    // Must outlive the printing below: the bill goes to a PDF in this folder, which is removed
    // when the function returns.
    QTemporaryDir pdfDir;
    platform::PrinterSetup toFile;
    toFile.pdfPath = pdfDir.filePath(QStringLiteral("bill.pdf"));
    platform::setCurrentPrinterSetup(toFile);
    app::wireChildWindows();

    g_relay->resetCount();
    logIn(QStringLiteral("1001"));
    MDIForm1* main = platform::loadedForm<MDIForm1>();
    // The main window is missing when the log-in did not go through.
    if (!main) return false;
    counted(QStringLiteral("log_in_1001"));

    // The reminder the log-in opened is closed first, so that the menu opens
    // it anew.
    platform::unloadForm<Frm合同到期提醒>();
    // Qt destroys a deleteLater object from an event loop, and none is running here. Delivering
    // the deferred deletions by hand makes sure the old window is gone before the menu asks for a
    // new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_relay->resetCount();
    main->menu(QStringLiteral("合同到期提醒"))->trigger();
    counted(QStringLiteral("reminder_from_menu"));

    main->menu(QStringLiteral("合同信息"))->trigger();
    counted(QStringLiteral("list"));
    auto* list = platform::loadedForm<frm合同管理>();
    if (!list) return false;
    list->Check1->click();
    counted(QStringLiteral("list_all_departments"));
    list->Check1->click();
    counted(QStringLiteral("list_own_department"));
    // The third click puts the list back on all departments, so that the contracts chosen below
    // can be found; its trips are dropped.
    list->Check1->click();
    g_relay->resetCount();

    // Selects the contract's row and then clears the count, so the next opening is charged from
    // the button press and not for the selection. It also drops what closing the previous window
    // cost.
    auto choose = [&](const QString& number) {
        const int row = rowWith(*list->MSFlexGrid1, contractlist::ColNumber, number);
        if (row > 0) list->MSFlexGrid1->clickCell(row, 1);
        g_relay->resetCount();
        return row > 0;
    };
    if (!choose(QStringLiteral("WY-00000001"))) return false;
    list->Command2->click();
    counted(QStringLiteral("record"));
    if (auto* record = platform::loadedForm<Frm合同信息>()) record->unload();

    // The receipt window, its bill printed, the bill query and back.
    g_modalDrivers.push_back([&](platform::Form& f) {
        counted(QStringLiteral("receipt_window"));
        // The cast to a reference throws when another window turns up, so a driver out of step
        // with its window does not go unnoticed.
        auto& w = dynamic_cast<frm合同收款&>(f);
        int open = -1;
        // Takes the first row with 0.00 in column 4. If there is none, the whole printing part is
        // skipped and its three openings are missing from the output.
        for (int r = 1; r < w.MSFlexGrid1->rows() && open < 0; ++r)
            if (w.MSFlexGrid1->textMatrix(r, 4) == QLatin1String("0.00")) open = r;
        if (open > 0) {
            w.MSFlexGrid1->clickCell(open, 1);
            w.Text2->setText(QStringLiteral("100"));
            // sendEvent delivers the key before it returns, which is why an event on the stack
            // will do.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(w.Text2, &enter);
            w.Command5->click();
            const int type = w.Combo2->findText(QStringLiteral("SJ01 收款收据"));
            w.Combo2->setCurrentIndex(type);
            // Qt sends `activated` when a user picks an entry, not when the index is set from
            // code, so it is emitted by hand for the window to react. The tree's itemClicked and
            // the second combo box below need the same.
            emit w.Combo2->activated(type);
            w.Command8->click();
            if (QTreeWidgetItem* item = w.TreeView3->node(QStringLiteral("XF01"))) emit w.TreeView3->itemClicked(item, 0);
            const int how = w.Combo1->findText(QStringLiteral("转账"));
            w.Combo1->setCurrentIndex(how);
            emit w.Combo1->activated(how);
            // Queued inside the receipt driver, just ahead of the press that opens the print
            // window. That one press yields three counts: up to the print window, the printing
            // itself, and what the receipt window does once it is back.
            g_modalDrivers.push_back([](platform::Form& p) {
                counted(QStringLiteral("bill_print_window"));
                dynamic_cast<frm自定义票据打印&>(p).Command1->click();
                counted(QStringLiteral("print"));
            });
            // Drops the trips spent on filling in the receipt.
            g_relay->resetCount();
            w.Command16->click();
            counted(QStringLiteral("after_print_receipt_window"));
        }
        // Queued after the print window has been dealt with, as drivers are used in order. The
        // count after Command3 includes closing the query.
        g_modalDrivers.push_back([](platform::Form& q) {
            counted(QStringLiteral("bill_query"));
            dynamic_cast<frm票据查询&>(q).Command4->click();
        });
        w.Command3->click();
        counted(QStringLiteral("back_from_bill_query"));
        w.Command4->click();
        // Clears the count after the window's closing press; what the list does once the modal
        // window has returned is counted as receipt_window_closed.
        g_relay->resetCount();
    });
    if (!choose(QStringLiteral("WY-00000001"))) return false;
    list->Command7->click();
    counted(QStringLiteral("receipt_window_closed"));
    // The same contract opened a second time, now with the receipt recorded, and closed at once.
    g_modalDrivers.push_back([](platform::Form& f) {
        counted(QStringLiteral("receipt_window_again"));
        dynamic_cast<frm合同收款&>(f).Command4->click();
        g_relay->resetCount();
    });
    if (!choose(QStringLiteral("WY-00000001"))) return false;
    list->Command7->click();
    counted(QStringLiteral("receipt_window_again_closed"));

    // The payment window's new form and its 确定.
    g_modalDrivers.push_back([](platform::Form& f) {
        counted(QStringLiteral("payment_window"));
        auto& w = dynamic_cast<frm合同付款处理&>(f);
        w.Text4->setText(QStringLiteral("FP-BENCH"));
        // The two figures add up to 6000.00.
        w.Text12->setText(QStringLiteral("5309.73"));
        w.Text13->setText(QStringLiteral("690.27"));
        g_relay->resetCount();
        w.Command1->click();
        counted(QStringLiteral("payment_confirm"));
        w.Command3->click();
        counted(QStringLiteral("payment_form_list"));
        // With no data row nothing is clicked, and payment_form is then reported with 0 trips.
        if (w.MSFlexGrid2->rows() > 1) w.MSFlexGrid2->clickCell(1, 7);
        counted(QStringLiteral("payment_form"));
        w.Command2->click();
        g_relay->resetCount();
    });
    // The same button as for the receipts; for this contract it opens the payment window, which
    // the driver queued above expects.
    if (!choose(QStringLiteral("CG-00000004"))) return false;
    list->Command7->click();
    counted(QStringLiteral("payment_window_closed"));

    main->menu(QStringLiteral("合同汇总统计"))->trigger();
    counted(QStringLiteral("summary"));
    main->menu(QStringLiteral("合同收付款统计"))->trigger();
    counted(QStringLiteral("receipt_payment_statistics"));


    // 1002 holds two posts: the log-in lists them, the double-click opens.
    main->unload();
    platform::unloadAllForms();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The second user must start from an empty session with all windows of the first destroyed, as
    // in a program just started.
    session() = Session();
    logIn(QStringLiteral("1002"));
    frmLogin* login = platform::loadedForm<frmLogin>();
    if (!login || login->List1->count() < 2) return false;
    // The row is selected first because the double-click handler is called directly, without a
    // mouse press that would select it.
    login->List1->setCurrentRow(0);
    g_relay->resetCount();
    login->List1_DblClick();
    counted(QStringLiteral("post_1002"));
    if (auto* m = platform::loadedForm<MDIForm1>()) m->unload();
    platform::unloadAllForms();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The walk is the day's openings: the saves (确定) have goals of their own.
    int walk = 0;
    // payment_confirm is left out of this sum but still gets its own line below.
    for (const Opening& o : g_openings)
        if (o.name != u"payment_confirm") walk += o.trips;
    for (const Opening& o : g_openings)
        std::printf("opening=%s round_trips=%d\n", o.name.toUtf8().constData(), o.trips);
    // 票据打印 → 打印 as the user sees it: the print window's opening, the
    // press, and the receipt window read again once the bill is registered.
    int print = 0;
    // Openings of 4, 6 and 3 trips would give 13. They are part of the walk's total as well, so
    // the two sums must not be added together.
    for (const Opening& o : g_openings)
        if (o.name == u"bill_print_window" || o.name == u"print" || o.name == u"after_print_receipt_window")
            print += o.trips;
    std::printf("opening=bill_print_to_print round_trips=%d\n", print);
    std::printf("opening=walk round_trips=%d\n", walk);
    for (const QString& b : g_boxes) std::printf("box: %s\n", b.toUtf8().constData());
    // Flushed so that these lines are out before the benchmarks start to report.
    std::fflush(stdout);
    return true;
}

// QL_TEST_PG gives the server and the log-in without provider or catalog; both are added here, so
// one setting serves the maintenance database and the two made for this run.
QString serverString(const QString& catalog) {
    QString s = qEnvironmentVariable("QL_TEST_PG");
    if (s.isEmpty()) s = QStringLiteral("Data Source=127.0.0.1;Port=55432;User ID=postgres;Password=");
    return QStringLiteral("Provider=PostgreSQL;") + s + QStringLiteral(";Initial Catalog=") + catalog;
}

}  // namespace

int main(int argc, char** argv) {
    const bool postgres = qEnvironmentVariable("QL_TEST_BACKEND") == QLatin1String("postgres");
    const int delayMs = qEnvironmentVariableIsSet("QL_BENCH_DELAY_MS") ? qEnvironmentVariableIntValue("QL_BENCH_DELAY_MS") : 10;
    // Twelve hex digits of a fresh UUID keep runs on the same server apart. The walk and the saves
    // get a database each, so what the walk leaves behind does not weigh on the saves.
    const QString catalog = QStringLiteral("ql_bench_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QString openingsCatalog = catalog + QStringLiteral("_walk");
    QTemporaryDir dir;
    // Stays connected to the server's own `postgres` database throughout, because PostgreSQL will
    // not drop a database from a connection to it.
    db::Connection admin;
    return runBenchmarks(
        argc, argv,
        [&] {
            QString cs;
            if (postgres) {
                admin.open(serverString(QStringLiteral("postgres")));
                db::exec(QStringLiteral("CREATE DATABASE %1").arg(openingsCatalog), admin);
                g_relay = std::make_unique<benchrelay::DelayRelay>(serverString(openingsCatalog), delayMs);
                const bool walked = walkOpenings(serverString(openingsCatalog), g_relay->connectionString(), dir.path());
                // The shared connection runs through the relay, so it is closed before the relay
                // goes.
                db::Connection::shared().close();
                g_relay.reset();
                if (!walked) {
                    std::fprintf(stderr, "the walk through the windows stopped early\n");
                    // A walk cut short marks the run as failed through the same flag as an
                    // exceeded bound, but the saves are still measured.
                    benchbook::boundExceeded() = true;
                }
                db::exec(QStringLiteral("CREATE DATABASE %1").arg(catalog), admin);
                g_relay = std::make_unique<benchrelay::DelayRelay>(serverString(catalog), delayMs);
                // Tables are made on the direct way, so the set-up does not
                // wait on the link.
                db::Connection::shared().open(serverString(catalog));
                app::createAllTables(db::Connection::shared());
                cs = g_relay->connectionString();
            } else {
                const QString file = dir.filePath(QStringLiteral("bench.db"));
                QFile f(file);
                // Leaves an empty file behind, which SQLite takes as a new database.
                f.open(QIODevice::WriteOnly);
                f.close();
                cs = QStringLiteral("Provider=SQLite;Data Source=") + file;
                db::Connection::shared().open(cs);
                app::createAllTables(db::Connection::shared());
            }
            // On PostgreSQL this moves the shared connection from the direct way onto the relay;
            // from here on each statement of a save pays the delay.
            db::Connection::shared().open(cs);
            // Registered here and not by macro, because the kind of benchmark depends on the
            // backend. With the untimed first run, a save is made 6 times over the link or 51
            // times on the file.
            for (const Save& s : kSaves) {
                if (postgres)
                    benchmark::RegisterBenchmark((std::string("BM_SaveOverLink/") + s.name).c_str(), BM_SaveOverLink, s)
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(5);
                else
                    benchmark::RegisterBenchmark((std::string("BM_SaveEmbedded/") + s.name).c_str(), BM_SaveEmbedded, s)
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(50);
            }
        },
        [&] {
            // Connection first, then the relay it runs through, then the databases. IF EXISTS
            // covers a database that was never made, and FORCE ends sessions still open on one,
            // which would otherwise block the drop.
            db::Connection::shared().close();
            g_relay.reset();
            if (postgres) {
                db::exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(catalog), admin);
                db::exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(openingsCatalog), admin);
            }
            admin.close();
        });
}
