// The print file replaces the payer's earlier one only once it is whole,
// also when the export is killed half-way, and is filled whatever the umask.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/xlsx_workbook.h"
#include "print_export_fixture.h"

using printexport::SingleInvoice;

namespace {

SingleInvoice invoice(const QString& payer) {
    SingleInvoice v;
    v.kind = QStringLiteral("10000004 通用发票");
    v.billingItem = QStringLiteral("0706 租赁业");
    v.payerName = payer;
    v.idType = QStringLiteral("6 身份证");
    v.details[0] = {QStringLiteral("租金"), QStringLiteral("100.00"), QString()};
    return v;
}

// The payer and the first detail item of a print file; empty when the file
// does not read as a workbook.
std::pair<QString, QString> payerAndItem(const QString& path) {
    try {
        const xlsx::Workbook book = xlsx::Workbook::load(path);
        const auto text = [&](int col) {
            const auto* cell = book.sheet(1).cell(1, col);
            return cell ? cell->text : QString();
        };
        return {text(5), text(10)};
    } catch (const std::exception&) {
        return {};
    }
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

}  // namespace

// Killed at any moment, the export leaves at the payer's file name either
// the file that was there or a whole new one, never the template unfilled.
TEST(PrintFileReplace, AKilledExportLeavesTheEarlierFileOrAWholeNewOne) {
    QTemporaryDir dir;
    const QString templatePath = dir.filePath(QStringLiteral("模板.xlsx"));
    printtest::writeTemplate(templatePath);
    const QString path = dir.filePath(QStringLiteral("导出/甲.xlsx"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QElapsedTimer clock;
    clock.start();
    printexport::writeSingle(templatePath, path, invoice(QStringLiteral("甲")));
    const qint64 oneExportUs = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);
    const QStringList payers{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};

    std::mt19937 random(7);
    std::uniform_int_distribution<qint64> after(0, 3 * oneExportUs);
    for (int kill = 0; kill < 30; ++kill) {
        SCOPED_TRACE(kill);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Exports one payer after another until it is killed.
            for (int n = 1;; ++n) {
                try {
                    printexport::writeSingle(templatePath, path, invoice(payers[n % 3]));
                } catch (...) {
                    ::_exit(3);
                }
            }
        }
        ::usleep(useconds_t(after(random)));
        ::kill(child, SIGKILL);
        const int status = waitFor(child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the export failed before it was killed";
        const auto [payer, item] = payerAndItem(path);
        EXPECT_TRUE(payers.contains(payer)) << payer.toStdString();
        EXPECT_EQ(item, QStringLiteral("租金"));
    }
    // Nothing else took the payer's name or one like it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("甲.xlsx")});
}

// The copy is the program's to write while it is filled, also under a umask
// that leaves its owner no write bit; done, a new print file allows what that
// umask allows. Run by a user other than root, for whom a file's mode bars
// nothing.
TEST(PrintFileReplace, ACopyIsFilledUnderAUmaskWithoutTheOwnersWriteBit) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    const QString templatePath = dir.filePath(QStringLiteral("模板.xlsx"));
    printtest::writeTemplate(templatePath);
    ASSERT_TRUE(QFile::setPermissions(templatePath, QFileDevice::Permissions(0x6444)));
    const QString path = dir.filePath(QStringLiteral("甲.xlsx"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::umask(0222);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(4);
        try {
            printexport::writeSingle(templatePath, path, invoice(QStringLiteral("甲")));
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    const int status = waitFor(child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the print file could not be made";
    EXPECT_EQ(payerAndItem(path).first, QStringLiteral("甲"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}
