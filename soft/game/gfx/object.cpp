// Model objects and joints: pools, creation, hierarchy, joints by name, nulls, hit parts,
// followers and the world pass.
#include "gfx/object.h"

#include "gfx/dlist.h"
#include "gfx/matrix_stack.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/motion.h"
#include "gfx/object_local.h"
#include "stage/hit.h"

#include <cstring>
#include <string>

namespace {

// Object, joint and null rotations are kept in degrees, while the g_math routines work in radians.
constexpr float k_deg = 3.14159265358979f / 180.0f;

// A fixed array with a doubly linked free list threaded through the records' next/prev links.
template <class T, int N> struct pool {
  T items[N];
  T *free_head = nullptr;
  int free_count = 0;

  void reset() {
    // A reset forgets live records too, so pointers handed out before it must not be used
    // afterwards.
    std::memset(static_cast<void *>(items), 0, sizeof items);
    for (int i = 0; i < N; i++) {
      items[i].prev = i ? &items[i - 1] : nullptr;
      items[i].next = i + 1 < N ? &items[i + 1] : nullptr;
    }
    free_head = &items[0];
    free_count = N;
  }
  T *take() {
    // Records are taken from and given back to the head, so the one freed last is reused first.
    T *r = free_head;
    if (!r) return nullptr;
    free_head = r->next;
    if (free_head) free_head->prev = nullptr;
    // The clear also wipes next, so the head has to move on before it. Callers get an all-zero
    // record with no links.
    std::memset(static_cast<void *>(r), 0, sizeof *r);
    free_count--;
    return r;
  }
  // give uses this to ignore null and records from elsewhere. A record may be given back only
  // once, since a second time would tie the free list to itself.
  bool owns(const T *r) const { return r >= items && r < items + N; }
  // The caller has unlinked r from its live list.
  void give(T *r) {
    if (!owns(r)) return;
    std::memset(static_cast<void *>(r), 0, sizeof *r);
    r->next = free_head;
    if (free_head) free_head->prev = r;
    free_head = r;
    free_count++;
  }
};

pool<model_object, obj_pool_size> g_objects;
pool<model_joint, joint_pool_size> g_joints;
pool<motion_task, task_pool_size> g_tasks;
pool<motion_process, process_pool_size> g_processes;
// Objects made by obj_create_by_type are linked here through next and prev, newest first. Free
// records use the same two links.
model_object *g_root = nullptr;
bool g_frozen = false;
bool g_ready = false;
obj_hit_sink g_hit_sink = nullptr;

void ensure_pools() {
  if (g_ready) return;
  // The flag covers all four pools, so the first allocation or count query prepares them together.
  g_ready = true;
  g_objects.reset();
  g_joints.reset();
  g_tasks.reset();
  g_processes.reset();
}

matrix44 identity44() {
  matrix44 m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
  return m;
}

vec3 to_rad(const vec3 &d) { return {d.x * k_deg, d.y * k_deg, d.z * k_deg}; }

void pose_matrix(matrix44 *out, const vec3 &pos, const vec3 &rot_deg) {
  vec3 r = to_rad(rot_deg);
  g_math.pose_zxy(out, &pos, &r);
}

void unlink_root(model_object *o) {
  // An object without prev that isn't the head was never listed, as after a plain obj_alloc; the
  // list is then left alone.
  if (o->prev) o->prev->next = o->next;
  else if (g_root == o) g_root = o->next;
  if (o->next) o->next->prev = o->prev;
  o->next = o->prev = nullptr;
}

void unlink_sibling(model_object *o) {
  // The parent's list head has to move before the object's own links are cleared, or the siblings
  // behind it would be lost.
  if (o->parent && o->parent->first_child == o) o->parent->first_child = o->next_sibling;
  if (o->prev_sibling) o->prev_sibling->next_sibling = o->next_sibling;
  if (o->next_sibling) o->next_sibling->prev_sibling = o->prev_sibling;
  o->next_sibling = o->prev_sibling = nullptr;
  o->parent = nullptr;
  o->parent_joint = nullptr;
}

// A missing type, file or null gives 0, so a model without the named null simply gets no offset.
float null_y(const model_type *t, const char *name) {
  if (!t || !t->file) return 0.0f;
  for (int i = 0; i < t->file->null_count; i++)
    if (std::strcmp(t->file->nulls[i].name, name) == 0) return t->file->nulls[i].position.y;
  return 0.0f;
}

bool valid_handle(model_handle h) { return h != static_cast<model_handle>(-1); }

int follower_update(display_object *d) {
  auto *w = dlist_work_as<follower_work, 1>(d->work);
  if (!w || !w->joint) return 0;
  const model_joint *j = w->joint;
  d->world = j->world;
  // The translation sits in row 3 of a world matrix, here and throughout this code.
  d->position = {j->world.m[3][0], j->world.m[3][1], j->world.m[3][2]};
  d->rotation = {0, 0, 0};
  // The model is read from the joint definition on each update, so a change of type reaches the
  // follower without respawning it.
  d->model = j->def ? j->def->model : static_cast<model_handle>(-1);
  d->flags |= dobj_active;
  // The follower is switched on first and then off again if the object's owner is inactive, so it
  // hides and returns with its owner.
  if (w->object && w->object->owner && !(w->object->owner->flags & dobj_active)) d->flags &= ~dobj_active;
  return 0;
}

void follower_free(display_object *d) {
  if (d->work) dlist_free_work(d->work);
  d->work = nullptr;
}

}  // namespace

// A set sink receives hit parts in place of hit_event_add; null brings hit_event_add back.
void obj_set_hit_sink(obj_hit_sink sink) { g_hit_sink = sink; }

// Pools -----------------------------------------------------------------------------------------
void obj_pool_reset() {
  // This turns off the lazy preparation of all four pools while preparing only one. The other
  // three reset functions must run too before objects are created.
  g_ready = true;
  g_objects.reset();
  // The listed objects were just wiped, so the old head would point into the free list.
  g_root = nullptr;
}
void joint_pool_reset() {
  g_ready = true;
  g_joints.reset();
}
void task_pool_reset() {
  g_ready = true;
  g_tasks.reset();
}
void process_pool_reset() {
  g_ready = true;
  g_processes.reset();
}
model_object *obj_alloc() {
  ensure_pools();
  return g_objects.take();
}
model_joint *joint_alloc() {
  ensure_pools();
  return g_joints.take();
}
motion_task *task_alloc() {
  ensure_pools();
  return g_tasks.take();
}
motion_process *process_alloc() {
  ensure_pools();
  return g_processes.take();
}
model_joint *joint_alloc_chain(int n) {
  ensure_pools();
  // The chain is all or nothing: with the count checked here, no take in the loop can come back
  // empty.
  if (n <= 0 || n > g_joints.free_count) return nullptr;
  model_joint *head = nullptr, *last = nullptr;
  for (int i = 0; i < n; i++) {
    model_joint *j = g_joints.take();
    j->prev = last;
    if (last) last->next = j;
    else head = j;
    last = j;
  }
  return head;
}
void obj_free(model_object *o) {
  if (!o) return;
  // Unlinking comes first because give clears the links that the neighbours need.
  unlink_root(o);
  g_objects.give(o);
}
void joint_free(model_joint *j) {
  if (!j) return;
  // Only the neighbours are joined up. Whoever holds this joint as the head of a chain, such as an
  // object's first_joint, has to move that pointer itself.
  if (j->prev) j->prev->next = j->next;
  if (j->next) j->next->prev = j->prev;
  g_joints.give(j);
}
void task_free(motion_task *t) {
  if (!t) return;
  if (t->prev) t->prev->next = t->next;
  if (t->next) t->next->prev = t->prev;
  g_tasks.give(t);
}
void process_free(motion_process *p) {
  if (!p) return;
  if (p->prev) p->prev->next = p->next;
  if (p->next) p->next->prev = p->prev;
  g_processes.give(p);
}
void joint_free_chain(model_joint *head) {
  while (head) {
    // The next link is saved first because give reuses it for the free list.
    model_joint *n = head->next;
    head->next = nullptr;
    if (n) n->prev = nullptr;
    g_joints.give(head);
    head = n;
  }
}
void task_free_chain(motion_task *head) {
  while (head) {
    motion_task *n = head->next;
    head->next = nullptr;
    if (n) n->prev = nullptr;
    g_tasks.give(head);
    head = n;
  }
}
int obj_free_count() {
  ensure_pools();
  return g_objects.free_count;
}
int joint_free_count() {
  ensure_pools();
  return g_joints.free_count;
}
int motion_task_free_count() {
  ensure_pools();
  return g_tasks.free_count;
}
int process_free_count() {
  ensure_pools();
  return g_processes.free_count;
}
model_object *obj_get_root_list() { return g_root; }
// Freezing only sets a flag; no object is touched, and other code asks for it through
// obj_is_frozen.
void obj_freeze_all() { g_frozen = true; }
void obj_unfreeze_all() { g_frozen = false; }
int obj_is_frozen() { return g_frozen ? 1 : 0; }

// Creation --------------------------------------------------------------------------------------
model_object *obj_create_by_type(const char *type_name) {
  model_type *t = type_name ? model_type_find(type_name) : nullptr;
  if (!t) return nullptr;
  ensure_pools();
  const int n = t->joint_count;
  // Everything is checked before anything is taken, so a refusal gives nothing back.
  if (g_objects.free_count < 1 || g_processes.free_count < 1 || n < 1 || g_joints.free_count < n) return nullptr;
  model_object *o = g_objects.take();
  o->next = g_root;
  if (g_root) g_root->prev = o;
  g_root = o;
  o->type = t;
  motion_add_process(o);
  // This can't fail, since the free joints were counted above and the chain takes exactly n.
  o->first_joint = joint_alloc_chain(n);
  o->flags |= static_cast<uint32_t>(n) << obj_joint_count_shift;
  // The latest joint seen at each depth. The type's joints come parent first, so for depths 0, 1,
  // 2, 1 the fourth joint finds joint 0 in last_at[0] as its parent, not joint 2.
  model_joint *last_at[load_max_depth + 1] = {};
  int i = 0;
  for (model_joint *j = o->first_joint; j; j = j->next, i++) {
    j->def = &t->joints[i];
    // The pool hands out zeroed records, but 0 is not the empty handle, so both fields have to be
    // set to -1.
    j->attached = j->alternate = static_cast<model_handle>(-1);
    // The index is kept in the flags because a joint taken alone can't tell its place in the
    // chain; joint_index reads it back.
    j->flags = static_cast<uint32_t>(i) << joint_index_shift;
    j->scale = 1.0f;
    const vec3 rest = j->def->entry->rest;
    mtx4_set_translation(&j->local, &rest);
    const int d = j->def->depth;
    j->parent = d > 0 ? last_at[d - 1] : nullptr;
    last_at[d] = j;
  }
  // Both calls read j->def, so they must follow the loop above. The reset also zeroes position and
  // overrides before the rest world is built from them.
  obj_reset_pose(o);
  obj_build_rest_world(o);
  o->vertical_offset = null_y(t, "S_OFFSET");
  // Skeleton tree: each joint appended to its parent's child list.
  for (model_joint *j = o->first_joint; j; j = j->next) {
    model_joint *p = j->parent;
    if (!p) continue;
    if (!p->first_child) {
      p->first_child = j;
    } else {
      // Children are appended at the tail to keep the order of the type's table; obj_attach puts
      // child objects at the front instead.
      model_joint *c = p->first_child;
      while (c->next_sibling) c = c->next_sibling;
      c->next_sibling = j;
      j->prev_sibling = c;
    }
  }
  return o;
}

int obj_delete(model_object *o) {
  if (!o) return 0;
  for (model_joint *j = o->first_joint; j; j = j->next)
    if (j->follower) {
      // A follower's work points at this joint and object, so it has to go before the joints
      // return to their pool.
      dlist_free_object(j->follower);
      j->follower = nullptr;
    }
  while (o->first_channel) motion_remove_process(o, o->first_channel);
  joint_free_chain(o->first_joint);
  o->first_joint = nullptr;
  for (model_object *c = o->first_child; c;) {
    // Child objects are set loose, not deleted: they keep their place in the root list and lose
    // only their parent and sibling links.
    model_object *n = c->next_sibling;
    c->parent = nullptr;
    c->parent_joint = nullptr;
    c->next_sibling = c->prev_sibling = nullptr;
    c = n;
  }
  o->first_child = nullptr;
  // The object must leave its parent's child list before obj_free wipes the sibling links.
  if (o->parent) unlink_sibling(o);
  obj_free(o);
  return 1;
}

namespace {
int change_type(model_object *o, const char *type_name, bool reset) {
  if (!o || !type_name) return 0;
  model_type *t = model_type_find(type_name);
  if (!t || !o->type || !t->anime || !o->type->anime) return 0;
  // The existing joints are kept and matched to the new type by index, so both types have to share
  // the same anime.
  if (std::strcmp(t->anime->name, o->type->anime->name) != 0) return 0;
  o->type = t;
  int i = 0;
  for (model_joint *j = o->first_joint; j && i < t->joint_count; j = j->next, i++) {
    j->def = &t->joints[i];
    // Attached models are dropped by either kind of change. Alternate models and the hidden and
    // model-off flags survive unless a reset is asked for.
    j->attached = static_cast<model_handle>(-1);
    if (reset) {
      j->alternate = static_cast<model_handle>(-1);
      j->flags &= ~(joint_hidden | joint_model_off);
    }
  }
  o->vertical_offset = null_y(t, "S_OFFSET");
  return 1;
}
}  // namespace

int obj_change_type(model_object *o, const char *type_name) { return change_type(o, type_name, false); }
int obj_change_type_reset(model_object *o, const char *type_name) { return change_type(o, type_name, true); }

int obj_switch_to_b_type(model_object *o) {
  // A second switch is refused, since the name already carries its B and would get another.
  if (!o || !o->type || (o->flags & obj_b_type)) return 0;
  const std::string b = std::string("B") + o->type->name;
  // The flag is set only after the change succeeds, so an object whose B type doesn't exist stays
  // as it was. Without a reset the alternate joint models are kept.
  if (!obj_change_type(o, b.c_str())) return 0;
  o->flags |= obj_b_type;
  return 1;
}

int joint_set_b_model(model_object *o, model_joint *j) {
  if (!o || !j || !o->type || (o->flags & obj_b_type)) return 0;
  const std::string b = std::string("B") + o->type->name;
  const model_type *t = model_type_find(b.c_str());
  const int i = joint_index(j);
  // The B type is matched by joint index only, so a joint past the end of its table is refused.
  if (!t || i >= t->joint_count) return 0;
  // Only this joint changes its look: obj_draw_ex draws the alternate in place of the joint's own
  // model, and the object keeps its type.
  j->alternate = t->joints[i].model;
  return 1;
}

// Hierarchy -------------------------------------------------------------------------------------
void obj_attach(model_object *parent, model_joint *joint, model_object *child) {
  if (!joint || !parent || !child) return;
  // A chain that hangs from another parent is cut out of that parent's child list first.
  if (child->prev_sibling) child->prev_sibling->next_sibling = nullptr;
  else if (child->parent && child->parent->first_child == child) child->parent->first_child = nullptr;
  // The whole chain hangs from the new joint: a sibling left on the old parent's joint would
  // follow a skeleton it is no longer attached to.
  model_object *last = child;
  for (model_object *c = child; c; c = c->next_sibling) {
    c->parent = parent;
    c->parent_joint = joint;
    last = c;
  }
  // The chain goes in front of the children already there: attaching a-b to a parent with child c
  // gives a, b, c.
  last->next_sibling = parent->first_child;
  if (parent->first_child) parent->first_child->prev_sibling = last;
  parent->first_child = child;
  child->prev_sibling = nullptr;
}
void obj_attach_to_joint(model_object *parent, const char *joint_name, model_object *child) {
  // An unknown joint name gives null, on which obj_attach does nothing, so the child keeps its
  // present parent.
  obj_attach(parent, obj_find_joint(parent, joint_name), child);
}
void obj_detach(model_object *o) {
  // Unlike obj_attach, this takes out the one object and leaves its siblings with the parent. Its
  // next world pass uses its own world matrix alone.
  if (o) unlink_sibling(o);
}

void obj_pause(model_object *o) {
  if (o) o->flags |= obj_paused;
}
void obj_resume(model_object *o) {
  if (o) o->flags &= ~obj_paused;
}
void obj_set_variation(model_object *o, int n) {
  if (!o) return;
  if (n >= 5 || n < 0) n = 0;
  // Bit n of the mask says that the type has variation n: mask 5 accepts 0 and 2, and a request
  // for 1 ends up as 0.
  if (!o->type || !(o->type->variation_mask & (1u << n))) n = 0;
  o->flags = (o->flags & ~obj_variation_mask) | static_cast<uint32_t>(n) << obj_variation_shift;
}
bool obj_has_variation(const model_object *o, int n) {
  return o && n >= 0 && n < 5 && o->type && (o->type->variation_mask & (1u << n));
}
void obj_set_random_variation(model_object *o) {
  // The draw isn't repeated when the type lacks the picked variation, so types with few variations
  // show 0 more often.
  const int n = rnd_below(4);
  obj_set_variation(o, obj_has_variation(o, n) ? n : 0);
}
int obj_get_variation(const model_object *o) {
  return o ? static_cast<int>((o->flags & obj_variation_mask) >> obj_variation_shift) : 0;
}
void obj_set_fixed_lod(model_object *o, int index) {
  if (!o) return;
  o->flags |= obj_fixed_lod;
  // Level 0 can't be pinned: a request for it is stored as 1. On a model with a single level the
  // drawing code clamps that back to 0.
  o->fixed_lod = static_cast<int16_t>(index == 0 ? 1 : index);
}
void obj_set_pos_rot(model_object *o, float x, float y, float z, float rx, float ry, float rz) {
  if (!o) return;
  o->position = {x, y, z};
  o->rotation = {rx, ry, rz};
}
void obj_get_pos_rot(const model_object *o, pose *out) {
  if (o && out) *out = {o->position, o->rotation};
}

// Joints ----------------------------------------------------------------------------------------
model_joint *obj_find_joint(model_object *o, const char *name) {
  if (!o || !name) return nullptr;
  for (model_joint *j = o->first_joint; j; j = j->next)
    if (j->def && j->def->channel && std::strcmp(j->def->channel->name, name) == 0) return j;
  return nullptr;
}
model_joint *obj_get_joint(model_object *o, int n) {
  if (!o || n < 0) return nullptr;
  // Stops at the end of the chain, so an index past the last joint gives null.
  model_joint *j = o->first_joint;
  while (j && n-- > 0) j = j->next;
  return j;
}
// Reads the index stored at creation, so it costs no walk; j must not be null.
int joint_index(const model_joint *j) { return static_cast<int>((j->flags & joint_index_mask) >> joint_index_shift); }
int obj_get_joint_matrix(model_object *o, const char *name, matrix44 *out) {
  model_joint *j = obj_find_joint(o, name);
  if (!j) return 0;
  *out = j->world;
  return 1;
}
int obj_get_joint_matrix2(model_object *o, const char *name, matrix44 *out) { return obj_get_joint_matrix(o, name, out); }

namespace {
void matrix_pos_rot_deg(const matrix44 &m, pose *out) {
  out->pos = {m.m[3][0], m.m[3][1], m.m[3][2]};
  vec3 r;
  g_math.euler_zxy(&r, &m);
  // euler_zxy gives radians, and dividing by k_deg returns them to the degrees used in poses.
  out->rot = {r.x / k_deg, r.y / k_deg, r.z / k_deg};
}
}  // namespace

int obj_get_joint_pos_rot(model_object *o, const char *name, pose *out) {
  model_joint *j = obj_find_joint(o, name);
  if (!j) return 0;
  matrix_pos_rot_deg(j->world, out);
  return 1;
}
model_joint *obj_set_joint_scale(model_object *o, const char *name, float scale) {
  model_joint *j = obj_find_joint(o, name);
  if (j) j->scale = scale;
  return j;
}
void obj_enable_joint_hits(model_object *o) {
  if (o)
    for (model_joint *j = o->first_joint; j; j = j->next) j->flags &= ~joint_hits_off;
}
void obj_disable_joint_hits(model_object *o) {
  if (o)
    for (model_joint *j = o->first_joint; j; j = j->next) j->flags |= joint_hits_off;
}
model_joint *obj_set_joint_flip(model_object *o, const char *name, int on) {
  model_joint *j = obj_find_joint(o, name);
  if (j) j->flags = on ? (j->flags | joint_flip) : (j->flags & ~joint_flip);
  return j;
}
model_joint *obj_set_joint_model(model_object *o, const char *name, model_handle model) {
  model_joint *j = obj_find_joint(o, name);
  if (j) j->attached = model;
  return j;
}
void joint_set_override_mode(model_object *, model_joint *j, int mode, int sub_mode) {
  if (!j) return;
  // The new modes are ORed in, so the old bits have to be cleared first. Each mode keeps only its
  // low 3 bits.
  j->flags &= ~(0x3Fu << joint_override_shift);
  // A mode other than 0 makes obj_world_pass use override_mtx for this joint in place of its local
  // matrix.
  j->flags |= static_cast<uint32_t>(mode & 7) << joint_override_shift;
  j->flags |= static_cast<uint32_t>(sub_mode & 7) << joint_override_sub_shift;
}
model_joint *joint_set_override_rot(model_object *, model_joint *j, float x, float y, float z) {
  if (j) j->override_rot = {x, y, z};
  return j;
}
void joint_set_override_pos(model_object *, model_joint *j, float x, float y, float z) {
  if (j) j->override_pos = {x, y, z};
}
void obj_set_joint_override_mode(model_object *o, const char *name, int mode, int sub_mode) {
  joint_set_override_mode(o, obj_find_joint(o, name), mode, sub_mode);
}
void obj_set_joint_override_rot(model_object *o, const char *name, float x, float y, float z) {
  joint_set_override_rot(o, obj_find_joint(o, name), x, y, z);
}
void obj_set_joint_override_pos(model_object *o, const char *name, float x, float y, float z) {
  joint_set_override_pos(o, obj_find_joint(o, name), x, y, z);
}
void joint_start_shake(model_joint *j) {
  // Starting again during a shake just sets the counter back to 5, so shakes don't add up.
  if (j) j->shake = 5;
}

// Nulls -----------------------------------------------------------------------------------------
const mt_null *obj_find_null(const model_object *o, const char *name) {
  if (!o || !name || !o->type || !o->type->file) return nullptr;
  const model_type_file *f = o->type->file;
  for (int i = 0; i < f->null_count; i++)
    if (std::strcmp(f->nulls[i].name, name) == 0) return &f->nulls[i];
  return nullptr;
}
int obj_get_null_matrix(model_object *o, const char *name, matrix44 *out) {
  const mt_null *n = obj_find_null(o, name);
  if (!n) return 0;
  // A null without a joint, or with one the object doesn't have, is placed relative to the
  // object's world matrix.
  model_joint *j = n->joint >= 0 ? obj_get_joint(o, n->joint) : nullptr;
  mtx_mul_pose4_deg(out, &n->position, &n->rotation, j ? &j->world : &o->world);
  return 1;
}
int obj_get_null_pos_rot(model_object *o, const char *name, pose *out) {
  matrix44 m;
  if (!obj_get_null_matrix(o, name, &m)) return 0;
  matrix_pos_rot_deg(m, out);
  return 1;
}
int obj_get_null_local(model_object *o, const char *name, pose *out, model_joint **out_joint) {
  const mt_null *n = obj_find_null(o, name);
  if (!n) return 0;
  model_joint *j = n->joint >= 0 ? obj_get_joint(o, n->joint) : nullptr;
  // The caller needs a joint to hang things on, so a null placed on the object itself counts as
  // not found here, unlike in obj_get_null_matrix.
  if (!j) return 0;
  // The pose is relative to the joint and isn't turned into world space.
  if (out) *out = {n->position, n->rotation};
  if (out_joint) *out_joint = j;
  return 1;
}

// Hit parts and followers -----------------------------------------------------------------------
void obj_add_hit_spheres_mode(model_object *o, display_object *d, int hit_class, int flag) {
  if (!o || !o->type || !o->type->file) return;
  const int mode = flag ? 1 : 2;
  const model_type_file *f = o->type->file;
  for (int i = 0; i < f->hit_count; i++) {
    const mt_hit_part &h = f->hits[i];
    // Parts without a joint are skipped; there is no fallback to the object as there is for nulls.
    model_joint *j = h.joint >= 0 ? obj_get_joint(o, h.joint) : nullptr;
    if (!j) continue;
    matrix44 m;
    // The part's pose is relative to its joint, so j->world must be up to date when hits are
    // added.
    mtx_mul_pose4_deg(&m, &h.position, &h.rotation, &j->world);
    const vec3 centre = {m.m[3][0], m.m[3][1], m.m[3][2]};
    vec3 orient;
    g_math.euler_zxy(&orient, &m);
    // The joint's scale changes the size of the part but not its offset from the joint.
    const vec3 size = {h.size.x * j->scale, h.size.y * j->scale, h.size.z * j->scale};
    // Switched-off joints are still reported, with volume 0 in place of 1 or 2, so the receiver
    // sees the same number of parts.
    const int volume = (j->flags & joint_hits_off) ? 0 : mode;
    if (g_hit_sink)
      g_hit_sink(d, &centre, &orient, h.shape, h.surface_kind, hit_class, volume, h.joint, &size, size.x);
    else
      hit_event_add(d, &centre, &orient, h.shape, h.surface_kind, hit_class, volume, h.joint, &size, size.x);
  }
}
void obj_add_hit_spheres(model_object *o, display_object *d, int hit_class) { obj_add_hit_spheres_mode(o, d, hit_class, 1); }

void obj_spawn_joint_followers(model_object *o) {
  if (!o) return;
  for (model_joint *j = o->first_joint; j; j = j->next) {
    // A joint that already has a follower is passed over, so calling this again adds only the
    // missing ones.
    if (!j->def || !valid_handle(j->def->model) || j->follower) continue;
    if (!(mdl_get_model_flags(j->def->model) & mdl_flag_follower)) continue;
    display_object *d = dlist_create_object(follower_update, follower_free, dlist_draw_matrix_model);
    if (!d) return;
    object_ext *w = dlist_alloc_work(1);
    if (!w) {
      // When work runs out the half-made display object is given back and the walk stops. Joints
      // served before this one keep their followers.
      dlist_free_object(d);
      return;
    }
    d->work = w;
    auto *fw = dlist_work_as<follower_work, 1>(w);
    fw->object = o;
    fw->joint = j;
    dlist_set_list(d, dlist_id_effects);
    d->bias = 30.0f;
    // From here on obj_draw_ex leaves the joint's own model to the follower, and obj_delete knows
    // what to free.
    j->follower = d;
  }
}

// Rest pose and world pass ----------------------------------------------------------------------
void obj_reset_pose(model_object *o) {
  if (!o) return;
  o->position = o->rotation = {0, 0, 0};
  o->world = identity44();
  for (model_joint *j = o->first_joint; j; j = j->next) {
    // Overrides are cleared along with the sampled rotation, but the override mode bits in the
    // flags stay as they are.
    j->sampled_rot = j->override_rot = j->override_pos = {0, 0, 0};
    const vec3 rest = j->def->entry->rest;
    // The local matrix becomes the bare rest offset with no rotation.
    mtx4_set_translation(&j->local, &rest);
  }
}

namespace {
// The depth walk: base[d] is the frame joints of depth d hang from (the last joint of depth d - 1,
// or the object); a hidden joint passes its own base on to its children.
template <class Local> void depth_walk(model_object *o, matrix44 c, Local local_of) {
  // Two more than the greatest depth, because a joint at depth d also writes base[d + 1].
  matrix44 base[load_max_depth + 2];
  base[0] = c;
  for (model_joint *j = o->first_joint; j; j = j->next) {
    const int d = j->def->depth;
    // Parents come before their children in the chain, so base[d] was already set by the parent.
    c = base[d];
    // A hidden joint keeps its old world matrix. Its children hang from the frame it would have
    // hung from, without its own offset.
    if (!(j->flags & joint_hidden)) {
      matrix44 l;
      local_of(j, &l);
      // The product is local x base, so c moves from the parent's frame to the joint's own.
      g_math.multiply(&c, &l);
      j->world = c;
    }
    base[d + 1] = c;
  }
}
}  // namespace

void obj_build_rest_world(model_object *o) {
  if (!o) return;
  matrix44 c;
  // The start frame comes from position and rotation, not from o->world, and a parent object isn't
  // considered.
  pose_matrix(&c, o->position, o->rotation);
  depth_walk(o, c, [](const model_joint *j, matrix44 *l) {
    const vec3 rest = j->def->entry->rest;
    // The position override is added to the rest offset, while the rotation override is the
    // joint's whole rotation here.
    const vec3 p = {rest.x + j->override_pos.x, rest.y + j->override_pos.y, rest.z + j->override_pos.z};
    pose_matrix(l, p, j->override_rot);
  });
}

void obj_world_pass(model_object *o) {
  // o must not be null. Its world matrix is only read, so the parent's transform isn't multiplied
  // in again on the next pass.
  matrix44 c = o->world;
  if (o->parent && o->parent_joint) {
    // The parent object has to go through its own pass first, or the child follows last frame's
    // joint.
    c = o->parent_joint->world;
    g_math.multiply(&c, &o->world);  // world x parent joint's world
  }
  depth_walk(o, c, [](const model_joint *j, matrix44 *l) {
    *l = (j->flags & (7u << joint_override_shift)) ? j->override_mtx : j->local;
  });
}
