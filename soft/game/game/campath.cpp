// Camera paths: the path file, its checks, the two path players, the stage's area state and the
// camera update of a stage frame.
#include "game/campath.h"

#include "core/fatal.h"
#include "core/file_table.h"
#include "core/ini.h"
#include "core/log.h"
#include "game/game_flow.h"
#include "game/hud.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/prim2d.h"
#include "stage/stage_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// A record holds the key block offset at +4, key count at +8, marker count at +12, then one
// 20-byte branch list per path player from +20: a count and four target slots. The second list's
// last slot starts at 24 + 20 + 12 = 56 and so ends exactly at 60.
constexpr size_t kRecordBytes = 60, kKeyBytes = 20, kMarkerBytes = 16;
constexpr size_t kMaxFileBytes = 64u << 20;

// The file stays in memory as raw bytes and every field is read from it by offset. loaded turns
// true only after the paths reachable from both players' starts have passed their checks.
struct path_file {
  std::vector<uint8_t> bytes;
  uint32_t starts = 0;          // N
  std::vector<int8_t> checked;  // per path number: 0 not yet, 1 valid, -1 refused
  bool loaded = false;
};
path_file g_file;
path_player g_players[kPathPlayers];
campath_state g_state{-1, -1, 0.0f, 0, {}, nullptr, 0, 0};
int g_area_frames = 0;
const char *g_error = "";

// Reads little-endian at any alignment. There is no bounds check, so callers must have proved that
// all four bytes lie in the file. The top byte is cast first to keep the shift out of a signed
// int's sign bit.
uint32_t u32(size_t at) {
  const uint8_t *b = g_file.bytes.data() + at;
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}
uint16_t u16(size_t at) {
  const uint8_t *b = g_file.bytes.data() + at;
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}
float f32(size_t at) {
  const uint32_t v = u32(at);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// The record of a path whose offset-table entry and 60-byte record lie in the file; 0 otherwise.
size_t record_at(uint64_t p) {
  // The sums are 64-bit so that a huge path number or offset from the file cannot wrap round and
  // pass the size tests. Offset 0 is rejected because 0 is the failure result.
  const uint64_t size = g_file.bytes.size();
  const uint64_t entry = 12 + 4ull * g_file.starts + 4 * p;
  if (entry + 4 > size) return 0;
  const uint64_t rec = u32(entry);
  return rec + kRecordBytes <= size && rec > 0 ? static_cast<size_t>(rec) : 0;
}

// Every field of one path; the branch targets only need their records.
const char *check_path(uint64_t p) {
  // Returns nullptr for a valid path, otherwise the name of the first bad field. Counts are
  // widened to 64 bits before being multiplied, so the size comparisons hold for any value in the
  // file.
  const uint64_t size = g_file.bytes.size();
  const uint64_t entry = 12 + 4ull * g_file.starts + 4 * p;
  if (entry + 4 > size) return "offset table";
  const size_t rec = record_at(p);
  if (!rec) return "path record";
  const uint64_t kb = u32(rec + 4), keys = u32(rec + 8), markers = u32(rec + 12);
  if (keys == 0) return "key count";
  if (kb + 4 + kKeyBytes * keys > size) return "key block";
  if (kb + 4 + kKeyBytes * keys + kMarkerBytes * markers > size) return "marker count";
  uint32_t prev = 0;
  for (uint64_t m = 0; m < markers; ++m) {
    const uint32_t k = u32(static_cast<size_t>(kb + 4 + kKeyBytes * keys + kMarkerBytes * m));
    if (k >= keys) return "marker key";
    // Equal keys are allowed, falling ones are not: campath_next_marker takes the first marker at
    // or past the position and relies on this order for it to be the nearest.
    if (k < prev) return "marker order";
    prev = k;
  }
  for (int b = 0; b < kPathPlayers; ++b) {
    const uint32_t count = u32(rec + 20 + 20 * b);
    // Only four target slots fit in a branch list; a larger count would read into the next list or
    // past the record.
    if (count > 4) return "branch count";
    for (uint32_t t = 0; t < count; ++t)
      if (!record_at(u32(rec + 24 + 20 * b + 4 * t))) return "branch target";
  }
  return nullptr;
}

// The result is false in every case, so a caller can report and fail in one return statement. Only
// the pointer to the field name is kept, so it must outlive the call, as string literals do.
bool refuse(const char *name, const char *field) {
  g_error = field;
  sys_log("camera path: invalid file %s: %s\n", name, field);
  return false;
}

// Checks path p and every path reachable from it through branches.
bool check_reachable(const char *name, uint64_t p) {
  // An explicit work list replaces recursion, so long branch chains cannot exhaust the stack.
  std::vector<uint64_t> todo{p};
  while (!todo.empty()) {
    const uint64_t q = todo.back();
    todo.pop_back();
    if (q >= g_file.checked.size()) return refuse(name, "path number");
    if (g_file.checked[q] == 1) continue;
    if (g_file.checked[q] == -1) return refuse(name, "path record");
    if (const char *field = check_path(q)) {
      g_file.checked[q] = -1;
      return refuse(name, field);
    }
    // Marked before its targets are queued, which is what ends loops: if path 3 branches to 5 and
    // 5 back to 3, the second visit to 3 finds the mark and is skipped.
    g_file.checked[q] = 1;
    const size_t rec = record_at(q);
    for (int b = 0; b < kPathPlayers; ++b)
      for (uint32_t t = 0, n = u32(rec + 20 + 20 * b); t < n; ++t) todo.push_back(u32(rec + 24 + 20 * b + 4 * t));
  }
  return true;
}

bool valid_path(int p) { return g_file.loaded && p >= 0 && static_cast<size_t>(p) < g_file.checked.size() && g_file.checked[p] == 1; }

// Positions are byte offsets into the file, not pointers. A rec of 0 means there is no usable
// path, and callers test it before reading keys.
struct path_view {
  size_t rec = 0, keys_at = 0, markers_at = 0;
  uint32_t keys = 0, markers = 0;
};
path_view view_of(int p) {
  path_view v;
  if (!valid_path(p)) return v;
  v.rec = record_at(static_cast<uint32_t>(p));
  // The first four bytes of the key block are stepped over; the keys follow, and the markers come
  // directly after the last key.
  v.keys_at = u32(v.rec + 4) + 4;
  v.keys = u32(v.rec + 8);
  v.markers = u32(v.rec + 12);
  v.markers_at = v.keys_at + kKeyBytes * v.keys;
  return v;
}
uint32_t branch_count(const path_view &v, int i) { return v.rec ? u32(v.rec + 20 + 20 * i) : 0; }
// A branch number out of range falls back to target 0. Callers must first make sure the path has
// at least one branch, since slot 0 is read regardless.
int branch_target(const path_view &v, int i, int32_t branch) {
  const uint32_t n = branch_count(v, i);
  const uint32_t b = branch >= 0 && static_cast<uint32_t>(branch) < n ? static_cast<uint32_t>(branch) : 0;
  return static_cast<int>(u32(v.rec + 24 + 20 * i + 4 * b));
}
uint32_t marker_key(const path_view &v, uint32_t m) { return u32(v.markers_at + kMarkerBytes * m); }

float wrap360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  // Adding 360 to a tiny negative angle can round to exactly 360 in float, so that case is folded
  // to 0 to keep the result below 360.
  return a >= 360.0f ? 0.0f : a;
}
constexpr float kRad = 3.14159265358979f / 180.0f;

// Players take their start-list entry only when a file is loaded and get -1 otherwise, so this has
// to run again after loaded is set.
void reset_players(int marker_reset) {
  const int32_t m = marker_reset;
  for (int i = 0; i < kPathPlayers; ++i)
    g_players[i] = {g_file.loaded ? static_cast<int32_t>(u32(12 + 4 * i)) : -1, 0, m, m, 0, 0, 0};
  g_state = campath_state{-1, -1, 0.0f, 0, {}, nullptr, 0, 0};
  g_area_frames = 0;
}

int load_file(const char *file, int marker_reset) {
  g_file = path_file{};
  g_error = "";
  // Resetting here covers a failed open, which returns before campath_load_bytes does its own
  // reset.
  reset_players(marker_reset);
  const std::string path = std::string(sys_get_data_dir()) + "/path/" + file;
  FILE *f = file_open(path.c_str(), "rb");
  if (!f) return 0;  // the file layer raised its fatal error
  std::vector<uint8_t> bytes;
  uint8_t buf[4096];
  // Reading stops once the limit is passed, at most one buffer beyond it. The oversized length
  // then makes campath_load_bytes refuse the file instead of accepting a cut-off one.
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() <= kMaxFileBytes) bytes.insert(bytes.end(), buf, buf + got);
  file_close(f);
  if (!campath_load_bytes(file, bytes.data(), bytes.size(), marker_reset)) {
    fatal_halt(5, 1020, 4);
    return 0;
  }
  return 1;
}

const char *stage_path_name(bool demo) {
  const stage_def *s = stage_get_record(game_get_stage_id());
  return demo ? s->demo_path : s->path_file;
}
}  // namespace

// The old file is dropped before the new one is checked, so a refusal leaves no path loaded.
// campath_last_error still names the bad field afterwards.
int campath_load_bytes(const char *name, const uint8_t *bytes, size_t size, int marker_reset) {
  g_file = path_file{};
  g_error = "";
  reset_players(marker_reset);
  if (!bytes || size > kMaxFileBytes) return refuse(name, "file size");
  g_file.bytes.assign(bytes, bytes + size);
  if (size < 12) return refuse(name, "header");
  g_file.starts = u32(4);
  if (g_file.starts < 2) return refuse(name, "start count");
  if (12 + 4ull * g_file.starts > size) return refuse(name, "start list");
  // No path count is read, so the upper bound is every whole 4-byte slot after the start list.
  // With 100 bytes and 2 starts that is (100 - 12 - 8) / 4 = 20 numbers; slots that are not real
  // table entries are left to check_path.
  g_file.checked.assign((size - 12 - 4ull * g_file.starts) / 4, 0);
  for (int i = 0; i < kPathPlayers; ++i)
    if (!check_reachable(name, u32(12 + 4 * i))) {
      // Branch targets were already tested against the table by check_path, so an out-of-range
      // number here can only have come from the start list itself.
      if (std::strcmp(g_error, "path number") == 0) g_error = "start list";
      g_file = path_file{};
      reset_players(marker_reset);
      return 0;
    }
  g_file.loaded = true;
  reset_players(marker_reset);
  return 1;
}

const char *campath_last_error() { return g_error; }
int campath_load_stage() { return load_file(stage_path_name(false), 255); }
int campath_load_demo() { return load_file(stage_path_name(true), 0); }
int campath_load_fixed() { return load_file("R00_path.pat", 0); }

const path_player *campath_player(int i) { return i >= 0 && i < kPathPlayers ? &g_players[i] : nullptr; }
int32_t campath_get_position(int i) { return campath_player(i) ? g_players[i].position : 0; }
int campath_get_current_path_id(int i) { return g_file.loaded && campath_player(i) ? g_players[i].path : -1; }

// Paths that no start reaches are checked here on first use. A refused path leaves the player as
// it was, and an accepted one keeps the player's current branch choice.
void campath_start(int i, int path, int position) {
  if (!campath_player(i)) return;
  if (!g_file.loaded || path < 0 || !check_reachable("(start)", static_cast<uint32_t>(path))) {
    sys_log("camera path: path %d refused for path player %d\n", path, i);
    return;
  }
  g_players[i].path = path;
  g_players[i].position = position;
  // A large previous distance keeps campath_next_marker from reading the jump as a new marker and
  // clearing the advance, for distances up to 65536.
  g_players[i].last_distance = 0x10000;
}

// The pointer leads into the loaded file's buffer, so it must not be kept across another load.
const uint8_t *campath_get_path(int p) {
  if (!g_file.loaded || p < 0 || !check_reachable("(path)", static_cast<uint32_t>(p))) {
    sys_log("camera path: path %d refused\n", p);
    return nullptr;
  }
  return g_file.bytes.data() + record_at(static_cast<uint32_t>(p));
}

// Returns the branch actually stored, which is 0 when the request is out of range. The choice
// lasts until campath_advance crosses into the target and resets it.
int campath_select_branch(int i, int branch) {
  if (!campath_player(i)) return 0;
  const path_view v = view_of(g_players[i].path);
  const uint32_t n = branch_count(v, i);
  g_players[i].branch = branch >= 0 && static_cast<uint32_t>(branch) < n ? branch : 0;
  return g_players[i].branch;
}

void campath_get_progress(int i, int16_t *marker_path, int16_t *marker_index) {
  // Path player 0's progress is the area state its camera update leaves.
  const path_player *p = campath_player(i);
  const int16_t path = i == 0 ? g_state.path_id : p ? static_cast<int16_t>(p->marker_path) : 0;
  const int16_t index = i == 0 ? g_state.marker_index : p ? static_cast<int16_t>(p->marker_index) : 0;
  if (marker_path) *marker_path = path;
  if (marker_index) *marker_index = index;
}

// Each key spans 100 position units. With 12 keys the length is 1200: from 1150, a step of 200
// gives 1350 and carries on at 150 in the branch target. Without a branch the position stays at
// 1199 and the result is 1, which also reports a missing path or player. At most one path end is
// crossed per call.
int campath_advance(int i, int amount) {
  if (!campath_player(i)) return 1;
  path_player &p = g_players[i];
  const path_view v = view_of(p.path);
  if (!v.rec) return 1;
  p.advance += amount;
  p.position += amount;
  const int32_t length = static_cast<int32_t>(v.keys * 100);
  if (p.position < length) return 0;
  if (branch_count(v, i) == 0) {
    p.position = length - 1;
    return 1;
  }
  p.path = branch_target(v, i, p.branch);
  p.branch = 0;
  p.position -= length;
  return 0;
}

// Blends linearly between two neighbouring keys: position 250 lies halfway between keys 2 and 3.
// It reads the player's path and branch but changes neither, and gives a default pose if there is
// no path.
void campath_eval(int i, int32_t position, pose *out) {
  *out = pose{};
  if (!campath_player(i)) return;
  const path_view v = view_of(g_players[i].path);
  if (!v.rec) return;
  if (position < 0) position = 0;
  uint32_t k = static_cast<uint32_t>(position / 100);
  const float f = static_cast<float>(position % 100) * 0.01f;
  if (k >= v.keys) k = v.keys - 1;
  size_t a = v.keys_at + kKeyBytes * k, b = a;
  if (k + 1 < v.keys) {
    b = a + kKeyBytes;
  } else if (branch_count(v, i) > 0) {
    // On the last key the blend runs towards the target's first key, as the clamp above makes nk
    // 0. This keeps the camera moving smoothly over the join; with no branch, b stays equal to a
    // and the last key's pose is held.
    const path_view n = view_of(branch_target(v, i, g_players[i].branch));
    const uint32_t nk = std::min(k + 1 - v.keys, n.keys - 1);
    b = n.keys_at + kKeyBytes * nk;
  }
  out->pos.x = f32(a + 8) + (f32(b + 8) - f32(a + 8)) * f;
  out->pos.y = f32(a + 12) + (f32(b + 12) - f32(a + 12)) * f;
  out->pos.z = f32(a + 16) + (f32(b + 16) - f32(a + 16)) * f;
  float value[3];
  for (int c = 0; c < 3; ++c) {
    // Angles are stored in 1/128 degree, so 5760 means 45 degrees.
    const float x = u16(a + 2 + 2 * c) / 128.0f, y = u16(b + 2 + 2 * c) / 128.0f;
    float d = y - x;
    // Turns the short way round. From 350 to 10 the difference is -340, which becomes 20, so
    // halfway gives 360 and wrap360 later makes that 0.
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    value[c] = x + f * d;
  }
  out->rot.x = wrap360(-value[0]) * kRad;
  out->rot.y = wrap360(value[1] + 180.0f) * kRad;
  out->rot.z = wrap360(-value[2]) * kRad;
}

// Looks for the next marker on the current path, then only on the chosen branch target. Finding
// one also records its path and index in the player; finding none leaves those as they were and
// starts from kNoMarkerDistance. The returned pointer leads into the file buffer.
const uint8_t *campath_next_marker(int i, pose *out, int32_t *distance, int32_t *advance) {
  pose unused;
  if (!out) out = &unused;
  *out = pose{};
  int32_t d = kNoMarkerDistance;
  const uint8_t *found = nullptr;
  path_player *p = i >= 0 && i < kPathPlayers ? &g_players[i] : nullptr;
  const path_view v = p ? view_of(p->path) : path_view{};
  size_t key = 0;
  if (v.rec) {
    for (uint32_t m = 0; m < v.markers && !found; ++m) {
      const int32_t at = static_cast<int32_t>(marker_key(v, m) * 100);
      // A marker exactly at the position still counts as the next one.
      if (at < p->position) continue;
      found = g_file.bytes.data() + v.markers_at + kMarkerBytes * m;
      p->marker_path = p->path;
      p->marker_index = static_cast<int32_t>(m);
      d = at - p->position;
      key = v.keys_at + kKeyBytes * marker_key(v, m);
    }
    if (!found && branch_count(v, i) > 0) {
      const int target = branch_target(v, i, p->branch);
      const path_view n = view_of(target);
      if (n.rec && n.markers > 0) {
        found = g_file.bytes.data() + n.markers_at;
        p->marker_path = target;
        p->marker_index = 0;
        // The rest of the current path is included. With 12 keys, a first marker on the target's
        // key 3 and position 1150, the distance is 1500 - 1150 = 350.
        d = static_cast<int32_t>((v.keys + marker_key(n, 0)) * 100) - p->position;
        key = n.keys_at + kKeyBytes * marker_key(n, 0);
      }
    }
  }
  if (found) {
    out->pos = {f32(key + 8), f32(key + 12), f32(key + 16)};
    out->rot.x = wrap360(-u16(key + 2) / 128.0f) * kRad;
    // Subtracting 180 here gives the same heading as the added 180 in campath_eval once wrap360
    // has run.
    out->rot.y = wrap360(u16(key + 4) / 128.0f - 180.0f) * kRad;
    out->rot.z = wrap360(u16(key + 6) / 128.0f) * kRad;
  }
  // The camera moves 200 per step, so a marker less than one step away counts as reached: position
  // 550 and a marker at 700 report 0, not 150.
  if (d < 200) d = 0;
  int32_t adv = 0;
  if (p) {
    // A growing distance means the next marker has come into view, so the advance counted towards
    // the previous one starts again from 0. While the distance shrinks, it keeps adding up.
    if (d != 0 && d > p->last_distance) p->advance = 0;
    p->last_distance = d;
    adv = p->advance;
  }
  if (distance) *distance = d;
  if (advance) *advance = adv;
  return found;
}

// ---- the area state the stage reads --------------------------------------------------------------
campath_state *campath_script_state() { return &g_state; }
void campath_freeze() { game_get_run_state()->camera_frozen = 1; }
void campath_unfreeze() { game_get_run_state()->camera_frozen = 0; }
int campath_is_frozen() { return game_get_run_state()->camera_frozen; }
int16_t campath_path_id() { return g_state.path_id; }
int16_t campath_marker_index() { return g_state.marker_index; }
float campath_distance() { return g_state.distance; }
int campath_arrived() { return g_state.arrived; }
void campath_next_marker_pose(pose *out) { *out = g_state.next_marker; }
int campath_area_frames() { return g_area_frames; }
void campath_set_area_frames(int frames) { g_area_frames = frames; }

namespace {
// Emptying the slot before the call makes each hook run once per setting, and means a hook
// installed from inside the call is not wiped here.
void run_once(pose_hook &slot, pose *camera) {
  if (!slot) return;
  const pose_hook hook = slot;
  slot = nullptr;
  hook(camera);
}
}  // namespace
void campath_set_hook(int path_player, void (*hook)(pose *)) {
  if (path_player == 0 || path_player == 1) game_get_run_state()->views[path_player].hook = hook;
}
void campath_run_hook(int path_player, pose *camera) {
  if (path_player == 0 || path_player == 1) run_once(game_get_run_state()->views[path_player].hook, camera);
}
void campath_run_fx_hook(int view, pose *camera) {
  if (view == 0 || view == 1) run_once(game_get_run_state()->views[view].fx_hook, camera);
}

namespace {
// Must run after campath_next_marker has refreshed player 0 and the run state, since it copies
// from both. The frame counter restarts whenever the marker's path or index changes.
void refresh_area_state(const uint8_t *marker) {
  run_state *r = game_get_run_state();
  const path_player &p = g_players[0];
  const int16_t path = static_cast<int16_t>(p.marker_path), index = static_cast<int16_t>(p.marker_index);
  // Saved before it is overwritten because arrival is a change, not a state: going from 3.5 to 0
  // sets arrived for one update, and the next update, 0 to 0, clears it.
  const float before = g_state.distance;
  if (path != g_state.path_id || index != g_state.marker_index) g_area_frames = 0;
  else ++g_area_frames;
  g_state.path_id = path;
  g_state.marker_index = index;
  g_state.distance = static_cast<float>(r->marker_dist[0]) / 100.0f;
  g_state.arrived = before != 0.0f && r->marker_dist[0] == 0 ? 1 : 0;
  g_state.next_marker = r->views[0].marker_pose;
  g_state.advance = static_cast<int16_t>(std::min(r->marker_advance[0], 32767));
  // With no marker ahead, the last area stays in force.
  g_state.area = marker ? marker[7] : g_state.area;
}
}  // namespace

// Returns 1 when the views were evaluated and the cameras set, 0 when the update was held back.
// Distances tested at the top are those left by the previous evaluated call.
int campath_update_camera() {
  run_state *r = game_get_run_state();
  const int width = gfx_get_total_width() > 0 ? gfx_get_total_width() : 1280;
  // Handled before the early return so that a fade goes on while the camera is frozen. From 255 it
  // takes 11 calls to finish.
  if (r->fade > 0) {
    prim2d_fill_rect(0, 0, static_cast<float>(width), 480, static_cast<uint32_t>(std::min(r->fade, 255)) << 24, 0, 0, 6, 0);
    r->fade -= 25;
  }
  const game_flow *flow = game_get_flow();
  const bool demo = flow->top_state == kTopAttract && flow->sub_state == 14;
  if (!demo && (r->camera_frozen || player_count_playing() == 0 || hud_reload_lesson_up())) return 0;
  if (r->marker_dist[0] == 0) {
    r->phase_move = 0;
    // At a marker the players stop until the area allows them on. The views are still evaluated
    // while held, so hooks and lens changes keep taking effect.
    if (!actor_area_may_advance()) {
      for (run_view &v : r->views) v.path_pose = v.marker_pose;
      ++r->phase_hold;
      goto evaluate;
    }
  } else {
    r->phase_hold = 0;
  }
  {
    // These live in their own block because C++ forbids a goto that jumps past an initialised
    // variable into its scope.
    const int32_t d0 = r->marker_dist[0], d1 = r->marker_dist[1];
    r->path_ended = static_cast<uint8_t>(campath_advance(0, 200));
    int32_t s = 200;
    // Player 1's step is scaled so both reach their markers together: with 1000 and 500 left, it
    // moves 100 for player 0's 200. The test on d0 keeps 0 out of the divisor, and the 64-bit
    // product cannot overflow. The first step after a stop is 200 for both.
    if (r->phase_move != 0) s = d0 < 200 ? d1 : static_cast<int32_t>(static_cast<int64_t>(d1) * 200 / d0);
    campath_advance(1, s);
    ++r->phase_move;
  }
evaluate:
  const uint8_t *marker0 = nullptr;
  for (int v = 0; v < kPathPlayers; ++v) {
    campath_eval(v, g_players[v].position, &r->views[v].path_pose);
    const uint8_t *m = campath_next_marker(v, &r->views[v].marker_pose, &r->marker_dist[v], &r->marker_advance[v]);
    r->marker_result[v] = m ? 1 : 0;
    if (v == 0) marker0 = m;
  }
  refresh_area_state(marker0);
  const float k = gfx_get_configured_screens() >= 2 ? 1.0f : 0.0f;
  for (int v = 0; v < kPathPlayers; ++v) {
    run_view &view = r->views[v];
    // Hooks alter this copy only, so path_pose keeps the pose from the path. The fx hook goes
    // first, and the other hook sees its result.
    view.pose_now = view.path_pose;
    campath_run_fx_hook(v, &view.pose_now);
    campath_run_hook(v, &view.pose_now);
  }
  // Both cameras share view 0's pose and differ only in the sign of k, which is 0 with fewer than
  // two screens.
  gfx_set_camera_lens(r->fov, -k, camera_id{0});
  gfx_set_camera_pose(&r->views[0].pose_now, camera_id{0});
  gfx_set_camera_lens(r->fov, k, camera_id{8});
  gfx_set_camera_pose(&r->views[0].pose_now, camera_id{8});
  if (!r->stage_running)
    for (run_view &v : r->views) v.prev_path_pose = v.path_pose;
  // Drops hooks that were installed while the hooks above ran. The early return skips this, so a
  // hook set during a freeze waits for the next evaluated update.
  for (run_view &v : r->views) v.fx_hook = v.hook = nullptr;
  return 1;
}
