#pragma once
// A bounded first-in first-out queue between the threads of `apply`: a full
// queue holds its producers back, so that a fast stage cannot run ahead of a
// slow one by more than a few frames.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace effectsff {

template <class T>
class BoundedQueue {
public:
    // Pops end once each of the `producers` has called Done.
    explicit BoundedQueue(std::size_t capacity, int producers = 1)
        : capacity_(capacity ? capacity : 1), producers_(producers) {}

    BoundedQueue(BoundedQueue const&) = delete;
    BoundedQueue& operator=(BoundedQueue const&) = delete;

    // Waits for room; false once the queue was cancelled (the item is
    // dropped). `waited`, if given, tells whether the queue was full.
    bool Push(T item, bool* waited = nullptr) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (waited)
            *waited = !cancelled_ && items_.size() >= capacity_;
        notFull_.wait(lock, [&] { return cancelled_ || items_.size() < capacity_; });
        if (cancelled_)
            return false;
        items_.push_back(std::move(item));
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
        std::optional<T> item(std::move(items_.front()));
        items_.pop_front();
        notFull_.notify_one();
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
        std::deque<T> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
            dropped.swap(items_);
            notFull_.notify_all();
            notEmpty_.notify_all();
        }
    }

    // A producer is (or is about to be) waiting for room.
    bool Full() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size() >= capacity_;
    }

    bool Cancelled() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return cancelled_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable notFull_, notEmpty_;
    std::deque<T> items_;
    std::size_t const capacity_;
    int producers_;
    bool cancelled_ = false;
};

}  // namespace effectsff
