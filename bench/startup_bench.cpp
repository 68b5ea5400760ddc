// Start-up of the program users run, against a bare Qt Widgets window
// (bare_window) measured in the same run, on the same display:
//   first start   an empty data folder: the demo world is seeded first;
//   warm start    the folder the first start seeded.
// Each start is timed from the process launch to its first shown window
// ("first window shown" on its output, printed when DROVANA_REPORT_SHOWN is
// set); its resident memory is read 1.5 s later. The first start seeds the
// demo world on the sandbox's thread while the window is built: the time
// until it is there ("demo account ... created" on the error output) is
// reported beside it. Goals, as ratios to the bare
// window: warm start <= 1.5x in time and memory, first start <= 2x in time.
//
//   startup_bench [PROGRAM [BARE_WINDOW [ROUNDS]]]
// Defaults: the drovana and bare_window programs next to this one's build
// folder, 5 rounds. Run it on a Release build, e.g. under Xvfb or offscreen.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>
#ifdef Q_OS_WIN
#include <windows.h>
#include <psapi.h>
#endif

namespace {

struct Start {
    double ms = -1;
    double rssMb = -1;
    double demoMs = -1; // first start: the demo world is there
};

double residentMb(qint64 pid) {
#ifdef Q_OS_WIN
    double mb = -1;
    if (HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, DWORD(pid))) {
        PROCESS_MEMORY_COUNTERS counters;
        if (GetProcessMemoryInfo(h, &counters, sizeof counters)) mb = double(counters.WorkingSetSize) / (1024 * 1024);
        CloseHandle(h);
    }
    return mb;
#else
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
#endif
}

Start startOnce(const QString &program, const QString &dataDir, bool seeds = false) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DROVANA_REPORT_SHOWN"), QStringLiteral("1"));
    if (!dataDir.isEmpty()) env.insert(QStringLiteral("DROVANA_SANDBOX_DATA_DIR"), dataDir);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    Start result;
    QByteArray out, err;
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        process.waitForReadyRead(5);
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        if (result.ms < 0 && out.contains("first window shown")) result.ms = double(clock.nsecsElapsed()) / 1e6;
        if (seeds && result.demoMs < 0 && err.contains("demo account")) result.demoMs = double(clock.nsecsElapsed()) / 1e6;
        const bool seedingOver = result.demoMs >= 0 || err.contains("the demo world was not created");
        if (result.ms >= 0 && (!seeds || seedingOver)) break;
    }
    if (result.ms >= 0) {
        QThread::msleep(1500);
        result.rssMb = residentMb(process.processId());
    } else {
        std::fprintf(stderr, "%s showed no window:\n%s\n", qPrintable(program), (err + process.readAllStandardError()).constData());
    }
    process.kill();
    process.waitForFinished(5000);
    return result;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString here = QCoreApplication::applicationDirPath();
    const QStringList args = app.arguments();
    const QString program = args.size() > 1 ? args[1] : QDir(here).filePath(QStringLiteral("../src/drovana"));
    const QString bare = args.size() > 2 ? args[2] : QDir(here).filePath(QStringLiteral("bare_window"));
    const int rounds = args.size() > 3 ? std::max(1, args[3].toInt()) : 5;

    QTemporaryDir folder;
    std::vector<double> bareMs, bareMb, warmMs, warmMb, firstMs, demoMs;
    for (int round = 0; round < rounds; ++round) {
        // A new empty folder for each first start; the last one seeded serves the warm starts.
        QTemporaryDir empty;
        const Start first = startOnce(program, empty.path(), true);
        const Start b = startOnce(bare, QString());
        const Start warm = startOnce(program, empty.path());
        if (first.ms < 0 || b.ms < 0 || warm.ms < 0) return 1;
        if (first.demoMs < 0) {
            std::fprintf(stderr, "the first start did not seed the demo world\n");
            return 1;
        }
        firstMs.push_back(first.ms);
        demoMs.push_back(first.demoMs);
        bareMs.push_back(b.ms), bareMb.push_back(b.rssMb);
        warmMs.push_back(warm.ms), warmMb.push_back(warm.rssMb);
        std::printf("round %d: bare %.0f ms %.1f MB | warm %.0f ms %.1f MB | first %.0f ms, demo world %.0f ms\n",
                    round + 1, b.ms, b.rssMb, warm.ms, warm.rssMb, first.ms, first.demoMs);
    }
    const double bMs = median(bareMs), bMb = median(bareMb);
    std::printf("\nmedian of %d           time      memory\n", rounds);
    std::printf("bare window        %7.0f ms  %6.1f MB\n", bMs, bMb);
    std::printf("warm start         %7.0f ms  %6.1f MB   %.2fx time (goal 1.5)  %.2fx memory (goal 1.5)\n",
                median(warmMs), median(warmMb), median(warmMs) / bMs, median(warmMb) / bMb);
    std::printf("first start        %7.0f ms              %.2fx time (goal 2)\n", median(firstMs), median(firstMs) / bMs);
    std::printf("  demo world there %7.0f ms              %.2fx\n", median(demoMs), median(demoMs) / bMs);
    return 0;
}
