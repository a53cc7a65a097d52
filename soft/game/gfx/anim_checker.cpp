// The animation checker.
#include "gfx/anim_checker.h"

#include "core/window.h"
#include "gfx/display.h"
#include "gfx/load.h"
#include "gfx/motion.h"
#include "gfx/obj_draw.h"
#include "gfx/object.h"
#include "gfx/text.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Windows virtual-key codes.
constexpr int vk_escape = 0x1B, vk_space = 0x20, vk_left = 0x25, vk_up = 0x26, vk_right = 0x27, vk_down = 0x28;

// The checker owns object: rebuild and anim_checker_exit delete it. type is an index into the
// model types.
struct checker {
  int type = 0, motion = 0;  // motion: index among the motions of the type's motion type
  model_object *object = nullptr;
  bool done = false;
} g_chk;

// type_index numbers motions within their own motion type, so the search must match both fields.
// Null when no motion has number n.
motion_data *nth_motion(const anime_type *a, int n) {
  for (int i = 0; i < motion_data_count(); i++) {
    motion_data *m = motion_data_get(i);
    if (m->type == a && m->type_index == n) return m;
  }
  return nullptr;
}

// Replaces the object with one for the current selection. The pointer is cleared before the type
// lookup, so an unknown type leaves no object rather than a deleted one.
void rebuild() {
  if (g_chk.object) obj_delete(g_chk.object);
  g_chk.object = nullptr;
  const model_type *t = model_type_get(g_chk.type);
  if (!t) return;
  g_chk.object = obj_create_by_type(t->name);
  const motion_data *m = nth_motion(t->anime, g_chk.motion);
  if (g_chk.object && m) motion_play(g_chk.object, m->name);
}

void line(int row, const char *format, ...) __attribute__((format(printf, 2, 3)));
void line(int row, const char *format, ...) {
  char text[96];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  text_locate(1, row);
  // Passing the text through "%s" keeps a percent sign in a model or motion name from being read
  // as a format.
  text_printf("%s", text);
  gfx_trace("checker %s", text);
}

void draw_object() { obj_draw(g_chk.object); }

// In C++ -1 % 5 is -1, so adding 5 and taking the remainder again gives 4, the last entry. An
// empty list gives 0 and avoids dividing by zero.
int wrap(int v, int n) { return n > 0 ? (v % n + n) % n : 0; }

}  // namespace

// Resetting g_chk forgets the object without deleting it, so call anim_checker_exit before a
// second init.
void anim_checker_init() {
  g_chk = checker{};
  rebuild();
  gfx_add_frame_callback(draw_object);
}

void anim_checker_key(int vk) {
  const model_type *t = model_type_get(g_chk.type);
  const int motions = t && t->anime ? t->anime->motions : 0;
  switch (vk) {
    case vk_up: g_chk.type = wrap(g_chk.type - 1, model_type_count()), g_chk.motion = 0; break;
    case vk_down: g_chk.type = wrap(g_chk.type + 1, model_type_count()), g_chk.motion = 0; break;
    case vk_left: g_chk.motion = wrap(g_chk.motion - 1, motions); break;
    case vk_right: g_chk.motion = wrap(g_chk.motion + 1, motions); break;
    // Rebuilding with the selection unchanged restarts the current motion.
    case vk_space: break;
    case vk_escape: g_chk.done = true; return;
    default: return;
  }
  rebuild();
}

int anim_checker_run() {
  for (int vk : {vk_up, vk_down, vk_left, vk_right, vk_space, vk_escape})
    if (sys_key_pressed(vk)) anim_checker_key(vk);
  // Read after the keys are handled, because a key may have deleted the old object.
  model_object *o = g_chk.object;
  if (o) obj_update_tree(o);
  const model_type *t = model_type_get(g_chk.type);
  const motion_task *task = o ? motion_get_cur_task(o) : nullptr;
  text_set_color(0xFFFFFFFF);
  line(1, "TYPE INFO");
  line(2, "%d/%d %s", g_chk.type, model_type_count(), t ? t->name : "-");
  line(3, "MOTION TYPE %s LEVELS %d", t && t->anime ? t->anime->name : "-", t ? t->level_count : 0);
  line(5, "ANIME INFO");
  line(6, "%d %s", g_chk.motion, task ? task->motion->name : "-");
  line(7, "FRAME %d/%d%s", task ? task->frame : 0, task ? task->frame_count : 0,
       task && (task->flags & task_loop) ? " LOOP" : "");
  line(9, "MODEL INFO");
  line(10, "JOINTS %d VARIATION %d", o ? obj_joint_count(o) : 0, o ? obj_get_variation(o) : 0);
  line(12, "CHECKER INFO");
  line(13, "UP/DOWN TYPE  LEFT/RIGHT MOTION  ESC END");
  return g_chk.done ? 1 : 0;
}

void anim_checker_exit() {
  // Unregistered first, so draw_object can't be called with the deleted object.
  gfx_remove_frame_callback(draw_object);
  if (g_chk.object) obj_delete(g_chk.object);
  g_chk = checker{};
}
