#pragma once
// A bounded first-in first-out queue between the threads of `apply`: a full
// queue holds its producers back, so that a fast stage cannot run ahead of a
// slow one by more than a few frames. The bound is on the items' cost (one
// each, or their bytes): an item is let into an empty queue whatever it
// costs, so large pictures queue one at a time rather than never. With no
// room at all (capacity 0) each item is handed over: its push returns once a
// consumer has taken it, so nothing waits that its producer could not hold.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace effectsff {

template <class T>
class BoundedQueue {
public:
    using Cost = std::function<std::size_t(T const&)>;

    // Pops end once each of the `producers` has called Done. `cost` gives
    // an item's share of `capacity` (default: 1); 0 hands items over.
    explicit BoundedQueue(std::size_t capacity, int producers = 1, Cost cost = nullptr)
        : capacity_(capacity), producers_(producers), cost_(std::move(cost)) {}

    BoundedQueue(BoundedQueue const&) = delete;
    BoundedQueue& operator=(BoundedQueue const&) = delete;

    // Waits for room (when handing over, for a consumer to take the item);
    // false once the queue was cancelled first (the item is dropped).
    // `waited`, if given, tells whether the queue was full (no consumer was
    // waiting for the item).
    bool Push(T item, bool* waited = nullptr) {
        std::size_t const cost = cost_ ? cost_(item) : 1;
        std::unique_lock<std::mutex> lock(mutex_);
        auto const room = [&] {
            return items_.empty() || (capacity_ > 0 && used_ + cost <= capacity_);
        };
        if (waited)
            *waited = !cancelled_ && (!room() || (capacity_ == 0 && waitingConsumers_ == 0));
        notFull_.wait(lock, [&] { return cancelled_ || room(); });
        if (cancelled_)
            return false;
        items_.emplace_back(std::move(item), cost);
        used_ += cost;
        last_ = cost;
        uint64_t const mine = ++pushed_;
        notEmpty_.notify_one();
        if (capacity_ > 0)
            return true;
        notFull_.wait(lock, [&] { return cancelled_ || popped_ >= mine; });
        return popped_ >= mine;
    }

    // Waits for an item; nothing once every producer is done and the queue
    // is empty, or once it was cancelled.
    std::optional<T> Pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waitingConsumers_;
        demand_.notify_all();
        notEmpty_.wait(lock, [&] { return cancelled_ || !items_.empty() || producers_ == 0; });
        --waitingConsumers_;
        if (cancelled_ || items_.empty())
            return std::nullopt;
        std::optional<T> item(std::move(items_.front().first));
        used_ -= items_.front().second;
        items_.pop_front();
        ++popped_;
        // Room for one large item may be room for several small ones.
        notFull_.notify_all();
        return item;
    }

    // Waits until a consumer waits for an item: a producer that asks before
    // it makes each item makes it only when it can go on at once. False once
    // the queue was cancelled.
    bool AwaitConsumer() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++awaitingProducers_;
        demand_.wait(lock, [&] { return cancelled_ || waitingConsumers_ > 0; });
        --awaitingProducers_;
        return !cancelled_;
    }

    // One producer will push no more.
    void Done() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (producers_ > 0)
            --producers_;
        notEmpty_.notify_all();
    }

    // Wakes everyone: pushes fail, pops end, what was queued is dropped.
    void Cancel() {
        std::deque<std::pair<T, std::size_t>> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
            dropped.swap(items_);
            used_ = 0;
            notFull_.notify_all();
            notEmpty_.notify_all();
            demand_.notify_all();
        }
    }

    // A producer is (or is about to be) held back: one more item like the
    // last would not fit (when handing over: one waits), or a producer
    // awaits a consumer.
    bool Full() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return (!items_.empty() && used_ + last_ > capacity_) || awaitingProducers_ > 0;
    }

    bool Cancelled() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return cancelled_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable notFull_, notEmpty_, demand_;
    std::deque<std::pair<T, std::size_t>> items_;  // with their cost
    std::size_t const capacity_;
    std::size_t used_ = 0, last_ = 1;
    uint64_t pushed_ = 0, popped_ = 0;  // a handed-over item's push waits for its pop
    int waitingConsumers_ = 0, awaitingProducers_ = 0;
    int producers_;
    Cost const cost_;
    bool cancelled_ = false;
};

}  // namespace effectsff
