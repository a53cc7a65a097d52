// Display objects and draw lists: pools, headers, the frame update, culling, sorts, passes, the
// scene pass, the standard draw callbacks, work blocks and particles.
#include "gfx/dlist.h"

#include "core/log.h"
#include "effect/fx.h"
#include "game/game_flow.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/fxbatch.h"
#include "gfx/model_table.h"
#include "gfx/post.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/xform.h"
#include "stage/stage_info.h"
#include "stage/stage_table.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t k_group_shift = 16;
constexpr uint32_t k_lit_format = 0x352;  // XYZ | NORMAL | DIFFUSE | TEX3
constexpr uint32_t k_point_format = d3d_fvf_xyz | d3d_fvf_diffuse;
constexpr int k_insertion_below = 11;

display_object g_objects[dlist_object_count];
display_object *g_free_objects;
int g_free_object_count;

dlist_header g_headers[dlist_header_count];
dlist_header *g_free_headers;
dlist_header *g_active;  // sorted by id, highest first (unsigned)

struct work_pool {
  object_ext *blocks;
  unsigned char *data;
  int count;
  size_t bytes;
  object_ext *free;
  int free_count;
};
object_ext g_blocks0[dlist_work_counts[0]], g_blocks1[dlist_work_counts[1]], g_blocks2[dlist_work_counts[2]];
alignas(8) unsigned char g_data0[dlist_work_counts[0] * dlist_work_bytes[0]];
alignas(8) unsigned char g_data1[dlist_work_counts[1] * dlist_work_bytes[1]];
alignas(8) unsigned char g_data2[dlist_work_counts[2] * dlist_work_bytes[2]];
work_pool g_pools[dlist_work_kinds] = {
    {g_blocks0, g_data0, dlist_work_counts[0], dlist_work_bytes[0], nullptr, 0},
    {g_blocks1, g_data1, dlist_work_counts[1], dlist_work_bytes[1], nullptr, 0},
    {g_blocks2, g_data2, dlist_work_counts[2], dlist_work_bytes[2], nullptr, 0},
};

particle g_particles[dlist_particle_count];
particle *g_free_particles, *g_active_particles;
int g_free_particle_count;
particle_vertex g_vertices[dlist_particle_count];
int g_vertex_count;
static_assert(sizeof(particle_vertex) == 16 && dlist_point_buffer_bytes >= sizeof g_vertices);
d3d_vertex_buffer *g_point_buffer[gfx_max_screens];
model_handle g_particle_model;

float g_lod_distance[dlist_lod_entries] = {50, 100, 150, 200, 250};
int g_paused, g_updated;
uint32_t g_hidden_groups, g_applied_groups;
uint8_t g_skip_draw;
int g_particles_in_scene;
uint32_t g_walk;  // mark of the list walk in progress

uint32_t next_mark() {
  if (++g_walk == 0) g_walk = 1;
  return g_walk;
}

int screen() { return gfx_get_current_screen(); }

bool alive(const display_object *o, uint32_t generation) { return o->header && o->generation == generation; }

bool in_pool(const display_object *o) {
  return o >= g_objects && o < g_objects + dlist_object_count &&
         (reinterpret_cast<const char *>(o) - reinterpret_cast<const char *>(g_objects)) % sizeof *o == 0;
}

// Walks a list calling fn on each object that was in it when the walk started. fn may free or
// move any object: a held next object that left the list (or was freed and taken again) is not
// followed; the walk goes on with the first object of the list not yet visited.
template <class F> void walk_list(dlist_header *h, F fn) {
  const uint32_t mark = next_mark();
  for (display_object *o = h->first; o; o = o->next) o->walk_mark = mark;
  display_object *o = h->first;
  while (o) {
    display_object *held = o->next;
    o->walk_mark = 0;
    fn(o);
    if (held && held->header == h && held->walk_mark == mark) {
      o = held;
      continue;
    }
    o = h->first;
    while (o && o->walk_mark != mark) o = o->next;
  }
}

void reset_objects() {
  g_free_objects = nullptr;
  for (int i = dlist_object_count - 1; i >= 0; i--) {
    display_object &o = g_objects[i];
    const uint32_t generation = o.generation;
    std::memset(static_cast<void *>(&o), 0, sizeof o);
    o.generation = generation;
    o.color = 0xFFFFFFFF;
    o.next = g_free_objects;
    g_free_objects = &o;
  }
  g_free_object_count = dlist_object_count;
  for (int i = 0; i < dlist_header_count; i++)
    g_headers[i] = {nullptr, nullptr, i + 1 < dlist_header_count ? &g_headers[i + 1] : nullptr, dlist_id_free};
  g_free_headers = &g_headers[0];
  g_active = nullptr;
}

dlist_header *find_header(uint32_t id) {
  for (dlist_header *h = g_active; h; h = h->next)
    if (h->id == id) return h;
  return nullptr;
}

// A free header for a new id, chained into the active chain at its sorted place; null when all
// are taken.
dlist_header *take_header(uint32_t id) {
  dlist_header *h = g_free_headers;
  if (!h) return nullptr;
  g_free_headers = h->next;
  h->id = id;
  h->first = nullptr;
  dlist_header *after = nullptr;
  for (dlist_header *c = g_active; c && c->id > id; c = c->next) after = c;
  h->prev = after;
  h->next = after ? after->next : g_active;
  if (h->next) h->next->prev = h;
  if (after) after->next = h;
  else g_active = h;
  return h;
}

void unlink(display_object *o) {
  dlist_header *h = o->header;
  if (!h) return;
  if (o->prev) o->prev->next = o->next;
  else h->first = o->next;
  if (o->next) o->next->prev = o->prev;
  o->prev = o->next = nullptr;
  o->header = nullptr;
}

// Links the object at the head of list `id` (unlinking it from its list first); 0 when the id is
// new and all 16 headers are taken: the object then stays where it was.
int link_to(display_object *o, uint32_t id) {
  dlist_header *h = find_header(id);
  if (!h) h = take_header(id);
  if (!h) {
    sys_log("dlist: no free list header for id 0x%08X; the object stays in 0x%08X\n", id, o->list_id);
    return 0;
  }
  unlink(o);
  o->list_id = id;
  o->header = h;
  o->prev = nullptr;
  o->next = h->first;
  if (h->first) h->first->prev = o;
  h->first = o;
  return 1;
}

// The vertex set-up of the opaque and sorted lists.
void lit_setup(d3d_device *d) {
  matrix44 id;
  xf_identity(&id);
  d->set_pixel_shader(0);
  for (uint32_t w = d3d_ts_world1; w <= d3d_ts_world3; w++) d->set_transform(w, xf_to_device(id));
  d->set_vertex_shader(k_lit_format);
  d->set_render_state(d3d_rs_vertexblend, 0);
}

void set_world(const matrix44 &m) {
  if (g_gfx_device) g_gfx_device->set_transform(d3d_ts_world, xf_to_device(m));
}

void draw_one(display_object *o, int s) {
  if (!o->draw) return;
  if (s == 0) o->flags &= ~(dobj_drawn_s0 | dobj_drawn_s1);
  if (!(o->flags & dobj_active)) o->in_view = 0;
  if (!(o->flags & (dobj_visible_s0 << s))) return;
  o->flags |= dobj_drawn_s0 << s;
  o->draw(o);
}

void draw_list(dlist_header *h) {
  const int s = screen();
  walk_list(h, [s](display_object *o) { draw_one(o, s); });
}

int group_of(uint32_t id) { return static_cast<int>((id >> k_group_shift) & 0xF); }

// Sorts a[0..n) by key, highest first: quick sort down to short runs, insertion sort below.
template <class Key> void insertion_sort(display_object **a, int n, Key key) {
  for (int i = 1; i < n; i++) {
    display_object *v = a[i];
    const auto k = key(v);
    int j = i;
    for (; j > 0 && key(a[j - 1]) < k; j--) a[j] = a[j - 1];
    a[j] = v;
  }
}

template <class Key> void sort_desc(display_object **a, int n, Key key) {
  while (n >= k_insertion_below) {
    const int mid = n / 2;
    if (key(a[0]) < key(a[mid])) std::swap(a[0], a[mid]);
    if (key(a[mid]) < key(a[n - 1])) std::swap(a[mid], a[n - 1]);
    if (key(a[0]) < key(a[mid])) std::swap(a[0], a[mid]);
    const auto pivot = key(a[mid]);
    int i = 0, j = n - 1;
    while (i <= j) {
      while (i < n && key(a[i]) > pivot) i++;
      while (j > 0 && key(a[j]) < pivot) j--;
      if (i <= j) std::swap(a[i++], a[j--]);
    }
    // [0, j] and [i, n): the smaller part by recursion, the larger in the loop.
    const int left = j + 1, right = n - i;
    if (left < right) {
      sort_desc(a, left, key);
      a += i;
      n = right;
    } else {
      sort_desc(a + i, right, key);
      n = left;
    }
  }
  insertion_sort(a, n, key);
}

// Relinks a list: a[0..n) first, then the chain `rest` in its order.
void relink(dlist_header *h, display_object **a, int n, display_object *rest) {
  display_object *prev = nullptr;
  for (int i = 0; i < n; i++) {
    a[i]->prev = prev;
    if (prev) prev->next = a[i];
    else h->first = a[i];
    prev = a[i];
  }
  if (prev) prev->next = rest;
  else h->first = rest;
  if (rest) rest->prev = prev;
}

template <class Key> void sort_list(dlist_header *h, bool visible_only, Key key) {
  if (!h) return;
  display_object *a[dlist_object_count];
  int n = 0;
  display_object *rest = nullptr, *rest_tail = nullptr;
  for (display_object *o = h->first; o && n < dlist_object_count; o = o->next) {
    if (!visible_only || (o->flags & (dobj_visible_s0 | dobj_visible_s1))) {
      a[n++] = o;
      continue;
    }
    o->prev = rest_tail;
    if (rest_tail) rest_tail->next = o;
    else rest = o;
    rest_tail = o;
  }
  if (rest_tail) rest_tail->next = nullptr;
  sort_desc(a, n, key);
  relink(h, a, n, rest);
}

struct plane {
  float x, y, z, d;
};

// Camera-space plane (n, d) carried to world space: p_camera = p_world * view.
plane to_world(const plane &c, const matrix44 &v) {
  const float n[3] = {c.x, c.y, c.z};
  float w[3];
  for (int i = 0; i < 3; i++) w[i] = v.m[i][0] * n[0] + v.m[i][1] * n[1] + v.m[i][2] * n[2];
  return {w[0], w[1], w[2], c.d + v.m[3][0] * n[0] + v.m[3][1] * n[1] + v.m[3][2] * n[2]};
}

void make_planes(plane out[6], const camera_frustum &f, const matrix44 &view) {
  const float half_pi = 1.5708f;
  const float n = f.near_z;
  const float right = std::atan2(f.right, n) - half_pi, bottom = std::atan2(f.bottom, n) + half_pi;
  const float left = std::atan2(f.left, n) + half_pi, top = std::atan2(f.top, n) - half_pi;
  const plane cam[6] = {
      {std::sin(right), 0, -std::cos(right), -0.00001f},   {0, std::sin(bottom), -std::cos(bottom), -0.00001f},
      {std::sin(left), 0, -std::cos(left), -0.00001f},     {0, std::sin(top), -std::cos(top), -0.00001f},
      {0, 0, -1, -n},                                      {0, 0, 1, 0.8f * f.far_z},
  };
  for (int i = 0; i < 6; i++) out[i] = to_world(cam[i], view);
}

void cull_object(display_object *o, const plane planes[6], int s, int screens) {
  if (!(o->flags & dobj_active) || !(o->flags & dobj_group_visible)) {
    o->flags &= ~(dobj_visible_s0 | dobj_visible_s1 | dobj_seen_mask);
    o->in_view = 0;
    return;
  }
  o->flags |= dobj_visible_s0 | dobj_visible_s1;
  o->in_view = 1;
  if (s == 0) o->flags = (o->flags & ~dobj_seen_mask) | ((static_cast<uint32_t>(screens) << dobj_seen_shift) & dobj_seen_mask);
  if (!(o->flags & dobj_frustum_test)) return;
  const vec3 &p = (o->placement & 3) ? o->world_offset : o->position;
  bool outside = false;
  for (int i = 0; i < 6 && !outside; i++) outside = planes[i].x * p.x + planes[i].y * p.y + planes[i].z * p.z + planes[i].d < -o->bias;
  uint32_t seen = (o->flags & dobj_seen_mask) >> dobj_seen_shift;
  if (outside) {
    // One screen less sees it, however many of its planes the point is outside.
    o->flags &= ~(dobj_visible_s0 << s);
    if (seen > 0) seen--;
    o->flags = (o->flags & ~dobj_seen_mask) | seen << dobj_seen_shift;
  }
  if (seen == 0) o->in_view = 0;
}

void update_object(display_object *o, const vec3 &eye) {
  const float dx = o->position.x - eye.x, dy = o->position.y - eye.y, dz = o->position.z - eye.z;
  o->distance = std::sqrt(dx * dx + dy * dy + dz * dz) + o->bias;
  const int n = o->lod_count < 0 ? 0 : (o->lod_count > dlist_lod_entries ? dlist_lod_entries : o->lod_count);
  if (n > 1) {
    model_handle m = o->lod[0].model;
    for (int k = 1; k < n; k++)
      if (o->distance > g_lod_distance[k - 1]) m = o->lod[k].model;
    o->model = m;
  }
  const uint32_t generation = o->generation;
  if (o->update && o->update(o) == 1 && alive(o, generation)) {
    dlist_free_object(o);
    return;
  }
  if (!alive(o, generation) || !(o->placement & 1)) return;
  matrix44 m;
  g_math.pose_zxy(&m, &o->position, &o->rotation);
  vec3 v = o->local_offset;
  g_math.transform1(&m, &v);
  o->world_offset = v;
}

void apply_hidden_groups() {
  if (g_hidden_groups == g_applied_groups) return;
  for (dlist_header *h = g_active; h; h = h->next)
    for (display_object *o = h->first; o; o = o->next) {
      const bool shown = o->group_mask == -1 || (static_cast<uint32_t>(o->group_mask) & g_hidden_groups) == 0;
      o->flags = shown ? (o->flags | dobj_group_visible) : (o->flags & ~dobj_group_visible);
    }
  g_applied_groups = g_hidden_groups;
}

void reset_particles() {
  g_active_particles = nullptr;
  g_free_particles = nullptr;
  for (int i = dlist_particle_count - 1; i >= 0; i--) {
    particle &p = g_particles[i];
    p.active = 0;
    p.work = nullptr;
    p.prev = nullptr;
    p.next = g_free_particles;
    g_free_particles = &p;
  }
  g_free_particle_count = dlist_particle_count;
  g_vertex_count = 0;
}

// One frame of a particle; true when it is still alive.
bool step_particle(particle *p) {
  if (p->update) {
    if (p->update(p) != 0 && p->active) dlist_free_particle(p);
    return p->active != 0;
  }
  p->age++;
  if (p->age <= p->delay) return true;
  if (p->age >= p->life) {
    dlist_free_particle(p);
    return false;
  }
  int alpha = p->alpha - p->fade;
  if (alpha < p->fade) {
    dlist_free_particle(p);
    return false;
  }
  p->alpha = static_cast<uint8_t>(alpha > 255 ? 255 : alpha);
  if (p->growth != 0) p->size += p->growth;
  p->position.x += p->velocity.x;
  p->position.y += p->velocity.y;
  p->position.z += p->velocity.z;
  p->velocity.x *= p->drag;
  p->velocity.z *= p->drag;
  p->velocity.y -= p->gravity;
  return true;
}

}  // namespace

// Pool and lists --------------------------------------------------------------------------------

void dlist_init() {
  const float lod[dlist_lod_entries] = {50, 100, 150, 200, 250};
  std::memcpy(g_lod_distance, lod, sizeof lod);
  g_paused = g_updated = 0;
  g_skip_draw = 0;
  post_set_reflection_mode(0);
  dlist_init_work_pools();
  reset_objects();
  reset_particles();
  post_set_scene_mode(game_get_stage_id(), stage_order_light_mode(game_get_route_pos()));
  fx_impact_pool_reset();
  fx_gunfire_phase_reset();
}

display_object *dlist_create_object(dlist_update_fn update, dlist_free_fn free, dlist_draw_fn draw) {
  display_object *o = g_free_objects;
  if (!o) return nullptr;
  g_free_objects = o->next;
  g_free_object_count--;
  const uint32_t generation = o->generation + 1;
  std::memset(static_cast<void *>(o), 0, sizeof *o);
  o->generation = generation;
  o->update = update;
  o->free = free;
  o->draw = draw;
  o->group_mask = -1;
  o->model = static_cast<model_handle>(-1);
  o->lod[0].distance = 1000.0f;
  o->priority = 0xFFFF;
  o->flags = dobj_new_flags;
  // A new object takes shots through the hit shapes it registers; binding a mesh without a
  // collision entry (the scenery after a map load) is what makes an object unhittable.
  o->hit.hittable = 1;
  if (!link_to(o, dlist_id_default)) {
    // No list would hold it: back to the pool.
    o->next = g_free_objects;
    g_free_objects = o;
    g_free_object_count++;
    return nullptr;
  }
  return o;
}

void dlist_free_object(display_object *o) {
  if (!o || !in_pool(o) || !o->header || o->freeing) return;
  o->freeing = 1;
  if (o->free) o->free(o);
  hit_event_list_free(o);
  dlist_free_work(o->work);
  o->work = nullptr;
  unlink(o);
  const uint32_t generation = o->generation;
  std::memset(static_cast<void *>(o), 0, sizeof *o);
  o->generation = generation;
  o->next = g_free_objects;
  g_free_objects = o;
  g_free_object_count++;
}

int dlist_set_list(display_object *o, uint32_t id) {
  // Only a live object moves (a free record is not in any list).
  if (!o || !in_pool(o) || !o->header || o->freeing) return 0;
  return link_to(o, id);
}

dlist_header *dlist_get_first_list() { return g_active; }
int dlist_free_object_count() { return g_free_object_count; }

// The frame update -------------------------------------------------------------------------------

void dlist_update() {
  const display_record *dr = gfx_get_display();
  for (int s = 0; s < dr->screens; s++)
    if (!dr->screen[s].device) return;
  shader_water_step();
  fx_gunfire_phase_step();
  stage_env_update();
  if (g_paused) return;
  g_updated = 1;
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  const vec3 eye = cam.pos;
  for (dlist_header *h = g_active; h; h = h->next) walk_list(h, [&eye](display_object *o) { update_object(o, eye); });
  apply_hidden_groups();
}

void dlist_pause_update(int paused) { g_paused = paused; }
int dlist_is_updated() { return g_updated; }
void dlist_clear_updated() { g_updated = 0; }

void dlist_set_group_visible(int bit, int show) {
  if (bit < 0 || bit > 31) return;
  const uint32_t b = 1u << bit;
  g_hidden_groups = show ? (g_hidden_groups & ~b) : (g_hidden_groups | b);
}

void dlist_set_lod_distances(float d0, float d1, float d2) {
  g_lod_distance[0] = d0;
  g_lod_distance[1] = d1;
  g_lod_distance[2] = d2;
}

void dlist_set_particles_in_scene(int on) { g_particles_in_scene = on != 0; }

// Culling and sorts -------------------------------------------------------------------------------

void dlist_cull(int offset) {
  const int s = screen();
  const int c = offset + 8 * s;
  if (c < 0 || c >= gfx_camera_count) return;
  camera_frustum f;
  gfx_get_camera_frustum(&f, camera_id{c});
  plane planes[6];
  make_planes(planes, f, *gfx_get_view());
  const int screens = gfx_get_display()->screens;
  for (dlist_header *h = g_active; h; h = h->next)
    for (display_object *o = h->first; o; o = o->next) cull_object(o, planes, s, screens);
}

void dlist_sort_list(dlist_header *h) {
  sort_list(h, false, [](const display_object *o) { return o->priority; });
}

void dlist_sort_all() {
  for (dlist_header &h : g_headers) dlist_sort_list(&h);
}

void dlist_sort_by_distance(dlist_header *h) {
  sort_list(h, true, [](const display_object *o) { return o->distance; });
}

// Passes ----------------------------------------------------------------------------------------

void dlist_draw_group(int group) {
  d3d_device *d = g_gfx_device;
  if (!d) return;
  d->set_render_state(d3d_rs_alphablendenable, 0);
  for (dlist_header *h = g_active; h; h = h->next) {
    if (group_of(h->id) != group || (h->id & dlist_sorted_bit) || h->id == dlist_id_reflected) continue;
    d->set_render_state(d3d_rs_zwriteenable, 1);
    if (h->id != dlist_id_no_fog) {
      d->set_render_state(d3d_rs_alphatestenable, 1);
      lit_setup(d);
    } else {
      d->set_render_state(d3d_rs_alphatestenable, 0);
    }
    draw_list(h);
  }
}

void dlist_draw_sorted_lists(int) {
  d3d_device *d = g_gfx_device;
  if (!d) return;
  d->set_render_state(d3d_rs_alphablendenable, 1);
  for (dlist_header *h = g_active; h; h = h->next) {
    if (!(h->id & dlist_sorted_bit)) continue;
    d->set_render_state(d3d_rs_zwriteenable, 0);
    if (h->id != dlist_id_bare) lit_setup(d);
    draw_list(h);
  }
}

void dlist_draw_layer(int group) {
  d3d_device *d = g_gfx_device;
  if (!d) return;
  d->set_render_state(d3d_rs_alphablendenable, 0);
  for (dlist_header *h = g_active; h; h = h->next)
    if (group_of(h->id) == group) draw_list(h);
}

void dlist_draw_reflected_list(int through_callbacks) {
  dlist_header *h = find_header(dlist_id_reflected);
  if (!h || !g_gfx_device) return;
  const int s = screen();
  walk_list(h, [s, through_callbacks](display_object *o) {
    if (through_callbacks) {
      gfx_push_states();
      draw_one(o, s);
      gfx_pop_states();
      return;
    }
    if (!(o->flags & (dobj_visible_s0 << s))) return;
    set_world(o->world);
    mdl_draw(o->model);
  });
}

void dlist_render_to_target(d3d_surface *target, uint32_t width, uint32_t height, int reflection_allowed) {
  d3d_device *d = g_gfx_device;
  if (!d || !target) return;
  d3d_surface *depth = nullptr;
  d->get_depth_stencil_surface(&depth);
  d->set_render_target(target, depth);
  if (depth) depth->release();
  gfx_set_viewport_size(width, height);
  mdl_set_shader_variant(0);
  gfx_push_states();
  const bool reflect = post_get_reflection_mode() == 2;
  if (reflect && reflection_allowed) {
    post_render_reflection(0, target);
    gfx_set_viewport_size(width, height);
  }
  d->clear(0, nullptr, d3d_clear_target | d3d_clear_zbuffer | d3d_clear_stencil, gfx_get_clear_color(), 1.0f, 0);
  dlist_draw_group(0);
  d->set_render_state(d3d_rs_alphatestenable, 0);
  d->set_render_state(d3d_rs_alphablendenable, 0);
  mdl_reset_draw_cache(9, -1);
  d->set_render_state(d3d_rs_fogenable, 0);
  dlist_draw_group(1);
  d->set_render_state(d3d_rs_fogenable, gfx_get_fog()->enabled ? 1 : 0);
  d->set_render_state(d3d_rs_alphablendenable, 1);
  dlist_draw_sorted_lists(0);
  if (reflect) post_render_reflection(1, target);
  gfx_pop_states();
}

void dlist_render_scene() {
  if (g_skip_draw) return;
  dlist_cull(0);
  for (dlist_header *h = g_active; h; h = h->next)
    if (h->id & dlist_sorted_bit) dlist_sort_by_distance(h);
  d3d_device *d = g_gfx_device;
  if (!g_active || !d) return;
  gfx_push_states();
  const int selector = post_get_scene_target();
  const int s = selector == 1 ? 0 : 1, o = 1 - s;
  dlist_render_to_target(gfx_get_target_surface(s), 640, 480, 1);
  if (g_particles_in_scene) {
    fxbatch_flush();
    dlist_draw_particles(0);
  }
  d->set_render_state(d3d_rs_alphablendenable, 0);
  d->set_render_state(d3d_rs_alphatestenable, 0);
  shader_run_filter(0, gfx_get_target_texture(s), gfx_get_target_surface(o), 640, 480, nullptr, nullptr);
  d->set_render_state(d3d_rs_alphablendenable, 1);
  d->set_render_state(d3d_rs_alphatestenable, 1);
  dlist_draw_reflected_list(1);
  fxbatch_flush();
  const int afterimage = post_get_afterimage_state();
  if (afterimage) {
    // The pre-pass blends o into target 2; the main pass reads target 2 back into o.
    shader_run_filter(10, gfx_get_target_texture(o), gfx_get_target_surface(o), 640, 480, gfx_get_target_texture(2),
                      gfx_get_target_surface(2));
    if (afterimage == 1 && screen() == gfx_get_display()->screens - 1) post_clear_afterimage();
  }
  if (selector) shader_run_filter(5, gfx_get_target_texture(o), gfx_get_target_surface(s), 640, 480, nullptr, nullptr);
  gfx_pop_states();
}

void dlist_skip_draw_once() { g_skip_draw = 1; }
void dlist_clear_skip_draw() { g_skip_draw = 0; }

// Work blocks -----------------------------------------------------------------------------------

void dlist_init_work_pools() {
  for (int k = 0; k < dlist_work_kinds; k++) {
    work_pool &p = g_pools[k];
    p.free = nullptr;
    for (int i = p.count - 1; i >= 0; i--) {
      object_ext &b = p.blocks[i];
      b.kind = static_cast<uint8_t>(k);
      b.in_use = 0;
      b.data = p.data + static_cast<size_t>(i) * p.bytes;
      b.prev = nullptr;
      b.next = p.free;
      if (p.free) p.free->prev = &b;
      p.free = &b;
    }
    p.free_count = p.count;
  }
}

object_ext *dlist_alloc_work(int kind) {
  if (kind < 0 || kind >= dlist_work_kinds) return nullptr;
  work_pool &p = g_pools[kind];
  object_ext *b = p.free;
  if (!b) return nullptr;
  p.free = b->next;
  if (p.free) p.free->prev = nullptr;
  p.free_count--;
  b->next = b->prev = nullptr;
  b->in_use = 1;
  std::memset(b->data, 0, p.bytes);
  return b;
}

void dlist_free_work(object_ext *b) {
  if (!b) return;
  if (b->kind >= dlist_work_kinds) return;
  work_pool &p = g_pools[b->kind];
  if (b < p.blocks || b >= p.blocks + p.count || !b->in_use) {
    sys_log("dlist: work block %p is not a taken block of kind %d\n", static_cast<void *>(b), b->kind);
    return;
  }
  b->in_use = 0;
  b->prev = nullptr;
  b->next = p.free;
  if (p.free) p.free->prev = b;
  p.free = b;
  p.free_count++;
}

int dlist_work_free_count(int kind) { return kind >= 0 && kind < dlist_work_kinds ? g_pools[kind].free_count : 0; }

// Draw callbacks --------------------------------------------------------------------------------

void dlist_draw_model(display_object *o) {
  matrix44 m;
  g_math.pose_zxy(&m, &o->position, &o->rotation);
  set_world(m);
  mdl_draw(o->model);
}

void dlist_draw_model_nofog(display_object *o) {
  const int32_t fog = gfx_get_fog()->enabled;
  gfx_set_fog_enable(0);
  dlist_draw_model(o);
  gfx_set_fog_enable(fog);
}

void dlist_draw_billboard(display_object *o) {
  matrix44 m;
  g_math.pose_zxy(&m, &o->position, &o->rotation);
  gfx_get_billboard_matrix(&m);
  g_math.scale(&m, &o->scale);
  set_world(m);
  mdl_draw_simple(o->model);
}

void dlist_draw_matrix_model(display_object *o) {
  set_world(o->world);
  mdl_draw_simple(o->model);
}

void dlist_draw_matrix_model_ex(display_object *o) {
  d3d_device *d = g_gfx_device;
  if (!d) return;
  const uint32_t flags = mdl_get_model_flags(o->model);
  if (flags & mdl_flag_no_cull) gfx_set_cull_none();
  if (flags & mdl_flag_no_fog) d->set_render_state(d3d_rs_fogenable, 0);
  matrix44 m = o->world;
  switch ((o->flags & dobj_facing_mask) >> dobj_facing_shift) {
    case 1: {
      pose cam;
      gfx_get_camera_pose(&cam, camera_of_screen(screen_id{screen()}));
      const float pi = 3.1415927f;
      const vec3 rot{o->rotation.x, std::atan2(o->position.x - cam.pos.x, o->position.z - cam.pos.z) + pi,
                     o->rotation.z};
      g_math.pose_zxy(&m, &o->position, &rot);
      break;
    }
    case 2:
      gfx_get_billboard_matrix(&m);
      break;
    default:
      break;
  }
  set_world(m);
  mdl_draw_simple(o->model);
  d->set_render_state(d3d_rs_fogenable, gfx_get_fog()->enabled ? 1 : 0);
  gfx_set_cull_cw();
}

// Particles -------------------------------------------------------------------------------------

int dlist_init_particles() {
  reset_particles();
  const int s = screen();
  d3d_device *d = g_gfx_device;
  if (!d || s < 0 || s >= gfx_max_screens) return 0;
  dlist_release_particles();
  const int32_t r = d->create_vertex_buffer(dlist_point_buffer_bytes, d3d_usage_writeonly | d3d_usage_dynamic,
                                            k_point_format, d3d_pool_default, &g_point_buffer[s]);
  if (r != d3d_ok) {
    sys_log("dlist: screen %d point buffer: %s\n", s, d3d_result_name(r));
    g_point_buffer[s] = nullptr;
  }
  g_particle_model = mdl_lookup_model("CMN", "44_FLASH2");
  return g_point_buffer[s] != nullptr;
}

void dlist_release_particles() {
  const int s = screen();
  if (s < 0 || s >= gfx_max_screens || !g_point_buffer[s]) return;
  g_point_buffer[s]->release();
  g_point_buffer[s] = nullptr;
}

particle *dlist_create_particle(const display_object *at, particle_update_fn update, particle_free_fn free) {
  particle *p = g_free_particles;
  if (!p) return nullptr;
  g_free_particles = p->next;
  g_free_particle_count--;
  p->prev = nullptr;
  p->next = g_active_particles;
  if (g_active_particles) g_active_particles->prev = p;
  g_active_particles = p;
  p->active = 1;
  p->walk_mark = 0;  // a walk in progress does not reach it
  p->update = update;
  p->free = free;
  if (at) p->position = at->position;
  p->velocity = {0, 0, 0};
  return p;
}

void dlist_free_particle(particle *p) {
  if (!p || p < g_particles || p >= g_particles + dlist_particle_count || !p->active) return;
  p->active = 0;
  dlist_free_work(p->work);
  p->work = nullptr;
  if (p->free) p->free(p);
  if (p->prev) p->prev->next = p->next;
  else g_active_particles = p->next;
  if (p->next) p->next->prev = p->prev;
  p->prev = nullptr;
  p->next = g_free_particles;
  g_free_particles = p;
  g_free_particle_count++;
}

void dlist_update_particles() {
  g_vertex_count = 0;
  const uint32_t mark = next_mark();
  for (particle *p = g_active_particles; p; p = p->next) p->walk_mark = mark;
  particle *p = g_active_particles;
  while (p) {
    particle *held = p->next;
    p->walk_mark = 0;
    if (step_particle(p) && g_vertex_count < dlist_particle_count) {
      const uint32_t argb = static_cast<uint32_t>(p->alpha) << 24 | static_cast<uint32_t>(p->red) << 16 |
                            static_cast<uint32_t>(p->green) << 8 | p->blue;
      g_vertices[g_vertex_count++] = {p->position.x, p->position.y, p->position.z, argb};
    }
    if (held && held->active && held->walk_mark == mark) {
      p = held;
      continue;
    }
    p = g_active_particles;
    while (p && p->walk_mark != mark) p = p->next;
  }
}

void dlist_draw_particles(int) {
  d3d_device *d = g_gfx_device;
  const int s = screen();
  if (!g_active_particles || !g_vertex_count || !d || s < 0 || s >= gfx_max_screens || !g_point_buffer[s]) return;
  matrix44 id;
  xf_identity(&id);
  for (uint32_t w = d3d_ts_world; w <= d3d_ts_world3; w++) d->set_transform(w, xf_to_device(id));
  gfx_push_states();
  d->set_render_state(d3d_rs_zwriteenable, 0);
  d->set_render_state(d3d_rs_alphablendenable, 1);
  d->set_render_state(d3d_rs_lighting, 0);
  d->set_render_state(d3d_rs_shademode, d3d_shade_flat);
  d->set_render_state(d3d_rs_pointspriteenable, 1);
  d->set_render_state(d3d_rs_pointscaleenable, 1);
  d->set_render_state(d3d_rs_pointsize_min, d3d_as_bits(1.0f));
  d->set_render_state(d3d_rs_pointsize, d3d_as_bits(0.09f));
  d->set_render_state(d3d_rs_pointscale_a, d3d_as_bits(0.0f));
  d->set_render_state(d3d_rs_pointscale_b, d3d_as_bits(0.0f));
  d->set_render_state(d3d_rs_pointscale_c, d3d_as_bits(1.0f));
  d->set_texture_stage_state(0, d3d_tss_colorop, d3d_top_modulate);
  d->set_texture_stage_state(0, d3d_tss_colorarg1, d3d_ta_texture);
  d->set_texture_stage_state(0, d3d_tss_colorarg2, d3d_ta_diffuse);
  d->set_texture_stage_state(0, d3d_tss_alphaop, d3d_top_modulate);
  d->set_texture_stage_state(0, d3d_tss_alphaarg1, d3d_ta_texture);
  d->set_texture_stage_state(0, d3d_tss_alphaarg2, d3d_ta_diffuse);
  d->set_texture_stage_state(1, d3d_tss_colorop, d3d_top_disable);
  d->set_texture_stage_state(1, d3d_tss_alphaop, d3d_top_disable);
  d->set_texture(0, mdl_get_texture(g_particle_model, s));
  d->set_pixel_shader(0);
  d->set_render_state(d3d_rs_srcblend, d3d_blend_srcalpha);
  d->set_render_state(d3d_rs_destblend, d3d_blend_one);
  d3d_vertex_buffer *vb = g_point_buffer[s];
  const uint32_t bytes = static_cast<uint32_t>(g_vertex_count) * sizeof(particle_vertex);
  void *data = nullptr;
  if (vb->lock(0, bytes, &data, d3d_lock_discard) == d3d_ok && data) {
    std::memcpy(data, g_vertices, bytes);
    vb->unlock();
    d->set_stream_source(0, vb, sizeof(particle_vertex));
    d->set_vertex_shader(k_point_format);
    d->draw_primitive(d3d_pt_pointlist, 0, static_cast<uint32_t>(g_vertex_count));
  }
  gfx_pop_states();
}

void dlist_clear_particles() { reset_particles(); }
int dlist_free_particle_count() { return g_free_particle_count; }
int dlist_particle_vertex_count() { return g_vertex_count; }
const particle_vertex *dlist_particle_vertices() { return g_vertices; }
