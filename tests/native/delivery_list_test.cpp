#include "simulator/model/delivery_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using tolvexsim::model::DeliveryList;
using Target = std::function<void()>*;

// A target that removes a later registration of the same batch (a client
// whose callback releases another object registered on the same camera)
// must neither wait for its own thread nor see the removed one called.
TEST(DeliveryList, ATargetMayRemoveALaterRegistrationOfItsOwnBatch) {
    DeliveryList<Target> list;
    int second_calls = 0;
    std::function<void()> second = [&] { ++second_calls; };
    std::function<void()> first = [&] { EXPECT_TRUE(list.remove(2)); };
    ASSERT_TRUE(list.add(1, &first));
    ASSERT_TRUE(list.add(2, &second));

    std::atomic<bool> done{false};
    std::thread delivering([&] {
        list.deliver([](Target t) { (*t)(); });
        done = true;
    });
    for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(done) << "the removal waited for its own thread";
    delivering.join();
    EXPECT_EQ(second_calls, 0);
}

// A removal on another thread returns only once the delivery through that
// registration has finished.
TEST(DeliveryList, ARemovalElsewhereWaitsForTheRunningDelivery) {
    DeliveryList<Target> list;
    std::atomic<bool> entered{false}, finished{false};
    std::function<void()> slow = [&] {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        finished = true;
    };
    ASSERT_TRUE(list.add(1, &slow));
    std::thread delivering([&] { list.deliver([](Target t) { (*t)(); }); });
    while (!entered) std::this_thread::yield();
    EXPECT_TRUE(list.remove(1));
    EXPECT_TRUE(finished);
    delivering.join();
}

}  // namespace
