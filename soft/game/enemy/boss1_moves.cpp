// The stage-1 boss's ten choreographies: channel-script steps with the event codes its runner
// acts on (2-4 missile pauses, 5 camera back, 6-7 guns, 8-11 body turning, 12 aimed attack,
// 13-14 rider).
#include "enemy/boss1.h"

namespace {
// Default joint mask of S. The missile motions in kP7 and kP8 pass nullptr instead, so they run
// without a mask.
constexpr const char *kFoot = "foot";

// Motion, event code, frame range (0, 0: whole; to 0: the last frame), mirror mode, speed,
// blend-in, joint mask.
constexpr process_motion_step S(const char *m, int code = 0, int from = 0, int to = 0, int mirror = 0,
                                float speed = 1.0f, int blend = 0, const char *mask = kFoot) {
  // The initializer is positional, so its order must follow the fields of process_motion_step: the
  // event code goes first and the motion name last, the reverse of the argument order. The casts
  // narrow silently, so a code must fit int8_t and a blend-in uint8_t.
  return process_motion_step{static_cast<int8_t>(code), 0, 0, static_cast<int8_t>(mirror), speed, 0, 0,
                             static_cast<int16_t>(from), static_cast<int16_t>(to), -1,
                             static_cast<uint8_t>(blend), mask, nullptr, nullptr, m};
}
// The null motion name marks the end of a program. The pointer table at the bottom carries no
// lengths, so a program without this step would be read past its end.
constexpr process_motion_step kEnd = S(nullptr);

// Playback speed shared by kP1 and kP9, and by the faster steps of kP6 and kP10.
constexpr float a = 1.5f;
// A step holds one event code, so a motion is cut where a code should apply to only part of it:
// quad_sstps runs frames 0 to 1 with code 9, then 1 to its end with none. The mirror mode goes
// from 1 to 0 and ends on 2 for the last three steps.
constexpr process_motion_step kP1[] = {
    S("quad_sstps", 9, 0, 1, 1, a), S("quad_sstps", 0, 1, 0, 1, a), S("quad_sstpl", 6, 0, 0, 1, a),
    S("quad_sstpe", 7, 0, 0, 1, a), S("wlko3_start", 12, 0, 0, 0, a), S("wlko3_loop", 0, 0, 0, 0, a),
    S("wlko3_end", 0, 0, 0, 0, a),  S("quad_sstps", 0, 0, 0, 0, a), S("quad_sstpl", 6, 0, 0, 0, a),
    S("quad_sstpe", 7, 0, 0, 0, a), S("wlko3_start", 0, 0, 0, 2, a), S("wlko3_loop", 6, 0, 0, 2, a),
    S("wlko3_end", 7, 0, 0, 2, a),  kEnd,
};
// Plain walk at normal speed, mirrored from the turn on. Its one event is the 12 on the second
// quad_sstpl, and six more loops follow it.
constexpr process_motion_step kP2[] = {
    S("wlko3_start"), S("wlko3_loop"), S("wlko3_end"), S("turn45_2", 0, 0, 0, 1),
    S("quad_sstps", 0, 0, 0, 1), S("quad_sstpl", 0, 0, 0, 1), S("quad_sstpl", 12, 0, 0, 1),
    S("quad_sstpl", 0, 0, 0, 1), S("quad_sstpl", 0, 0, 0, 1), S("quad_sstpl", 0, 0, 0, 1),
    S("quad_sstpl", 0, 0, 0, 1), S("quad_sstpl", 0, 0, 0, 1), S("quad_sstpl", 0, 0, 0, 1), kEnd,
};
// Speed of kP3 and kP4, except for their second turn45_2, which plays at 2.0.
constexpr float t = 3.0f;
// Rider codes 13 and 14 enclose the gun pair 6 and 7 here, so moving one of these steps changes
// what overlaps. The opening turn is the step with a blend-in of 1.
constexpr process_motion_step kP3[] = {
    S("turn45_2", 0, 0, 0, 1, t, 1), S("quad_sstps", 0, 0, 0, 0, t), S("quad_sstpl", 0, 0, 0, 0, t),
    S("quad_sstpl", 0, 0, 0, 0, t), S("quad_sstpe", 0, 0, 0, 0, t), S("wlko3_start", 0, 0, 0, 0, t),
    S("wlko3_loop", 0, 0, 0, 0, t), S("wlko3_end", 0, 0, 0, 0, t), S("turn45_2", 0, 0, 0, 1, 2.0f),
    S("quad_sstps", 0, 0, 0, 1, t), S("quad_sstpl", 0, 0, 0, 1, t), S("quad_sstpl", 0, 0, 0, 1, t),
    S("quad_sstpe", 13, 0, 0, 1, t), S("quad_sstps", 6, 0, 0, 0, t), S("quad_sstpl", 0, 0, 0, 0, t),
    S("quad_sstpl", 7, 0, 0, 0, t), S("wlko3_loop", 14, 0, 0, 0, t), S("wlko3_loop", 0, 0, 0, 0, t),
    S("wlko3_loop", 0, 0, 0, 0, t), S("wlko3_end", 0, 0, 0, 0, t), S("quad_sstps", 0, 0, 0, 0, t),
    S("quad_sstpl", 0, 0, 0, 0, t), S("quad_sstpl", 0, 0, 0, 0, t), kEnd,
};
// Same motions and speeds as kP3 with other events: 12 comes on the first quad_sstps, 13 falls
// between 6 and 7, and the first wlko3_loop is cut at frame 1 so that 14 covers only its start.
constexpr process_motion_step kP4[] = {
    S("turn45_2", 0, 0, 0, 1, t, 1), S("quad_sstps", 12, 0, 0, 0, t), S("quad_sstpl", 0, 0, 0, 0, t),
    S("quad_sstpl", 0, 0, 0, 0, t), S("quad_sstpe", 0, 0, 0, 0, t), S("wlko3_start", 0, 0, 0, 0, t),
    S("wlko3_loop", 0, 0, 0, 0, t), S("wlko3_end", 0, 0, 0, 0, t), S("turn45_2", 0, 0, 0, 1, 2.0f),
    S("quad_sstps", 0, 0, 0, 1, t), S("quad_sstpl", 0, 0, 0, 1, t), S("quad_sstpl", 0, 0, 0, 1, t),
    S("quad_sstpe", 0, 0, 0, 1, t), S("quad_sstps", 6, 0, 0, 0, t), S("quad_sstpl", 13, 0, 0, 0, t),
    S("quad_sstpl", 7, 0, 0, 0, t), S("wlko3_loop", 14, 0, 1, 0, t), S("wlko3_loop", 0, 1, 0, 0, t),
    S("wlko3_loop", 0, 0, 0, 0, t), S("wlko3_loop", 0, 0, 0, 0, t), S("wlko3_end", 0, 0, 0, 0, t),
    S("quad_sstps", 0, 0, 0, 0, t), S("quad_sstpl", 0, 0, 0, 0, t), S("quad_sstpl", 0, 0, 0, 0, t), kEnd,
};
// Cuts at frame 10 put two codes into one pass of quad_sstpl: 7 comes at frame 0 and 12 at frame
// 10. Each second half must start on the frame where the first one stops, or the walk jumps.
constexpr process_motion_step kP5[] = {
    S("wlko3_start", 9, 0, 1),        S("wlko3_start", 12, 1, 0),       S("wlko3_loop"),
    S("wlko3_end"),                   S("quad_sstps", 0, 0, 0, 1),      S("quad_sstpl", 6, 0, 10, 1),
    S("quad_sstpl", 0, 10, 0, 1),     S("quad_sstpl", 0, 0, 0, 1),      S("quad_sstpl", 7, 0, 10, 1),
    S("quad_sstpl", 12, 10, 0, 1),    S("quad_sstpl", 13, 0, 1, 1),     S("quad_sstpl", 0, 1, 0, 1),
    S("quad_sstpl", 14, 0, 0, 1),     kEnd,
};
// The quad_sstpl cut at frame 1 after code 14 plays both halves at 1.5. Changing the speed of one
// half alone would alter the pace inside a single step.
constexpr process_motion_step kP6[] = {
    S("wlko3_start"),                 S("wlko3_loop"),                  S("wlko3_end", 12),
    S("turn45_2", 0, 0, 0, 1),        S("quad_sstps", 0, 0, 0, 1),      S("quad_sstpl", 6, 0, 1, 1),
    S("quad_sstpl", 13, 1, 0, 1),     S("quad_sstpl", 7, 0, 0, 1),      S("quad_sstpl", 14, 0, 1, 1, a),
    S("quad_sstpl", 6, 1, 0, 1, a),   S("quad_sstpl", 7, 0, 0, 1),      S("quad_sstpl", 0, 0, 0, 1),
    S("quad_sstpl", 0, 0, 0, 1),      S("quad_sstpl", 0, 0, 0, 1),      S("quad_sstpl", 0, 0, 0, 1),
    kEnd,
};
// The missile motions come first, unmasked, with codes 2, 3 and 4 in order; quad_mssls is cut in
// three so that 2 lands on frame 1. Code 5 follows on the first step after them.
constexpr process_motion_step kP7[] = {
    S("quad_mssls", 0, 0, 1, 0, 1, 0, nullptr), S("quad_mssls", 2, 1, 2, 0, 1, 0, nullptr),
    S("quad_mssls", 0, 2, 0, 0, 1, 0, nullptr), S("quad_mssll", 3, 0, 0, 0, 1, 0, nullptr),
    S("quad_mssle", 4, 0, 0, 0, 1, 0, nullptr), S("quad_sstps", 5, 0, 1),
    S("quad_sstps", 8, 1, 0),                   S("quad_sstpl", 13, 0, 1),
    S("quad_sstpl", 6, 1, 0),                   S("quad_sstpl", 7),
    S("quad_sstpl", 14, 0, 1),                  S("quad_sstpl", 0, 1, 0),
    S("quad_sstpl"),                            S("quad_sstpl"),
    S("quad_sstpl"),                            kEnd,
};
// Speed of the walking steps in kP8; its missile motions stay at 1.
constexpr float w = 2.0f;
// Cutting wlko3_loop at frames 1, 2 and 3 delivers codes 2, 10 and 6 on neighbouring frames. Code
// 2 thus comes well ahead of 3 and 4, which wait for the missile motions.
constexpr process_motion_step kP8[] = {
    S("wlko3_loop", 2, 0, 1, 0, w),  S("wlko3_loop", 10, 1, 2, 0, w), S("wlko3_loop", 6, 2, 3, 0, w),
    S("wlko3_loop", 0, 3, 0, 0, w),  S("wlko3_end", 7, 0, 0, 0, w),
    S("quad_mssls", 0, 0, 0, 0, 1, 0, nullptr), S("quad_mssll", 3, 0, 0, 0, 1, 0, nullptr),
    S("quad_mssle", 4, 0, 0, 0, 1, 0, nullptr), S("wlko3_start", 8, 0, 1, 0, w),
    S("wlko3_loop", 12, 1, 2, 0, w), S("wlko3_loop", 13, 2, 3, 0, w), S("wlko3_loop", 5, 3, 0, 0, w),
    S("wlko3_loop", 14, 0, 0, 0, w), S("wlko3_loop", 0, 0, 0, 0, w),  S("wlko3_end", 0, 0, 0, 0, w),
    S("quad_sstps", 0, 0, 0, 1, w),  S("quad_sstpl", 0, 0, 0, 1, w),  S("quad_sstpl", 0, 0, 0, 1, w),
    S("quad_sstpl", 0, 0, 0, 1, w),  kEnd,
};
// Same motion order as kP1 without the 12. It has four 6 and 7 pairs against three there, and 13
// to 14 spans the third pair.
constexpr process_motion_step kP9[] = {
    S("quad_sstps", 9, 0, 1, 1, a), S("quad_sstps", 0, 1, 0, 1, a), S("quad_sstpl", 6, 0, 0, 1, a),
    S("quad_sstpe", 7, 0, 0, 1, a), S("wlko3_start", 0, 0, 0, 0, a), S("wlko3_loop", 6, 0, 0, 0, a),
    S("wlko3_end", 7, 0, 0, 0, a),  S("quad_sstps", 13, 0, 0, 0, a), S("quad_sstpl", 6, 0, 0, 0, a),
    S("quad_sstpe", 7, 0, 0, 0, a), S("wlko3_start", 14, 0, 0, 2, a), S("wlko3_loop", 6, 0, 0, 2, a),
    S("wlko3_end", 7, 0, 0, 2, a),  kEnd,
};
// The 6 and 7 pair is first squeezed into one quad_sstpl, cut at frame 1, then spread over the
// next two loops.
constexpr process_motion_step kP10[] = {
    S("wlko3_start", 12),            S("wlko3_loop"),                 S("wlko3_end"),
    S("turn45_2", 8, 0, 0, 1),       S("quad_sstps", 0, 0, 0, 1),     S("quad_sstpl", 0, 0, 0, 1),
    S("quad_sstpl", 6, 0, 1, 1),     S("quad_sstpl", 7, 1, 0, 1),     S("quad_sstpl", 0, 0, 1, 1, a),
    S("quad_sstpl", 6, 1, 0, 1, a),  S("quad_sstpl", 7, 0, 0, 1),     S("quad_sstpl", 0, 0, 0, 1),
    S("quad_sstpl", 0, 0, 0, 1),     S("quad_sstpl", 0, 0, 0, 1),     kEnd,
};
// Slot 0 is null so that a pattern number indexes its program directly: pattern 3 gives kP3.
constexpr const process_motion_step *kChoreographies[11] = {nullptr, kP1, kP2, kP3, kP4, kP5,
                                                             kP6,     kP7, kP8, kP9, kP10};
}  // namespace

// Patterns 1 to 10 give a program. Pattern 0 gives the null slot, and numbers such as -1 or 11
// give null through the range test.
const process_motion_step *boss1_choreography(int pattern) {
  return pattern >= 0 && pattern <= 10 ? kChoreographies[pattern] : nullptr;
}
