// Ground effects: the dust ring and puffs under something heavy, the rising ring model, the spray
// kicked up at a joint and the flat rings laid on the ground or the water.
#include "effect/fx_local.h"

#include "gfx/camera.h"
#include "gfx/m3d.h"

#include <cmath>

namespace {

// Turns events on the ground into short effects, with colours and puff kinds looked up in small
// tables by ground material, style or type. Dust and joint spray are chains of puffs, and dust
// also lays a smoke ring where the ground probe hits. Rings and decals are display objects whose
// update grows and fades them and whose draw reads the same fields. They keep private values in
// general fields, world.m[0][0] among them, so that matrix never serves as their transform.
struct dust_row {
  uint32_t ring;
  int puff;
};
// The ring colour is ARGB with a starting alpha of 0xC8 (200). A material without a case of its
// own takes the default row.
dust_row dust_row_of(int kind) {
  switch (kind) {
    case 2: return {0xC8AEA981, 4};
    case 4: return {0xC8E8F1FB, 16};
    case 6: return {0xC8E1F1FB, 16};
    case 16: return {0xC8B7BCBD, 16};
    default: return {0xC8B8AB6E, 3};
  }
}

struct spray_row {
  float scale, radius;
};
constexpr spray_row kSpray[5] = {{2.0f, 0.07f}, {2.5f, 0.1f}, {2.5f, 0.2f}, {4.0f, 0.3f}, {5.0f, 0.35f}};
int spray_puff(int kind) {
  switch (kind) {
    case 2: return 4;
    case 3: return 17;
    case 4:
    case 5:
    case 6: return 18;
    default: return 16;
  }
}

// size and growth feed scale.x, size2 and growth2 feed scale.y. The spawn draws a cell from cell_a
// to cell_b inclusive, and a random_turn of 0 also makes the decal drift.
struct decal_row {
  float size, growth, size2, growth2;
  int32_t cell_a, cell_b;
  bool draw_b;
  uint8_t alpha, fade, random_turn;
};
// Row 3 stands apart: it drifts and draws one quad with cell 43 or 44, while the others cross-fade
// two quads of cell 20.
constexpr decal_row kDecal[6] = {
    {0.15f, 0.033f, 0.1f, 0.03f, 20, 20, false, 160, 10, 1}, {0.25f, 0.05f, 0.2f, 0.05f, 20, 20, false, 165, 11, 1},
    {0.35f, 0.05f, 0.3f, 0.05f, 20, 20, false, 165, 11, 1},  {2.0f, 0.063f, 2.3f, 0.13f, 43, 44, true, 160, 10, 0},
    {0.25f, 0.033f, 0.2f, 0.03f, 20, 20, false, 160, 7, 1},  {0.1f, 0.005f, 0.1f, 0.005f, 20, 20, false, 160, 8, 1},
};
constexpr uint32_t kDecalRgb = 0xDCF6FA;

// atan2 gives the yaw from the camera to the point and the added pi turns it back. With the camera
// at the origin and the point at z = 10, the result is pi, which points along -z.
float toward_camera(float x, float z) {
  pose cam;
  gfx_get_active_camera_pose(&cam);
  return std::atan2(x - cam.pos.x, z - cam.pos.z) + fx_pi;
}

// Smoke ring: radius in scale.x, growth in scale.y, height factor in scale.z, spread in bias's
// stead in the world matrix's first cell.
float &spread_of(display_object *o) { return o->world.m[0][0]; }

int32_t ring_update(display_object *o) {
  o->scale.x += o->scale.y;
  o->bias = o->scale.x;
  // Stopping at alpha 8 keeps the subtraction of 9 from wrapping. A ring starting at 200 ends by
  // its frame count instead, on the tenth update.
  if ((o->color >> 24) <= 8) return 1;
  o->color -= 9u << 24;
  return o->frame++ >= 9 ? 1 : 0;
}
void ring_draw(display_object *o) {
  if (o->frame > 8 || o->model == mdl_no_model) return;
  const fx_links &l = fx_links_get();
  // The fixed spread widens the ring in x and z but not in height, which follows the growing
  // radius alone.
  const float r = o->scale.x, w = spread_of(o) + r;
  const vec3 scale{w, o->scale.z * r, w};
  matrix44 m;
  g_math.pose_zxy(&m, &o->position, &o->rotation);
  g_math.scale(&m, &scale);
  fx_set_world(&m);
  l.cull_none();
  const float k = 1.0f / 255;
  l.model_draw_tinted(o->model, ((o->color >> 16) & 255) * k, ((o->color >> 8) & 255) * k, (o->color & 255) * k,
                      (o->color >> 24) * k, 0);
  l.cull_cw();
}

// Ground decal: rotation (phase, yaw, second yaw offset), sizes in scale.x/y, alpha in the colour,
// the cell in the world matrix's first cell.
int32_t decal_update(display_object *o) {
  const fx_links &l = fx_links_get();
  // Decals are dropped in the frame the camera enters area 1 of stage 7.
  if (l.stage_id() == 7 && l.cur_area() == 1 && l.area_changed()) return 1;
  const decal_row &r = kDecal[o->type];
  if (!r.random_turn) {
    o->position.x += 0.12f * std::sin(o->rotation.y);
    o->position.z += 0.12f * std::cos(o->rotation.y);
  }
  o->scale.x += r.growth;
  o->scale.y += r.growth2;
  // The colour field holds a bare alpha here, without RGB, so it can be counted down as a signed
  // number and clamped at 0.
  const int a = static_cast<int>(o->color) - r.fade;
  o->color = static_cast<uint32_t>(a < 0 ? 0 : a);
  o->bias = o->scale.x;
  o->rotation.x += 0.24f;
  if (o->rotation.x > fx_two_pi) o->rotation.x -= fx_two_pi;
  o->frame++;
  // The random 0-7 staggers the endings. Type 0 starts at 160 and loses 10 an update, so it ends
  // on update 15 or 16.
  return a < r.fade + (fx_rand_mod(32768) & 7) ? 1 : 0;
}
void decal_draw(display_object *o) {
  const decal_row &r = kDecal[o->type];
  const fx_links &l = fx_links_get();
  const int alpha = static_cast<int>(o->color & 0xFF);
  const vec3 rot{-fx_pi / 2, o->rotation.y, 0};
  if (r.draw_b) {
    l.quad_rot(&o->position, &rot, o->scale.x, o->scale.y, static_cast<uint32_t>(alpha) << 24 | kDecalRgb,
               static_cast<int>(o->world.m[0][0]), 6);
    return;
  }
  // The two quads trade brightness as the phase turns. At alpha 160, phase 0 gives 160 and 160,
  // while a quarter turn gives 320, capped to 255, and 0.
  const int a = static_cast<int>((fx_sin(o->rotation.x) + 1) * static_cast<float>(alpha));
  const int b = std::max(0, std::min(255, 2 * alpha - a));
  l.quad_rot(&o->position, &rot, o->scale.x, o->scale.y, static_cast<uint32_t>(std::min(a, 255)) << 24 | kDecalRgb,
             r.cell_a, 6);
  const vec3 rot2{-fx_pi / 2, o->rotation.y + o->rotation.z, 0};
  l.quad_rot(&o->position, &rot2, o->scale.x, o->scale.y, static_cast<uint32_t>(b) << 24 | kDecalRgb, r.cell_b, 6);
}

}  // namespace

void fx_spawn_ground_dust(const vec3 *pos, int tint, int variant) {
  // The record comes before the scope because spawns inside a scope are not recorded.
  fx_record("ground_dust", pos ? pos->x : 0, pos ? pos->y : 0, static_cast<float>(tint), static_cast<float>(variant));
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("ground dust without a point");
    return;
  }
  ground_hit g{};
  // Nothing over a pit: dust only where a surface was found.
  if (!fx_links_get().ground_probe(pos->x, pos->y, pos->z, nullptr, &g)) return;
  const float h = pos->y - g.height;
  if (h > 40 || h < 0) return;
  // Strength falls linearly with height: 1 on the ground, 0.75 at 10 units, 0 at 40.
  float s = (40 - h) * 0.025f;
  const dust_row row = dust_row_of(tint == 2 ? 16 : g.material);
  uint32_t colour = row.ring;
  int puffs = 2;
  switch (variant) {
    case 1: s *= 1.5f; puffs = 5; break;
    // The OR lifts the ring's alpha to 255 and leaves its RGB alone.
    case 2: s *= 0.5f; puffs = 1; colour |= 0xFF000000u; break;
    case 3: s *= 0.215f; puffs = 1; break;
    default: break;
  }
  vec3 p{pos->x, g.height, pos->z};
  fx_spawn_smoke_ring(&p, s, colour);
  // p is carried over, so the puffs form a trail towards the camera, give or take 0.8 radians. At
  // s = 0.75 each lies 6 units beyond the last.
  for (int i = 0; i < puffs; i++) {
    const float theta = toward_camera(p.x, p.z) + fx_frand() * 1.6f - 0.8f;
    const float dx = s * std::sin(theta), dz = s * std::cos(theta);
    p.x += 8 * dx;
    p.z += 8 * dz;
    p.y += 0.1f;
    fx_spawn_puff(p.x, p.y, p.z, dx, 0.06f, dz, 5 * s, row.puff);
  }
}

void fx_spawn_smoke_ring(const vec3 *pos, float size, uint32_t colour) {
  fx_record("smoke_ring", pos ? pos->x : 0, pos ? pos->y : 0, size, static_cast<float>(colour >> 24));
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("smoke ring without a point");
    return;
  }
  display_object *o = fx_create(ring_update, nullptr, ring_draw, fx_list_effects);
  if (!o) return;
  o->position = {pos->x + fx_frand() * 0.6f - 0.3f, pos->y, pos->z + fx_frand() * 0.6f - 0.3f};
  o->rotation = {0, fx_frand() * 0.5235988f * 30, 0};
  // scale.y is growth per update, not a height. For size 1 the radius starts at 1.1 and gains 1.9
  // to 3.3 an update.
  o->scale = {size + 0.1f, size * (1.9f + fx_frand() * 1.4f), 1.4f + fx_frand() * 1.6f};
  spread_of(o) = 8 * size;
  o->bias = o->scale.x;
  o->color = colour;
  o->model = fx_links_get().find_model("CMN", "ZL_DONUTS");
  o->frame = 0;
}

void fx_spawn_joint_spray(const vec3 *pos, const vec3 *, const matrix44 *m, int ground_kind, int style) {
  fx_record("joint_spray", pos ? pos->x : 0, pos ? pos->y : 0, static_cast<float>(ground_kind),
            static_cast<float>(style));
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("joint spray without a point");
    return;
  }
  if (style < 0 || style > 4) {
    fx_bad_argument("joint spray style");
    return;
  }
  const float theta = toward_camera(pos->x, pos->z);
  const int puff = spray_puff(ground_kind);
  const spray_row &r = kSpray[style];
  // Styles 1 and 2 throw one puff backwards from the joint's facing; without a matrix the angles
  // stay zero.
  if (style == 1 || style == 2) {
    vec3 e{0, 0, 0};
    if (m) g_math.euler_zxy(&e, m);
    const m3d_angles a{e.x, e.y + fx_frand() * 0.8f - 0.4f, 0};
    vec3 d;
    m3d_angles_to_dir(&a, &d);
    const vec3 v{-0.3f * d.x, 0.2f + fx_frand() * 0.15f, -0.3f * d.z};
    auto near = [pos] {
      const float x = fx_frand() * 0.8f - 0.4f, y = fx_frand() * 0.3f, z = fx_frand() * 0.8f - 0.4f;
      return vec3{pos->x + x, pos->y + y, pos->z + z};
    };
    // near() is called again for the puff, so debris and puff start at different random points.
    const vec3 p1 = near();
    if (ground_kind == 4) fx_spawn_debris(p1.x, p1.y, p1.z, &v, 40 + fx_rand_mod(3), 6);
    const vec3 p2 = near();
    fx_spawn_puff(p2.x, p2.y, p2.z, 0.35f * v.x, 0.06f, 0.35f * v.z, r.scale, puff);
    return;
  }
  const int count = (style == 3 || style == 4) ? 3 : 4;
  vec3 p = *pos;
  for (int i = 0; i < count; i++) {
    // The fan starts 72 degrees to one side of the camera direction and advances 24 degrees a
    // puff. Style 0 ends on that direction with its fourth puff, and styles 3 and 4 stop 24
    // degrees short. Offsets add up in p.
    const float phi = theta - 1.2566371f + static_cast<float>(i) * 0.41887903f;
    const float ox = r.radius * std::sin(phi), oz = r.radius * std::cos(phi);
    p.x += 1.2f * ox;
    p.z += 1.2f * oz;
    p.y += 0.1f;
    fx_spawn_puff(p.x, p.y, p.z, ox, 0.03f, oz, r.scale, puff);
  }
}

void fx_spawn_ground_decal(const vec3 *pos, const vec3 *dir, int type) {
  fx_record("ground_decal", pos ? pos->x : 0, pos ? pos->y : 0, pos ? pos->z : 0, static_cast<float>(type));
  fx_scope scope;
  if (!pos) {
    fx_bad_argument("ground decal without a point");
    return;
  }
  if (type < 0 || type > 5) {
    fx_bad_argument("ground decal type");
    return;
  }
  const decal_row &r = kDecal[type];
  const float k = 1 + fx_frand() * 0.2f;
  display_object *o = fx_create(decal_update, nullptr, decal_draw, fx_list_effects);
  if (!o) return;
  // The small lift keeps the flat quad from fighting with the surface for depth.
  o->position = {pos->x, pos->y + 0.01f, pos->z};
  // Without a direction a drifting decal takes a random turn like the others.
  const bool random = r.random_turn || !dir;
  // The added pi turns the yaw against dir, so a type 3 decal drifts opposite to the direction
  // given.
  const float yaw = random ? fx_frand() * 0.5239867f * 12 : std::atan2(dir->x, dir->z) + fx_pi;
  o->rotation = {0, yaw, fx_frand() * 0.5239867f * 12};
  o->scale = {k * r.size, k * r.size2, 0};
  o->bias = o->scale.x;
  o->color = r.alpha;
  o->type = type;
  // When both cells are equal this is rand mod 1, which adds 0.
  o->world.m[0][0] = static_cast<float>(r.cell_a + fx_rand_mod(r.cell_b - r.cell_a + 1));
  o->frame = 0;
}
