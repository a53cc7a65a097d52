// ROM CHECK: the installed data files against the cabinet file list, file by file, by existence
// and CRC, on the worker "ROM FILE CHECK" under the lock "HD FILE CHK". The screen reads the
// progress and the drives' results, which the worker keeps in atomics.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/fatal.h"
#include "core/main_loop.h"
#include "core/sema.h"
#include "core/thread_table.h"
#include "gfx/text.h"
#include "netpatch/crc16.h"
#include "netpatch/flst.h"
#include "platform/os/clock.h"
#include "platform/os/drives.h"
#include "platform/os/file_commit.h"
#include "testmode/test_checks.h"
#include "testmode/test_mode_local.h"

namespace {

constexpr const char *kListFile = "E:\\J42\\J42_latest.flst";
constexpr const char *kDriveNames[3] = {"D:", "E:", "F:"};
constexpr const char *kRoots[3] = {"D:\\J42\\root\\", "E:\\J42\\J42\\", "F:\\J42\\J42\\"};
constexpr int kMaxCount = 100000;
constexpr size_t kFirstBuffer = 1048576;

enum { kStart = 0, kReadTest = 1, kRunning = 2, kClose = 4, kAborted = 5 };
enum { kNotDone = 0, kGood = 1, kBad = 2, kAbortedDrive = 4 };

// The worker's walk over one drive; touched by the worker only.
struct walk_record {
  int last_progress;
  int walk_state;
  std::FILE *list;
  int64_t line_limit;
  int64_t lines_done;
  char root[64];
  rom_line_result line;
};

struct rom_check_screen {
  int32_t state;
  int32_t abort_frames;
  int32_t test_held;
  int32_t driver_step;
  int32_t thread_step;  // worker side
  int32_t drive;        // worker side
  int32_t finished;     // the driver reported the end
  std::atomic<int64_t> done, total;
  std::atomic<int32_t> abort_requests;
  std::atomic<int32_t> drive_count;
  std::atomic<int32_t> drive_result[3];
  std::atomic<int32_t> done_flag;
  int32_t total_counted;  // worker side: the count line of the first drive was added
  walk_record walk;
  worker_thread *thread;
  named_sema lock_record;
  named_sema *lock;
};
rom_check_screen g;

bool is_sep(char c) { return c == '/' || c == '\\'; }

// The part of a list path after its second model-code folder ("...\J42\...\J42\part"); "" when
// the path has none.
const char *part_after_model_folders(const char *path) {
  for (const char *p = path; *p; ++p) {
    if (!is_sep(*p) || std::strncmp(p + 1, "J42", 3) != 0) continue;
    const char *q = p + 4;
    while (*q && !is_sep(*q)) ++q;
    if (!*q || std::strncmp(q + 1, "J42", 3) != 0) return "";
    const char *r = q + 4;
    while (*r && !is_sep(*r)) ++r;
    return *r ? r + 1 : "";
  }
  return "";
}

// Whether a piece joined below a root stays there: no leading separator, no drive, no "..".
bool stays_below(const char *s) {
  if (is_sep(s[0]) || std::strchr(s, ':')) return false;
  for (const char *p = s; *p;) {
    const char *e = p;
    while (*e && !is_sep(*e)) ++e;
    if (e - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *e ? e + 1 : e;
  }
  return true;
}

void clear_walk() {
  std::memset(&g.walk, 0, sizeof g.walk);
  g.walk.line_limit = 0xEFFFFFFF;
}

// Reads one list line of at most 255 characters (its line end removed). 0 a line (empty at the
// end of the file), -1 a longer line.
int read_line(std::FILE *f, char out[256]) {
  char buf[258];
  if (!std::fgets(buf, sizeof buf, f)) {
    out[0] = '\0';
    return 0;
  }
  size_t n = std::strlen(buf);
  const bool ended = n > 0 && buf[n - 1] == '\n';
  if (ended) buf[--n] = '\0';
  if (n > 0 && buf[n - 1] == '\r') buf[--n] = '\0';
  if (n > 255) return -1;
  std::memcpy(out, buf, n + 1);
  return 0;
}

// One step of the walk over drive d; true when the drive is finished (its result stored).
bool drive_walk(int d) {
  walk_record &w = g.walk;
  int verdict = 0;  // 1 good, 2 bad
  switch (w.walk_state) {
    case 0:
      clear_walk();
      w.walk_state = 1;
      break;
    case 1:
      std::snprintf(w.root, sizeof w.root, "%s", kRoots[d]);
      w.walk_state = 5;
      break;
    case 5:
      w.list = os_fopen_regular(os_host_path(kListFile).c_str(), "r");
      if (w.list) w.walk_state = 7;
      else verdict = kBad;
      break;
    case 7: {
      char text[256];
      int r = kRomLineBad;
      if (read_line(w.list, text) == 0) r = rom_check_line(text, w.root, &w.line);
      if (r == kRomLineCount) {
        w.line_limit = w.line.count;
        if (!g.total_counted) {
          g.total_counted = 1;
          g.total.fetch_add(static_cast<int64_t>(w.line.count) * g.drive_count.load());
        }
      }
      if (r == kRomLineFine || r == kRomLineCount || r == kRomLineComment) w.walk_state = 8;
      else verdict = kBad;
      break;
    }
    case 8:
      ++w.lines_done;
      if (w.lines_done < w.line_limit) {
        std::memset(&w.line, 0, sizeof w.line);
        w.walk_state = 7;
      } else {
        w.walk_state = 11;
      }
      break;
    default:  // 11
      verdict = kGood;
      break;
  }
  const int64_t progress = w.lines_done - w.last_progress;
  if (progress > 0) {
    g.done.fetch_add(progress);
    w.last_progress = static_cast<int>(w.lines_done);
  }
  if (verdict == 0 && g.abort_requests.load() != 0) w.walk_state = 11;
  if (verdict == 0) return false;
  if (w.list) std::fclose(w.list);
  w.list = nullptr;
  const bool aborted = g.abort_requests.load() != 0;
  g.drive_result[d].store(verdict == kGood ? (aborted ? kAbortedDrive : kGood) : kBad);
  return true;
}

// One step of the worker; true at the end.
bool thread_step() {
  switch (g.thread_step) {
    case 0:
      clear_walk();
      g.drive_count.store(g.test_held == 1 ? 3 : 1);
      g.thread_step = 1;
      return false;
    case 1:
      clear_walk();
      g.thread_step = 2;
      return false;
    case 2:
      if (drive_walk(g.drive)) g.thread_step = 3;
      return false;
    case 3:
      ++g.drive;
      g.thread_step = g.drive < g.drive_count.load() ? 1 : 4;
      return false;
    default:
      return true;
  }
}

int worker(worker_thread *self, void *) {
  for (bool end = false; !end;) {
    sema_wait(g.lock, kWaitInfinite);
    if (sys_get_exit_request()) g.abort_requests.fetch_add(1);  // the program is closing
    end = thread_step();
    sema_release(g.lock, 1, nullptr);
    std::this_thread::yield();
  }
  // Only now, the lock given back: the screen destroys it once it sees the flag.
  g.done_flag.store(1);
  thread_mark_finished(self);
  return 0;
}

// The screen's side; true when the check has ended.
bool driver_step() {
  switch (g.driver_step) {
    case 0:
      g.lock = sema_create(1, 1, "HD FILE CHK", &g.lock_record);
      if (!g.lock) {
        fatal_halt_sub(0);
        fatal_halt(5, 1020, 0);
        g.state = kClose;
        return false;
      }
      g.thread = thread_create_arg(worker, "ROM FILE CHECK", 4, nullptr);
      if (!g.thread) {  // no worker: nothing was checked
        sema_destroy(g.lock);
        g.lock = nullptr;
        g.drive_count.store(g.test_held == 1 ? 3 : 1);
        g.driver_step = 3;
        return false;
      }
      g.thread->start();
      g.driver_step = 1;
      return false;
    case 1:
      if (g.done_flag.load()) g.driver_step = 2;
      return false;
    case 2:
      if (!g.thread->finished.load()) return false;  // its last moment: marking itself finished
      sema_destroy(g.lock);
      g.lock = nullptr;
      thread_reap();  // the worker's host thread joined, its slot free
      g.thread = nullptr;
      g.driver_step = 3;
      return false;
    default:
      return true;
  }
}

void draw() {
  tm_at(1, text_align_hcentre, kTmWhite, 320, 48, "%s", "ROM CHECK");
  const int drives = g.drive_count.load();
  for (int i = 0; i < drives && i < 3; ++i) {
    const int y = 160 + 24 * i;
    tm_at(1, text_align_right, kTmWhite, 200, y, "HD %s", kDriveNames[i]);
    const int r = g.drive_result[i].load();
    if (r == kGood) tm_at(1, 0, kTmGreen, 200, y, "%s", "OK");
    else if (r == kBad) tm_at(1, 0, kTmRed, 200, y, "%s", "BAD");
    else tm_at(1, 0, kTmWhite, 200, y, "%s", "----");
  }
  const int64_t total = g.total.load();
  const double ratio = total > 0 ? static_cast<double>(g.done.load()) / static_cast<double>(total) : 0.0;
  tm_draw().outline(320, 320, 362, 26, kTmWhite, 1);
  const int d = static_cast<int>(ratio * 360);
  tm_draw().fill_rect(140, 308, static_cast<float>(140 + d + 1), 308 + 25, ratio >= 1 ? kTmGreen : 0xFF444444u, 1, 6);
  tm_at(1, text_align_hcentre, kTmWhite, 524, 312, "%3.0f%%", ratio * 100);
}

}  // namespace

int rom_check_full_path(const char *root, const char *entry_path, const char *name, char *out, int size) {
  // The two pieces are checked joined: "a/." and "./b" each stay below, "a/../b" does not.
  const std::string below = std::string(part_after_model_folders(entry_path)) + name;
  if (!stays_below(below.c_str()) || !*name) return -1;
  const int n = std::snprintf(out, static_cast<size_t>(size), "%s%s", root, below.c_str());
  return n >= 0 && n < size ? 0 : -1;
}

int rom_check_line(const char *line, const char *root, rom_line_result *out) {
  std::memset(out, 0, sizeof *out);
  if (std::strlen(line) > 255) return out->code = kRomLineBad;
  int a = 0, b = 0;
  const int kind = np_parse_flst(out->path, out->name, &a, &b, line);
  if (kind == NP_FLST_COMMENT) return out->code = kRomLineComment;
  if (kind == NP_FLST_COUNT) {
    if (a < 1 || a > kMaxCount) return out->code = kRomLineBad;
    out->count = a;
    return out->code = kRomLineCount;
  }
  if (kind != NP_FLST_FILE) return out->code = kRomLineBad;
  out->size = a;
  out->crc = static_cast<uint16_t>(b);
  if (rom_check_full_path(root, out->path, out->name, out->full_path, sizeof out->full_path) != 0)
    return out->code = kRomLineBad;
  const std::string host = os_host_path(out->full_path);
  std::FILE *f = os_fopen_regular(host.c_str(), "rb");
  if (!f) return out->code = kRomLineMissing;
  std::fclose(f);
  uint16_t crc = 0;
  size_t chunk = kFirstBuffer;
  while (chunk > 0 && netpatch_crc16_calc_file_alloc(&crc, host.c_str(), chunk) != 0) chunk /= 2;
  if (chunk == 0) return out->code = kRomLineMissing;
  out->computed = crc;
  return out->code = crc == out->crc ? kRomLineFine : kRomLineCrc;
}

void rom_check_init() {
  // A worker still checking (the screen was left by the program, not by the operator) is ended
  // before its record is cleared.
  if (g.thread && g.driver_step <= 2) {
    g.abort_requests.fetch_add(1);
    for (int i = 0; i < 10000 && !g.thread->finished.load(); ++i) os_sleep_real_ms(1);
    thread_reap();
  }
  if (g.lock) sema_destroy(g.lock);
  g.state = kStart;
  g.abort_frames = g.test_held = g.driver_step = g.thread_step = g.drive = g.finished = 0;
  g.done.store(0);
  g.total.store(0);
  g.abort_requests.store(0);
  g.drive_count.store(0);
  for (auto &r : g.drive_result) r.store(kNotDone);
  g.done_flag.store(0);
  g.total_counted = 0;
  clear_walk();
  g.thread = nullptr;
  g.lock = nullptr;
}

int32_t rom_check_run() {
  const bool first = g.state == kStart;  // the menu's own press opened the screen
  switch (g.state) {
    case kStart:
      g.abort_frames = 0;
      [[fallthrough]];
    case kReadTest:
      g.test_held = tm_in().test_down() ? 1 : 0;
      g.state = kRunning;
      [[fallthrough]];
    case kRunning:
      if (!g.finished && driver_step()) {
        if (g.abort_requests.load() != 0) g.state = kAborted;
        else g.finished = 1;
      }
      break;
    case kClose:
      return 1;
    case kAborted:
      if (++g.abort_frames >= 30) return 1;
      break;
    default:
      break;
  }
  if (g.state == kClose) return 1;
  draw();
  const bool running = !g.finished;
  test_draw_help(0, running ? 9 : 3);
  if (!first && (tm_in().switch_pressed(0) || tm_in().service_pressed() || tm_in().key_pressed(kVkLControl))) {
    if (g.finished) g.state = kClose;
    else if (g.state == kRunning) g.abort_requests.fetch_add(1);
  }
  if (g.abort_requests.load() != 0) test_msg_aborted();
  return 0;
}

int rom_check_is_finished() { return g.finished || g.state == kAborted; }
