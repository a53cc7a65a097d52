// Helpers of the online client's tests: a case in a child process of its own (the library and the
// client start once per process), and waiting for a condition.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

// Runs body in a forked child (ended after 200 s); `before_exit` runs there after it.
inline void isolated(const std::function<void()> &body, const std::function<void()> &before_exit = {}) {
  std::fflush(stdout);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(200);
    body();
    if (before_exit) before_exit();
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int st = 0;
  while (waitpid(pid, &st, 0) < 0) {
  }
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the test's child process failed";
}

inline bool wait_until(const std::function<bool()> &pred, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}
