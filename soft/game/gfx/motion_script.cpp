// Motion script players.
#include "gfx/motion_script.h"

namespace {

// The end test and the finish rule shared by both players; true when the step finished. A looping
// motion whose speed steps over its end (speed 2 on an even count) wraps without ever standing on
// it: that wrap counts as reaching the end.
template <class Player, class Step> bool step_finished(Player *p, const Step &s, int frame, int count, bool wrapped) {
  // An end_frame of 0 stands for the natural end: a 30-frame motion then ends at frame 29 forward
  // and at frame 0 in reverse.
  const bool at_end =
      wrapped || (s.reverse ? frame <= s.end_frame : frame >= (s.end_frame ? s.end_frame : count - 1));
  if (!at_end) return false;
  if (s.repeat == 0) return true;
  // The countdown lives in the player because the table is constant. With repeat 2 it goes 2, 1, 0
  // and finishes on the second call that finds the end.
  if (s.repeat > 0) return --p->repeat <= 0;
  // A negative repeat never finishes here, so such a step can only be left through its done test
  // in run.
  return false;
}

// The next step: the routine's choice when it gives one, else next, else the following entry.
template <class Player, class Step> int next_step(Player *p, const Step &s) {
  if (s.choose_next) {
    const int n = s.choose_next(p->user);
    if (n >= 0) return n;
  }
  return s.next >= 0 ? s.next : p->step + 1;
}

template <class Player, class Step> int run(Player *p, const Step &s, int frame, int count, const motion_task *t) {
  const bool done = s.done && s.done(p->user) != 0;
  const int last = s.end_frame ? s.end_frame : count - 1;
  // With 30 frames at speed 2 the motion goes from 28 back to 0 and never shows 29; prev_frame 28
  // < 29 reports that pass. If prev_frame already stood on the end, the pass was counted then and
  // must not count twice.
  const bool wrapped = t && s.repeat != 0 && !s.reverse && (t->flags & task_wrapped) != 0 && t->prev_frame < last;
  if (step_finished(p, s, frame, count, wrapped) || done) {
    p->step = static_cast<int8_t>(next_step(p, s));
    // Phase 0 makes the next call start the new step's motion. The result goes out once, on the
    // finishing call.
    p->phase = 0;
    return s.result;
  }
  return 0;
}

template <class Player> void clear_player(Player *p) {
  if (!p) return;
  p->active = 0;
  p->step = p->phase = p->repeat = 0;
  p->user = 0;
  p->table = nullptr;
}

template <class Player, class Step> void start_player(Player *p, const Step *table, int32_t user) {
  if (!p || !table) return;
  p->table = table;
  p->user = user;
  p->step = p->phase = p->repeat = 0;
  // This also clears first_blend, so a blended start has to set the flag after start_player has
  // run.
  p->starts = 0;
  p->first_blend = 0;
  p->active = 1;
}

}  // namespace

void motion_script_clear(motion_script *p) { clear_player(p); }
void motion_script_start(motion_script *p, const motion_step *table, int32_t user) { start_player(p, table, user); }
void motion_script_start_blend(motion_script *p, const motion_step *table, int32_t user) {
  motion_script_start(p, table, user);
  if (p && table) p->first_blend = 1;
}

int motion_script_step(model_object *o, motion_script *p) {
  if (!p || !p->active || !p->table) return -1;
  const motion_step &s = p->table[p->step];
  if (p->phase == 0) {
    // The step isn't moved on, so an ended script keeps returning -1 until it is started again.
    if (!s.motion) return -1;
    if (p->starts == 0 && p->first_blend) motion_play_blend(o, s.motion, 1, 5);
    else motion_play(o, s.motion);
    if (p->starts == 0) p->starts = 1;
    // The count has to be read after the play call, because a reverse start needs the new motion's
    // last frame.
    const int count = motion_get_cur_frame_count(o);
    motion_set_cur_frame(o, s.reverse && s.start_frame == 0 ? count - 1 : s.start_frame);
    motion_set_cur_mirror_mode(o, s.mirror_mode);
    motion_set_cur_reverse(o, s.reverse);
    motion_set_cur_loop(o, s.repeat != 0);
    motion_set_cur_speed(o, s.speed);
    p->repeat = s.repeat;
    p->phase = 1;
  }
  if (p->phase != 1) return 0;
  return run(p, s, motion_get_cur_frame(o), motion_get_cur_frame_count(o), motion_get_cur_task(o));
}

void motion_chscript_clear(process_motion_script *p) {
  clear_player(p);
  if (p) p->task = nullptr;
}
void motion_chscript_start(process_motion_script *p, const process_motion_step *table, int32_t user) {
  start_player(p, table, user);
  // The old task belongs to an earlier motion; it is only forgotten here, not freed.
  if (p && table) p->task = nullptr;
}

int motion_chscript_step(model_object *o, motion_process *channel, process_motion_script *p) {
  if (!p || !p->active || !p->table) return -1;
  const process_motion_step &s = p->table[p->step];
  if (p->phase == 0) {
    if (!s.motion) return -1;
    // For the first motion only first_blend decides; the step's own blend field counts from the
    // second motion on.
    const bool blend = p->starts == 0 ? p->first_blend != 0 : s.blend != 0;
    p->task = blend ? motion_play_on_blend(o, channel, s.motion, 1, 5, s.mask) : motion_play_on(o, channel, s.motion, s.mask);
    if (p->starts == 0) p->starts = 1;
    if (motion_task *t = p->task) {
      motion_set_frame(o, t, s.reverse && s.start_frame == 0 ? t->frame_count - 1 : s.start_frame);
      motion_set_mirror_mode(o, t, s.mirror_mode);
      motion_set_reverse(o, t, s.reverse);
      motion_set_loop(o, t, s.repeat != 0);
      motion_set_speed(o, t, s.speed);
      motion_set_root_rot_mode(o, t, s.root_rot_mode);
      motion_set_root_trans_mode(o, t, s.root_trans_mode);
    }
    p->repeat = s.repeat;
    p->phase = 1;
  }
  if (p->phase != 1) return 0;
  // Without a task, frame and count are both 0. A forward step with end_frame 0 then tests 0 >= -1
  // and counts as ended instead of waiting forever.
  return run(p, s, p->task ? p->task->frame : 0, p->task ? p->task->frame_count : 0, p->task);
}
