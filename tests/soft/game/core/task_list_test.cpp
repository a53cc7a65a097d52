// The task list: order by id, start delays, finishing, refusals and a failing callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/task.h"

namespace {
std::vector<std::string> g_calls;
int32_t record(task_node *n) {
  g_calls.push_back(n->name);
  return 0;
}
int32_t fail(task_node *n) {
  g_calls.push_back(n->name);
  return -1;
}
int32_t finish_self(task_node *n) {
  g_calls.push_back(n->name);
  task_finish(n);
  return 0;
}

class TaskList : public ::testing::Test {
 protected:
  void SetUp() override {
    task_list_init();
    g_calls.clear();
  }
};

TEST_F(TaskList, RunsInIdOrderWhateverTheRegistrationOrder) {
  ASSERT_TRUE(task_register("C", record, 0x5001));
  ASSERT_TRUE(task_register("A", record, 0x0001));
  ASSERT_TRUE(task_register("B", record, 0x3001));
  EXPECT_EQ(task_run_all(), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(TaskList, DelayedTaskFirstRunsInPassDelayPlusOne) {
  task_register_delayed("D", record, 0x2001, 90);
  for (int pass = 1; pass <= 90; ++pass) task_run_all();
  EXPECT_TRUE(g_calls.empty());
  task_run_all();
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(TaskList, FinishedTaskIsCalledOnceAndItsNodeComesBack) {
  int free_before = task_free_count();
  task_register("F", finish_self, 10);
  EXPECT_EQ(task_free_count(), free_before - 1);
  task_run_all();
  task_run_all();
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(task_free_count(), free_before);
  EXPECT_TRUE(task_register("G", record, 10));
}

TEST_F(TaskList, RefusesDuplicateAndOutOfRangeIds) {
  ASSERT_TRUE(task_register("A", record, 5));
  EXPECT_EQ(task_register("B", record, 5), nullptr);
  EXPECT_EQ(task_register("Z", record, 0), nullptr);
  EXPECT_EQ(task_register("T", record, kTaskIdTail), nullptr);
  task_run_all();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A"}));
}

TEST_F(TaskList, FailingCallbackStopsThePassForThisFrameOnly) {
  task_register("A", record, 1);
  task_register("X", fail, 2);
  task_register("B", record, 3);
  EXPECT_EQ(task_run_all(), -1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A", "X"}));
}

TEST_F(TaskList, PoolOf126FreeNodesThenNull) {
  int n = 0;
  while (task_register("N", record, 100 + n)) ++n;
  EXPECT_EQ(n, 126);
  EXPECT_EQ(task_free_count(), 0);
}
}  // namespace
