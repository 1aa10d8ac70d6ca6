#include "engine/net/CallbackThread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

// The desktop's SDK stand-ins rely on this: a batch runs whole, in order, on the worker (never on
// the caller's thread), a throwing callback does not stop the rest, and the batch comes back
// empty for reuse.
TEST(CallbackThread, RunsEachBatchInOrderOnItsWorkerPastAThrowingCallback) {
  CallbackThread worker;
  std::vector<int> ran;
  std::vector<std::thread::id> where;
  std::vector<std::function<void()>> batch;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3; ++i)
      batch.push_back([&, i] {
        ran.push_back(i);
        where.push_back(std::this_thread::get_id());
      });
    batch.insert(batch.begin() + 1, [] { throw std::runtime_error("callback failed on purpose"); });
    batch.push_back(nullptr);
    worker.RunBatch(batch);
    EXPECT_TRUE(batch.empty());
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 0, 1, 2}));
  ASSERT_EQ(where.size(), 6u);
  for (std::thread::id id : where) {
    EXPECT_EQ(id, worker.id());
    EXPECT_NE(id, std::this_thread::get_id());
  }
}
