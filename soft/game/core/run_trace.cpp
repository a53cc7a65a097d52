// Traces of a whole run: frame work by task, pool counts, boss part points, cards and online.
#include "core/run_trace.h"

#include <cstdio>
#include <cstring>

#include "core/file_table.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "core/sema.h"
#include "core/task.h"
#include "core/thread_table.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/load.h"
#include "gfx/math.h"
#include "gfx/object.h"
#include "gfx/text_sysfont.h"
#include "platform/os/clock.h"
#include "platform/os/memory.h"
#include "platform/os/settings.h"
#include "stage/actor.h"
#include "stage/enemy_set.h"
#include "stage/projectile.h"

namespace {
int g_frames = -1, g_flow = -1;

bool flow_on() {
  if (g_flow < 0) g_flow = os_setting_int("HB_TRACE_FLOW", 0, 0, 1) != 0;
  return g_flow != 0;
}

int64_t to_us(int64_t ticks) {
  const int64_t f = os_perf_frequency();
  return f > 0 ? ticks * 1000000 / f : 0;
}

// Last values of the online statuses, by the literal naming them.
struct online_value {
  const char *what;
  int value;
};
online_value g_online[16];
int g_online_count = 0;
}  // namespace

int trace_frames_on() {
  if (g_frames < 0) g_frames = os_setting_int("HB_TRACE_FRAMES", 0, 0, 1) != 0;
  return g_frames;
}

void trace_frame_work(uint32_t frame, int64_t work_ticks) {
  if (!trace_frames_on()) return;
  char line[1024];
  int at = std::snprintf(line, sizeof line, "FRAME f=%u work=%lld", frame, static_cast<long long>(to_us(work_ticks)));
  int n = 0;
  const task_time *t = task_last_times(&n);
  for (int i = 0; i < n && at > 0 && at < static_cast<int>(sizeof line) - 40; ++i)
    at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %s=%lld", t[i].name ? t[i].name : "?",
                        static_cast<long long>(to_us(t[i].ticks)));
  sys_log("%s\n", line);
}

void trace_memory_peak() {
  if (trace_frames_on()) sys_log("MEMORY peak %llu kB\n", static_cast<unsigned long long>(os_peak_rss_kb(false)));
}

pool_counts trace_read_pools() {
  pool_counts c{};
  c.objects = dlist_object_count - dlist_free_object_count();
  for (int k = 0; k < dlist_work_kinds; ++k) c.ext[k] = dlist_work_counts[k] - dlist_work_free_count(k);
  c.particles = dlist_particle_count - dlist_free_particle_count();
  c.models = obj_pool_size - obj_free_count();
  c.actors = actor_used_count();
  c.projectiles = proj_count_used();
  for (int s = 0; s < kFileSlots; ++s) c.files += file_slot_state(s) != kFileFree ? 1 : 0;
  c.threads = static_cast<int>(thread_live_count());
  c.semas = sema_named_count();
  c.string_textures = text_string_textures_used();
  c.arena = load_arena_used();
  c.heap = os_heap_in_use();
  return c;
}

void trace_format_pools(const pool_counts &c, char *out, size_t size) {
  std::snprintf(out, size,
                "objects=%d ext=%d,%d,%d particles=%d models=%d actors=%d projectiles=%d files=%d threads=%d "
                "semas=%d strtex=%d arena=%zu heap=%llu",
                c.objects, c.ext[0], c.ext[1], c.ext[2], c.particles, c.models, c.actors, c.projectiles, c.files,
                c.threads, c.semas, c.string_textures, c.arena, static_cast<unsigned long long>(c.heap));
}

void trace_pools() {
  if (!flow_on()) return;
  char line[384];
  trace_format_pools(trace_read_pools(), line, sizeof line);
  sys_log("POOLS f=%u %s\n", frame_get_count(), line);
}

void trace_boss_part(int part, int hit_points, const vec3 *world) {
  if (!stage_trace_on() || !world) return;
  int x = 0, y = 0;
  const int seen = gfx_world_to_screen(0, world, &x, &y);
  stage_trace("BOSS part %d hp %d at %d %d %d", part, hit_points, x, y, seen);
}

void trace_boss_event(const char *what, const char *label, int hit_points) {
  stage_trace("BOSS %s %s hp %d", what ? what : "?", label && *label ? label : "-", hit_points);
}

void trace_card(int slot, const char *op, int result) {
  if (flow_on()) sys_log("CARD slot %d %s %d\n", slot, op, result);
}

void trace_online(const char *what, int value) {
  if (!flow_on() || !what) return;
  for (int i = 0; i < g_online_count; ++i) {
    if (std::strcmp(g_online[i].what, what) != 0) continue;
    if (g_online[i].value == value) return;
    g_online[i].value = value;
    sys_log("ONLINE %s %d\n", what, value);
    return;
  }
  if (g_online_count < static_cast<int>(sizeof g_online / sizeof g_online[0])) g_online[g_online_count++] = {what, value};
  sys_log("ONLINE %s %d\n", what, value);
}
