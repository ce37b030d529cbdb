#pragma once
// A bounded first-in first-out queue between the threads of `apply`: a full
// queue holds its producers back, so that a fast stage cannot run ahead of a
// slow one by more than a few frames. The bound is on the items' cost (one
// each, or their bytes): an item is let into an empty queue whatever it
// costs, so large pictures queue one at a time rather than never.

#include <condition_variable>
#include <cstddef>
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
    // an item's share of `capacity` (default: 1).
    explicit BoundedQueue(std::size_t capacity, int producers = 1, Cost cost = nullptr)
        : capacity_(capacity ? capacity : 1), producers_(producers), cost_(std::move(cost)) {}

    BoundedQueue(BoundedQueue const&) = delete;
    BoundedQueue& operator=(BoundedQueue const&) = delete;

    // Waits for room; false once the queue was cancelled (the item is
    // dropped). `waited`, if given, tells whether the queue was full.
    bool Push(T item, bool* waited = nullptr) {
        std::size_t const cost = cost_ ? cost_(item) : 1;
        std::unique_lock<std::mutex> lock(mutex_);
        auto const room = [&] { return items_.empty() || used_ + cost <= capacity_; };
        if (waited)
            *waited = !cancelled_ && !room();
        notFull_.wait(lock, [&] { return cancelled_ || room(); });
        if (cancelled_)
            return false;
        items_.emplace_back(std::move(item), cost);
        used_ += cost;
        last_ = cost;
        notEmpty_.notify_one();
        return true;
    }

    // Waits for an item; nothing once every producer is done and the queue
    // is empty, or once it was cancelled.
    std::optional<T> Pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        notEmpty_.wait(lock, [&] { return cancelled_ || !items_.empty() || producers_ == 0; });
        if (cancelled_ || items_.empty())
            return std::nullopt;
        std::optional<T> item(std::move(items_.front().first));
        used_ -= items_.front().second;
        items_.pop_front();
        // Room for one large item may be room for several small ones.
        notFull_.notify_all();
        return item;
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
        }
    }

    // A producer is (or is about to be) waiting for room: one more item
    // like the last would not fit.
    bool Full() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return !items_.empty() && used_ + last_ > capacity_;
    }

    bool Cancelled() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return cancelled_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable notFull_, notEmpty_;
    std::deque<std::pair<T, std::size_t>> items_;  // with their cost
    std::size_t const capacity_;
    std::size_t used_ = 0, last_ = 1;
    int producers_;
    Cost const cost_;
    bool cancelled_ = false;
};

}  // namespace effectsff
