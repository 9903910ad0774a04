#include "VelmorPlatform/Linux/Network/PipelineTeardowns.h"

#include "VelmorPlatform/Log.h"

#include <glib.h>
#include <nice/agent.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace velmor {
namespace {

constexpr Logger logger("network");

/// At most this many connections are held at once, so that a network that comes and goes can't
/// pile them up: one more has the one held longest taken down at once.
constexpr std::size_t mostHeld = 4;

guint millisecondsUntil(Duration span) {
    const auto milliseconds =
        std::chrono::ceil<std::chrono::milliseconds>(std::max(span, Duration::zero())).count();
    return static_cast<guint>(std::min<std::int64_t>(milliseconds, G_MAXUINT));
}

/// Calls `run` with `data` on `context` after `span`, and gives the source, with a reference.
GSource* attachTimeout(GMainContext* context, Duration span, GSourceFunc run, gpointer data) {
    GSource* source = g_timeout_source_new(millisecondsUntil(span));
    g_source_set_callback(source, run, data, nullptr);
    g_source_attach(source, context);
    return source;
}

void clear(GSource*& source) {
    if (source) {
        g_source_destroy(source);
        g_source_unref(std::exchange(source, nullptr));
    }
}

} // namespace

struct PipelineTeardowns::State {
    /// One connection whose agent is giving back its allocations.
    struct Release {
        State* state;
        NiceAgent* agent;
        /// Empty once it has run.
        Stop stop;
        GSource* limit = nullptr;
    };

    // Shared with the threads that add teardowns.
    std::mutex mutex;
    TeardownQueue waiting{mostHeld};
    bool isStopping = false;

    // The teardown thread's own. It iterates `context`, which is its thread-default one, so that
    // the agents report there.
    GMainContext* context = g_main_context_new();
    GSource* nextMoment = nullptr;
    GSource* exitLimit = nullptr;
    std::vector<Release*> releases;
    bool isFinished = false;
    std::thread worker{[this] { run(); }};

    void run() {
        g_main_context_push_thread_default(context);
        while (!isFinished)
            g_main_context_iteration(context, TRUE);
        g_main_context_pop_thread_default(context);
    }

    /// Has the teardown thread look at the queue again; from any thread.
    void wake() {
        GSource* idle = g_idle_source_new();
        g_source_set_callback(
            idle,
            [](gpointer data) {
                static_cast<State*>(data)->pump();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(idle, context);
        g_source_unref(idle);
    }

    /// Begins every teardown whose moment has come, and waits for the next.
    void pump() {
        std::unique_lock lock(mutex);
        while (std::optional<TeardownQueue::Teardown> next =
                   waiting.take(std::chrono::steady_clock::now(), isStopping)) {
            lock.unlock();
            (*next)();
            lock.lock();
        }
        const std::optional<Instant> moment = waiting.nextMoment();
        const bool stopping = isStopping;
        lock.unlock();

        clear(nextMoment);
        if (moment) {
            nextMoment = attachTimeout(
                context, *moment - std::chrono::steady_clock::now(),
                [](gpointer data) {
                    auto& state = *static_cast<State*>(data);
                    clear(state.nextMoment);
                    state.pump();
                    return G_SOURCE_REMOVE;
                },
                this);
        }
        if (stopping && !exitLimit && isReleasing()) {
            exitLimit = attachTimeout(
                context, exitReleaseLimit,
                [](gpointer data) {
                    auto& state = *static_cast<State*>(data);
                    clear(state.exitLimit);
                    state.stopAll();
                    return G_SOURCE_REMOVE;
                },
                this);
        }
        finishIfDone();
    }

    void begin(const Begin& cutOff, Stop stop) {
        NiceAgent* agent = cutOff();
        if (!agent)
            return stop();
        auto* release = new Release{this, agent, std::move(stop)};
        releases.push_back(release);
        release->limit = attachTimeout(
            context, releaseLimit,
            [](gpointer data) {
                // libnice has stopped trying without a word; the release is left to it.
                logger.error("turn_release_timed_out");
                static_cast<Release*>(data)->state->finish(*static_cast<Release*>(data));
                return G_SOURCE_REMOVE;
            },
            release);
        nice_agent_close_async(
            agent,
            [](GObject*, GAsyncResult*, gpointer data) {
                auto* release = static_cast<Release*>(data);
                State& state = *release->state;
                state.finish(*release);
                std::erase(state.releases, release);
                g_object_unref(release->agent);
                delete release;
                state.finishIfDone();
            },
            release);
    }

    void finish(Release& release) {
        clear(release.limit);
        if (Stop stop = std::exchange(release.stop, nullptr))
            stop();
    }

    bool isReleasing() const {
        return std::ranges::any_of(
            releases, [](const Release* release) { return static_cast<bool>(release->stop); });
    }

    /// As the process exits: stops the pipelines whose allocations are still being given back.
    void stopAll() {
        for (Release* release : std::vector(releases))
            finish(*release);
        finishIfDone();
    }

    void finishIfDone() {
        const std::lock_guard lock(mutex);
        isFinished = isStopping && waiting.isEmpty() && !isReleasing();
    }
};

namespace {

/// The teardowns' state when the process ends before some agents have answered: it is left to
/// them, as an answer would still reach it.
const void* leftToAgentsAtExit = nullptr;

} // namespace

PipelineTeardowns& PipelineTeardowns::shared() {
    static PipelineTeardowns teardowns;
    return teardowns;
}

PipelineTeardowns::PipelineTeardowns() : state_(std::make_unique<State>()) {}

void PipelineTeardowns::add(TeardownQueue::Moment notBefore, Begin begin, Stop stop) {
    {
        const std::lock_guard lock(state_->mutex);
        state_->waiting.add(std::move(notBefore), [state = state_.get(), begin = std::move(begin),
                                                   stop = std::move(stop)]() mutable {
            state->begin(begin, std::move(stop));
        });
    }
    state_->wake();
}

PipelineTeardowns::~PipelineTeardowns() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->isStopping = true;
    }
    state_->wake();
    state_->worker.join();
    clear(state_->nextMoment);
    // Still armed when every release was answered before the limit.
    clear(state_->exitLimit);
    if (!state_->releases.empty()) {
        leftToAgentsAtExit = state_.release();
        return;
    }
    g_main_context_unref(state_->context);
}

} // namespace velmor
