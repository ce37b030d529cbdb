// The queue between `apply`'s threads: order, the bound that holds a fast
// producer back, the end once every producer is done, and cancelling.
#include "Queue.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using effectsff::BoundedQueue;

TEST(BoundedQueue, KeepsOrderAndHoldsAFastProducerToItsCapacity) {
    BoundedQueue<int> queue(3);
    std::atomic<int> pushed{0};
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i) {
            ASSERT_TRUE(queue.Push(i));
            pushed.store(i + 1);
        }
        queue.Done();
    });
    std::vector<int> got;
    while (std::optional<int> item = queue.Pop()) {
        // At most the capacity ahead of the consumer, and the one pushing.
        EXPECT_LE(pushed.load() - int(got.size()), 4);
        got.push_back(*item);
    }
    producer.join();
    ASSERT_EQ(got.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(got[i], i);
}

// Bounded by the items' bytes: small ones up to the budget, one larger than
// the budget alone.
TEST(BoundedQueue, ABudgetOfBytesTakesSmallItemsUpToItAndALargeOneAlone) {
    BoundedQueue<std::size_t> queue(100, 1, [](std::size_t const& bytes) { return bytes; });
    bool waited = true;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(queue.Push(25, &waited));
        EXPECT_FALSE(waited);
    }
    EXPECT_TRUE(queue.Full());
    std::atomic<bool> pushing{false}, largeIn{false}, smallIn{false};
    std::thread producer([&] {
        bool w = false;
        pushing.store(true);
        queue.Push(1000, &w);
        EXPECT_TRUE(w);
        largeIn.store(true);
        queue.Push(25);
        smallIn.store(true);
        queue.Done();
    });
    // The pops start once the producer is at its push, so that it finds
    // the queue full.
    while (!pushing.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The large item waits until the queue is empty, however long that takes.
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(largeIn.load());
        EXPECT_EQ(queue.Pop(), std::optional<std::size_t>(25));
    }
    // Nothing joins it while it is queued. Checked after it is in, so that a
    // slow machine can only miss a fault here, never make one up.
    while (!largeIn.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(smallIn.load()) << "nothing joins a full queue";
    EXPECT_EQ(queue.Pop(), std::optional<std::size_t>(1000));
    EXPECT_EQ(queue.Pop(), std::optional<std::size_t>(25));
    EXPECT_EQ(queue.Pop(), std::nullopt);
    producer.join();
}

// With no room each item is handed over: its push returns once a consumer
// took it, and a producer may wait for a consumer before it makes an item.
// Full tells that a producer is held back either way.
TEST(BoundedQueue, HandingOverReturnsOnceTakenAndWaitsForDemand) {
    BoundedQueue<int> queue(0);
    auto until = [](auto done) {
        while (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::atomic<bool> returned{false};
    std::thread producer([&] {
        bool waited = false;
        EXPECT_TRUE(queue.Push(1, &waited));
        EXPECT_TRUE(waited) << "no consumer was waiting";
        returned.store(true);
        // Asks before making the next, and finds the consumer below waiting.
        EXPECT_TRUE(queue.AwaitConsumer());
        EXPECT_TRUE(queue.Push(2, &waited));
        EXPECT_FALSE(waited);
        queue.Done();
    });
    until([&] { return queue.Full(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load()) << "the push returned before its item was taken";
    EXPECT_EQ(queue.Pop(), std::optional<int>(1));
    until([&] { return returned.load(); });
    // The producer now awaits a consumer.
    until([&] { return queue.Full(); });
    EXPECT_EQ(queue.Pop(), std::optional<int>(2));
    EXPECT_EQ(queue.Pop(), std::nullopt);
    producer.join();

    // Cancelling frees both kinds of wait, with false.
    BoundedQueue<int> cancelled(0);
    std::thread pusher([&] { EXPECT_FALSE(cancelled.Push(3)); });
    std::thread asker([&] { EXPECT_FALSE(cancelled.AwaitConsumer()); });
    cancelled.Cancel();
    pusher.join();
    asker.join();
}

TEST(BoundedQueue, EndsOnlyOnceEveryProducerIsDone) {
    BoundedQueue<int> queue(2, 2);
    std::thread a([&] {
        for (int i = 0; i < 100; ++i)
            queue.Push(i);
        queue.Done();
    });
    std::thread b([&] {
        for (int i = 0; i < 100; ++i)
            queue.Push(1000 + i);
        queue.Done();
    });
    int count = 0, lastA = -1, lastB = 999;
    while (std::optional<int> item = queue.Pop()) {
        int& last = *item < 1000 ? lastA : lastB;
        EXPECT_GT(*item, last);  // each producer's order kept
        last = *item;
        ++count;
    }
    a.join();
    b.join();
    EXPECT_EQ(count, 200);
}

TEST(BoundedQueue, CancelWakesBothSidesAndDropsWhatWasQueued) {
    auto item = std::make_shared<int>(7);
    BoundedQueue<std::shared_ptr<int>> full(1);
    ASSERT_TRUE(full.Push(item));
    bool waited = false;
    std::thread producer([&] { EXPECT_FALSE(full.Push(item, &waited)); });
    BoundedQueue<int> empty(1);
    std::thread consumer([&] { EXPECT_FALSE(empty.Pop().has_value()); });
    // Both threads may or may not be waiting yet: cancelling covers either.
    full.Cancel();
    empty.Cancel();
    producer.join();
    consumer.join();
    EXPECT_TRUE(full.Cancelled());
    EXPECT_FALSE(full.Pop().has_value());
    EXPECT_EQ(item.use_count(), 1);  // the queued copy and the refused one are gone
    EXPECT_FALSE(full.Push(item));
}
