// Host threads with names, events, mutexes, and the single-instance lock.
#pragma once
#include <cstdint>
#include <string>

struct os_thread;
// Starts fn(arg) on a new thread named `name` (the host shows at most 15 characters). Null on failure.
// When `publish` is given, the handle is stored there before the thread runs, so fn can read it.
os_thread *os_thread_start(void (*fn)(void *), void *arg, const char *name, os_thread **publish = nullptr);
// Joins and frees the thread. Call once.
void os_thread_join(os_thread *t);
// Waits until the thread's function has returned or the deadline (os_ms value) passed; true when it has.
bool os_thread_wait_until(os_thread *t, uint32_t deadline_ms);
bool os_thread_done(os_thread *t);
uint32_t os_thread_id(os_thread *t);
uint32_t os_current_thread_id();

// Process-wide exclusive lock named `name` (a lock file in the state folder, flock). 1 when this
// process now holds it; 0 when another process does; -1 when the lock file cannot be opened or
// locked (the state folder is missing, read-only or a plain file), with the reason in *why. Held
// until os_instance_unlock or exit.
int os_instance_lock(const char *name, std::string *why);
void os_instance_unlock();

// Ends the process at once with `code`, without static destructors; stdout is flushed first.
[[noreturn]] void os_exit_now(int code);
