#include "base/threads/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vorlacue {
namespace {

// Pieces made out of order, some slowly, are handed on in order, each once, and never made
// into a slot before the piece that held it was handed on; on one thread and on several.
TEST(OrderedWork, HandsEveryPieceOnInOrderWithinItsWindow) {
    for (unsigned helpers : {0u, 1u, 3u, 7u}) {
        OrderedWork work(helpers);
        for (std::size_t ahead : {1u, 2u, 5u, 16u}) {
            constexpr std::size_t kCount = 500;
            std::vector<std::atomic<int>> made(kCount);
            std::vector<std::size_t> slots(ahead, 0);
            std::atomic<std::size_t> handedOn{0};
            std::atomic<bool> outOfWindow{false};
            std::vector<std::size_t> order;
            ASSERT_TRUE(work.run(
                kCount, ahead,
                [&](std::size_t i) {
                    if (i >= handedOn.load() + ahead) {
                        outOfWindow = true;
                    }
                    if (i % 7 == 3) {
                        std::this_thread::yield();
                    }
                    slots[i % ahead] = i;
                    ++made[i];
                },
                [&](std::size_t i) {
                    EXPECT_EQ(slots[i % ahead], i);
                    order.push_back(i);
                    handedOn = i + 1;
                    return true;
                }));
            ASSERT_EQ(order.size(), kCount) << helpers << " helpers, " << ahead << " ahead";
            for (std::size_t i = 0; i < kCount; ++i) {
                ASSERT_EQ(order[i], i);
                ASSERT_EQ(made[i].load(), 1);
            }
            EXPECT_FALSE(outOfWindow.load());
        }
    }
}

// A refusal or an exception while handing on stops the job: no piece past the window is
// made, the call returns only once the helpers are done, and the helpers take the next job.
TEST(OrderedWork, StopsWhereHandingOnFails) {
    OrderedWork work(4);
    for (int round = 0; round < 50; ++round) {
        std::atomic<std::size_t> highest{0};
        const auto make = [&](std::size_t i) {
            std::size_t seen = highest.load();
            while (i > seen && !highest.compare_exchange_weak(seen, i)) {
            }
        };
        const std::size_t stopAt = static_cast<std::size_t>(round) * 3;
        EXPECT_FALSE(work.run(1000, 4, make, [&](std::size_t i) { return i < stopAt; }));
        EXPECT_LT(highest.load(), stopAt + 4);
        highest = 0;
        EXPECT_THROW(work.run(1000, 4, make,
                              [&](std::size_t i) -> bool {
                                  if (i == stopAt) {
                                      throw std::runtime_error("refused");
                                  }
                                  return true;
                              }),
                     std::runtime_error);
        EXPECT_LT(highest.load(), stopAt + 4);
    }
    std::size_t handed = 0;
    EXPECT_TRUE(work.run(
        100, 3, [](std::size_t) {}, [&](std::size_t) { return ++handed > 0; }));
    EXPECT_EQ(handed, 100u);
}

}  // namespace
}  // namespace vorlacue
