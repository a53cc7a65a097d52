// Motion playback: channels, tasks, the update pass with blends, layers, mirroring, root motion
// and overrides.
#include "gfx/motion.h"

#include "gfx/matrix_stack.h"

#include <cmath>
#include <cstring>

namespace {

// Turns key frames into joint matrices. obj_update runs an object's unpaused channels in list
// order, then the joint overrides, then places the object in the world and moves it by its root
// delta. Within a channel, sample_task advances a task before reading its two neighbouring keys,
// and writes the live slots (local, world) or the fading ones (prev_local, fading_root), which
// channel_blend then mixes. Tasks and channels work over what earlier ones left in the joints, so
// order matters. Setters change task state, which shows at the next update.
constexpr float k_deg = 3.14159265358979f / 180.0f;

// A null task stands for the first channel's last task, the newest layer if there are layers. The
// result can still be null, so callers test it.
motion_task *resolve(model_object *o, motion_task *t) {
  if (t) return t;
  return o && o->first_channel ? o->first_channel->last : nullptr;
}

float rd_f32(const uint8_t *p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

// Mode 3 is modes 1 and 2 together; the y angle would be negated twice, so it stays as it is.
// with_pos is false when the position is a joint's rest offset, which must not be mirrored.
void mirror_pose(pose *p, int mode, bool with_pos) {
  switch (mode) {
    case 1:
      if (with_pos) p->pos.x = -p->pos.x;
      p->rot.y = -p->rot.y;
      p->rot.z = -p->rot.z;
      break;
    case 2:
      if (with_pos) p->pos.z = -p->pos.z;
      p->rot.x = -p->rot.x;
      p->rot.y = -p->rot.y;
      break;
    case 3:
      if (with_pos) {
        p->pos.x = -p->pos.x;
        p->pos.z = -p->pos.z;
      }
      p->rot.x = -p->rot.x;
      p->rot.z = -p->rot.z;
      break;
    default:
      break;
  }
}

int mirror_of(const motion_task *t) { return static_cast<int>((t->flags & task_mirror_mask) >> task_mirror_shift); }
int trans_mode(const motion_task *t) { return static_cast<int>((t->flags & task_root_trans_mask) >> task_root_trans_shift); }
int rot_mode(const motion_task *t) { return static_cast<int>((t->flags & task_root_rot_mask) >> task_root_rot_shift); }

void pose_matrix(matrix44 *out, const vec3 &pos, const vec3 &rot_deg) {
  const vec3 r = {rot_deg.x * k_deg, rot_deg.y * k_deg, rot_deg.z * k_deg};
  g_math.pose_zxy(out, &pos, &r);
}

matrix44 identity44() {
  matrix44 m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
  return m;
}

// Root tracks of one key frame: which parts exist.
struct root_read {
  bool has_pos, has_rot;
};

// Each null track holds two vectors per key, position at 2 * n and rotation at 2 * n + 1. Id 1
// supplies the root position and id 0 its rotation; the other half of each is ignored here.
root_read root_at_key(const motion_data *m, int frame, pose *io) {
  root_read r{false, false};
  const motion_key k = motion_get_key(m, frame);
  for (int n = 0; n < m->null_tracks; n++) {
    const int id = m->null_ids[n];
    if (id == 1) {
      io->pos = motion_key_vec(k.nulls, 2 * n);
      r.has_pos = true;
    } else if (id == 0) {
      io->rot = motion_key_vec(k.nulls, 2 * n + 1);
      r.has_rot = true;
    }
  }
  return r;
}

// The root pose at a position in 1/16 frames, interpolated and mirrored; missing parts keep *io.
root_read root_at_position(const motion_task *t, int32_t position, pose *io) {
  const motion_data *m = t->motion;
  // The low four bits are the fraction: position 37 is frame 2 with f = 5 / 16 = 0.3125.
  const int frame = position >> 4;
  // The last key blends with itself, so a loop holds it for a whole frame and then jumps to key 0.
  const int next = frame + 1 < m->frames ? frame + 1 : m->frames - 1;
  pose a = *io, b = *io;
  const root_read r = root_at_key(m, frame, &a);
  root_at_key(m, next, &b);
  const float f = static_cast<float>(position & 15) * 0.0625f;
  if (f != 0.0f) pose_lerp(&a, &b, f, &a);
  mirror_pose(&a, mirror_of(t), true);
  if (r.has_pos) io->pos = a.pos;
  if (r.has_rot) io->rot = a.rot;
  return r;
}

pose exact_root(const motion_task *t, int frame, const pose &base) {
  pose p = base;
  root_at_key(t->motion, frame, &p);
  mirror_pose(&p, mirror_of(t), true);
  return p;
}

// a - b with each rotation difference wrapped (rotations first brought into 0..360).
pose pose_diff(const pose &a, const pose &b) {
  pose d;
  d.pos = {a.pos.x - b.pos.x, a.pos.y - b.pos.y, a.pos.z - b.pos.z};
  // A turn from 350 to 10 degrees counts as +20 and not as -340.
  d.rot = {motion_wrap180(motion_wrap360(a.rot.x) - motion_wrap360(b.rot.x)),
           motion_wrap180(motion_wrap360(a.rot.y) - motion_wrap360(b.rot.y)),
           motion_wrap180(motion_wrap360(a.rot.z) - motion_wrap360(b.rot.z))};
  return d;
}

pose pose_sum(const pose &a, const pose &b) {
  return {{a.pos.x + b.pos.x, a.pos.y + b.pos.y, a.pos.z + b.pos.z}, {a.rot.x + b.rot.x, a.rot.y + b.rot.y, a.rot.z + b.rot.z}};
}

void root_step(motion_task *t) {
  root_at_position(t, t->position, &t->root_pose);
  t->root_pose.rot = {motion_wrap360(t->root_pose.rot.x), motion_wrap360(t->root_pose.rot.y),
                      motion_wrap360(t->root_pose.rot.z)};
  // The first sample has no earlier pose to measure from, so the current one stands in.
  if (t->sample_count == 0) t->prev_root_pose = t->root_pose;
  if (!(t->flags & task_wrapped)) {
    t->root_delta = pose_diff(t->root_pose, t->prev_root_pose);
    return;
  }
  // Across a loop seam the move is the rest of the old pass plus the start of the new one. With x
  // equal to the frame number, 10 frames and a step from 8.5 to 0.5, it is (9 - 8.5) + (0.5 - 0) =
  // 1; a plain difference would give -8.
  const pose last = exact_root(t, t->frame_count - 1, t->root_pose);
  const pose first = exact_root(t, 0, t->root_pose);
  if (!(t->flags & task_reverse))
    t->root_delta = pose_sum(pose_diff(last, t->prev_root_pose), pose_diff(t->root_pose, first));
  else
    t->root_delta = pose_sum(pose_diff(first, t->prev_root_pose), pose_diff(t->root_pose, last));
}

// Modes 1 and 2 put the root pose, or its negation, into a root matrix; mode 3, and 4 for
// rotation, pass on the movement since the last sample as a delta. Fading tasks have their own
// matrix and delta, but o->root_pose is shared.
void root_apply(motion_task *t, model_object *o, bool fading, float w) {
  bool has_matrix = false, has_delta = false;
  vec3 trans{0, 0, 0}, rot{0, 0, 0};
  pose delta{{0, 0, 0}, {0, 0, 0}};
  switch (trans_mode(t)) {
    case 1: trans = t->root_pose.pos, has_matrix = true; break;
    case 2: trans = {-t->root_pose.pos.x, -t->root_pose.pos.y, -t->root_pose.pos.z}, has_matrix = true; break;
    case 3: delta.pos = t->root_delta.pos, has_delta = true; break;
    default: break;
  }
  switch (rot_mode(t)) {
    case 1: rot = t->root_pose.rot, has_matrix = true; break;
    case 2: rot = {-t->root_pose.rot.x, -t->root_pose.rot.y, -t->root_pose.rot.z}, has_matrix = true; break;
    case 3:
    case 4: delta.rot = t->root_delta.rot, has_delta = true; break;
    default: break;
  }
  matrix44 &root = fading ? o->fading_root : o->world;
  pose &layer_delta = fading ? o->fading_root_delta : o->root_delta;
  if (has_matrix) {
    matrix44 m;
    pose_matrix(&m, trans, rot);
    if (w >= 1.0f) root = m;
    else g_math.blend(w, &root, &m);
    o->flags |= obj_root_written;
  }
  if (has_delta) {
    if (w >= 1.0f) {
      layer_delta = delta;
      o->root_pose = t->root_pose;
    } else {
      pose_lerp(&layer_delta, &delta, w, &layer_delta);
      // pose_lerp rewrites its inputs, so it gets a copy and the task's root_pose stays untouched.
      pose task_pose = t->root_pose;
      pose_lerp(&o->root_pose, &task_pose, w, &o->root_pose);
    }
    o->flags |= obj_root_written;
  } else {
    // A task without a delta mode clears the delta an earlier task left in this slot.
    layer_delta = {{0, 0, 0}, {0, 0, 0}};
  }
}

// Moves the position by one step and flags a wrap or an end. A stopped task returns first, so its
// fade counter stands still too.
void advance(motion_task *t) {
  if (t->flags & task_stopped) return;
  t->prev_position = t->position;
  t->prev_frame = t->frame;
  const int32_t span = static_cast<int32_t>(t->frame_count) * 16;
  if (span <= 0) return;
  if (!(t->flags & task_reverse)) {
    t->position += t->step;
    if (t->position >= span) {
      // The remainder keeps the overshoot: 150 plus a step of 32 in a span of 160 lands on 22.
      // Without looping the position holds at span - 1, where both keys are the last one.
      if (t->flags & task_loop) t->position %= span, t->flags |= task_wrapped;
      else t->position = span - 1, t->flags |= task_end;
    }
  } else {
    t->position -= t->step;
    if (t->position < 0) {
      // % keeps a negative sign, so the span is added back: 8 - 32 = -24 becomes 136 in a span of
      // 160. The second % is for a remainder of 0.
      if (t->flags & task_loop) t->position = ((t->position % span) + span) % span, t->flags |= task_wrapped;
      else t->position = 0, t->flags |= task_end;
    }
  }
  if (t->fade_counter > 0) t->fade_counter--;
}

// With weight 0.8 and length 4 the first sample sees the counter at 3, so mode 1 fades out through
// 0.6, 0.4, 0.2, 0 and mode 2 fades in through 0.2, 0.4, 0.6, 0.8. A zero length ends either fade
// at once.
float task_weight(const motion_task *t) {
  if (!(t->flags & task_weighted)) return 1.0f;
  const float part = t->fade_length > 0 ? t->weight * t->fade_counter / t->fade_length : 0.0f;
  switch (t->flags & task_fade_mask) {
    case 0: return t->weight;
    case 1: return part;
    case 2: return t->weight - part;
    default: return 1.0f;
  }
}

// Advances one task and writes its pose into the joints. Each joint index goes through the mirror
// table, the mask and the rotation track, and a negative result at any stage leaves the joint as
// earlier tasks wrote it.
void sample_task(motion_task *t, model_object *o, bool fading) {
  for (model_joint *j = o->first_joint; j; j = j->next) j->flags &= ~4u;
  // Cleared before advance sets them again, so both flags describe this sample alone.
  t->flags &= ~(task_wrapped | task_end);
  advance(t);
  const motion_data *m = t->motion;
  t->frame = static_cast<int16_t>(t->position >> 4);
  const float f = static_cast<float>(t->position & 15) * 0.0625f;
  const int ka = t->frame, kb = t->frame + 1 < m->frames ? t->frame + 1 : m->frames - 1;
  const float w = task_weight(t);
  const motion_key a = motion_get_key(m, ka), b = motion_get_key(m, kb);
  if (!(t->flags & task_weighted) && !fading) o->attachment_word = motion_key_word(a);
  const int mirror = mirror_of(t);
  const anime_type *type = m->type;
  const le16_table mtab = mirror >= 1 && mirror <= 3 && type ? type->mirror[mirror - 1] : le16_table{};

  t->prev_root_pose = t->root_pose;
  // The translation mode gates the whole root step, so root_apply sees a rotation mode only when
  // the translation mode is non-zero. A value such as 4, for which it has no translation case,
  // gives rotation alone.
  if (trans_mode(t) != 0) {
    root_step(t);
    root_apply(t, o, fading, w);
  }

  const int joints = m->joints;
  int i = 0;
  for (model_joint *jt = o->first_joint; jt; jt = jt->next, i++) {
    int j = mtab ? (i < joints ? mtab[i] : -1) : i;
    if (j < 0 || j >= joints) continue;
    if (t->mask) j = t->mask[j];
    if (j < 0 || j >= joints) continue;
    const int r = m->rot_track[j];
    if (r < 0) continue;
    // Position tracks are looked up by rotation track, not by joint; a joint without one uses its
    // rest offset.
    const int p = m->pos_track[r];
    pose pa, pb;
    pa.rot = motion_key_vec(a.rotations, r);
    pb.rot = motion_key_vec(b.rotations, r);
    if (p >= 0) {
      pa.pos = motion_key_vec(a.positions, p);
      pb.pos = motion_key_vec(b.positions, p);
    } else {
      pa.pos = pb.pos = jt->def->entry->rest;
    }
    mirror_pose(&pa, mirror, p >= 0);
    mirror_pose(&pb, mirror, p >= 0);
    if (jt == o->first_joint) {
      pa.pos.y += o->vertical_offset;
      pb.pos.y += o->vertical_offset;
      if (rot_mode(t) == 4) {
        // Mode 4 takes the root rotation out of the first joint, because the same turn reaches the
        // object through its root delta and would show twice.
        const vec3 rr = t->root_pose.rot;
        pa.rot = {pa.rot.x - rr.x, pa.rot.y - rr.y, pa.rot.z - rr.z};
        pb.rot = {pb.rot.x - rr.x, pb.rot.y - rr.y, pb.rot.z - rr.z};
      }
    }
    jt->sampled_rot = pa.rot;
    jt->sampled_pos = pa.pos;
    matrix44 e;
    pose_matrix(&e, pa.pos, pa.rot);
    if (f != 0.0f) {
      matrix44 eb;
      pose_matrix(&eb, pb.pos, pb.rot);
      g_math.blend(f, &e, &eb);
    }
    matrix44 &slot = fading ? jt->prev_local : jt->local;
    // Mixes in what the slot already holds: at w = 0.25 the new pose goes 0.75 of the way back to
    // the earlier result. Layers must therefore be sampled after the tasks below them.
    if (w < 1.0f) g_math.blend(1.0f - w, &e, &slot);
    slot = e;
    jt->flags |= 7u;
  }
  t->sample_count++;
}

void channel_blend(motion_process *p, model_object *o) {
  o->flags &= ~obj_root_written;
  for (model_joint *j = o->first_joint; j; j = j->next) j->flags &= ~6u;
  float b = 0.0f;
  if (p->blend_mode == 1 && p->blend_counter >= 1) {
    const int c = p->blend_counter--;
    // prev_local is the last update's blended result, so the shares multiply. From a count of 5, b
    // runs 4/5, 3/4, 2/3, 1/2, 0, which leaves 4/5, 3/5, 2/5, 1/5, 0 of the starting pose.
    b = static_cast<float>(c - 1) / static_cast<float>(c);
  } else if (p->blend_mode == 2 && p->blend_counter >= 1) {
    const int c = p->blend_counter--;
    // The old chain is sampled anew each update, so b is its whole share: 1, 0.8, 0.6, 0.4, 0.2
    // for a length of 5.
    b = p->blend_length > 0 ? static_cast<float>(c) / static_cast<float>(p->blend_length) : 0.0f;
  }
  // The fading chain has to reach prev_local before the mix below reads it. In mode 1 prev_local
  // stays as obj_update saved it.
  if (p->fading && b > 0.0f && p->blend_mode == 2)
    for (motion_task *t = p->fading; t; t = t->next) sample_task(t, o, true);
  for (motion_task *t = p->current; t; t = t->next) sample_task(t, o, false);
  for (model_joint *j = o->first_joint; j; j = j->next) j->raw_local = j->local;
  if (b > 0.0f) {
    for (model_joint *j = o->first_joint; j; j = j->next)
      if (j->flags & joint_written_motion) g_math.blend(b, &j->local, &j->prev_local);
    if (o->flags & obj_root_written) g_math.blend(b, &o->world, &o->fading_root);
  }
}

// Runs after the channels because the additive mode reads the finished local matrix. The result
// goes to override_mtx and local is left alone. shake counts down even on joints without an
// override.
void apply_overrides(model_object *o) {
  for (model_joint *j = o->first_joint; j; j = j->next) {
    if (j->shake) j->shake--;
    const int mode = static_cast<int>((j->flags >> joint_override_shift) & 7);
    if (mode == override_none) continue;
    const int sub = static_cast<int>((j->flags >> joint_override_sub_shift) & 7);
    vec3 rot, pos;
    if (sub == 1) {
      rot = {-o->root_pose.rot.x, -o->root_pose.rot.y, -o->root_pose.rot.z};
      pos = {0, 0, 0};
    } else {
      rot = j->override_rot;
      const vec3 rest = j->def->entry->rest;
      // An additive offset goes on top of local, which already holds the joint's position; a
      // replacing one has to bring the rest offset itself.
      pos = mode == override_add ? j->override_pos
                                 : vec3{rest.x + j->override_pos.x, rest.y + j->override_pos.y, rest.z + j->override_pos.z};
    }
    matrix44 m;
    pose_matrix(&m, pos, rot);
    if (mode == override_add) {
      j->override_mtx = j->local;
      g_math.multiply(&j->override_mtx, &m);  // M x local
    } else {
      j->override_mtx = m;
    }
    j->flags |= 3u;
  }
}

// The task belongs to no channel until start_main or motion_add_layer links it. The motion is
// looked up first, so an unknown name takes no task from the pool.
motion_task *new_task(model_object *o, const char *name, const char *mask) {
  motion_data *m = motion_find(o, name);
  if (!m) return nullptr;
  motion_task *t = task_alloc();
  if (!t) return nullptr;
  t->motion = m;
  t->weight = 1.0f;
  t->step = 2 * m->base_step;
  t->frame_count = m->frames;
  if (m->flags & 1) t->flags |= task_loop;
  motion_set_joint_mask(o, t, mask);
  return t;
}

// Starts t as the channel's only current task: the current chain moves to fading, the old fading
// chain is freed.
void start_main(motion_process *p, motion_task *t) {
  task_free_chain(p->fading);
  p->fading = p->current;
  p->current = t;
  p->last = t;
  p->play_count++;
}

}  // namespace

// fmod keeps the sign, so -30 needs the added turn to become 330. The last test is for a tiny
// negative angle, where adding 360 rounds to exactly 360; the result must stay below that.
float motion_wrap360(float a) {
  if (a >= 0.0f && a < 360.0f) return a;
  a = std::fmod(a, 360.0f);
  if (a < 0.0f) a += 360.0f;
  if (a >= 360.0f) a -= 360.0f;
  return a;
}
// Corrects by one turn at most, which is enough for the difference of two angles in 0..360.
float motion_wrap180(float d) {
  if (d > 180.0f) return d - 360.0f;
  if (d < -180.0f) return d + 360.0f;
  return d;
}

// Each angle takes the shorter way round: from 350 to 10 at t = 0.5, d is 20 and the sum 360 wraps
// to 0. The result is built in r, so out may be the same pose as a or b.
void pose_lerp(pose *a, pose *b, float t, pose *out) {
  float *ar = &a->rot.x, *br = &b->rot.x;
  pose r;
  r.pos = {(1 - t) * a->pos.x + t * b->pos.x, (1 - t) * a->pos.y + t * b->pos.y, (1 - t) * a->pos.z + t * b->pos.z};
  float *rr = &r.rot.x;
  for (int k = 0; k < 3; k++) {
    ar[k] = motion_wrap360(ar[k]);
    br[k] = motion_wrap360(br[k]);
    const float d = motion_wrap180(br[k] - ar[k]);
    rr[k] = motion_wrap360(ar[k] + t * d);
  }
  *out = r;
}

// Data access -----------------------------------------------------------------------------------
motion_key motion_get_key(const motion_data *m, int frame) {
  // A key is words * 4 bytes: a 4-byte word, then 12 bytes per position track and per joint
  // rotation, then the null tracks. With one position track and 20 joints these parts start at
  // bytes 4, 16 and 256. The pointers lead into the motion's data and last only as long as it
  // does.
  motion_key k{};
  if (!m || !m->keys || m->frames <= 0) return k;
  if (frame < 0) frame = 0;
  if (frame >= m->frames) frame = m->frames - 1;
  const uint8_t *base = m->keys + static_cast<size_t>(frame) * m->words * 4;
  k.frame_word = base;
  const uint8_t *p = base + 4;
  if (m->pos_tracks > 0) k.positions = p;
  p += 12 * m->pos_tracks;
  if (m->joints > 0) k.rotations = p;
  p += 12 * m->joints;
  if (m->null_tracks > 0) k.nulls = p;
  return k;
}
// Joins the bytes lowest first on any machine. The top byte is made unsigned before its shift,
// which could otherwise reach the sign bit.
uint32_t motion_key_word(const motion_key &k) {
  if (!k.frame_word) return 0;
  return static_cast<uint32_t>(k.frame_word[0] | k.frame_word[1] << 8 | k.frame_word[2] << 16) |
         static_cast<uint32_t>(k.frame_word[3]) << 24;
}
vec3 motion_key_vec(const uint8_t *p, int index) {
  if (!p) return {0, 0, 0};
  p += 12 * index;
  return {rd_f32(p), rd_f32(p + 4), rd_f32(p + 8)};
}
int motion_find_null_track(const motion_task *t, int id) {
  if (!t || !t->motion) return -1;
  for (int n = 0; n < t->motion->null_tracks; n++)
    if (t->motion->null_ids[n] == id) return n;
  return -1;
}
// Gives the key as stored, neither mirrored nor interpolated. A negative frame means the task's
// current one, and out stays unchanged when 0 is returned.
int motion_read_null_track(model_object *o, motion_task *t, int id, pose *out, int frame) {
  t = resolve(o, t);
  const int n = motion_find_null_track(t, id);
  if (n < 0 || !out) return 0;
  const motion_key k = motion_get_key(t->motion, frame < 0 ? t->frame : frame);
  out->pos = motion_key_vec(k.nulls, 2 * n);
  out->rot = motion_key_vec(k.nulls, 2 * n + 1);
  return 1;
}
motion_data *motion_find(model_object *o, const char *name) {
  if (!o || !o->type || !name) return nullptr;
  return motion_find_in(o->type->anime, name);
}

// Channels --------------------------------------------------------------------------------------
motion_process *motion_add_process(model_object *o) {
  if (!o) return nullptr;
  motion_process *p = process_alloc();
  if (!p) return nullptr;
  // Channels run in list order, so a newer one writes over the older ones, and the first stays the
  // default for calls that name none.
  p->prev = o->last_channel;
  if (o->last_channel) o->last_channel->next = p;
  else o->first_channel = p;
  o->last_channel = p;
  return p;
}
// The channel owns both task chains, so task pointers kept by a caller are invalid afterwards.
void motion_remove_process(model_object *o, motion_process *p) {
  if (!o || !p) return;
  task_free_chain(p->fading);
  task_free_chain(p->current);
  if (o->first_channel == p) o->first_channel = p->next;
  if (o->last_channel == p) o->last_channel = p->prev;
  process_free(p);
}
motion_process *motion_get_first_process(model_object *o) { return o ? o->first_channel : nullptr; }
motion_task *motion_get_cur_task(model_object *o) { return resolve(o, nullptr); }
// obj_update skips a paused channel altogether, so its positions, fades and blend counter all
// hold.
void motion_pause_process(model_object *, motion_process *p) {
  if (p) p->paused = 1;
}
void motion_resume_process(model_object *, motion_process *p) {
  if (p) p->paused = 0;
}

// Task setters ----------------------------------------------------------------------------------
void motion_stop(model_object *o, motion_task *t) {
  if ((t = resolve(o, t))) t->flags |= task_stopped;
}
void motion_set_frame(model_object *o, motion_task *t, int frame) {
  if (!(t = resolve(o, t))) return;
  // The upper limit comes first, so a motion with no frames ends at 0 and not at -1.
  if (frame >= t->frame_count) frame = t->frame_count - 1;
  if (frame < 0) frame = 0;
  t->frame = static_cast<int16_t>(frame);
  // root_pose is not reset, so once the task has been sampled, a delta mode counts the jump as
  // root movement.
  t->position = frame * 16;
}
void motion_set_mirror_mode(model_object *o, motion_task *t, int mode) {
  if ((t = resolve(o, t))) t->flags = (t->flags & ~task_mirror_mask) | (static_cast<uint32_t>(mode & 3) << task_mirror_shift);
}
void motion_set_reverse(model_object *o, motion_task *t, int on) {
  if ((t = resolve(o, t))) t->flags = on ? (t->flags | task_reverse) : (t->flags & ~task_reverse);
}
void motion_set_root_trans_mode(model_object *o, motion_task *t, int mode) {
  if ((t = resolve(o, t)))
    t->flags = (t->flags & ~task_root_trans_mask) | (static_cast<uint32_t>(mode & 15) << task_root_trans_shift);
}
void motion_set_root_rot_mode(model_object *o, motion_task *t, int mode) {
  if ((t = resolve(o, t)))
    t->flags = (t->flags & ~task_root_rot_mask) | (static_cast<uint32_t>(mode & 15) << task_root_rot_shift);
}
motion_task *motion_set_loop(model_object *o, motion_task *t, int on) {
  if ((t = resolve(o, t))) t->flags = on ? (t->flags | task_loop) : (t->flags & ~task_loop);
  return t;
}
int motion_set_speed(model_object *o, motion_task *t, float factor) {
  if (!(t = resolve(o, t))) return 0;
  // The step is a whole number of 1/16 frames, cut toward zero: base step 8 at factor 0.3 gives
  // 4.8, so 4.
  const double s = std::trunc(static_cast<double>(t->motion->base_step) * factor * 2.0);
  // A negative or NaN result becomes 0, so playing backwards needs motion_set_reverse. The cap
  // comes before the cast, as converting a double too large for int32_t is undefined.
  t->step = s > 0 ? (s > 1e6 ? 1000000 : static_cast<int32_t>(s)) : 0;
  return t->step;
}
int motion_get_frame(model_object *o, motion_task *t) { return (t = resolve(o, t)) ? t->frame : 0; }
int motion_get_frame_count(model_object *o, motion_task *t) { return (t = resolve(o, t)) ? t->frame_count : 0; }
int motion_is_end(model_object *o, motion_task *t) { return (t = resolve(o, t)) && (t->flags & task_end) ? 1 : 0; }
void motion_set_cur_frame(model_object *o, int frame) { motion_set_frame(o, nullptr, frame); }
void motion_set_cur_mirror_mode(model_object *o, int mode) { motion_set_mirror_mode(o, nullptr, mode); }
void motion_set_cur_reverse(model_object *o, int on) { motion_set_reverse(o, nullptr, on); }
void motion_set_cur_root_trans(model_object *o, int mode) { motion_set_root_trans_mode(o, nullptr, mode); }
motion_task *motion_set_cur_loop(model_object *o, int on) { return motion_set_loop(o, nullptr, on); }
int motion_set_cur_speed(model_object *o, float factor) { return motion_set_speed(o, nullptr, factor); }
int motion_get_cur_frame(model_object *o) { return motion_get_frame(o, nullptr); }
int motion_get_cur_frame_count(model_object *o) { return motion_get_frame_count(o, nullptr); }
int motion_cur_is_end(model_object *o) { return motion_is_end(o, nullptr); }
void motion_set_joint_mask(model_object *o, motion_task *t, const char *mask_name) {
  if (!(t = resolve(o, t))) return;
  // The old mask goes first, so a null or unknown name leaves the task without one.
  t->mask = {};
  t->mask_name = nullptr;
  const anime_type *a = t->motion ? t->motion->type : nullptr;
  if (!mask_name || !a) return;
  for (int k = 0; k < a->mask_count; k++)
    if (std::strcmp(a->mask_names[k], mask_name) == 0) {
      // Each mask is a row of joint_count 16-bit entries: mask 2 with 20 joints starts at byte 2 *
      // 2 * 20 = 80.
      t->mask.p = a->masks.p + 2 * k * a->joint_count;
      t->mask_name = a->mask_names[k];
      return;
    }
}

// Starting motions ------------------------------------------------------------------------------
motion_task *motion_play_on(model_object *o, motion_process *p, const char *name, const char *mask) {
  if (!o || !p) return nullptr;
  motion_task *t = new_task(o, name, mask);
  if (!t) return nullptr;
  start_main(p, t);
  // A hard cut: the old chain still moves to fading, but mode 0 keeps it from being sampled.
  p->blend_mode = 0;
  p->blend_counter = p->blend_length = 0;
  return t;
}
motion_task *motion_play_on_blend(model_object *o, motion_process *p, const char *name, int mode, int frames,
                                  const char *mask) {
  if (!o || !p) return nullptr;
  // Read before motion_play_on counts this start. A channel that has not played yet has no pose to
  // blend from.
  const bool played = p->play_count > 0;
  motion_task *t = motion_play_on(o, p, name, mask);
  if (t && played) {
    p->blend_mode = static_cast<uint8_t>(mode);
    p->blend_counter = p->blend_length = static_cast<int16_t>(frames);
  }
  return t;
}
motion_task *motion_add_layer(model_object *o, motion_process *p, const char *name, int fade_mode, int frames,
                              float weight, const char *mask) {
  if (!o || !p) return nullptr;
  // With nothing to lie over, the motion becomes the main task and the weight and fade arguments
  // are dropped.
  if (!p->current) return motion_play_on(o, p, name, mask);
  motion_task *t = new_task(o, name, mask);
  if (!t) return nullptr;
  t->flags |= task_weighted | (static_cast<uint32_t>(fade_mode) & task_fade_mask);
  t->fade_counter = t->fade_length = static_cast<int16_t>(frames);
  t->weight = weight;
  motion_task *last = p->current;
  while (last->next) last = last->next;
  last->next = t;
  t->prev = last;
  p->last = t;
  return t;
}
motion_task *motion_play(model_object *o, const char *name) {
  return o ? motion_play_on(o, o->first_channel, name, nullptr) : nullptr;
}
motion_task *motion_play_fade(model_object *o, const char *name) { return motion_play_blend(o, name, 1, 5); }
motion_task *motion_play_blend(model_object *o, const char *name, int mode, int frames) {
  return o ? motion_play_on_blend(o, o->first_channel, name, mode, frames, nullptr) : nullptr;
}

// Root motion -----------------------------------------------------------------------------------
void motion_get_root_world_pos(model_object *o, vec3 *out) {
  if (!o || !out) return;
  motion_task *t = resolve(o, nullptr);
  pose p{{0, 0, 0}, {0, 0, 0}};
  // Reads the key of the current whole frame, without interpolation; a motion without a root
  // position falls back to the object's own.
  if (!t || !root_at_key(t->motion, t->frame, &p).has_pos) {
    *out = o->position;
    return;
  }
  mirror_pose(&p, mirror_of(t), true);
  const vec3 zero{0, 0, 0};
  matrix44 m;
  mtx_mul_pose4_deg(&m, &p.pos, &zero, &o->world);
  *out = {m.m[3][0], m.m[3][1], m.m[3][2]};
}
void motion_get_root_world_rot(model_object *o, vec3 *out) {
  if (!o || !out) return;
  motion_task *t = resolve(o, nullptr);
  pose p{{0, 0, 0}, {0, 0, 0}};
  if (!t || !root_at_key(t->motion, t->frame, &p).has_rot) {
    *out = o->rotation;
    return;
  }
  mirror_pose(&p, mirror_of(t), true);
  const vec3 zero{0, 0, 0};
  matrix44 m;
  mtx_mul_pose4_deg(&m, &zero, &p.rot, &o->world);
  vec3 r;
  g_math.euler_zxy(&r, &m);
  *out = {r.x / k_deg, r.y / k_deg, r.z / k_deg};
}
void motion_get_root_delta(model_object *o, vec3 *out_pos, vec3 *out_rot) {
  if (!o) return;
  if (out_pos) *out_pos = o->motion_root_delta.pos;
  if (out_rot) *out_rot = o->motion_root_delta.rot;
}
void motion_get_root_delta_rot(model_object *o, float x, float y, float z, vec3 *out) {
  if (!o || !out) return;
  matrix44 r;
  pose_matrix(&r, vec3{0, 0, 0}, vec3{x, y, z});
  const vec3 v = o->motion_root_delta.pos;
  *out = {v.x * r.m[0][0] + v.y * r.m[1][0] + v.z * r.m[2][0], v.x * r.m[0][1] + v.y * r.m[1][1] + v.z * r.m[2][1],
          v.x * r.m[0][2] + v.y * r.m[1][2] + v.z * r.m[2][2]};
}
// Predicts the root movement one whole frame ahead, whatever the task's step, and leaves the task
// unchanged. Without a root track it returns 0 and does not write out.
int motion_calc_root_step(model_object *o, motion_task *t, pose *out) {
  if (!(t = resolve(o, t)) || !out) return 0;
  if (motion_find_null_track(t, 1) < 0 && motion_find_null_track(t, 0) < 0) return 0;
  const int32_t span = static_cast<int32_t>(t->frame_count) * 16;
  const bool reverse = (t->flags & task_reverse) != 0, loop = (t->flags & task_loop) != 0;
  const int32_t p = t->position;
  int32_t q = reverse ? p - 16 : p + 16;
  bool wrap = false;
  if (!reverse && q >= span) {
    // With 10 frames, 152 + 16 = 168 wraps to 8, and the move is then split at the end keys as in
    // root_step.
    if (loop) q -= span, wrap = true;
    else q = span - 1;
  } else if (reverse && q < 0) {
    if (loop) q += span, wrap = true;
    else q = 0;
  }
  const pose zero{{0, 0, 0}, {0, 0, 0}};
  pose pp = zero, pq = zero;
  root_at_position(t, p, &pp);
  root_at_position(t, q, &pq);
  if (!wrap) {
    *out = pose_diff(pq, pp);
  } else {
    const pose first = exact_root(t, 0, zero), last = exact_root(t, t->frame_count - 1, zero);
    *out = reverse ? pose_sum(pose_diff(pq, last), pose_diff(first, pp)) : pose_sum(pose_diff(pq, first), pose_diff(last, pp));
  }
  return 1;
}

// Per frame -------------------------------------------------------------------------------------
void obj_update(model_object *o) {
  // Saved before any channel writes, as this is the pose that blend mode 1 starts from.
  for (model_joint *j = o->first_joint; j; j = j->next) j->prev_local = j->local;
  o->world = identity44();
  o->fading_root = identity44();
  // A delta is this update's movement: nothing moves the object unless a motion writes it.
  o->root_delta = o->fading_root_delta = {{0, 0, 0}, {0, 0, 0}};
  for (motion_process *p = o->first_channel; p; p = p->next)
    if (!p->paused) channel_blend(p, o);
  apply_overrides(o);
  matrix44 pm;
  pose_matrix(&pm, o->position, o->rotation);
  // The root matrix applies first and the object's placement after it, so absolute root motion
  // acts in the object's own space.
  g_math.multiply(&pm, &o->world);  // root matrix x pose
  o->world = pm;
  o->motion_root_delta = o->root_delta;
  const vec3 v = o->root_delta.pos;
  const matrix44 &r = o->world;
  o->root_delta.pos = {v.x * r.m[0][0] + v.y * r.m[1][0] + v.z * r.m[2][0], v.x * r.m[0][1] + v.y * r.m[1][1] + v.z * r.m[2][1],
                       v.x * r.m[0][2] + v.y * r.m[1][2] + v.z * r.m[2][2]};
  // The world matrix was built before this move, so the new position enters it at the next update.
  o->position = {o->position.x + o->root_delta.pos.x, o->position.y + o->root_delta.pos.y,
                 o->position.z + o->root_delta.pos.z};
  o->rotation = {motion_wrap360(o->rotation.x + o->root_delta.rot.x), motion_wrap360(o->rotation.y + o->root_delta.rot.y),
                 motion_wrap360(o->rotation.z + o->root_delta.rot.z)};
  obj_world_pass(o);
  o->flags |= obj_pose_valid;
}

// Siblings are looped over and children recursed into, after their parent's update. A paused
// object skips its own update, but its children still run.
void obj_update_tree(model_object *o) {
  for (model_object *s = o; s; s = s->next_sibling) {
    if (!(s->flags & (obj_paused | obj_no_update))) {
      for (model_joint *j = s->first_joint; j; j = j->next) j->flags &= ~joint_written_mask;
      obj_update(s);
      s->update_count++;
    }
    if (s->first_child) obj_update_tree(s->first_child);
  }
}

void obj_update_all() {
  if (obj_is_frozen()) return;
  // Objects with a parent are reached through it; starting from them too would advance their
  // motions twice.
  for (model_object *o = obj_get_root_list(); o; o = o->next)
    if (!o->parent) obj_update_tree(o);
}
