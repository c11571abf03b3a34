// Times of the sound path on a private sound server, in one process as the window has it:
//   sound_bench START_PULSE_SH DIR [RUNS]
// - start of sound after a selection: from the Write of a file's first block to the moment the
//   server's clock says its first 10 ms have been heard (the stream's own timing);
// - time from a server restart to sound again: the server is killed, started again (the script
//   returns once it answers), and from then on a play is tried every 20 ms until one is heard.
#include "EnhWave.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

// Writes a 10 ms block and a second's more; returns ms from the first Write to its done report,
// or -1 when nothing was heard.
double firstSound(TEnhWaveOut& out, int& dones, bool settle = true)
{
    if (!out.Active() && !out.Open()) return -1;
    // The done reports of the blocks an earlier reset handed back come first.
    if (settle) waitFor([] { return false; }, 100);
    std::vector<uint8_t> block(80, 0x90), rest(8000, 0x70);
    const int before = dones;
    QElapsedTimer clock;
    clock.start();
    if (!out.Write(block.data(), int(block.size()))) return -1;
    out.Write(rest.data(), int(rest.size()));
    if (!waitFor([&] { return dones > before || !out.Active(); }, 5000) || !out.Active()) return -1;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    out.Reset();
    waitFor([&] { return !out.Playing(); }, 5000);
    return ms;
}

void summary(const char* what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    if (times.empty()) {
        std::printf("%s: no run\n", what);
        return;
    }
    std::printf("%s: min %.1f ms, median %.1f ms, max %.1f ms (%zu runs)\n", what, times.front(),
                times[times.size() / 2], times.back(), times.size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: sound_bench START_PULSE_SH DIR [RUNS]\n");
        return 2;
    }
    const QString script = QString::fromLocal8Bit(argv[1]), dir = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 10;
    TEnhWaveOut out;
    int dones = 0;
    out.OnDone = [&](QObject*) { ++dones; };

    std::vector<double> starts;
    firstSound(out, dones); // the first connects
    for (int i = 0; i < runs; ++i) {
        QThread::msleep(300);
        const double ms = firstSound(out, dones);
        if (ms >= 0) starts.push_back(ms);
    }
    summary("start of sound after a Write", starts);

    std::vector<double> restarts;
    for (int i = 0; i < std::max(1, runs / 3); ++i) {
        QFile pidFile(dir + QStringLiteral("/pid"));
        if (!pidFile.open(QIODevice::ReadOnly)) break;
        ::kill(pid_t(pidFile.readAll().trimmed().toLongLong()), SIGKILL);
        waitFor([&] { return !out.Active(); }, 5000);
        QThread::msleep(500);
        if (QProcess::execute(script, {dir}) != 0) break;
        QElapsedTimer clock;
        clock.start();
        while (firstSound(out, dones, false) < 0 && clock.elapsed() < 20000) QThread::msleep(20);
        restarts.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    summary("server restart to sound again", restarts);
    std::fflush(stdout);
    std::_Exit(0);
}
