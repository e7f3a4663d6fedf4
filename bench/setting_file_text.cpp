// Reading a settings file a person may edit, 20 MB of it, against decoding
// the same bytes with Qt's decoder alone: the program's GBK, an editor's
// UTF-8, and bytes that read both ways, each line decided by what the
// program knows of it. The reading checks every byte and decodes the file
// once or twice; it must stay within a few times the bare decoding, however
// large the file (a decoder made per character took seconds).
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "platform/setting_line.h"

namespace {

constexpr qsizetype kBytes = 20 << 20;

// Lines of `line` until the bytes reach 20 MB.
QByteArray filled(const QByteArray& line) {
    QByteArray out;
    out.reserve(kBytes + line.size());
    while (out.size() < kBytes) out += line;
    return out;
}

QByteArray gbk(const QString& text) { return QStringEncoder("GBK").encode(text); }

// Times `work` against `bare` over the iterations and reports the ratio.
template <typename Work, typename Bare>
void ratioOver(benchmark::State& state, const char* counter, double bound, Work work, Bare bare) {
    double workNs = 0, bareNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bare();
        bareNs += double(t.nsecsElapsed());
        t.restart();
        work();
        workNs += double(t.nsecsElapsed());
    }
    benchbook::reportRatio(state, counter, workNs / bareNs, bound);
}

void BM_ProgramsGbk(benchmark::State& state) {
    const QByteArray bytes = filled(gbk(QStringLiteral("/home/财务部/增值税发票/导出目录/一号管理处\r\n")));
    ratioOver(
        state, "gbk_over_decoder", 3.0,
        [&] { benchmark::DoNotOptimize(platform::settingFileText(QStringLiteral("/p/x"), bytes)); },
        [&] { benchmark::DoNotOptimize(QString(QStringDecoder("GBK").decode(bytes))); });
}
BENCHMARK(BM_ProgramsGbk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EditorsUtf8(benchmark::State& state) {
    const QByteArray bytes = filled(QStringLiteral("/home/财务部/增值税发票/导出目录/josé/一号管理处\n").toUtf8());
    ratioOver(
        state, "utf8_over_decoder", 3.0,
        [&] { benchmark::DoNotOptimize(platform::settingFileText(QStringLiteral("/p/x"), bytes)); },
        [&] { benchmark::DoNotOptimize(QString(QStringDecoder(QStringConverter::Utf8).decode(bytes))); });
}
BENCHMARK(BM_EditorsUtf8)->Unit(benchmark::kMillisecond)->Iterations(3);

// GBK whose bytes are UTF-8 too ("闃夸亢" reads "阿俺"): both readings are
// made and every line is asked about.
void BM_BothWaysDecidedByLine(benchmark::State& state) {
    const QByteArray bytes = filled(gbk(QStringLiteral("/v/闃夸亢/鍟婇洉\r\n")));
    const platform::KnownLine known = [](qsizetype, const QString& line) { return line.contains(u'闃'); };
    ratioOver(
        state, "both_ways_over_decoder", 10.0,
        [&] { benchmark::DoNotOptimize(platform::settingFileText(QStringLiteral("/p/x"), bytes, {}, known)); },
        [&] { benchmark::DoNotOptimize(QString(QStringDecoder("GBK").decode(bytes))); });
}
BENCHMARK(BM_BothWaysDecidedByLine)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
