// Collision and hit events.
#include "stage/hit.h"

#include "gfx/camera.h"
#include "gfx/dbgdraw.h"
#include "gfx/dlist.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/xform.h"

#include <cmath>
#include <cstring>

namespace {

hit_event g_events[hit_event_count];
int g_first_free = 0;  // no free node below it

constexpr float kRadToDeg = 57.29578f;

inline vec3 sub(const vec3 &a, const vec3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 add(const vec3 &a, const vec3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 mul(const vec3 &a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(const vec3 &a, const vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float len2(const vec3 &a) { return dot(a, a); }

// A triangle of the collision data.
struct tri {
  vec3 v0, v1, v2, c;
  float r;
  vec3 n;
  float d, e11, e22, e12, inv_ny, denom;
};
static_assert(sizeof(tri) == hit_triangle_bytes);

inline tri load_tri(const uint8_t *p) {
  tri t;
  std::memcpy(&t, p, sizeof t);
  return t;
}

// The line through s with vector m passes within r of c (the infinite line).
inline bool line_near(const vec3 &s, const vec3 &m, const vec3 &c, float r) {
  const vec3 w = sub(s, c);
  const float wm = dot(w, m);
  return (r * r - len2(w)) * len2(m) >= -(wm * wm);
}

// Inside the triangle for a point on its plane.
inline bool inside(const tri &t, const vec3 &x) {
  const vec3 xp = sub(x, t.v0);
  const float u = dot(xp, sub(t.v1, t.v0)), w = dot(xp, sub(t.v2, t.v0));
  const float a = t.e22 * u - t.e12 * w, b = t.e11 * w - t.e12 * u;
  return a >= 0.0f && b >= 0.0f && a + b <= t.denom;
}

// An object's rigid transform: p_world = p_model * R + t.
struct xform {
  matrix34 m;
  bool rotated;
  bool tilted;  // rotation about x or z
};

xform object_xform(const display_object *o) {
  xform x;
  const vec3 &r = o->rotation;
  x.rotated = r.x != 0.0f || r.y != 0.0f || r.z != 0.0f;
  x.tilted = r.x != 0.0f || r.z != 0.0f;
  mtx_set_pos_ypr_deg(&x.m, o->position.x, o->position.y, o->position.z, r.y * kRadToDeg, r.x * kRadToDeg,
                      r.z * kRadToDeg);
  return x;
}
inline vec3 rotate(const matrix34 &m, const vec3 &v) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}
inline vec3 to_world(const matrix34 &m, const vec3 &v) { return add(rotate(m, v), {m.m[3][0], m.m[3][1], m.m[3][2]}); }
inline vec3 unrotate(const matrix34 &m, const vec3 &v) {
  return {v.x * m.m[0][0] + v.y * m.m[0][1] + v.z * m.m[0][2], v.x * m.m[1][0] + v.y * m.m[1][1] + v.z * m.m[1][2],
          v.x * m.m[2][0] + v.y * m.m[2][1] + v.z * m.m[2][2]};
}
inline vec3 to_model(const matrix34 &m, const vec3 &v) { return unrotate(m, sub(v, {m.m[3][0], m.m[3][1], m.m[3][2]})); }

vec3 sphere_offset(const display_object *o) { return {o->hit.sphere[0], o->hit.sphere[1], o->hit.sphere[2]}; }
inline float sphere_radius(const display_object *o) { return o->hit.sphere[6]; }

// The hit sphere's centre in world space.
vec3 sphere_centre(const display_object *o) {
  const vec3 off = sphere_offset(o);
  const vec3 &r = o->rotation;
  if (r.x == 0.0f && r.y == 0.0f && r.z == 0.0f) return add(o->position, off);
  return to_world(object_xform(o).m, off);
}

template <class F> void for_each_object(F &&f) {
  for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
    for (display_object *o = h->first; o; o = o->next) f(o);
}

// Segment (world s, m) against an object's mesh. A crossing nearer than `best` (squared distance
// from s) replaces it; the output is the crossing or, in normal mode, the triangle's normal, both
// in world space. 1 when the best changed.
int mesh_segment(const display_object *o, const vec3 &s, const vec3 &m, float *best, vec3 *out, bool normal_mode) {
  const xform x = object_xform(o);
  const vec3 sm = to_model(x.m, s), em = to_model(x.m, add(s, m));
  const vec3 mm = sub(em, sm);
  const float l2 = len2(mm);
  if (!(l2 > 0.0f)) return 0;
  bool found = false;
  vec3 got{};
  const uint8_t *p = o->hit.triangles;
  for (int32_t i = 0; i < o->hit.triangle_count; ++i, p += hit_triangle_bytes) {
    const tri t = load_tri(p);
    if (!line_near(sm, mm, t.c, t.r)) continue;
    const float ds = dot(sub(sm, t.v0), t.n), de = dot(sub(em, t.v0), t.n);
    if (!(ds * de <= 0.0f)) continue;
    const float mn = dot(mm, t.n);
    if (!(std::fabs(mn) >= 1e-6f)) continue;
    const vec3 cross = sub(sm, mul(mm, (dot(sm, t.n) + t.d) / mn));
    const float d2 = len2(sub(cross, sm));
    if (!(d2 <= l2) || !(len2(sub(cross, em)) <= l2)) continue;
    if (!inside(t, cross)) continue;
    if (!(d2 < *best)) continue;
    *best = d2;
    got = normal_mode ? t.n : cross;
    found = true;
  }
  if (!found) return 0;
  *out = normal_mode ? rotate(x.m, got) : to_world(x.m, got);
  return 1;
}

// Segment (world s, m) entering a box node: the squared distance of the nearest face crossing.
bool box_enter(const hit_event &e, const vec3 &s, const vec3 &m, float *d2_out) {
  matrix34 bx;
  mtx_set_pos_ypr_deg(&bx, e.a.x, e.a.y, e.a.z, e.b.y * kRadToDeg, e.b.x * kRadToDeg, e.b.z * kRadToDeg);
  const vec3 sb = to_model(bx, s), mb = unrotate(bx, m);
  const float sv[3] = {sb.x, sb.y, sb.z}, mv[3] = {mb.x, mb.y, mb.z}, hv[3] = {e.size.x, e.size.y, e.size.z};
  float best = 4e8f;
  bool found = false;
  for (int k : {1, 0, 2}) {  // y, x, z faces
    float face;
    if (sv[k] < -hv[k] && mv[k] > 0.0f) face = -hv[k];
    else if (sv[k] > hv[k] && mv[k] < 0.0f) face = hv[k];
    else continue;
    const float t = (face - sv[k]) / mv[k];
    if (!(t >= 0.0f && t <= 1.0f)) continue;
    const float p[3] = {sv[0] + mv[0] * t, sv[1] + mv[1] * t, sv[2] + mv[2] * t};
    bool within = true;
    for (int j = 0; j < 3; ++j)
      if (j != k && !(std::fabs(p[j]) <= hv[j])) within = false;
    if (!within) continue;
    const float d2 = len2(mul(mb, t));
    if (d2 < best) {
      best = d2;
      found = true;
    }
  }
  if (found) *d2_out = best;
  return found;
}

enum class pass { sweep, ray, segment, sight };

// Candidate test of the sweep (and of the tests that share it).
bool candidate(const display_object *o, const vec3 &s, const vec3 &m, float ml, int shot_type, pass kind) {
  const hit_data &h = o->hit;
  if (!h.hittable) return false;
  if (h.hit_mode == 1) {
    if (!line_near(s, m, o->position, h.bounding_radius)) return false;
    const vec3 c = sphere_centre(o);
    const float reach = ml + sphere_radius(o);
    if (!(len2(sub(c, s)) <= reach * reach) || !(len2(sub(c, add(s, m))) <= reach * reach)) return false;
    return line_near(s, m, c, sphere_radius(o));
  }
  if (h.hit_mode == 2) {
    if (h.hit_class == hit_class_no_player_shots && (shot_type == shot_type_player || kind == pass::ray)) return false;
    const float reach = ml + h.bounding_radius;
    if (!(len2(sub(o->position, s)) <= reach * reach)) return false;
    return line_near(s, m, o->position, h.bounding_radius);
  }
  return false;
}

// The winner of a pass over the lists.
struct nearest {
  display_object *object = nullptr;
  float best = 1e8f;
  vec3 point{};
  uint8_t surface_kind = 0, hit_class = 0, volume_mode = 0, joint = 255;
};

// One pass: meshes give their crossing (or normal), shapes their centre (or `own`).
void run_pass(nearest &n, const display_object *ex_a, const display_object *ex_b, const vec3 &s, const vec3 &m,
              int weapon, int shot_type, pass kind) {
  const float ml = std::sqrt(len2(m));
  for_each_object([&](display_object *o) {
    if (o == ex_a || o == ex_b || !candidate(o, s, m, ml, shot_type, kind)) return;
    const float skip = std::sqrt(len2(sub(o->position, s))) - sphere_radius(o);
    if (skip * skip > n.best) return;
    if (o->hit.hit_mode == 1) {
      vec3 out;
      if (mesh_segment(o, s, m, &n.best, &out, kind == pass::segment)) {
        n.object = o;
        n.point = out;
        n.surface_kind = o->hit.surface_kind;
        n.hit_class = o->hit.hit_class;
        n.volume_mode = o->hit.volume_mode;
        n.joint = 255;
      }
      return;
    }
    for (hit_event *e = o->hit.events; e; e = e->next) {
      float d2;
      if (e->shape == 1) {
        if (!line_near(s, m, e->a, e->radius)) continue;
        if (e->hit_class == hit_class_alert && kind != pass::ray) {
          if ((kind == pass::sweep && shot_type == shot_type_player && weapon != 2) || kind == pass::segment)
            o->hit.alert = 1;
          continue;
        }
        d2 = len2(sub(e->a, s));
      } else if (!box_enter(*e, s, m, &d2)) {
        continue;
      }
      if (!(d2 < n.best)) continue;
      n.best = d2;
      n.object = o;
      n.point = kind == pass::segment ? m : e->a;
      n.surface_kind = e->surface_kind;
      n.hit_class = e->hit_class;
      n.volume_mode = e->volume_mode;
      n.joint = e->joint;
    }
  });
}

// Ground probes -------------------------------------------------------------------------------

enum class probe { below, top, lowest };

int ground_pass(const display_object *excluded, const vec3 &p, probe kind, float *out_height, float *out_pitch,
                float *out_roll, uint8_t *out_attr, uint8_t *out_surface) {
  display_object *winner = nullptr;
  float best = kind == probe::below ? 1e8f : (kind == probe::top ? -10000.0f : 10000.0f);
  float height = 0.0f;
  vec3 normal{0, 1, 0};
  const float target = p.y + 0.5f;
  for_each_object([&](display_object *o) {
    const hit_data &h = o->hit;
    if (o == excluded || h.hit_mode != 1 || (!h.hittable && kind != probe::lowest)) return;
    // The hit sphere lies within the bounding radius of the position: reject on that first.
    const float px = o->position.x - p.x, pz = o->position.z - p.z;
    if (!(px * px + pz * pz <= h.bounding_radius * h.bounding_radius)) return;
    const vec3 c = sphere_centre(o);
    const float dx = c.x - p.x, dz = c.z - p.z, r = sphere_radius(o);
    if (!(dx * dx + dz * dz <= r * r)) return;
    const xform x = object_xform(o);
    const vec3 pm = to_model(x.m, p);
    const vec3 up = unrotate(x.m, {0, 1, 0});
    const uint8_t *tp = h.triangles;
    for (int32_t i = 0; i < h.triangle_count; ++i, tp += hit_triangle_bytes) {
      const tri t = load_tri(tp);
      vec3 cross;
      if (x.tilted) {
        if (!line_near(pm, up, t.c, t.r)) continue;
        const float mn = dot(up, t.n);
        if (!(std::fabs(mn) >= 1e-6f)) continue;
        cross = sub(pm, mul(up, (dot(pm, t.n) + t.d) / mn));
      } else {
        const float cx = t.c.x - pm.x, cz = t.c.z - pm.z;
        if (!(cx * cx + cz * cz <= t.r * t.r)) continue;
        if (!(std::fabs(t.n.y) >= 1e-6f)) continue;
        cross = {pm.x, -(t.n.x * pm.x + t.n.z * pm.z + t.d) * t.inv_ny, pm.z};
      }
      if (!inside(t, cross)) continue;
      const float y = to_world(x.m, cross).y;
      bool better;
      if (kind == probe::below) {
        if (!(y < target)) continue;
        const float d2 = (target - y) * (target - y);
        better = d2 < best;
        if (better) best = d2;
      } else if (kind == probe::top) {
        better = y > best;
        if (better) best = y;
      } else {
        better = y < best;
        if (better) best = y;
      }
      if (!better) continue;
      winner = o;
      height = y;
      normal = t.n;
    }
  });
  if (out_height) *out_height = winner ? height : 0.0f;
  if (!winner) return 0;
  winner->hit.stood_now = 1;
  if (kind != probe::lowest) {
    constexpr float kQuarter = 1.5707964f;
    if (out_pitch) *out_pitch = std::atan2(normal.y, -normal.z) - kQuarter;
    if (out_roll) *out_roll = std::atan2(normal.y, normal.x) - kQuarter;
    if (out_attr) *out_attr = winner->hit.ground_attribute;
    if (out_surface) *out_surface = winner->hit.surface_kind;
  }
  return 1;
}

void clear_collision(display_object *o) {
  hit_event_list_free(o);
  o->hit = hit_data{};
}

}  // namespace

// Event pool ---------------------------------------------------------------------------------

void hit_event_pool_reset() {
  std::memset(g_events, 0, sizeof g_events);
  g_first_free = 0;
}

hit_event *hit_event_alloc() {
  for (int i = g_first_free; i < hit_event_count; ++i)
    if (!g_events[i].in_use) {
      g_first_free = i + 1;
      g_events[i] = hit_event{};
      g_events[i].in_use = 1;
      return &g_events[i];
    }
  g_first_free = hit_event_count;
  return nullptr;
}

int hit_event_free_count() {
  int n = 0;
  for (const hit_event &e : g_events) n += e.in_use ? 0 : 1;
  return n;
}

void hit_event_add(display_object *object, const vec3 *a, const vec3 *b, int shape, int surface_kind, int hit_class,
                   int volume_mode, int joint, const vec3 *size, float radius) {
  if (!object) return;
  hit_event *e = hit_event_alloc();
  if (!e) return;
  e->shape = static_cast<uint8_t>(shape);
  e->joint = static_cast<uint8_t>(joint);
  e->surface_kind = static_cast<uint8_t>(surface_kind);
  e->hit_class = static_cast<uint8_t>(hit_class);
  e->volume_mode = static_cast<uint8_t>(volume_mode);
  if (a) e->a = *a;
  if (b) e->b = *b;
  if (size) e->size = *size;
  e->radius = radius;
  hit_event **tail = &object->hit.events;
  while (*tail) tail = &(*tail)->next;
  *tail = e;
  object->hit.hit_mode = 2;
  object->hit.surface_kind = e->surface_kind;
  object->hit.hit_class = e->hit_class;
  object->hit.volume_mode = e->volume_mode;
}

void hit_event_list_free(display_object *object) {
  if (!object) return;
  for (hit_event *e = object->hit.events; e;) {
    hit_event *next = e->next;
    e->in_use = 0;
    e->next = nullptr;
    const int i = static_cast<int>(e - g_events);
    if (i >= 0 && i < g_first_free) g_first_free = i;
    e = next;
  }
  object->hit.events = nullptr;
}

// Mesh volumes -------------------------------------------------------------------------------

int hit_bind_mesh_from(display_object *object, const uint8_t *file, size_t size, uint32_t handle) {
  if (!object) return 0;
  if (file && size >= 16) {
    auto u32 = [&](size_t off) {
      uint32_t v;
      std::memcpy(&v, file + off, 4);
      return v;
    };
    const uint32_t count = u32(4), table = u32(12);
    for (uint32_t i = 0; i < count && table <= size && (size - table) / 24 > i; ++i) {
      const size_t e = table + 24u * i;
      if (u32(e) != handle) continue;
      const uint32_t block = u32(e + 4), tris = u32(e + 8);
      if (block > size || size - block < 28 || (size - block - 28) / hit_triangle_bytes < tris) break;
      hit_event_list_free(object);
      hit_data &h = object->hit;
      h = hit_data{};
      std::memcpy(h.sphere, file + block, sizeof h.sphere);
      h.triangles = file + block + 28;
      h.triangle_count = static_cast<int32_t>(tris);
      h.surface_kind = file[e + 13];
      h.byte14 = file[e + 14];
      h.hit_class = file[e + 15];
      h.volume_mode = file[e + 16];
      h.ground_attribute = file[e + 17];
      h.byte18 = file[e + 18];
      h.byte19 = file[e + 19];
      h.hit_mode = 1;
      h.hittable = 1;
      // The coarse radius around the position reaches the far side of the hit sphere.
      h.bounding_radius = std::sqrt(len2(sphere_offset(object))) + sphere_radius(object);
      return 1;
    }
  }
  clear_collision(object);
  return 0;
}

int hit_bind_mesh(display_object *object, uint32_t handle) {
  const int pack = handle == mdl_no_model ? -1 : mdl_handle_pack(handle);
  const uint8_t *file = pack >= 0 ? mdl_get_pack_data(pack) : nullptr;
  const int size = pack >= 0 ? mdl_get_pack_data_size(pack) : 0;
  return hit_bind_mesh_from(object, file, size > 0 ? static_cast<size_t>(size) : 0, handle);
}

void hit_set_volume_mode(display_object *object, int mode) {
  if (object) object->hit.volume_mode = static_cast<uint8_t>(mode);
}

void hit_volumes_build() {
  hit_event_pool_reset();
  for_each_object([](display_object *o) {
    o->hit.events = nullptr;
    hit_bind_mesh(o, o->model);
  });
}

void hit_frame_end() {
  for_each_object([](display_object *o) {
    hit_data &h = o->hit;
    h.hit_prev = h.hit_now;
    h.hit_now = 0;
    h.stood_prev = h.stood_now;
    h.stood_now = 0;
    if (h.hit_mode == 2) {
      h.hit_mode = 0;
      hit_event_list_free(o);
    }
  });
}

// Tests --------------------------------------------------------------------------------------

int hit_sweep_test(const display_object *excluded_a, const display_object *excluded_b, const vec3 *start,
                   const vec3 *step, int weapon, int shot_type, int shooter, vec3 *out_point, uint8_t *out_surface_kind,
                   uint8_t *out_hit_class, uint8_t *out_volume_mode) {
  if (!start || !step) return 0;
  nearest n;
  run_pass(n, excluded_a, excluded_b, *start, *step, weapon, shot_type, pass::sweep);
  if (!n.object) return 0;
  if (out_point) *out_point = n.point;
  if (out_surface_kind) *out_surface_kind = n.surface_kind;
  if (out_hit_class) *out_hit_class = n.hit_class;
  if (out_volume_mode) *out_volume_mode = n.volume_mode;
  if (shot_type == shot_type_enemy && n.object->hit.hit_class == hit_class_enemy_side) return 1;
  hit_data &h = n.object->hit;
  h.hit_now = 1;
  h.record.offset = sub(n.point, n.object->position);
  h.record.shot_type = static_cast<uint8_t>(shot_type);
  h.record.shooter = static_cast<uint8_t>(shooter);
  h.record.weapon = static_cast<uint8_t>(weapon);
  h.record.blast = 0;
  h.record.joint = n.joint;
  h.record.shot = *step;
  return 1;
}

int hit_ray_cast(const vec3 *start, const vec3 *direction, vec3 *out_point) {
  if (!start || !direction) return 0;
  nearest n;
  run_pass(n, nullptr, nullptr, *start, mul(*direction, 200.0f), 0, 0, pass::ray);
  if (!n.object) return 0;
  if (out_point) *out_point = n.point;
  return n.object->hit.hit_class == hit_class_enemy_side ? 2 : 1;
}

int hit_segment_test(const display_object *excluded_a, const display_object *excluded_b, const vec3 *start,
                     const vec3 *vector, vec3 *out_vector, uint8_t *out_surface_kind) {
  if (!start || !vector) return 0;
  nearest n;
  run_pass(n, excluded_a, excluded_b, *start, *vector, 0, 0, pass::segment);
  if (!n.object) return 0;
  if (out_vector) *out_vector = n.point;
  if (out_surface_kind) *out_surface_kind = n.surface_kind;
  return 1;
}

int hit_ground_probe(const display_object *excluded, const vec3 *point, float *out_height, float *out_pitch,
                     float *out_roll, uint8_t *out_ground_attribute, uint8_t *out_surface_kind) {
  if (!point) return 0;
  return ground_pass(excluded, *point, probe::below, out_height, out_pitch, out_roll, out_ground_attribute,
                     out_surface_kind);
}

int hit_top_probe(const display_object *excluded, const vec3 *point, float *out_height, float *out_pitch,
                  float *out_roll, uint8_t *out_ground_attribute, uint8_t *out_surface_kind) {
  if (!point) return 0;
  return ground_pass(excluded, *point, probe::top, out_height, out_pitch, out_roll, out_ground_attribute,
                     out_surface_kind);
}

int hit_ground_height(const display_object *excluded, const vec3 *point, float *out_height) {
  if (!point) return 0;
  return ground_pass(excluded, *point, probe::lowest, out_height, nullptr, nullptr, nullptr, nullptr);
}

int hit_line_of_sight(const display_object *object, const vec3 *point, int joint, int mode) {
  if (mode == 0) return 1;
  if (!point) return 1;
  pose cam;
  gfx_get_active_camera_pose(&cam);
  const vec3 s = cam.pos, m = sub(*point, cam.pos);
  int clear = 1;
  const float ml = std::sqrt(len2(m));
  for_each_object([&](display_object *o) {
    if (!clear || !candidate(o, s, m, ml, 0, pass::sight)) return;
    if (o->hit.hit_mode == 1) {
      float best = 1e8f;
      vec3 out;
      if (mesh_segment(o, s, m, &best, &out, false)) clear = 0;
      return;
    }
    if (o != object || mode == 1) return;
    for (hit_event *e = o->hit.events; e && clear; e = e->next) {
      float d2;
      const bool struck = e->shape == 1 ? line_near(s, m, e->a, e->radius) : box_enter(*e, s, m, &d2);
      if (struck && e->joint != static_cast<uint8_t>(joint)) clear = 0;
    }
  });
  return clear;
}

void hit_debug_draw_all() {
  for_each_object([](display_object *o) {
    if (o->hit.hit_mode != 1) return;
    const vec3 rot = mul(o->rotation, kRadToDeg);
    gfx_push_matrix();
    gfx_set_world_transform(&o->position, &rot);
    dbgdraw_begin(4);  // triangle list
    const uint8_t *p = o->hit.triangles;
    for (int32_t i = 0; i < o->hit.triangle_count; ++i, p += hit_triangle_bytes) {
      const tri t = load_tri(p);
      dbgdraw_color(static_cast<uint8_t>(2 * i), 0, 255, 64);
      dbgdraw_vertex_v(&t.v0);
      dbgdraw_vertex_v(&t.v1);
      dbgdraw_vertex_v(&t.v2);
    }
    dbgdraw_end();
    gfx_pop_matrix();
  });
}

// No surface sound table yet: nothing is played.
void hit_surface_sound_at(uint32_t, const vec3 *) {}
