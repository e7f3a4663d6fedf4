// Exporting a grid of 100,000 rows by 25 columns into a workbook: into a new
// workbook, and into an existing one (edited in place), each against
// libxlsxwriter writing the same cells alone in its constant-memory mode.
// NewOverWriter fails above 1.5 times the writer, InPlaceOverWriter above
// twice that.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include "bench_main.h"
#include "common/grid_export.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 25;

// Half the columns hold amounts, half texts.
platform::GridModel& grid() {
    static platform::GridModel m;
    static const bool filled = [] {
        m.setCols(kCols);
        m.setRows(kRows + 1);
        m.setFixedRows(1);
        for (int c = 0; c < kCols; ++c) {
            m.setTextMatrix(0, c, QStringLiteral("列%1").arg(c));
            m.setColAlignment(c, c % 2 ? platform::AlignRightCenter : platform::AlignLeftCenter);
            m.setColWidth(c, 1200);
        }
        for (int r = 1; r <= kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                m.setTextMatrix(r, c, c % 2 ? QStringLiteral("%1.%2").arg(r * 7 + c).arg(r % 100, 2, 10, QChar(u'0'))
                                            : QStringLiteral("物业%1-%2").arg(r % 5000).arg(c));
        return true;
    }();
    (void)filled;
    return m;
}

// The same cells as libxlsxwriter alone writes them: numbers and texts, each
// column with its format.
void writerAlone(const QString& path) {
    const platform::GridModel& g = grid();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "合同列表");
    lxw_format* text = workbook_add_format(wb);
    format_set_num_format(text, "@");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "0.00_ ");
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const QString t = g.textMatrix(r, c);
            if (c % 2 && r > 0) worksheet_write_number(ws, lxw_row_t(r + 3), lxw_col_t(c), t.toDouble(), money);
            else worksheet_write_string(ws, lxw_row_t(r + 3), lxw_col_t(c), t.toUtf8().constData(), text);
        }
    if (workbook_close(wb) != LXW_NO_ERROR) qFatal("libxlsxwriter failed");
}

void exportGrid(const QString& path) {
    std::vector<int> columns(kCols);
    for (int c = 0; c < kCols; ++c) columns[size_t(c)] = c;
    gridexport::GridSheet layout{&grid(), columns, QStringLiteral("合同信息"), QString(), QDate(2024, 1, 9)};
    gridexport::exportSheet(path, QStringLiteral("合同列表"), [&](xlsx::Sheet& s, xlsx::StyleTable& styles) {
        gridexport::writeGridSheet(s, styles, layout);
    });
}

// A workbook as a user keeps one: a sheet of notes and the sheet written.
void existingWorkbook(const QString& path) {
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    worksheet_write_string(workbook_add_worksheet(wb, "说明"), 0, 0, "说明", nullptr);
    worksheet_write_string(workbook_add_worksheet(wb, "合同列表"), 0, 0, "旧", nullptr);
    if (workbook_close(wb) != LXW_NO_ERROR) qFatal("libxlsxwriter failed");
}

bool aboveBound = false;

// Times `work` against the writer alone and reports the ratio; fails above
// `bound`.
void ratioOverWriter(benchmark::State& state, bool inPlace, const char* counter, double bound) {
    QTemporaryDir dir;
    const QString writerPath = dir.filePath(QStringLiteral("writer.xlsx"));
    const QString exportPath = dir.filePath(QStringLiteral("export.xlsx"));
    double writerNs = 0, exportNs = 0;
    grid();  // filled once, before anything is timed: both sides read it
    for (auto _ : state) {
        QFile::remove(writerPath);
        QFile::remove(exportPath);
        if (inPlace) existingWorkbook(exportPath);
        QElapsedTimer t;
        t.start();
        writerAlone(writerPath);
        writerNs += double(t.nsecsElapsed());
        t.restart();
        exportGrid(exportPath);
        exportNs += double(t.nsecsElapsed());
    }
    const double ratio = exportNs / writerNs;
    state.counters[counter] = ratio;
    std::printf("%s=%.2f\n", counter, ratio);
    if (ratio > bound) aboveBound = true;
    if (ratio > bound) state.SkipWithError("the export is slower than its bound against libxlsxwriter alone");
}

void BM_NewOverWriter(benchmark::State& state) { ratioOverWriter(state, false, "new_over_writer", 1.5); }
void BM_InPlaceOverWriter(benchmark::State& state) { ratioOverWriter(state, true, "inplace_over_writer", 2.0); }

}  // namespace

BENCHMARK(BM_NewOverWriter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InPlaceOverWriter)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    const int rc = runBenchmarks(argc, argv);
    return rc != 0 || aboveBound ? 1 : 0;
}
