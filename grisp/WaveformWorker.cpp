/*
 * One thread takes requests from a single slot, summarises outside the lock and queues the columns
 * to the receiver. submit() overwrites the slot and latest_, which the running summary checks to
 * give up early.
 */
#include "WaveformWorker.h"

#include "VoxKind.h"

#include <utility>

WaveformWorker::WaveformWorker(QObject* receiver, std::function<void(const Outcome&)> deliver)
    : receiver_(receiver), deliver_(std::move(deliver)), thread_([this] { run(); })
{
}

WaveformWorker::~WaveformWorker()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        // A running summary of nonzero generation now counts as outdated, so join() need not wait
        // for its end.
        latest_ = 0;
    }
    wake_.notify_one();
    thread_.join();
}

void WaveformWorker::submit(Request request)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        latest_ = request.generation;
        request_ = std::move(request);
    }
    wake_.notify_one();
}

void WaveformWorker::run()
{
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || request_.has_value(); });
            if (quit_) return;
            request = std::move(*request_);
            // A moved-from optional still has a value; without this the next wait would pass at
            // once.
            request_.reset();
        }
        const quint64 generation = request.generation;
        std::optional<grisp::WaveSummary::Columns> columns =
            summary_.summarize(request.path, grisp::VoxKind(request.kind), request.variant, request.width,
                               [this, generation] { return latest_.load() != generation; });
        if (!columns) continue; // dropped for a newer request
        Outcome outcome{generation, columns->samples, std::move(columns->columns)};
        // The closure holds its own copy of deliver_, so a queued call can outlive the worker.
        QMetaObject::invokeMethod(
            receiver_, [deliver = deliver_, done = std::move(outcome)] { deliver(done); }, Qt::QueuedConnection);
    }
}
