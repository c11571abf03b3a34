/*
 * Converts a batch of files, one after another on the calling thread or on several workers. Each
 * worker draws the next index from a shared counter and stores what attempt() returns in that
 * job's slot of outcomes, under the mutex. The calling thread waits for the slots in input order
 * and is the one that prints them, so the messages of two jobs do not mix. outcomes is sized
 * before the workers start, and they are joined before it goes.
 */
#include "JobRunner.h"

#include "ConsoleMessages.h"
#include "JobCount.h"
#include "OutputFile.h"
#include "ProgressLine.h"
#include "UsableProcessors.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

namespace cli {

namespace {

struct Outcome {
    std::string lines;
    bool failed = false;
    bool done = false;
};

// Exceptions become an outcome here, since one that left a worker's function would end the whole
// process through std::terminate.
Outcome attempt(const FileJob& job, int coderThreads, const JobRunner::Work& work)
{
    Outcome outcome;
    try {
        const grisp::Result result = work(job, coderThreads);
        outcome.lines = ConsoleMessages::lines(result);
        outcome.failed = !result;
        if (result && ConsoleMessages::verbose()) outcome.lines += "grisp: " + job.input + " -> " + job.output + "\n";
    } catch (const std::exception& error) {
        outcome.lines = "grisp: " + job.input + ": " + error.what() + "\n";
        outcome.failed = true;
    }
    return outcome;
}

} // namespace

int JobRunner::processors()
{
    return static_cast<int>(UsableProcessors());
}

int JobRunner::run(const std::vector<FileJob>& jobs, int parallel, const Work& work)
{
    const int cores = processors();
    if (parallel <= 0) parallel = JobCount::forWork(jobs, cores);
    const size_t running = std::min(jobs.size(), static_cast<size_t>(parallel));
    // With 8 processors and 3 jobs at once each gets 2 coder threads; with more jobs than
    // processors the quotient is 0 and is raised to 1.
    const int coderThreads = std::max(1, cores / static_cast<int>(std::max<size_t>(running, 1)));
    bool anyFailed = false;
    ProgressLine progress(jobs);

    if (running <= 1) {
        for (const FileJob& job : jobs) {
            const Outcome outcome = attempt(job, coderThreads, work);
            progress.fileDone();
            ConsoleMessages::write(outcome.lines);
            anyFailed |= outcome.failed;
        }
        return anyFailed ? 1 : 0;
    }

    std::vector<Outcome> outcomes(jobs.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        // The increment is atomic, so no two workers get the same index; each leaves once its
        // index reaches the size.
        for (size_t i; (i = next++) < jobs.size();) {
            Outcome outcome = attempt(jobs[i], coderThreads, work);
            progress.fileDone();
            const std::lock_guard lock(mutex);
            outcomes[i] = std::move(outcome);
            outcomes[i].done = true;
            finished.notify_one();
        }
    };

    // The workers do not take the ending signals: the handler that removes unfinished outputs
    // runs on this thread, which only waits and prints, never between making a name and its file.
    sigset_t signals, previous;
    sigemptyset(&signals);
    for (const int signal : OutputFile::EndingSignals) sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < running; ++i) workers.emplace_back(worker);
    // A new thread inherits the mask of its creator, so the block has to stand while the workers
    // are made and is lifted here for this thread alone.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    for (size_t printed = 0; printed < jobs.size(); ++printed) {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return outcomes[printed].done; });
        const Outcome outcome = std::move(outcomes[printed]);
        lock.unlock();
        ConsoleMessages::write(outcome.lines);
        anyFailed |= outcome.failed;
    }
    for (std::thread& thread : workers) thread.join();
    return anyFailed ? 1 : 0;
}

} // namespace cli
