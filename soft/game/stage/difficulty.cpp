// Dynamic difficulty: pressure, target choice and the factors of the enemy kinds.
#include "stage/difficulty.h"

#include "core/settings.h"
#include "game/game_flow.h"
#include "game/play_links.h"
#include "gfx/camera.h"
#include "gfx/math.h"
#include "platform/crt/rand.h"
#include "stage/actor.h"
#include "stage/enemy_set.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kCap[21] = {1.0f, 32.0f, 22.0f, 25.0f, 18.0f, 1.0f, 1.0f, 25.0f, 1.0f, 28.0f, 1.0f,
                            1.0f, 20.0f, 22.0f, 24.0f, 1.0f,  1.0f, 1.0f, 1.0f,  1.0f,  0.0f};
struct pair {
  float a, b;
};
constexpr pair kHitChance[20] = {{1, 1},       {5.5f, 20.0f}, {5.0f, 20.0f}, {4.0f, 22.5f}, {7.0f, 32.5f},
                                 {1, 1},       {5.0f, 10.0f}, {5.0f, 35.0f}, {0.0f, 0.0f},  {4.0f, 22.0f},
                                 {1, 1},       {1, 1},        {3.5f, 22.0f}, {6.5f, 20.5f}, {3.0f, 24.0f},
                                 {1, 1},       {1, 1},        {1, 1},        {1, 1},        {1, 1}};
constexpr pair kShotSpeed[20] = {{1.0f, 1.0f},  {1.2f, 1.25f}, {1.0f, 1.25f}, {1.0f, 1.2f}, {1.25f, 1.25f},
                                 {1.0f, 1.0f},  {1.5f, 1.5f},  {1.0f, 1.5f},  {1.2f, 1.5f}, {1.2f, 1.5f},
                                 {1.2f, 0.4f},  {1.2f, 0.4f},  {1.3f, 1.3f},  {1.1f, 1.3f}, {1.2f, 1.5f},
                                 {1.2f, 0.4f},  {1.2f, 0.4f},  {1.2f, 0.4f},  {1.2f, 0.4f}, {1.2f, 0.4f}};
constexpr pair kAltAttack[20] = {{0.0f, 0.0f}, {0.3f, 0.2f},   {0.55f, 0.15f}, {0.4f, 0.25f}, {0.2f, 0.15f},
                                 {0.0f, 0.0f}, {0.2f, 0.1f},   {0.3f, 0.1f},   {0.0f, 0.0f},  {0.4f, 0.25f},
                                 {0.2f, 0.0f}, {0.2f, 0.0f},   {0.45f, 0.25f}, {0.2f, 0.0f},  {0.45f, 0.2f},
                                 {0.2f, 0.0f}, {0.2f, 0.0f},   {0.2f, 0.0f},   {0.2f, 0.0f},  {0.2f, 0.0f}};

struct block {
  float pressure;
  int32_t latch_nobody, latch_injury;
  int32_t gun_off[4];
  diff_target_record rec[4];
  float player_rate;  // PLAYER_RATE x 0.005
};
block g{};

int row_of_stage() {
  const int id = game_get_stage_id();
  return id >= 0 && id < 20 ? id : 0;
}
float cap() { return diff_stage_cap(game_get_stage_id()); }
int playing() { return player_count_playing(); }
float value(int row) { return static_cast<float>(cfg_get_difficulty_value(row)); }

float count_k() {
  static const float k[4] = {0.9f, 1.0f, 1.05f, 1.1f};
  const int n = playing();
  return n >= 1 && n <= 4 ? k[n - 1] : 1.0f;
}
float count_q() {
  static const float q[4] = {0.95f, 1.0f, 1.05f, 1.1f};
  const int n = playing();
  return n >= 1 && n <= 4 ? q[n - 1] : 0.0f;
}

bool ok(int p) { return p >= 0 && p < 4; }

// A living "er" actor of row 15 withdraws every hit.
bool hit_withdrawn() {
  const actor *pool = actor_pool();
  for (int i = 0; i < actor_count; ++i) {
    const actor &a = pool[i];
    if (a.used && !a.deleted && a.category == cat_er && a.placement.act_no == 15 && a.state < st_dead) return true;
  }
  return false;
}

}  // namespace

float diff_stage_cap(int stage) {
  const float c = kCap[stage >= 0 && stage < 20 ? stage : 0];
  return c > 0.0f ? c : 1.0f;
}

float diff_pressure() { return g.pressure; }
void diff_set_pressure(float p) { g.pressure = p; }
const diff_target_record *diff_record(int player) { return ok(player) ? &g.rec[player] : nullptr; }
int diff_gun_off_counter(int player) { return ok(player) ? g.gun_off[player] : 0; }

void diff_reset() {
  g = block{};
  g.player_rate = value(diff_player_rate) * 0.005f;
  diff_weights_update();
}

void diff_weights_update() {
  const int n = playing();
  if (n == 0) return;
  int32_t frames = 0, kills = 0;
  for (int i = 0; i < 4; ++i)
    if (player_is_playing(i)) {
      frames += g.rec[i].frames_played;
      kills += g.rec[i].kills[2];
    }
  static const float absent[4] = {0.7f, 0.5f, 0.3f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    diff_target_record &r = g.rec[i];
    if (player_is_playing(i)) {
      r.kill_share = kills ? static_cast<float>(r.kills[2]) / static_cast<float>(kills) : 1.0f / static_cast<float>(n);
      r.time_share = frames ? static_cast<float>(r.frames_played) / static_cast<float>(frames) : 1.0f / static_cast<float>(n);
      if (player_in_early_grace(i)) r.kill_share = r.time_share = 0.0f;
    } else {
      float share = absent[n - 1];
      if (n == 1) share *= 0.3f;
      r.kill_share = r.time_share = share;
    }
    r.weight = r.time_share * 0.2f + r.kill_share * 0.8f;
    if (i == player_get_leader() && game_get_route_pos() >= 1) r.weight += 0.5f;
  }
}

void diff_pressure_update() {
  const int n = playing();
  if (actor_area()->arrived) g.pressure += n == 1 ? 0.8f : (n == 4 ? 1.2f : 1.0f);
  g.pressure = std::fmin(g.pressure, cap());
  if (n == 0 || player_count_continuing() > 0) {
    if (!g.latch_nobody) g.pressure *= n == 1 ? 0.05f : 0.2f;
    g.latch_nobody = 1;
  } else {
    g.latch_nobody = 0;
  }
  bool injured = false;
  for (int i = 0; i < 4; ++i) {
    if (!hud_injury_active(i)) continue;
    injured = true;
    if (g.pressure >= 1.0f && !g.latch_injury) {
      g.pressure *= n == 1 ? 0.2f : 0.5f;
      g.latch_injury = 1;
    }
  }
  if (!injured) g.latch_injury = 0;
  diff_target_by_score();
}

void diff_pressure_stage_reset() {
  g.pressure = game_get_stage_id() == 2 ? 0.0f : g.pressure * 0.2f;
  for (int32_t &c : g.gun_off) c = 0;
}

void diff_pressure_clear() {
  g.pressure = 0.0f;
  g.latch_nobody = g.latch_injury = 0;
}

void diff_player_frame() {
  for (int i = 0; i < 4; ++i) {
    if (!player_is_playing(i)) continue;
    diff_target_record &r = g.rec[i];
    ++r.frames;
    ++r.frames_played;
    if (r.continues) ++r.frames_since_continue;
  }
}

void diff_area_changed() { diff_weights_update(); }

void diff_count_kill(actor *a) {
  if (!a || !ok(a->last_hitter)) return;
  for (int16_t &k : g.rec[a->last_hitter].kills) ++k;
}

void diff_player_continue(int p) {
  if (!ok(p)) return;
  diff_target_record &r = g.rec[p];
  ++r.continues;
  for (int16_t &k : r.kills) k = 0;
  r.frames_played = r.frames_since_continue = 0;
}

void diff_player_join(int p) {
  if (!ok(p)) return;
  g.rec[p] = diff_target_record{};
  diff_weights_update();
}

void diff_player_clear(int p) {
  if (ok(p)) g.rec[p] = diff_target_record{};
}

void diff_player_reset_kills(int p) {
  if (!ok(p)) return;
  g.rec[p].kills[2] = 0;
  g.rec[p].frames_played = 0;
  diff_weights_update();
}

int diff_continued_within(int p, int frames) {
  return ok(p) && g.rec[p].continues != 0 && g.rec[p].frames_since_continue < frames;
}

int diff_pick_target_player() {
  const int m = hud_two_screen_mode() ? 3 : 1;
  float sum = 0.0f;
  for (int i = 0; i <= m; ++i) sum += g.rec[i].weight;
  const float r = static_cast<float>(crt_rand() % 32767) / 32767.0f;
  if (r < g.player_rate) {
    const float t = static_cast<float>(crt_rand() % 32767) / 32767.0f * sum;
    float run = 0.0f;
    for (int i = 0; i <= m; ++i) {
      run += g.rec[i].weight;
      if (run > t) return i;
    }
    return m;
  }
  return rnd_below(m + 1);
}

int diff_target_by_score() {
  int best = -1;
  int32_t best_s = 0;
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    if (!player_is_playing(i)) continue;
    any = true;
    auto stage = [&](int c) { return static_cast<int32_t>(stats_bank_get(i, 0, c)); };
    auto cap15 = [](int32_t v) { return v < 15 ? v : 15; };
    int32_t s = 3 * stage(7) + 6 * stage(8) + 6 * stage(9) + 5 * stage(10) + (i == player_get_leader() ? 15 : 0) +
                6 * (15 - cap15(static_cast<int32_t>(stats_bank_get(i, 1, 4)))) + 3 * (15 - cap15(stage(3)));
    int32_t o;
    if (player_is_gun_offscreen(i)) {
      ++g.gun_off[i];
      // Cover frames below 30 wrap to a large quotient: this only steers the choice.
      o = g.gun_off[i] < 30 ? -100 : static_cast<int32_t>((stats_bank_get(i, 0, 2) - 30u) / 60u);
    } else {
      g.gun_off[i] = g.gun_off[i] > 2 ? g.gun_off[i] - 2 : 0;
      o = 0;
    }
    s = s > o ? s - o : 1 + rnd_below(4);
    if (rnd_below(3) == 0 && s > 0) s = rnd_below(s);
    if (s > 0 && s > best_s) {
      best_s = s;
      best = i;
    }
  }
  if (!any) return -1;
  if (best >= 0 && rnd_below(8) == 0)
    for (int k = 1; k < 4; ++k) {
      const int next = (best + k) & 3;
      if (player_is_playing(next)) {
        best = next;
        break;
      }
    }
  return best;
}

float diff_hit_chance() {
  const pair &h = kHitChance[row_of_stage()];
  return (h.a + (value(diff_level_up) + 10.0f) * 0.01f * (g.pressure / cap()) * h.b) *
         (value(diff_accurate) + 10.0f) * 0.01f * count_q() * count_k();
}

void diff_pick_target_hit(const actor *a, int *out_player, int *out_hit) {
  int hit = 0;
  int player = diff_target_by_score();
  if (!ok(player)) {
    if (out_player) *out_player = -1;
    if (out_hit) *out_hit = 0;
    return;
  }
  if (a) {
    pose cam;
    gfx_get_camera_pose(&cam, camera_id{0});
    if (std::fabs(a->world_pos.x - cam.pos.x) < 5.0f && std::fabs(a->world_pos.z - cam.pos.z) < 5.0f) {
      int cand = player, kept = player;
      float largest = -1.0f;
      bool stop = false;
      for (int i = 0; i < 4 && !stop; ++i) {
        vec3 pp;
        player_get_position(cand, &pp);
        float heading = actor_heading_deg(pp.x, pp.z, a->world_pos.x, a->world_pos.z);
        float yaw = a->world_rot.y;
        const float d = std::fabs(actor_angle_diff(&heading, &yaw));
        if (d < 10.0f && player_is_playing(cand)) {
          stop = true;
          kept = cand;
          break;
        }
        if (d > largest) {
          largest = d;
          kept = cand;
        }
        cand = (cand + 1) & 3;
      }
      player = kept;
    }
  }
  if (player_is_playing(player)) {
    float u = diff_hit_chance();
    if (a && a->placement.sure_shot) u *= 1.15f;
    hit = static_cast<float>(rnd_below(100)) < u;
    if (hit && hit_withdrawn()) hit = 0;
  }
  if (out_player) *out_player = player;
  if (out_hit) *out_hit = hit;
}

void diff_roll_hit(int *out_hit) {
  if (out_hit) *out_hit = static_cast<float>(rnd_below(100)) < diff_hit_chance();
}

void diff_bullet_speed(float *out) {
  const pair &s = kShotSpeed[row_of_stage()];
  if (out)
    *out = (value(diff_level_up) + 10.0f) * 0.01f * (g.pressure / cap()) * s.b +
           s.a * (value(diff_bullet_spd) + 10.0f) * 0.01f * count_k();
}

void diff_base_level(float *out) {
  if (out) *out = (value(diff_base_level_row) * 0.45f + 10.0f) * 0.01f * (g.pressure / cap() + 1.0f);
}

void diff_boss_value(float *out) {
  if (out) *out = value(diff_boss_level_row) * 0.01f * g.pressure / cap();
}

int diff_boss_level_index() {
  float v;
  diff_boss_value(&v);
  const int i = static_cast<int>(std::floor(4.0f * v));
  return i < 7 ? (i < 0 ? 0 : i) : 7;
}

void diff_alt_attack_rate(float *out) {
  const pair &r = kAltAttack[row_of_stage()];
  if (out) *out = r.a - r.b / cap() * g.pressure;
}
