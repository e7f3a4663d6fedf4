#pragma once
// What the template bill printer writes in the bill register before it
// prints: the bill row (a program-made number, or the pre-registered row of a
// bill-book number) and the bill's item lines.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "db/connection.h"
#include "values/decimal.h"

namespace db {
class Batch;
}

namespace bills {

// One item line of the bill, as the receipt's item grid holds it.
struct BillLine {
    QString item;     // 项目
    QString summary;  // 摘要
    QString unit;     // 单位
    Decimal quantity, unitPrice, amount;  // 单价 and 金额 with tax
    Decimal rate;                         // a fraction: 0.06 for 6 %
    Decimal tax;
    QString subject;     // 科目代号
    QString taxSubject;  // 应税科目
    QString itemCode;    // 收费项目代号
    Decimal netUnitPrice, netAmount;
};

// The values a bill is written with (the print window's working values).
struct BillValues {
    Decimal amount;    // the sum of the item amounts
    Decimal taxTotal;
    QString paymentMethod;
    QDate billDate;
    QDate receiptDate;
    bool preIssue = false;
    QString payerAddress;
    QString contractNumber;
    QList<BillLine> lines;  // item rows 1, 2, ... in order
};

// Who issues the bill.
struct Issuer {
    QString deptCode;  // SessionDeptCode
    QString userName;  // SessionUserName: 开票人 and 收款人
};

// The texts of the bill's header boxes the register takes: nothing when the
// template has no box of that key.
struct HeaderTexts {
    std::optional<QString> payer;    // 付款人
    std::optional<QString> address;  // 地址
    std::optional<QString> remark;   // 备注
};

struct IssuedBill {
    // 0 for a program-numbered bill whose COMMIT lost its answer and that the
    // server said was kept: its book and number name it.
    qint64 id = 0;
    QString book;
    QString number;
};

// The next program-made number of a book and its serial.
struct ProgramNumber {
    QString number;
    int serial = 0;
};
ProgramNumber nextNumber(const QString& book);

// 获取编号: registers the bill under the next program-made number of
// `prefix` and returns it. A clash with a number another station registered
// meanwhile throws the unique violation (see issueProgramNumbered).
IssuedBill 获取编号(const QString& prefix, const BillValues& v, const HeaderTexts& h, const Issuer& who);

// 更新票据信息: issues the pre-registered bill `id` with what a program-made
// number is issued with (its tax among them). It must still be free
// (neither issued nor voided); otherwise receipts::BillNotFree and nothing
// is written.
void 更新票据信息(qint64 id, const BillValues& v, const HeaderTexts& h, const Issuer& who);

// 保存票据数据: the bill's item lines become exactly `lines`, their
// statements added to the bill's save (`batch`). A bill inserted earlier in
// the same batch (`id` empty) has no lines yet and is named by its book and
// number, which no other bill shares.
void 保存票据数据(db::Batch& batch, std::optional<qint64> id, const QString& book, const QString& number,
                  const QList<BillLine>& lines);
// The same, a save of its own.
void 保存票据数据(qint64 id, const QString& book, const QString& number, const QList<BillLine>& lines);

// The whole write before a print, in one transaction, so that a bill row
// never stands without its lines. The program-numbered form tries the next
// number again when another station took the one found. When the COMMIT
// loses its answer the server is asked: kept, the bill is returned as
// issued; not kept, the lost-connection error says it was not saved; and
// when the server cannot say, BillMaybeIssued names the bill that may stand
// issued.
class BillMaybeIssued : public db::Error {
public:
    BillMaybeIssued(const db::Error& e, IssuedBill b) : db::Error(e), bill(std::move(b)) {}
    IssuedBill bill;
};
// Whether the bill stands issued by `who`: what a window holding a bill
// that may stand issued reads before it goes on.
bool billIssued(const IssuedBill& bill, const Issuer& who);
IssuedBill issueProgramNumbered(const QString& prefix, const BillValues& v, const HeaderTexts& h,
                                const Issuer& who);
// As above, with the number the bill is about to take handed to `takes`
// inside the transaction, before anything is written: when it says no
// (the number would not fit the printed bill), nothing is written and
// nothing is returned.
std::optional<IssuedBill> issueProgramNumbered(const QString& prefix, const BillValues& v, const HeaderTexts& h,
                                               const Issuer& who,
                                               const std::function<bool(const QString& number)>& takes);
IssuedBill issueFromBook(qint64 id, const QString& book, const QString& number, const BillValues& v,
                         const HeaderTexts& h, const Issuer& who);

// A program-numbered bill whose print failed and that the user gave up:
// voided today ("打印失败", by the user's name).
void voidFailedPrint(const QString& book, const QString& number, const QString& userName, const QDate& today);

// A misprinted or skipped bill-book number: voided now ("打印错误", by the
// staff number). Only a free number is voided (neither issued nor voided
// since it was listed), or, with `issuedHere`, the bill the window itself
// issued and misprinted; otherwise receipts::BillNotFree and nothing is
// written, so a bill another station issued meanwhile stays valid.
void voidMisprint(qint64 id, const QString& userCode, const QDateTime& now, bool issuedHere = false,
                  db::Connection& c = db::Connection::shared());
// The skipped numbers before a VAT invoice, voided together: all or none.
void voidSkipped(const QList<qint64>& ids, const QString& userCode, const QDateTime& now,
                 db::Connection& c = db::Connection::shared());

}  // namespace bills
