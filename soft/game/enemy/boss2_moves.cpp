// The stage-2 walker's choreographies: channel-script steps with the event codes of its MAIN
// (1-2 camera, 3-6 placement, 7-8 guns, 9-10 area advance, 11-12 crew, 13-14 tracking, 15 aimed
// attack, 16-18 sweeps). Turns play with mirror mode 1.
#include "enemy/boss2.h"

namespace {
// Fills a step by position, so any change in the field order of process_motion_step must be
// matched here. The defaults give a full play at normal speed without an event; an end of 0 stands
// for the last frame, so a row with from 2 and to 0 runs from frame 2 to the end.
constexpr process_motion_step S(const char *m, int code = 0, int from = 0, int to = 0, float speed = 1.0f,
                                int blend = 0, int mirror = 0) {
  return process_motion_step{static_cast<int8_t>(code), 0, 0, static_cast<int8_t>(mirror), speed, 0, 0,
                             static_cast<int16_t>(from), static_cast<int16_t>(to), -1,
                             static_cast<uint8_t>(blend), nullptr, nullptr, nullptr, m};
}
// Takes no mirror argument, so a turn row cannot be written without mode 1 by mistake.
constexpr process_motion_step T(const char *m, int code = 0, int from = 0, int to = 0, float speed = 1.0f,
                                int blend = 0) {
  return S(m, code, from, to, speed, blend, 1);
}
// The null motion name marks the end of a table; every table here must close with it.
constexpr process_motion_step kEnd = S(nullptr);

// A step holds a single event code, so brd_mguns is cut at frames 1, 2, 3 and 4 to let codes 1, 13
// and 7 come at different moments of one motion. The rows from brd_wlks on are the same as the
// whole of k12A.
constexpr process_motion_step kOpening[] = {
    S("brd_mguns", 1, 0, 1), S("brd_mguns", 13, 1, 2), S("brd_mguns", 7, 3, 4), S("brd_mguns", 0, 4, 0),
    S("brd_mgunl", 8),       S("brd_mgune", 2, 0, 0, 1, 1),
    S("brd_wlks", 13, 0, 1), S("brd_wlks", 16, 1, 2), S("brd_wlks", 0, 2, 0),
    S("brd_wlkl"),           S("brd_wlkl", 0, 0, 10), S("brd_wlkl", 0, 10, 0), S("brd_wlkl"), kEnd,
};
constexpr process_motion_step k12A[] = {
    S("brd_wlks", 13, 0, 1), S("brd_wlks", 16, 1, 2), S("brd_wlks", 0, 2, 0),
    S("brd_wlkl"),           S("brd_wlkl", 0, 0, 10), S("brd_wlkl", 0, 10, 0), S("brd_wlkl"), kEnd,
};
// Differs from k12A by the turn after the first walk loop; the loop that follows it blends in,
// since it no longer continues the same motion.
constexpr process_motion_step k12B[] = {
    S("brd_wlks", 13, 0, 1), S("brd_wlks", 16, 1, 2),         S("brd_wlks", 0, 2, 0),
    S("brd_wlkl"),           T("brd_trn45f"),                 S("brd_wlkl", 0, 0, 10, 1, 1),
    S("brd_wlkl", 0, 10, 0), S("brd_wlkl"),                   kEnd,
};
// Code 9 sits on the end of the gun motion, so the area advance comes before the closing walk and
// its sweep.
constexpr process_motion_step k13A[] = {
    T("brd_trn90f", 4, 0, 1), T("brd_trn90f", 15, 1, 2),      T("brd_trn90f", 11, 1, 0),
    S("brd_bswlkl", 12, 0, 0, 1, 1),
    S("brd_mguns", 13, 0, 1, 1, 1), S("brd_mguns", 7, 1, 2), S("brd_mguns", 0, 2, 0),
    S("brd_mgunl", 8),        S("brd_mgune", 9),
    S("brd_wlks", 16, 0, 1, 1, 1), S("brd_wlks", 0, 1, 0),   S("brd_wlkl"), kEnd,
};
// Here the area advance waits until the last row but one, after the second crew code and the
// sweep.
constexpr process_motion_step k13B[] = {
    T("brd_trn45f", 6, 0, 1), T("brd_trn45f", 15, 1, 2),      T("brd_trn45f", 0, 2, 0),
    S("brd_bckl", 0, 0, 0, 1.5f, 1),
    S("brd_mguns", 13, 0, 1, 1, 1), S("brd_mguns", 7, 1, 2), S("brd_mguns", 0, 2, 0),
    S("brd_mgunl", 8),        S("brd_mgune", 15),             S("brd_fswlks", 11, 0, 0, 1, 1),
    S("brd_fswlkl", 16, 0, 0, 1, 1), S("brd_fswlkl", 9),     S("brd_fswlkl"), kEnd,
};
// Has no gun rows (7, 8) and no area advance (9, 10): it attacks with code 15 and two sweeps of
// code 17 while walking.
constexpr process_motion_step k15A[] = {
    S("brd_wlks", 3, 0, 1),  S("brd_wlks", 17, 1, 2),         S("brd_wlks", 15, 2, 0),
    S("brd_wlkl", 11),       S("brd_wlkl"),                   S("brd_wlkl", 17, 0, 1),
    S("brd_wlkl", 12, 1, 0), S("brd_wlkl"),                   kEnd,
};
constexpr process_motion_step k15B[] = {
    S("brd_bcks", 6, 0, 1),  S("brd_bcks", 17, 1, 2),         S("brd_bcks", 11, 2, 0),
    S("brd_bckl", 15),       S("brd_bckl", 12, 0, 10),        S("brd_bckl", 0, 10, 0),
    S("brd_bcke", 15),       T("brd_trn45f"),                 T("brd_trn45f", 17, 0, 1),
    T("brd_trn45f", 0, 1, 0), kEnd,
};
// The retreat runs at double speed. The gun motion after the turns runs at 1.5, and its last row
// carries the area advance.
constexpr process_motion_step k20A[] = {
    S("brd_wlks", 5, 0, 1),   S("brd_wlks", 18, 1, 2),        S("brd_wlks", 0, 2, 0),
    S("brd_wlkl", 15, 0, 10), S("brd_wlkl", 11, 10, 0),       S("brd_wlkl", 12), S("brd_wlkl"), S("brd_wlkl"),
    S("brd_wlke", 18),        S("brd_bcks", 0, 0, 0, 2, 1),   S("brd_bckl", 0, 0, 0, 2), S("brd_bckl", 0, 0, 0, 2),
    S("brd_bcke", 11, 0, 1, 2), S("brd_bcke", 15, 1, 0, 2),   T("brd_trn90f", 0, 0, 0, 1, 1), T("brd_trn90f", 12),
    S("brd_mguns", 13, 0, 1, 1.5f, 1), S("brd_mguns", 7, 1, 2, 1.5f), S("brd_mguns", 0, 2, 0, 1.5f),
    S("brd_mgunl", 8, 0, 0, 1.5f), S("brd_mgune", 10, 0, 0, 1.5f), kEnd,
};
// Fires the guns twice. Code 13 comes only before the first burst, and the area advance waits for
// the end of the second.
constexpr process_motion_step k20B[] = {
    S("brd_wlks", 5, 0, 1),   S("brd_wlks", 18, 1, 2),        S("brd_wlks", 0, 2, 0),
    S("brd_wlkl", 15),        S("brd_wlkl", 11, 0, 10),       S("brd_wlkl", 0, 10, 0),
    T("brd_trn90f", 15, 0, 0, 1, 1), T("brd_trn90f", 12),     S("brd_bckl"), S("brd_bckl", 18), S("brd_bcke"),
    S("brd_mguns", 13, 0, 1, 1, 1), S("brd_mguns", 7, 1, 2),  S("brd_mguns", 0, 2, 0),
    S("brd_mgunl", 8),        S("brd_mgune", 11),
    S("brd_mguns", 7, 0, 1, 1, 1), S("brd_mguns", 0, 1, 0),   S("brd_mgunl", 8), S("brd_mgune", 10), kEnd,
};
constexpr process_motion_step kDeath[] = {S("brd_fllsd"), kEnd};
// Rows follow the trigger order of the header (areas 12, 13, 15, 20) and columns are A then B.
// Trigger 2 with b set gives k15B, the area 15 variant.
constexpr const process_motion_step *kTriggers[boss2_trigger_count][2] = {
    {k12A, k12B}, {k13A, k13B}, {k15A, k15B}, {k20A, k20B}};
}  // namespace

const process_motion_step *boss2_opening() { return kOpening; }
// Any nonzero b picks B. A trigger outside 0..3 gives a null pointer, so callers must test the
// result before they start it.
const process_motion_step *boss2_choreography(int trigger, int b) {
  return trigger >= 0 && trigger < boss2_trigger_count ? kTriggers[trigger][b ? 1 : 0] : nullptr;
}
const process_motion_step *boss2_death_moves() { return kDeath; }
