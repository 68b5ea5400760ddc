// Every picture a user picks goes through ImageParser::compressImage, so its
// cost on a phone-camera photo is worth watching. Compared with a plain QImage
// decode + encode of the same picture.
#include "core/utils/image_parser.h"

#include <QBuffer>
#include <QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <string>

namespace {

// A 4000 x 3000 picture with smooth areas, edges and sensor-like noise,
// saved as a camera would (JPEG, high quality).
const QByteArray &photo() {
    static const QByteArray bytes = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 3000);
        sky.setColorAt(0, QColor(90, 140, 210));
        sky.setColorAt(0.55, QColor(220, 230, 240));
        sky.setColorAt(0.56, QColor(70, 110, 50));
        sky.setColorAt(1, QColor(40, 60, 30));
        painter.fillRect(image.rect(), sky);
        QRandomGenerator rng(42);
        for (int i = 0; i < 400; ++i) {
            painter.setBrush(QColor::fromHsv(int(rng.bounded(360)), 120 + int(rng.bounded(120)), 80 + int(rng.bounded(170))));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF(rng.bounded(4000.0), rng.bounded(3000.0)), 20 + rng.bounded(200.0),
                                20 + rng.bounded(200.0));
        }
        painter.end();
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int n = int(rng.bounded(17)) - 8;
                const QRgb p = line[x];
                line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
            }
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "jpeg", 92);
        return out;
    }();
    return bytes;
}

// Peak resident memory since the last reset, in KiB (Linux).
long peakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

long currentRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void resetPeakRss() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Peak memory of one run of work above what was resident before it, in MiB.
template <class F>
double peakMemoryMb(F work) {
    resetPeakRss();
    const long before = currentRssKb();
    work();
    return double(peakRssKb() - before) / 1024.0;
}

QByteArray plainDecodeEncode(const QByteArray &bytes) {
    const QImage image = QImage::fromData(bytes);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg");
    return out;
}

void BM_CompressImage(benchmark::State &state) {
    const QByteArray input = photo();
    qsizetype outSize = 0;
    for (auto _ : state) {
        const QByteArray out = QCoro::waitFor(core::ImageParser::compressImage(input));
        outSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["input_KB"] = double(input.size()) / 1024.0;
    state.counters["output_KB"] = double(outSize) / 1024.0;
    state.counters["peak_MB"] = peakMemoryMb([&] { QCoro::waitFor(core::ImageParser::compressImage(input)); });
}

void BM_PlainQImageDecodeEncode(benchmark::State &state) {
    const QByteArray input = photo();
    qsizetype outSize = 0;
    for (auto _ : state) {
        const QByteArray out = plainDecodeEncode(input);
        outSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["input_KB"] = double(input.size()) / 1024.0;
    state.counters["output_KB"] = double(outSize) / 1024.0;
    state.counters["peak_MB"] = peakMemoryMb([&] { plainDecodeEncode(input); });
}

BENCHMARK(BM_CompressImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainQImageDecodeEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's time and peak memory so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            const auto peak = run.counters.find("peak_MB");
            if (peak != run.counters.end()) peaks[run.benchmark_name()] = peak->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times, peaks;
};

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Large blocks always come from mmap and go back on free, so each measured
    // run starts from the same resident memory.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QGuiApplication app(argc, argv);
    qSetMessagePattern(QStringLiteral("%{if-debug}%{endif}")); // keep the size lines out of the table
    benchmark::Initialize(&argc, argv);
    photo();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto c = reporter.times.find("BM_CompressImage/real_time");
    const auto p = reporter.times.find("BM_PlainQImageDecodeEncode/real_time");
    if (c != reporter.times.end() && p != reporter.times.end() && p->second > 0) {
        std::printf("compressImage / plain decode+encode: time %.2fx, peak memory %.1f MB vs %.1f MB\n",
                    c->second / p->second, reporter.peaks[c->first], reporter.peaks[p->first]);
    }
    benchmark::Shutdown();
    return 0;
}
