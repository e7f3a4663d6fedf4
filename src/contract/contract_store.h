#pragma once
// The contract register as the contract record reads and writes it: one
// contract row by its number, numbering, the save, the state changes and the
// deletion. Every function runs on the shared connection and throws db::Error
// when a statement fails.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <QVariantList>

#include "db/connection.h"
#include "values/decimal.h"

namespace db {
class Reads;
}

namespace contract {

// One contract row, as the record window shows it.
struct ContractRow {
    int id = 0;
    QString number;
    QString name;
    QString counterparty;
    QString supplierCode;  // 合格供方代码
    std::optional<Decimal> amount;
    QDate start;
    QDate end;
    QString terms;
    QString otherSigner;  // 对方签约人
    QString ownSigner;    // 签约人
    QDate signDate;
    QDate effectDate;
    QDate stopDate;
    QString stopReason;
    QString renewalNumber;  // 对应续约合同编号
    QString bank;
    QString account;
    QString taxNo;
    bool qualified = false;
    std::optional<QString> state;  // no value for a Null 合同状态
    QString typeCode;
    QDateTime submitted;  // invalid while Null
    QString oaNumber;     // 行政审批编号
    QDateTime circulationEnd;
    bool passed = false;  // 流转通过 is 1
};
std::optional<ContractRow> readContract(const QString& number);
// The same read added to a group of reads: `row` holds it once it ran.
void readContract(db::Reads& reads, const QString& number, std::optional<ContractRow>& row);

// What a save or a follow-up insert writes of a contract. Texts that are
// empty go in as Null; the type code goes in as it stands.
struct ContractValues {
    QString name;
    QString counterparty;
    QString bank;
    QString account;
    QString taxNo;
    bool qualified = false;
    QString supplierCode;  // written only while qualified, as it stands
    QString typeCode;
    std::optional<Decimal> amount;
    QDate start;
    QDate end;
    QString terms;
    QString otherSigner;
    QString ownSigner;
};

struct NewContract {
    QString number;
    std::optional<long long> serial;  // none for a typed number
    QString department;
    ContractValues values;
    std::optional<QString> operatorCode;  // CzyDH; the record's save only
    // Supplementary contracts.
    bool supplement = false;
    QString mainNumber;
    bool mergePlans = false;
};
// Inserts the row in state "未提交" and returns its id.
int insertContract(const NewContract& c);
// Updates the row with this number (the number, state, department and the
// dates of signing and approval stay) while it is still unsubmitted in the
// state the window loaded; its id, or none when no row has it in that state.
std::optional<int> updateContract(const QString& number, const ContractValues& v, const QString& operatorCode,
                                  const QString& expectedState);

// Numbering.
QString 获取字(const QString& typeName);
// One above the highest 流水号 of all contracts; 1 when there is none.
long long nextSerial();
bool numberTaken(const QString& number);

struct Numbered {
    QString number;
    long long serial = 0;
    int id = 0;
};
// The numbering sequence every contract number is allocated under (new
// contracts, supplements and renewals alike).
inline const QString kContractNumbering = QStringLiteral("合同信息.合同编号");

// Gives a new contract the next free automatic number: allocations take
// turns (db::serialiseNumbering), the serial steps on while the number is
// taken, and again when the insert meets the number on the unique index.
// `insert` runs inside the allocation's transaction and returns its id;
// `shown` sees every number tried.
Numbered insertWithNextNumber(const std::function<QString(long long)>& makeNumber,
                              const std::function<int(const QString&, long long)>& insert,
                              const std::function<void(const QString&)>& shown = {});

// State changes, each by contract number and only while the row is still in
// the state the window loaded (`expectedState`) and meets the action's own
// precondition (approved and unsigned; signed, not yet in force; not yet
// terminated); false when no row was written.
bool signContract(const QString& number, const QDate& signDate, bool takesEffect, const QString& otherSigner,
                  const QString& ownSigner, const QString& expectedState);
bool takeEffect(const QString& number, const QDate& effectDate, const QString& expectedState);
bool terminateContract(const QString& number, const QDate& stopDate, const QString& reason,
                       const QString& expectedState);
bool voidContract(const QString& number, const QDate& today, const QString& expectedState);
// Why a state-guarded write found no row: the contract is gone, or it has
// been changed meanwhile; the message for the user.
QString notWrittenMessage(const QString& number);

// A write that found its contract gone or changed meanwhile; nothing of the
// action was written. what() is the message for the user.
class NotWritten : public std::runtime_error {
public:
    explicit NotWritten(const QString& number) : std::runtime_error(notWrittenMessage(number).toStdString()) {}
};

// The first write of every submission road: marks the contract submitted
// (`sets`, with `binds` for its marks) only while it is still unsubmitted
// (no 提交日期, in a state the record offers 提交 for, "未提交" above all). A second submission, by another user or the same
// one twice, or a contract deleted meanwhile finds no row: NotWritten, and
// the road writes nothing else.
void markSubmitted(const QString& number, const QString& sets, const QVariantList& binds);

// A renewal number that still counts: the renewal exists and is not voided.
bool renewalCounts(const QString& renewalNumber);
// Stores the renewal's number on the renewed contract.
bool linkRenewal(const QString& number, const QString& renewalNumber);

// Holds the contract's receipt and payment plan rows until the caller's
// transaction ends: the lock a receipt or a payment takes on the rows it
// records against. A write that removes plan rows unless they carry
// records takes it first, so that records being written are finished, and
// seen, before it looks.
void lockPlanRows(const QString& number, db::Connection& c = db::Connection::shared());

// Deletion, for the contract record and the contract list alike. It runs in
// one transaction and takes the contract's own rows with it (unit links,
// attachments, plan rows, performance nodes, route and task rows), so that a
// later contract given the same number inherits nothing. It is refused while
// receipt or payment records point at the contract's plan rows.
enum class DeleteScope {
    Any,          // whatever the contract's state
    Unsubmitted,  // only while "未提交", never submitted and no approval ended
};
enum class DeleteResult {
    Deleted,
    NotFound,    // no row has the number (within the scope)
    HasRecords,  // receipts or payments exist; nothing deleted
};
DeleteResult deleteContract(const QString& number, DeleteScope scope = DeleteScope::Any,
                            db::Connection& c = db::Connection::shared());

}  // namespace contract
