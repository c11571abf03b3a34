// A thread of its own that summarises the file a waveform view shows (WaveSummary) and hands
// the columns to the view's thread. A newer request makes it drop an older one, so only the
// latest selection is decoded to its end. It touches no component.
#pragma once

#include "WaveSummary.h"
#include "playmodes.h"

#include <QObject>
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class WaveformWorker {
public:
    struct Request {
        quint64 generation; // returned with the columns, so the receiver can drop older ones
        std::string path;
        playmodes kind;
        AdpcmVariant variant; // of ADPCM
        int width;
    };
    struct Outcome {
        quint64 generation = 0;
        qint64 samples = 0;
        std::vector<grisp::WaveColumn> columns;
    };

    // deliver is called in receiver's thread, as a queued call: one still queued when receiver
    // goes dies with it.
    WaveformWorker(QObject* receiver, std::function<void(const Outcome&)> deliver);
    // Drops what is asked and joins the thread.
    ~WaveformWorker();
    WaveformWorker(const WaveformWorker&) = delete;
    WaveformWorker& operator=(const WaveformWorker&) = delete;

    void submit(Request request);

private:
    void run();

    QObject* receiver_;
    std::function<void(const Outcome&)> deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> request_;
    bool quit_ = false;
    std::atomic<quint64> latest_{0};
    grisp::WaveSummary summary_; // the worker thread's only
    std::thread thread_;         // last, so it starts once everything above is made
};
