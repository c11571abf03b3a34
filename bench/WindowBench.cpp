// The waveform's cost to the window, measured on the real window (offscreen) and a sound server
// (bench/window.sh starts a private one):
// - selection to sound: from the click on a 10 s file to the start of its sound, taken as the
//   first done report (the device has played the first 2048-sample block) less that block's
//   256 ms, with the waveform on and off, in interleaved rounds;
// - the longest stall of the event loop (the gap between two ticks of a 1 ms timer) from the
//   click on a one-hour file until its waveform is drawn and 300 ms after, on and off; and the
//   longest of the gaps that began once the selection's handler (which queues the whole hour on
//   the device, as Play does) had returned: the view's own share.
#include "Adpcm.h"
#include "Application.h"
#include "FileListBox.h"
#include "TForm1.h"
#include "TGrisper.h"
#include "WaveformView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// ADPCM of a noisy square wave, so the step size keeps moving as in speech.
void writeAdpcm(const QString& name, qint64 samples)
{
    std::vector<uint8_t> block(2048), codes(1024);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-20, 20);
    AdpcmState state;
    FILE* file = std::fopen(QFile::encodeName(name).constData(), "wb");
    for (qint64 done = 0, t = 0; done < samples; done += 2048) {
        for (auto& sample : block) sample = uint8_t(128 + ((t++ / 9) % 2 ? 60 : -60) + noise(random));
        EncodeBlock(block.data(), codes.data(), state, 2048);
        std::fwrite(codes.data(), 1, 1024, file);
    }
    std::fclose(file);
}

void clickEntry(platform::FileListBox* files, const QString& name)
{
    const QList<QListWidgetItem*> found = files->findItems(name, Qt::MatchExactly);
    if (found.isEmpty()) return;
    files->scrollToItem(found.first());
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualItemRect(found.first()).center());
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Figures {
    std::vector<double> toSound;  // ms
    std::vector<double> handler;  // ms in the selection's handler
    std::vector<double> stall;    // ms
    std::vector<double> stallAfter; // ms, counting only the gaps that began after the handler returned
    std::vector<double> drawn;    // ms from the click on the hour to its waveform
};

void round(bool view, const QString& dir, Figures& figures)
{
    qputenv("GRISP_WAVEFORM", view ? "on" : "off");
    QDir::setCurrent(dir);
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    auto* files = form.findChild<platform::FileListBox*>(QStringLiteral("FileListBox1"));
    auto* grisper = form.findChild<TGrisper*>(QStringLiteral("Grisper1"));
    auto* waveform = form.findChild<WaveformView*>(QStringLiteral("waveformView"));

    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        bool started = false;
        double firstDone = -1;
        const auto link = QObject::connect(grisper, &TGrisper::playbackProgress, [&](qint64) {
            if (firstDone < 0 && started) firstDone = double(clock.nsecsElapsed()) / 1e6;
        });
        clock.start();
        started = true;
        clickEntry(files, i % 2 ? QStringLiteral("ten2.vox") : QStringLiteral("ten.vox"));
        figures.handler.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (waitFor([&] { return firstDone >= 0; }, 10000)) figures.toSound.push_back(firstDone - 256.0);
        QObject::disconnect(link);
        form.stopPlayback();
        waitFor([] { return false; }, 300);
    }

    // The hour: the longest gap between ticks while it is selected, queued and drawn.
    QElapsedTimer ticks;
    qint64 last = 0, longest = 0, longestAfter = 0, handlerEnd = -1;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = ticks.nsecsElapsed();
        longest = std::max(longest, now - last);
        if (handlerEnd >= 0 && last >= handlerEnd) longestAfter = std::max(longestAfter, now - last);
        last = now;
    });
    ticks.start();
    timer.start();
    waitFor([] { return false; }, 100);
    longest = 0;
    last = ticks.nsecsElapsed();
    QElapsedTimer clock;
    clock.start();
    clickEntry(files, QStringLiteral("hour.vox"));
    handlerEnd = ticks.nsecsElapsed();
    if (view) {
        waitFor([&] { return waveform->computed(); }, 30000);
        figures.drawn.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    waitFor([] { return false; }, 300);
    timer.stop();
    figures.stall.push_back(double(longest) / 1e6);
    figures.stallAfter.push_back(double(longestAfter) / 1e6);
    form.stopPlayback();
}

void print(const char* what, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("  %-34s none\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("  %-34s min %7.1f  median %7.1f  max %7.1f ms (%zu)\n", what, values.front(),
                values[values.size() / 2], values.back(), values.size());
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path())); // no remembered places of the user's
    platform::GuardedApplication<QApplication> app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    writeAdpcm(dir.filePath(QStringLiteral("ten.vox")), 80000);
    writeAdpcm(dir.filePath(QStringLiteral("ten2.vox")), 80000);
    writeAdpcm(dir.filePath(QStringLiteral("hour.vox")), qint64(8000) * 3600);

    Figures on, off;
    for (int r = 0; r < rounds; ++r) {
        round(true, dir.path(), on);
        round(false, dir.path(), off);
    }
    for (const auto& [name, figures] : {std::pair{"waveform on", &on}, std::pair{"waveform off", &off}}) {
        std::printf("%s\n", name);
        print("selection to sound", figures->toSound);
        print("selection handler", figures->handler);
        print("longest stall, hour selected", figures->stall);
        print("  of it after the handler", figures->stallAfter);
        if (!figures->drawn.empty()) print("hour's waveform drawn after", figures->drawn);
    }
    return 0;
}
