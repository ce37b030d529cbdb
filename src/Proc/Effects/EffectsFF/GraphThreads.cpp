#include "Proc/Effects/EffectsFF/GraphThreads.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/mem.h>
}

#include "Proc/Threads/EffectThreads.h"

namespace Tramid::Proc {

namespace {

// Sliced filters whose work per pixel is a load and a store or little more:
// their slices are worth a helper thread only on large pictures.
char const* const g_memoryBoundFilters[] = {"transpose", "negate", "lut",  "lutrgb",
                                            "lutyuv",    "pad",    "crop", "noise"};
// The flips' reversed rows run at copy speed on one core: at every size
// measured (up to 2160p) helper threads only slowed them.
char const* const g_singleSliceFilters[] = {"hflip", "vflip"};

// Pixels a slice must cover before it pays for a helper thread.
constexpr int64_t MEMORY_BOUND_PIXELS_PER_SLICE = 1 << 20;
constexpr int64_t COMPUTE_PIXELS_PER_SLICE = 1 << 16;
// libswscale keeps a pool of its own in every format conversion libavfilter
// inserts, so these take threads more sparingly.
constexpr int64_t CONVERSION_PIXELS_PER_SLICE = 1 << 18;
// Beyond this memory-bound slices compete for bandwidth instead of adding it.
constexpr int MEMORY_BOUND_MAX_SLICES = 4;

template <std::size_t N>
bool IsIn(char const* const (&names)[N], char const* name) {
    for (char const* f : names)
        if (std::strcmp(f, name) == 0)
            return true;
    return false;
}

char const POOL_THREAD_NAME[] = "effectsff-slice";

// Helper threads shared by every graph of the process. The calling thread
// always takes slices of its own batch too, so a batch finishes even when
// every helper is busy with another graph's.
class SlicePool {
public:
    static SlicePool& Instance() {
        static SlicePool pool;
        return pool;
    }

    ~SlicePool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_)
            t.join();
    }

    int Execute(AVFilterContext* ctx, avfilter_action_func* func, void* arg, int* ret, int jobs) {
        Batch batch{ctx, func, arg, ret, jobs};
        int const helpers = std::min(jobs, GraphThreads::Limit()) - 1;
        if (helpers > 0) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                Grow(helpers);
                queue_.push_back(&batch);
            }
            for (int i = 0; i < helpers; ++i)
                wake_.notify_one();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        for (int job; (job = Take(batch)) >= 0;)
            Run(batch, job, lock);
        finished_.wait(lock, [&] { return batch.done == batch.jobs; });
        return 0;
    }

private:
    struct Batch {
        AVFilterContext* ctx;
        avfilter_action_func* func;
        void* arg;
        int* ret;
        int jobs;
        int next = 0;  // guarded by mutex_, as is done
        int done = 0;
    };

    SlicePool() = default;

    void Grow(int helpers) {
        while (static_cast<int>(workers_.size()) < helpers) {
            workers_.emplace_back([this] { Work(); });
            // Named, so that tools and tests can tell the pool's threads;
            // by the creator, so the name is there before any slice runs.
            pthread_setname_np(workers_.back().native_handle(), POOL_THREAD_NAME);
        }
    }

    // The next slice of `batch`, or -1; unqueues a batch whose slices are
    // all taken. Called with mutex_ held.
    int Take(Batch& batch) {
        if (batch.next >= batch.jobs)
            return -1;
        int const job = batch.next++;
        if (batch.next == batch.jobs) {
            auto it = std::find(queue_.begin(), queue_.end(), &batch);
            if (it != queue_.end())
                queue_.erase(it);
        }
        return job;
    }

    void Run(Batch& batch, int job, std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        int const r = batch.func(batch.ctx, batch.arg, job, batch.jobs);
        if (batch.ret)
            batch.ret[job] = r;
        lock.lock();
        if (++batch.done == batch.jobs)
            finished_.notify_all();
    }

    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            Batch& batch = *queue_.front();
            int const job = Take(batch);
            if (job >= 0)
                Run(batch, job, lock);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<Batch*> queue_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

int ExecuteOnPool(AVFilterContext* ctx, avfilter_action_func* func, void* arg, int* ret, int jobs) {
    if (jobs <= 1) {
        for (int j = 0; j < jobs; ++j) {
            int const r = func(ctx, arg, j, jobs);
            if (ret)
                ret[j] = r;
        }
        return 0;
    }
    return SlicePool::Instance().Execute(ctx, func, arg, ret, jobs);
}

}  // namespace

int GraphThreads::Limit() {
    return EffectThreadLimit();
}

void GraphThreads::Prepare(AVFilterGraph* graph) {
    graph->nb_threads = Limit();
    graph->execute = &ExecuteOnPool;
}

int GraphThreads::SlicesFor(char const* filterName, int64_t pixels, int limit) {
    if (IsIn(g_singleSliceFilters, filterName))
        return 1;
    bool const memoryBound = IsIn(g_memoryBoundFilters, filterName);
    int64_t const perSlice = memoryBound ? MEMORY_BOUND_PIXELS_PER_SLICE : COMPUTE_PIXELS_PER_SLICE;
    int64_t slices = std::max<int64_t>(1, pixels / perSlice);
    if (memoryBound)
        slices = std::min<int64_t>(slices, MEMORY_BOUND_MAX_SLICES);
    return static_cast<int>(std::min<int64_t>(slices, limit));
}

void GraphThreads::RunSlices(int jobs, std::function<void(int, int)> const& job) {
    auto const slice = [](AVFilterContext*, void* arg, int j, int n) {
        (*static_cast<std::function<void(int, int)> const*>(arg))(j, n);
        return 0;
    };
    ExecuteOnPool(nullptr, slice, const_cast<std::function<void(int, int)>*>(&job), nullptr, jobs);
}

void GraphThreads::Assign(AVFilterGraph* graph, int64_t pixels) {
    int const limit = graph->nb_threads;
    for (unsigned i = 0; i < graph->nb_filters; ++i) {
        AVFilterContext* f = graph->filters[i];
        f->nb_threads = SlicesFor(f->filter->name, pixels, limit);
    }
    // The conversions are inserted while the graph is configured, with these
    // options.
    int const conversion =
        static_cast<int>(std::clamp<int64_t>(pixels / CONVERSION_PIXELS_PER_SLICE, 1, limit));
    av_freep(&graph->scale_sws_opts);
    graph->scale_sws_opts = av_strdup(("threads=" + std::to_string(conversion)).c_str());
    if (!graph->scale_sws_opts)
        throw std::bad_alloc();
}

}  // namespace Tramid::Proc
