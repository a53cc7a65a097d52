// The open-file table and its asynchronous reads.
#include "core/file_table.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/thread_table.h"
#include "platform/os/clock.h"
#include "platform/os/drives.h"
#include "platform/os/file_commit.h"

namespace {
struct file_slot {
  std::atomic<FILE *> stream{nullptr};
  char path[64] = {};
  char mode[8] = {};
  std::atomic<int32_t> state{kFileFree};
  std::atomic<int32_t> word{0};
  std::atomic<int32_t> reading{0};  // 1 while a reader may be inside fread on the stream
  worker_thread *reader = nullptr;
};
file_slot g_slots[kFileSlots];

// The read request a worker carries in its user buffer.
struct read_request {
  uint64_t element_size;
  uint64_t count;
};

int find_slot(FILE *stream) {
  if (!stream) return -1;
  for (int i = 0; i < kFileSlots; ++i)
    if (g_slots[i].state.load(std::memory_order_acquire) != kFileFree &&
        g_slots[i].stream.load(std::memory_order_acquire) == stream)
      return i;
  return -1;
}

void copy_text(char *dst, size_t cap, const char *src) {
  size_t n = std::strlen(src);
  if (n >= cap) n = cap - 1;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

int read_entry(worker_thread *self, void *destination) {
  const int slot = self->user_index;
  read_request req;
  std::memcpy(&req, self->user_buffer, sizeof req);
  file_slot &s = g_slots[slot];
  // A close marks the slot closing and then waits while `reading` is set, so the stream is never
  // closed under the read (both sides use sequentially consistent order).
  s.reading.store(1);
  for (;;) {
    int32_t st = s.state.load();
    if (st == kFileFree || st == kFileClosing) {  // closed before the read began
      s.reading.store(0);
      thread_mark_finished(self);
      return 0;
    }
    if (st == kFileOpen) break;
    os_sleep_ms(0);
  }
  FILE *f = s.stream.load(std::memory_order_acquire);
  size_t got = std::fread(destination, req.element_size, req.count, f);
  s.reading.store(0);
  if (got >= req.count) {
    s.state.exchange(kFileReadDone, std::memory_order_acq_rel);
    thread_sleep(self, 5);
  } else {
    s.state.exchange(kFileReadFailed, std::memory_order_acq_rel);
  }
  thread_mark_finished(self);
  return 0;
}
}  // namespace

FILE *file_open(const char *path, const char *mode) {
  if (!path || !mode) {
    fatal_halt(5, 1000, 0);
    return nullptr;
  }
  int slot = -1;
  for (int i = 0; i < kFileSlots && slot < 0; ++i)
    if (g_slots[i].state.load(std::memory_order_acquire) == kFileFree) slot = i;
  if (slot < 0) {
    sys_log("file_open: no free slot for %s\n", path);
    fatal_halt(5, 1000, 0);
    return nullptr;
  }
  FILE *f = os_fopen_regular(os_host_path(path).c_str(), mode);
  if (!f) {
    sys_log("file_open: cannot open %s\n", path);
    fatal_halt(5, 1000, 0);
    return nullptr;
  }
  file_slot &s = g_slots[slot];
  s.stream.store(f, std::memory_order_release);
  copy_text(s.path, sizeof s.path, path);
  copy_text(s.mode, sizeof s.mode, mode);
  s.word.store(0, std::memory_order_relaxed);
  s.state.exchange(kFileOpen, std::memory_order_acq_rel);
  return f;
}

int file_close(FILE *stream) {
  if (!stream) return -1;
  int slot = find_slot(stream);
  if (slot < 0) {
    fatal_halt(5, 1000, 4);
    return -1;
  }
  file_slot &s = g_slots[slot];
  s.state.store(kFileClosing);
  while (s.reading.load()) os_sleep_ms(1);  // a read in flight ends first
  int r = std::fclose(stream) == 0 ? 0 : -1;
  s.stream.store(nullptr, std::memory_order_release);
  s.path[0] = 0;
  s.mode[0] = 0;
  s.state.exchange(kFileFree, std::memory_order_acq_rel);
  return r;
}

void file_close_all() {
  for (int i = 0; i < kFileSlots; ++i)
    if (g_slots[i].state.load(std::memory_order_acquire) != kFileFree)
      file_close(g_slots[i].stream.load(std::memory_order_acquire));
}

int64_t file_get_length(FILE *stream) { return os_file_length(stream); }

int file_read_async(void *destination, size_t element_size, size_t count, FILE *stream) {
  int slot = find_slot(stream);
  if (slot < 0) return -1;
  file_slot &s = g_slots[slot];
  s.state.exchange(kFileOpen, std::memory_order_acq_rel);
  s.word.store(0, std::memory_order_relaxed);
  worker_thread *w = thread_create_arg(read_entry, "FILE READ", 4, destination);
  if (!w) {
    sys_log("file_read_async: no worker for %s\n", s.path);
    return -1;
  }
  s.reader = w;
  w->user_index = slot;
  read_request req{element_size, count};
  static_assert(sizeof req <= sizeof w->user_buffer);
  std::memcpy(w->user_buffer, &req, sizeof req);
  w->start();
  return slot;
}

int file_poll_read(int slot) {
  switch (file_slot_state(slot)) {
    case kFileReadDone: return 1;
    case kFileOpen: return 0;
    default: return -1;
  }
}

int32_t file_slot_state(int slot) {
  if (slot < 0 || slot >= kFileSlots) return -1;
  return g_slots[slot].state.load(std::memory_order_acquire);
}

const char *file_slot_path(int slot) {
  if (slot < 0 || slot >= kFileSlots) return "";
  return g_slots[slot].path;
}

int file_get_mtime(const char *path, uint32_t *out_time) {
  if (!path) return 0;
  std::error_code ec;
  std::filesystem::path p = os_host_path(path);
  if (!std::filesystem::is_regular_file(p, ec) || ec) return 0;
  auto t = std::filesystem::last_write_time(p, ec);
  if (ec) return 0;
  auto sys = std::chrono::file_clock::to_sys(t);
  int64_t secs = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
  if (out_time) *out_time = static_cast<uint32_t>(secs);
  return 1;
}

file_listing *file_list_dir(const char *directory, int *error) {
  if (error) *error = 0;
  // The search pattern: the folder with one separator; a trailing backslash is no separator when
  // it is the second byte of a Shift-JIS double-byte character.
  std::string dir = directory ? directory : "";
  if (!dir.empty()) {
    bool ends_sep = false;
    if (dir.back() == '\\') {
      size_t i = 0;
      while (i < dir.size()) {
        unsigned char c = static_cast<unsigned char>(dir[i]);
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (lead && i + 1 < dir.size()) {
          i += 2;
          ends_sep = false;
        } else {
          ends_sep = c == '\\';
          i += 1;
        }
      }
    }
    if (!ends_sep) dir += '\\';
  }
  std::string host = dir.empty() ? std::string(".") : os_host_path(dir.c_str());
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(host, ec);
  if (ec) {
    if (error) *error = ec.value();
    return nullptr;
  }
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  if (ec) {
    if (error) *error = ec.value();
    return nullptr;
  }
  auto *list = static_cast<file_listing *>(std::malloc(sizeof(file_listing)));
  if (!list) return nullptr;
  list->count = static_cast<int32_t>(names.size());
  list->names = static_cast<char **>(std::malloc(sizeof(char *) * names.size()));
  if (!list->names) {
    std::free(list);
    return nullptr;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    list->names[i] = static_cast<char *>(std::malloc(names[i].size() + 1));
    if (list->names[i]) std::memcpy(list->names[i], names[i].c_str(), names[i].size() + 1);
  }
  return list;
}

void file_free_list(file_listing *list) {
  if (!list) return;
  for (int32_t i = list->count - 1; i >= 0; --i) std::free(list->names[i]);
  std::free(list->names);
  std::free(list);
}
