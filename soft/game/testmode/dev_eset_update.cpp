// ESET_UPDATE: brings the local enemy-set and camera-path files up to date from the design share,
// one file a frame, then reloads the enemy-set pack.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/file_table.h"
#include "core/log.h"
#include "gfx/load.h"
#include "testmode/dev_tools.h"
#include "testmode/test_mode_local.h"

namespace {

// Copies files whose source is newer than the local copy, in one pass for eset and one for path,
// then calls a reload hook. Three nested state machines share g_up: the page run steps the
// updater, which sets up the directories of a pass and steps the copier. Init must run before each
// new visit, because the final page state is not reset by run. An unset required variable stops
// the work, is shown by name and skips the reload.
constexpr int kRingLines = 10, kLineBytes = 100, kPathBytes = 260;

// States are 0 to list, 1 to copy and 2 to free. The copier owns the list from state 0 until it is
// freed in state 2 or by init.
struct copier {
  int32_t state;
  file_listing *list;
  int32_t file_index;
};

struct updater {
  int32_t page_state;
  int32_t state, pass;
  copier copy;
  char source[kPathBytes], destination[kPathBytes];
  // Holds the last ten messages. The eleventh goes back to slot 0, so after ten the lines on
  // screen are no longer in order of age.
  char ring[kRingLines][kLineBytes];
  int32_t copies;
  const char *missing;  // the variable that is not set, or null
} g_up;

// dir + "/" + name into out; false (logged) when it does not fit.
bool join(char *out, const char *dir, const char *name) {
  // snprintf returns the full length even when it cuts the text, so 259 fits with its terminator
  // and 260 does not.
  const int n = std::snprintf(out, kPathBytes, "%s/%s", dir, name);
  if (n < 0 || n >= kPathBytes) {
    sys_log("ESET_UPDATE: path too long: %s/%s\n", dir, name);
    return false;
  }
  return true;
}

void note(const char *name, bool failed) {
  std::snprintf(g_up.ring[g_up.copies % kRingLines], kLineBytes, "%s%s", name, failed ? " FAILED" : "");
}

bool copy_one(const char *from, const char *to) {
  std::error_code ec;
  // The error_code form reports a failed copy through ec instead of throwing.
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) sys_log("ESET_UPDATE: copying %s failed: %s\n", from, ec.message().c_str());
  return !ec;
}

// 1 when the pass's directory is done.
int copier_step() {
  copier &c = g_up.copy;
  switch (c.state) {
    case 0:
      // A missing source directory lists nothing: the pass ends without copying.
      c.list = file_list_dir(g_up.source, nullptr);
      if (!c.list) return 1;
      c.file_index = 0;
      // An empty list still goes to state 2, so that it is freed.
      c.state = c.list->count > 0 ? 1 : 2;
      return 0;
    case 1:
      while (c.file_index < c.list->count) {
        // The index moves on before the copy, so a file that fails is not tried again in this
        // pass.
        const char *name = c.list->names[c.file_index++];
        char from[kPathBytes], to[kPathBytes];
        uint32_t src_time = 0, dst_time = 0;
        const bool paths = join(from, g_up.source, name) && join(to, g_up.destination, name);
        // A file is copied when its local time cannot be read or is strictly older. Equal times
        // are skipped, and so is a name whose path does not fit.
        const bool newer = paths && file_get_mtime(from, &src_time) &&
                           (!file_get_mtime(to, &dst_time) || dst_time < src_time);
        if (newer) {
          // The message must be stored before the counter rises, since the counter picks its slot.
          // Failed copies are counted too.
          note(name, !copy_one(from, to));
          g_up.copies++;
          if (c.file_index >= c.list->count) c.state = 2;
          return 0;  // one copy a frame
        }
      }
      c.state = 2;
      return 0;
    default:
      file_free_list(c.list);
      // Cleared so that init cannot free the same list again.
      c.list = nullptr;
      return 1;
  }
}

// The pass's directories; false when a variable is not set.
bool set_up_pass() {
  // The share name is optional and becomes an empty path segment when unset. The other two must be
  // set and not empty, and only the first one missing is named.
  const char *design = std::getenv("HB_DESIGN_DIR"), *local = std::getenv("HB_DESIGN_LOCAL_DIR");
  const char *share = std::getenv("HB_DESIGN_SHARE");
  if (!design || !*design) g_up.missing = "HB_DESIGN_DIR";
  else if (!local || !*local) g_up.missing = "HB_DESIGN_LOCAL_DIR";
  if (g_up.missing) return false;
  const char *leaf = g_up.pass == 0 ? "eset" : "path";
  const int a = std::snprintf(g_up.source, kPathBytes, "%s/shared/%s/bin/%s", design, share ? share : "", leaf);
  const int b = std::snprintf(g_up.destination, kPathBytes, "%s/%s", local, leaf);
  if (a < 0 || a >= kPathBytes || b < 0 || b >= kPathBytes) {
    sys_log("ESET_UPDATE: design or local directory too long\n");
    g_up.source[0] = 0;  // lists nothing
  }
  return true;
}

// 1 when both passes are done.
int updater_step() {
  switch (g_up.state) {
    case 0:
      g_up.pass = 0;
      g_up.copies = 0;
      g_up.missing = nullptr;
      g_up.state = 1;
      return 0;
    case 1:
      if (!set_up_pass()) {
        g_up.state = 3;
        return 1;
      }
      g_up.copy = copier{};
      g_up.state = 2;
      [[fallthrough]];
    case 2:
      // Pass 0 becomes 1 and returns to directory setup; pass 1 becomes 2 and ends the work, which
      // is reported on the next call.
      if (copier_step()) g_up.state = ++g_up.pass < 2 ? 1 : 3;
      return 0;
    default:
      return 1;
  }
}

void (*g_reload)() = load_reload_eset_pack;

}  // namespace

void dev_eset_update_init() {
  // Must come before the overwrite below, or a list left from an interrupted pass would leak.
  file_free_list(g_up.copy.list);
  g_up = updater{};
}

int32_t dev_eset_update_run() {
  switch (g_up.page_state) {
    case 0:
      g_up.state = 0;
      g_up.page_state = 1;
      return 0;
    case 1: {
      if (updater_step()) g_up.page_state = 2;
      tm_cell(30, 10, kTmWhite, "eset data updating...");
      if (g_up.missing) tm_cell(30, 11, kTmRed, "%s NOT SET", g_up.missing);
      const int lines = g_up.copies < kRingLines ? g_up.copies : kRingLines;
      for (int i = 0; i < lines; i++) tm_cell(30, 11 + i, kTmWhite, "update %s", g_up.ring[i]);
      return 0;
    }
    default:
      // The reload runs even when no file needed copying.
      if (!g_up.missing) g_reload();
      tm_cell(30, 22, kTmWhite, "eset data updating...");
      if (g_up.missing) tm_cell(30, 11, kTmRed, "%s NOT SET", g_up.missing);
      return 1;
  }
}

const dev_menu_entry kDevEsetUpdatePage = {"ESET_UPDATE", dev_eset_update_init, dev_eset_update_run, nullptr};

int dev_eset_update_copies() { return g_up.copies; }
// Passing null restores the default reload function.
void dev_eset_update_set_reload(void (*reload)()) { g_reload = reload ? reload : load_reload_eset_pack; }
