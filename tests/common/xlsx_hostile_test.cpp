// Small workbooks built to exhaust a reader: each export that reads a
// workbook (the grid export and the print-file export) runs in a child
// process under an address-space limit, and must refuse the file with a
// message, or export it, without running long or growing large.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <iostream>
#include <new>
#include <string>

#include "billquery/print_export.h"
#include "common/grid_export.h"
#include "common/xlsx_package.h"
#include "support/bounded_child.h"
#include "xlsx_fixture.h"

namespace {

// Built with the sanitizers, every allocation carries shadow memory and freed
// blocks wait in ASan's quarantine before they are reused, so a child's
// memory grows about half again and it runs several times slower; the bounds
// are relaxed for that build alone, never for the program as shipped.
#ifdef QL_SANITIZE
constexpr double kBoundSeconds = 150;
constexpr long kBoundMb = 1500;
#else
constexpr double kBoundSeconds = 30;
constexpr long kBoundMb = 500;
#endif

// What a child run came to: how it ended, its message, its time and how far
// its resident memory grew beyond what it inherited.
struct ChildRun {
    bool exited = false;
    int code = -1;
    std::string message;
    double seconds = 0;  // processor time: the machine may be busy with others
    long growthMb = 0;
    std::string end;  // how it ended, in words
};

long residentKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

long virtualKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readAll().split(' ').value(0).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `work` in a child whose address space may grow by 2 GB at most and
// whose processor time is bounded a little above what the test allows, so a
// fault shows as a failed run rather than an exhausted machine; the time it
// waits for a processor others keep busy does not count. Exit code 0:
// exported; 1: refused with the message; 2: out of memory; 3: another
// exception.
ChildRun runBounded(const std::function<void()>& work, const std::function<void(pid_t)>& meanwhile = {}) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const long baseKb = residentKb();
    ChildRun run;
    const testsupport::BoundedRun child = testsupport::runBoundedChild(
        kBoundSeconds * 1.1,
        [&] {
            close(fds[0]);
            const rlim_t limit = rlim_t(virtualKb() + 2L * 1024 * 1024) * 1024;
            rlimit rl{limit, limit};
            setrlimit(RLIMIT_AS, &rl);
            int code = 0;
            std::string message;
            try {
                work();
            } catch (const xlsx::Error& e) {
                code = 1;
                message = e.description().toStdString();
            } catch (const std::bad_alloc&) {
                code = 2;
                message = "out of memory";
            } catch (const std::exception& e) {
                code = 3;
                message = e.what();
            }
            if (!message.empty()) (void)!write(fds[1], message.data(), message.size());
            return code;
        },
        [&](pid_t pid) {
            close(fds[1]);
            if (meanwhile) meanwhile(pid);
            char buf[4096];
            ssize_t n;
            while ((n = read(fds[0], buf, sizeof buf)) > 0) run.message.append(buf, size_t(n));
            close(fds[0]);
        });
    run.seconds = child.seconds;
    run.exited = child.exited;
    run.code = child.code;
    run.end = child.end;
    run.growthMb = (child.maxResidentKb - baseKb) / 1024;
    return run;
}

const char* kTypes = R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)";
const char* kRootRels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const QByteArray kWorkbook = R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="GDDSFP" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const QByteArray kWorkbookRels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";
const QByteArray kSheetHead = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
const QByteArray kSst = R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>样例</t></si></sst>)";

struct Parts {
    QByteArray workbook = kWorkbook;
    QByteArray workbookRels = kWorkbookRels;
    QByteArray sheet = kSheetHead + "<sheetData/></worksheet>";
    QByteArray sst = kSst;
    int fillerEntries = 0;
};

void writeWorkbook(const QString& path, const Parts& p) {
    std::vector<std::pair<const char*, QByteArray>> parts = {
        {"[Content_Types].xml", kTypes},         {"_rels/.rels", kRootRels},
        {"xl/workbook.xml", p.workbook},          {"xl/_rels/workbook.xml.rels", p.workbookRels},
        {"xl/worksheets/sheet1.xml", p.sheet},    {"xl/sharedStrings.xml", p.sst},
    };
    std::vector<QByteArray> names;
    names.reserve(size_t(p.fillerEntries));
    for (int i = 0; i < p.fillerEntries; ++i) names.push_back("xl/media/filler" + QByteArray::number(i) + ".bin");
    for (const QByteArray& n : names) parts.emplace_back(n.constData(), QByteArray("x"));
    xlsxfixture::writeZip(path, parts);
}

class HostileWorkbook : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    void gridExport(const QString& file) {
        platform::GridModel grid;
        grid.setCols(2);
        grid.setRows(2);
        grid.setFixedRows(1);
        grid.setTextMatrix(0, 0, QStringLiteral("合同编号"));
        grid.setTextMatrix(1, 0, QStringLiteral("HT-001"));
        gridexport::GridSheet layout{&grid, {0, 1}, QStringLiteral("标题"), QString(), QDate(2024, 1, 9)};
        gridexport::exportSheet(file, QStringLiteral("GDDSFP"), [&](xlsx::Sheet& s, xlsx::StyleTable& styles) {
            gridexport::writeGridSheet(s, styles, layout);
        });
    }

    void printExport(const QString& file) {
        printexport::SingleInvoice v;
        v.kind = QStringLiteral("10000004 通用发票");
        v.billingItem = QStringLiteral("0706 租赁业");
        v.payerName = QStringLiteral("付款人");
        v.idType = QStringLiteral("6 身份证");
        v.details[0] = {QStringLiteral("租金"), QStringLiteral("100"), QString()};
        printexport::writeSingle(file, file, v);
    }

    // Both exports of the workbook `p`, each in a bounded child on a copy of
    // its own; `refusal` is what the message must hold when the export
    // refuses the file (empty: it must export).
    void expectBounded(const char* what, const Parts& p, const QString& gridRefusal, const QString& printRefusal) {
        const QString original = path(QString::fromUtf8(what) + QStringLiteral(".xlsx"));
        writeWorkbook(original, p);
        for (bool grid : {true, false}) {
            SCOPED_TRACE(std::string(what) + (grid ? " / grid export" : " / print-file export"));
            const QString file = path(QString::fromUtf8(what) + (grid ? QStringLiteral("-g.xlsx") : QStringLiteral("-p.xlsx")));
            QFile::remove(file);
            ASSERT_TRUE(QFile::copy(original, file));
            const auto began = std::chrono::steady_clock::now();
            const ChildRun run = runBounded([&] { grid ? gridExport(file) : printExport(file); });
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            std::cout << "[ bounded  ] " << what << (grid ? " grid" : " print") << ": " << run.seconds << " s ("
                      << wall << " s wall), +" << run.growthMb << " MB, code " << run.code << " " << run.message
                      << std::endl;
            ASSERT_TRUE(run.exited) << run.end;
            const QString refusal = grid ? gridRefusal : printRefusal;
            if (refusal.isEmpty()) {
                EXPECT_EQ(run.code, 0) << run.message;
            } else {
                EXPECT_EQ(run.code, 1) << run.message;
                EXPECT_TRUE(QString::fromStdString(run.message).contains(refusal)) << run.message;
                EXPECT_EQ(xlsxfixture::readAll(file), xlsxfixture::readAll(original));
            }
            EXPECT_LT(run.seconds, kBoundSeconds);
            EXPECT_LT(run.growthMb, kBoundMb);
        }
    }

    QTemporaryDir dir_;
};

const QString kDtd = QStringLiteral("DTD");
const QString kTooLarge = QStringLiteral("太大");

// One entity of 4,000 characters, referenced 500,000 times: 2 GB of text
// from a few kilobytes.
QByteArray entityBomb(const QByteArray& root, const QByteArray& head, const QByteArray& tail) {
    return "<?xml version=\"1.0\"?><!DOCTYPE " + root + " [<!ENTITY a \"" + QByteArray(4000, 'a') + "\">]>" + head +
           QByteArray("&a;").repeated(500000) + tail;
}

TEST_F(HostileWorkbook, AnEntityDeclaredInADocumentTypeIsRefused) {
    Parts sheet;
    sheet.sheet = entityBomb("worksheet",
                             kSheetHead.mid(QByteArray("<?xml version=\"1.0\"?>").size()) +
                                 "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>",
                             "</t></is></c></row></sheetData></worksheet>");
    expectBounded("entity-sheet", sheet, kDtd, kDtd);

    Parts strings;
    strings.sst = entityBomb("sst", "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>",
                             "</t></si></sst>");
    expectBounded("entity-strings", strings, kDtd, kDtd);
}

TEST_F(HostileWorkbook, FloodsOfElementsAndCellsAreRefusedBeforeMemoryGrows) {
    // 60 MB of empty elements beside the sheet's data.
    Parts flood;
    flood.sheet = kSheetHead + "<sheetData/>" + QByteArray("<a/>").repeated(15'000'000) + "</worksheet>";
    expectBounded("element-flood", flood, kTooLarge, kTooLarge);

    // Just under the cell limit: both exports write it.
    auto rowsOf = [](int rows, int cellsPerRow) {
        QByteArray row = "<row>" + QByteArray("<c><v>1</v></c>").repeated(cellsPerRow) + "</row>";
        return kSheetHead + "<sheetData>" + row.repeated(rows) + "</sheetData></worksheet>";
    };
    Parts under;
    under.sheet = rowsOf(999, 1000);
    expectBounded("cells-under-limit", under, {}, {});

    // One cell over it: the print-file export, which keeps the sheet's other
    // cells, refuses it; the grid export writes the whole sheet anew.
    Parts over;
    over.sheet = kSheetHead + "<sheetData>" + QByteArray("<row>" + QByteArray("<c/>").repeated(1000) + "</row>").repeated(1000) +
                 "<row><c/></row></sheetData></worksheet>";
    expectBounded("cells-over-limit", over, {}, kTooLarge);
}

TEST_F(HostileWorkbook, ManyEntriesSheetsAndRelationshipsAreIndexedOnce) {
    Parts entries;
    entries.fillerEntries = xlsx::kMaxPackageEntries - 10;
    expectBounded("entries", entries, {}, {});

    // 60,000 more sheets, each with a relationship of its own, all to one part.
    Parts sheets;
    QByteArray list, rels;
    for (int i = 3; i < 60003; ++i) {
        const QByteArray n = QByteArray::number(i);
        list += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet1.xml\"/>";
    }
    sheets.workbook = QByteArray(kWorkbook).replace("</sheets>", list + "</sheets>");
    sheets.workbookRels = QByteArray(kWorkbookRels).replace("</Relationships>", rels + "</Relationships>");
    expectBounded("sheet-flood", sheets, {}, {});
}

// The processor time a process has used so far, in seconds (-1 once it is gone).
double processorSeconds(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = f.readAll();
    // The fields after the name, which may hold blanks, from the state on.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// A child the machine gives no processor for two minutes, half-way through
// its work, still finishes and passes: its bound counts the processor time
// it used, not the time it stood waiting for a processor.
TEST_F(HostileWorkbook, AChildGivenNoProcessorForTwoMinutesStillPasses) {
    if (qgetenv("QL_TEST_BACKEND") == "postgres") GTEST_SKIP() << "touches no database: the SQLite entry shows it";
    constexpr double kWork = 1.5;  // seconds of processor time
    constexpr int kStoppedSeconds = 125;  // longer than a wall-clock bound of two minutes
    bool stoppedMidWork = false;
    double usedWhileStopped = -1;
    const auto began = std::chrono::steady_clock::now();
    const ChildRun run = runBounded(
        [] {
            // A group of its own: stopped in the test's group, which ctest
            // leaves without a parent in the session, it would be sent a
            // SIGHUP when any thread of the test ends.
            setpgid(0, 0);
            timespec now{};
            volatile unsigned long spin = 0;
            do {
                for (int i = 0; i < 100000; ++i) spin = spin + 1;
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
            } while (double(now.tv_sec) + double(now.tv_nsec) / 1e9 < kWork);
        },
        [&](pid_t pid) {
            while (processorSeconds(pid) >= 0 && processorSeconds(pid) < kWork / 3) usleep(10000);
            kill(pid, SIGSTOP);
            int status = 0;
            stoppedMidWork = waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
            const double before = processorSeconds(pid);
            sleep(kStoppedSeconds);
            const double after = processorSeconds(pid);
            if (before >= 0 && after >= 0) usedWhileStopped = after - before;
            kill(pid, SIGCONT);
        });
    const auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::cout << "[ bounded  ] stopped " << kStoppedSeconds << " s: " << run.seconds << " s, " << wall
              << " s wall, " << run.end << " " << run.message << std::endl;
    ASSERT_TRUE(stoppedMidWork) << "the child ended before it was stopped";
    EXPECT_GE(usedWhileStopped, 0) << "the child was gone before it was continued: " << run.end;
    EXPECT_LT(usedWhileStopped, 0.05) << "the child ran while stopped";
    ASSERT_TRUE(run.exited) << run.end;
    EXPECT_EQ(run.code, 0) << run.message;
    EXPECT_GE(run.seconds, kWork);
    EXPECT_LT(run.seconds, kBoundSeconds);
    EXPECT_GE(wall, kStoppedSeconds);
}

}  // namespace

// A child that runs away is stopped by its processor time, and the test is
// told so in words, not as a bare signal number.
TEST_F(HostileWorkbook, AChildThatRunsAwayIsStoppedByItsProcessorTimeAndSaysSo) {
    if (qgetenv("QL_TEST_BACKEND") == "postgres") GTEST_SKIP() << "touches no database: the SQLite entry shows it";
    const testsupport::BoundedRun run = testsupport::runBoundedChild(1, [] {
        for (volatile unsigned long spin = 0;; spin = spin + 1) {
        }
        return 0;
    });
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.code, -SIGXCPU) << run.end;
    EXPECT_GE(run.seconds, 0.9);  // counted in clock ticks
    EXPECT_NE(run.end.find("SIGXCPU"), std::string::npos) << run.end;
    EXPECT_NE(run.end.find("processor time"), std::string::npos) << run.end;
}
