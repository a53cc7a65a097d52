// The stage-script frame: dispatch table, end sequence and boss camera helpers.
#include "enemy/stage_script.h"

#include "enemy/enemy.h"
#include "enemy/missile.h"
#include "gfx/dlist.h"
#include "stage/actor.h"
#include "game/campath.h"
#include "game/player.h"
#include "core/log.h"
#include "gfx/camera.h"
#include "gfx/object.h"
#include "stage/actor_crew.h"
#include "stage/actor_debris.h"
#include "stage/area_progress.h"
#include "stage/boss_parts.h"
#include "stage/enemy_set.h"

#include <cmath>
#include <iterator>

namespace {
// Dispatches the stage scripts by stage id and holds the helpers they share. A script's init runs
// through stage_script_run_init and its frame routine through stage_script_run_frame; the helpers
// then run the timeline, step the end sequence and move the boss camera. The boss camera keeps its
// state in a stage_boss_camera: setters store targets, stage_camera_blend_step moves the values
// towards them, and the look-at or orbit call turns them into a pose. The rest answers boss hits,
// releases boss objects and raises the crew.
constexpr stage_script_row kScripts[] = {
    /*0*/ {nullptr, nullptr},
    /*1*/ {stage1_init, stage1_frame},
    /*2*/ {stage2_init, stage2_frame},
    /*3*/ {stage3_init, stage3_frame},
    /*4*/ {stage4_init, stage4_frame},
    /*5*/ {stage5_init, stage5_frame},
    /*6*/ {stage6_init, stage6_frame},
    /*7*/ {stage7_init, stage7_frame},
    /*8*/ {stage8_init, stage8_frame},
    /*9*/ {stage9_init, stage9_frame},
    /*10*/ {stage10_init, nullptr},
    /*11*/ {stage11_init, nullptr},
    /*12*/ {stage12_init, stage12_frame},
    /*13*/ {stage13_init, stage13_frame},
    /*14*/ {stage14_init, stage14_frame},
};
// Both run functions check the id against stage_script_rows and then index this table, so the two
// sizes have to agree.
static_assert(std::size(kScripts) == stage_script_rows);

constexpr float kRad = 3.14159265358979f / 180.0f;

// Rows of the boss stages. Stage 14's look-at hook only adds the oscillator.
constexpr stage_camera_row kCameraRows[] = {
    {1, 0, 16, 0, 16, 12, 8, 12, 8, 90, 50, 0, 90, true, 5, 180, 0.6f, 2, 5, true, false, 1.0f, 0.2f, 0},
    {2, 1, 12, 1, 12, 12, 8, 12, 8, 90, 50, 0, 90, true, 10, 0, 1.2f, 2, 7, false, true, 0.0f, 0.1f, 0},
    {12, 1, 10, 1, 15, 12, 8, 12, 8, 90, 50, 0, 90, false, 0, 0, 0, 0, 0, false, true, 1.0f, 0.1f, 7},
    {14, 2, 15, 2, 15, 10, 16, 15, 12, 90, 30, 0, 60, true, -10, 0, 1.8f, 2, 6, true, true, 1.0f, 0.1f, 0},
};

// 1 at or below the near limit, falling linearly to 0 at the far limit.
float nearness(float c, float near_limit, float far_limit) {
  // The two limit tests also cover equal limits, so the division is not reached with a zero
  // divisor. With limits 10 and 50, a distance of 20 gives 30 / 40 = 0.75.
  if (c <= near_limit) return 1.0f;
  if (c >= far_limit) return 0.0f;
  return (far_limit - c) / (far_limit - near_limit);
}
}  // namespace

const stage_script_row *stage_script_table() { return kScripts; }

void stage_script_trace_pools(const char *when) {
  if (!stage_trace_on()) return;
  int actors = 0;
  const actor *pool = actor_pool();
  for (int i = 0; i < actor_count; ++i) actors += pool[i].used ? 1 : 0;
  stage_trace("script pools at %s: actors %d missiles %d free objects %d", when, actors, missile_count(),
              dlist_free_object_count());
}

// An id out of range or a row without an init is ignored, so callers need no check of their own.
void stage_script_run_init(int stage_id) {
  if (stage_id < 0 || stage_id >= stage_script_rows || !kScripts[stage_id].init) return;
  stage_trace("script %d init", stage_id);
  stage_script_trace_pools("start");
  kScripts[stage_id].init();
}

void stage_script_run_frame(int stage_id) {
  if (stage_id < 0 || stage_id >= stage_script_rows || !kScripts[stage_id].frame) return;
  kScripts[stage_id].frame();
}

void stage_script_timeline(const stage_event *table, uint32_t *done_mask) {
  if (!table || !done_mask) return;
  // The mask from before the run is compared with the new one to find the rows that fired now.
  // Rows without a done bit leave no change and are not traced.
  const uint32_t before = *done_mask;
  stage_timeline_run(table, done_mask);
  if (!stage_trace_on() || *done_mask == before) return;
  int row = 0;
  // The end row has both areas negative. Testing to_area alone would stop at the first open
  // window, which has -1 there too.
  for (const stage_event *e = table; !(e->from_area < 0 && e->to_area < 0); ++e, ++row)
    if (e->done_bit && (*done_mask & e->done_bit) && !(before & e->done_bit))
      stage_trace("script row %d fired area %d frame %d", row, actor_area()->area_marker,
                  campath_area_frames());
}

// Called once per frame. The beaten steps run once, then the wait for boss_done repeats, and from
// phase 2 on the stage is marked cleared and ended in each call. Without next_frame, a boss that
// is already done passes through all phases in a single call.
void stage_end_step(stage_script_common *s, int beaten, const stage_end_actions &act) {
  if (s->end_phase == 0) {
    if (!beaten) return;
    if (act.block_when_beaten) actor_area_block();
    if (act.unfreeze_when_beaten) campath_unfreeze();
    if (act.when_beaten) act.when_beaten();
    s->end_phase = 1;
    stage_trace("script end_phase 1");
    if (act.next_frame) return;
  }
  if (s->end_phase == 1) {
    hud_hide();
    actor_set_ceasefire();
    if (act.block_while_waiting) actor_area_block();
    // boss_done is not set here: the script has to raise it, or the stage stays in phase 1 with
    // the HUD hidden and fire ceased.
    if (!s->boss_done) return;
    s->end_phase = 2;
    stage_trace("script end_phase 2");
    stage_script_trace_pools("end");
  }
  game_set_stage_cleared();
  game_set_stage_end();
}

const stage_camera_row *stage_camera_row_for(int stage_id) {
  for (const stage_camera_row &r : kCameraRows)
    if (r.stage_id == stage_id) return &r;
  return nullptr;
}

// Stages without a camera row get blend 1, which keeps the camera's own rotation, with a rate of
// 0.1 and no approach distance. The target equals the start value, so nothing moves until a setter
// is called.
void stage_camera_reset(stage_boss_camera *c, int stage_id) {
  *c = stage_boss_camera{};
  c->row = stage_camera_row_for(stage_id);
  c->blend = c->blend_target = c->row ? c->row->blend_start : 1.0f;
  c->blend_rate = c->row ? c->row->blend_rate : 0.1f;
  c->approach_distance = c->row ? c->row->approach_distance : 0.0f;
}

// Changes the target and rate alone; the current blend stays, so the view moves over in later
// steps without a jump.
void stage_camera_set_blend(stage_boss_camera *c, float target, float rate) {
  c->blend_target = target;
  c->blend_rate = rate;
}

void stage_camera_set_point(stage_boss_camera *c, float x, float y, float z) { c->look = vec3{x, y, z}; }

void stage_camera_set_approach(stage_boss_camera *c, float target, float rate, float distance) {
  c->approach_target = target;
  c->approach_rate = rate;
  c->approach_distance = distance;
}

void stage_camera_blend_step(stage_boss_camera *c) {
  c->blend = stage_ease(c->blend, c->blend_target, c->blend_rate);
  c->approach = stage_ease(c->approach, c->approach_target, c->approach_rate);
}

// Turns the camera towards a point, then moves it, then shakes it. A blend of 0 centres the point
// and 1 keeps the camera's own rotation.
void stage_lookat_apply(pose *camera, const vec3 *point, float blend, float approach, float distance,
                        const oscillator *osc) {
  // Aim from the point to the camera: the camera's z axis then points away from the point and
  // it looks along -z at it. The pitch is taken over the horizontal distance so that b = 0
  // really centres the point.
  const float dx = camera->pos.x - point->x, dy = camera->pos.y - point->y, dz = camera->pos.z - point->z;
  const float flat = std::sqrt(dx * dx + dz * dz);
  // A camera 10 above the point and 10 away on the ground gets a pitch of -45 degrees. The roll is
  // kept from the camera, as a point gives none.
  const vec3 aim_rot{-std::atan2(dy, flat), std::atan2(dx, dz), camera->rot.z};
  const vec3 origin{0, 0, 0};
  matrix44 aim, own;
  g_math.pose_zxy(&aim, &origin, &aim_rot);
  g_math.pose_zxy(&own, &origin, &camera->rot);
  // The result replaces aim, which is why the angles are read back from aim and not from own.
  g_math.blend(blend, &aim, &own);
  g_math.euler_zxy(&camera->rot, &aim);
  if (approach > 0.0f) {
    // The move follows the line to the point, so the aim worked out before it stays valid.
    const vec3 d{point->x - camera->pos.x, point->y - camera->pos.y, point->z - camera->pos.z};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len > 1e-4f) {
      // Covers the share approach of the way to the wanted distance. At 20 units with distance 5
      // and approach 0.5, k is 0.375, so the camera moves 7.5 and stops 12.5 away. Closer than
      // distance, k turns negative and it backs off.
      const float k = approach * (1.0f - distance / len);
      camera->pos.x += d.x * k;
      camera->pos.y += d.y * k;
      camera->pos.z += d.z * k;
    }
  }
  // Added last, since the look-at above overwrites the rotation. The oscillator values are in
  // degrees.
  if (osc) {
    float a, b;
    actor_osc_value(osc, &a, &b);
    camera->rot.x += a * kRad;
    camera->rot.z += b * kRad;
  }
}

void stage_camera_lookat(stage_boss_camera *c, pose *camera) {
  const bool osc = c->row && c->row->lookat_osc;
  // Stepped here once per call, so calling this twice in a frame would run the shake at double
  // speed.
  if (osc) actor_osc_step(&c->osc);
  stage_lookat_apply(camera, &c->look, c->blend, c->approach, c->approach_distance, osc ? &c->osc : nullptr);
}

// Places the camera along its own z axis from the raised defeat point, so that looking along -z it
// faces that point. Yaw grows with n: from 180 degrees with a step of 0.5, frame 60 stands at 210.
void stage_orbit_pose(const stage_camera_row *row, const vec3 *defeat, int n, pose *out) {
  const vec3 rot{row->orbit_pitch * kRad, (row->orbit_yaw + n * row->orbit_yaw_step) * kRad, 0.0f};
  matrix44 m;
  const vec3 origin{0, 0, 0};
  g_math.pose_zxy(&m, &origin, &rot);
  out->pos = vec3{defeat->x + row->orbit_distance * m.m[2][0],
                  defeat->y + row->orbit_height + row->orbit_distance * m.m[2][1],
                  defeat->z + row->orbit_distance * m.m[2][2]};
  out->rot = rot;
}

void stage_camera_orbit(stage_boss_camera *c, pose *camera) {
  if (!c->row || !c->row->has_orbit) return;
  stage_orbit_pose(c->row, &c->defeat, c->orbit_frames, camera);
  if (c->row->orbit_osc) {
    actor_osc_step(&c->osc);
    float a, b;
    actor_osc_value(&c->osc, &a, &b);
    camera->rot.x += a * kRad;
    camera->rot.z += b * kRad;
  }
  // Counted after use, so the first orbit frame has n = 0 and starts at the row's own yaw.
  ++c->orbit_frames;
}

// Distance sets both strength and decay: amplitudes fall to 0 at amp_far, and the decay value runs
// from 0.8 far away to 0.96 nearby, with 0.88 halfway. A running shake is cleared first, even when
// the new one is too far off to have any amplitude. Without a row nothing changes.
void stage_shake_by_distance(oscillator *o, const stage_camera_row *row, float c, int footsteps) {
  if (!row) return;
  const float t = nearness(c, row->amp_near, row->amp_far);
  const float u = nearness(c, row->decay_near, row->decay_far);
  const float amp_a = footsteps ? row->step_amp_a : row->amp_a;
  const float amp_b = footsteps ? row->step_amp_b : row->amp_b;
  const float decay = 0.8f + 0.16f * u;
  actor_osc_clear(o);
  actor_osc_start(o, amp_a * t, decay, row->phase_a, row->rate_a, amp_b * t, decay, row->phase_b, row->rate_b);
}

void stage_camera_shake_at(stage_boss_camera *c, const vec3 *point, int footsteps) {
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  const float dx = point->x - cam.pos.x, dy = point->y - cam.pos.y, dz = point->z - cam.pos.z;
  stage_shake_by_distance(&c->osc, c->row, std::sqrt(dx * dx + dy * dy + dz * dz), footsteps);
}

void actor_muzzle_advance(matrix44 *m, float d) {
  // Row 3 holds the position and row 2 the z axis, so the point moves d along the matrix's own z.
  // A scaled axis scales the distance too.
  for (int j = 0; j < 3; ++j) m->m[3][j] += d * m->m[2][j];
}

// Stages 10 and 11 keep no script state and have no per-frame routine.
void stage10_init() {}
void stage11_init() {}

namespace {
// Names already logged as missing (pointer identity: the callers pass their literals).
const char *g_missing[32];
int g_missing_count;
void log_missing(const char *name) {
  for (int i = 0; i < g_missing_count; ++i)
    if (g_missing[i] == name) return;
  // Holds 32 names. Later ones are not stored and so are logged on each call.
  if (g_missing_count < 32) g_missing[g_missing_count++] = name;
  sys_log("stage: boss joint %s missing\n", name);
}
}  // namespace

// Tries the name as a null first and as a joint second. A missing model is logged like a missing
// name, and the result 0 tells the caller not to use out.
int stage_boss_matrix(model_object *m, const char *name, matrix44 *out) {
  if (m && (obj_get_null_matrix(m, name, out) || obj_get_joint_matrix(m, name, out))) return 1;
  log_missing(name);
  return 0;
}

vec3 stage_camera_position() {
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  return cam.pos;
}

// Returns 0 for no damage, 1 for a hit and 2 when the body is out of hit points. The part table
// owns the hit points and the actor gets a copy, so they have to be changed in the table.
int stage_boss_part_hit(actor *a, part_table *t, display_object *gauge, uint8_t wobble[3], const name_value *sparks) {
  model_joint *joint = nullptr;
  int index = 0;
  vec3 point{};
  if (!t || !parts_apply_hit(t, a, &joint, &index, &point)) {
    // A joint can be found even when no damage is done; it still shakes as a visible answer to the
    // shot.
    if (joint) joint_start_shake(joint);
    return 0;
  }
  if (gauge) parts_gauge_hit(gauge);
  a->hit_points = static_cast<int16_t>(parts_body_hp(t));
  actor_wobble_start(wobble, 0);
  if (a->model && joint) actor_hit_spark_start(a->model, joint, sparks);
  stage_trace("boss part %d hit hp %d", index, a->hit_points);
  return a->hit_points <= 0 ? 2 : 1;
}

// Empty entries are skipped and all three are set to null afterwards, so a second call frees
// nothing twice. The three addresses themselves must be valid.
void stage_boss_release(display_object **gauge, display_object **markers, display_object **crew) {
  if (*gauge) dlist_free_object(*gauge);
  if (*markers) parts_markers_free(*markers);
  if (*crew) actor_crew_delete(*crew);
  *gauge = *markers = *crew = nullptr;
}

int stage_crew_popup(display_object *crew, uint8_t *count, uint8_t *group, uint8_t *draw) {
  const int c = ++*count;
  // Allows one rise in each block of four counts, at a random place in it. With group 0 and draw
  // 2, counts 1 to 5 do nothing; count 6 is in block 1 with remainder 2, so the crew rises and
  // group becomes 1. The next chance is then count 8 or later.
  if (c / 4 == *group || c % 4 != *draw) return 0;
  if (crew) actor_crew_rise(crew);
  *draw = static_cast<uint8_t>(rnd_below(4));
  *group = static_cast<uint8_t>(c / 4);
  stage_trace("boss crew rises at count %d", c);
  return 1;
}
