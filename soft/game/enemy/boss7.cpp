// Stage 7's last boss: a four-legged armoured machine choreographed per area by motion and attack
// tables, with two gun arms, a trunk cannon, ten missile pods, two tail launchers and seven lamps.
#include "enemy/enemy.h"
#include "enemy/boss_trace.h"
#include "enemy/stage7_local.h"

#include "core/sound.h"
#include "effect/fx.h"
#include "game/hud.h"
#include "game/player.h"
#include "gfx/camera.h"
#include "gfx/dlist.h"
#include "gfx/motion.h"
#include "gfx/object.h"
#include "gfx/post.h"
#include "platform/sound/sound.h"
#include "stage/actor.h"
#include "stage/actor_debris.h"
#include "stage/actor_links.h"
#include "stage/actor_toolkit.h"
#include "stage/boss_parts.h"
#include "stage/difficulty.h"
#include "stage/prop.h"

#include <cmath>

namespace {

// Actor and joint rotations are kept in degrees here. The effect spawners and prop_crusher_set are
// handed radians, so those rotations are multiplied by this first.
constexpr float kRad = 0.017453292f;

struct lastboss_work {
  uint8_t target;
  // Barrel index 0 to 2 for each arm, advanced by gun_shot on every call.
  uint8_t barrel[2];
  // Shared by the pods (value modulo 10) and the tail launchers (low bit), so a tail shot also
  // moves the pod order on. It wraps from 255 to 0, where the pod index goes from 5 to 0 instead
  // of 6.
  uint8_t pod_counter;
  // lamp_mode 0 and 1 pick the glint type and 2 keeps lamps from spawning. side holds the last
  // mirror roll, which the tackle reads. quiet is set after the first 0x10 missile and mutes the
  // launch sound of later missiles.
  uint8_t lamp_mode, side, quiet;
  int16_t flags;  // bit 2 the trunk aims, bit 3 the trunk is on target
  // Bit set that act() runs each frame until the next table row replaces it. Bits 0x10, 0x200 and
  // 0x40000 are cleared once handled, so they work as single triggers.
  uint32_t attack;
  // Next row to run in each table. Both go back to 0 in lastboss_init.
  uint16_t motion_index, attack_index;
  display_object *lamps[8];
  // Generation of each lamp at spawn. A lamp can end by itself and its object be reused, so the
  // pointer counts only while this number still matches.
  uint32_t lamp_generation[8];
  uint32_t cursor;
  uint8_t cursor_ended;
  uint8_t wobble[3];
  float hand_x[2], hand_y[2], trunk_yaw, spin[2];
  int32_t trunk_gun_counter;
  // Counts calls of destruction(), not area frames, so its timeline starts at 0 whenever the first
  // call comes.
  int32_t dead_frames;
  display_object *gauge, *markers;
  // One bit per foot, set once s->trail holds a position taken by this actor.
  uint8_t trail_seen;
};

lastboss_work *work_of(actor *a) { return actor_work<lastboss_work>(a); }

// Columns are frame, motion, speed, random side, loop and event kind. Frame -1 ends a table, and a
// null motion runs only the event. For kind 3 the loop column carries a soldier id instead.
constexpr lastboss_motion_event kMotion35[] = {
    {0, "lsbs_run", 1.0f, 0, 1, 0},
    {-1, nullptr, 0, 0, 0, 0}};
// Columns are frame, attack word and aim mark. Word 0x1 matches no branch in act() and so stops
// the fire. A 0x40000 row sounds a cue just before a burst: cue at 209, then one missile each at
// 210, 213, 216 and 219.
constexpr lastboss_attack_event kAttack35[] = {
    {0, 0x1, 1}, {50, 0x80, 1}, {80, 0x1, 0}, {130, 0x80, 1}, {160, 0x1, 0}, {209, 0x40000, 1},
    {210, 0x10, 1}, {213, 0x10, 1}, {216, 0x10, 1}, {219, 0x10, 1}, {222, 0x1, 0}, {239, 0x40000, 1},
    {240, 0x10, 1}, {243, 0x10, 1}, {246, 0x10, 1}, {249, 0x10, 1}, {252, 0x1, 0}, {279, 0x40000, 1},
    {280, 0x10, 1}, {282, 0x10, 1}, {284, 0x10, 1}, {286, 0x10, 1}, {288, 0x1, 0}, {330, 0x40, 1},
    {340, 0x1, 0}, {399, 0x40000, 1}, {400, 0x10, 1}, {403, 0x10, 1}, {406, 0x10, 1}, {409, 0x10, 1},
    {412, 0x10, 1}, {415, 0x10, 1}, {418, 0x10, 1}, {421, 0x1, 0}, {500, 0x80, 1}, {520, 0x80, 1},
    {540, 0x1, 0}, {-1, 0, 0}};
// Six rows share frame 240, but events() takes one row per frame, so soldier ids 1 to 6 are killed
// on six successive frames, 240 to 245 when none is skipped.
constexpr lastboss_motion_event kMotion36[] = {
    {0, "lsbs_run", 1.0f, 0, 1, 0},
    {13, "lsbs_drft", 1.0f, 0, 0, 0},
    {54, nullptr, 1.0f, 0, 0, 8},
    {99, "lsbs_stndp", 1.0f, 0, 0, 0},
    {130, nullptr, 1.0f, 0, 0, 9},
    {132, nullptr, 1.0f, 0, 0, 1},
    {239, "lsbs_main", 1.0f, 0, 0, 0},
    {240, nullptr, 1.0f, 0, 1, 3},
    {240, nullptr, 1.0f, 0, 2, 3},
    {240, nullptr, 1.0f, 0, 3, 3},
    {240, nullptr, 1.0f, 0, 4, 3},
    {240, nullptr, 1.0f, 0, 5, 3},
    {240, nullptr, 1.0f, 0, 6, 3},
    {259, nullptr, 1.0f, 0, 7, 3},
    {262, nullptr, 1.0f, 0, 8, 3},
    {339, "lsbs_run", 1.0f, 0, 1, 0},
    {-1, nullptr, 0, 0, 0, 0}};
constexpr lastboss_attack_event kAttack36[] = {
    {0, 0x80, 1}, {80, 0x1, 1}, {380, 0x80, 1}, {520, 0x1, 1}, {-1, 0, 0}};
constexpr lastboss_motion_event kMotion37[] = {
    {0, "lsbs_run", 1.0f, 0, 1, 0},
    {60, nullptr, 1.0f, 0, 0, 8},
    {70, nullptr, 1.0f, 0, 0, 9},
    {210, nullptr, 1.0f, 0, 0, 8},
    {220, nullptr, 1.0f, 0, 0, 9},
    {386, "lsbs_drft", 1.0f, 0, 0, 0},
    {422, "lsbs_run", 1.0f, 0, 1, 0},
    {440, nullptr, 1.0f, 0, 0, 8},
    {450, nullptr, 1.0f, 0, 0, 9},
    {531, "lsbs_drft", 1.0f, 1, 0, 0},
    {560, nullptr, 1.0f, 0, 0, 8},
    {570, nullptr, 1.0f, 0, 0, 9},
    {617, "lsbs_run", 1.0f, 0, 1, 0},
    {726, "lsbs_drft", 1.0f, 0, 0, 0},
    {812, "lsbs_run", 1.0f, 0, 1, 0},
    {-1, nullptr, 0, 0, 0, 0}};
// Word 0x1010 joins one missile (0x10) with steady gunfire (0x1000). Only the missile bit is
// cleared after use, so the guns keep firing between rows while each row adds one missile.
constexpr lastboss_attack_event kAttack37[] = {
    {0, 0x40, 1}, {89, 0x40000, 1}, {90, 0x10, 1}, {98, 0x10, 1}, {106, 0x10, 1}, {114, 0x10, 1},
    {120, 0x10, 1}, {130, 0x1, 1}, {199, 0x40000, 1}, {200, 0x1010, 1}, {208, 0x1010, 1}, {216, 0x1010, 1},
    {224, 0x1010, 1}, {232, 0x1010, 1}, {240, 0x1010, 1}, {248, 0x1010, 1}, {256, 0x1010, 1}, {264, 0x1010, 1},
    {272, 0x1010, 1}, {280, 0x1010, 1}, {288, 0x1010, 1}, {296, 0x1010, 1}, {304, 0x1010, 1}, {306, 0x1, 1},
    {400, 0x80, 1}, {430, 0x1, 1}, {457, 0x40000, 1}, {458, 0x10, 1}, {468, 0x10, 1}, {478, 0x10, 1},
    {488, 0x10, 1}, {498, 0x10, 1}, {500, 0x1, 1}, {680, 0x4, 1}, {780, 0x1, 1}, {-1, 0, 0}};
// The random side rolled at frame 100 decides which players the kind 2 row at 162 hits, so the
// roll has to stay ahead of it.
constexpr lastboss_motion_event kMotion38[] = {
    {0, "lsbs_run", 1.0f, 0, 1, 0},
    {100, "lsbs_tckls", 1.0f, 1, 0, 0},
    {110, nullptr, 1.0f, 0, 0, 8},
    {140, nullptr, 1.0f, 0, 0, 9},
    {162, nullptr, 1.0f, 0, 0, 2},
    {209, "lsbs_tckle", 1.0f, 0, 0, 0},
    {241, "lsbs_run", 1.0f, 0, 1, 0},
    {-1, nullptr, 0, 0, 0, 0}};
constexpr lastboss_attack_event kAttack38[] = {
    {190, 0x4, 1}, {200, 0x8, 1}, {210, 0x1, 1}, {239, 0x40000, 1}, {240, 0x10, 1}, {244, 0x10, 1},
    {248, 0x10, 1}, {252, 0x10, 1}, {-1, 0, 0}};
constexpr lastboss_motion_event kMotion39[] = {
    {0, "lsbs_run", 1.0f, 0, 1, 0},
    {238, "lsbs_drft", 1.0f, 0, 0, 0},
    {324, "lsbs_run", 1.0f, 0, 1, 0},
    {453, "lsbs_drft", 1.0f, 0, 0, 0},
    {539, "lsbs_run", 1.0f, 0, 1, 0},
    {-1, nullptr, 0, 0, 0, 0}};
constexpr lastboss_attack_event kAttack39[] = {
    {0, 0x1400, 1}, {290, 0x1, 1}, {388, 0x800, 1}, {438, 0x1, 1}, {614, 0x40000, 1}, {615, 0x10, 1},
    {620, 0x10, 1}, {625, 0x10, 1}, {630, 0x10, 1}, {635, 0x10, 1}, {640, 0x10, 1}, {645, 0x10, 1},
    {650, 0x10, 1}, {655, 0x10, 1}, {660, 0x10, 1}, {665, 0x10, 1}, {670, 0x10, 1}, {-1, 0, 0}};
constexpr lastboss_motion_event kMotion40[] = {
    {0, "lsbs_run", 1.0f, 0, 1, 0},
    {43, "lsbs_drft", 1.0f, 1, 0, 0},
    {80, nullptr, 1.0f, 0, 0, 8},
    {120, nullptr, 1.0f, 0, 0, 9},
    {129, "lsbs_run", 1.0f, 0, 1, 0},
    {214, "lsbs_drft", 1.0f, 0, 0, 0},
    {280, nullptr, 1.0f, 0, 0, 8},
    {310, nullptr, 1.0f, 0, 0, 9},
    {300, "lsbs_run", 1.0f, 0, 1, 0},
    {394, "lsbs_drft", 1.0f, 1, 0, 0},
    {430, nullptr, 1.0f, 0, 0, 8},
    {460, nullptr, 1.0f, 0, 0, 9},
    {480, "lsbs_run", 1.0f, 0, 1, 0},
    {516, "lsbs_drft", 1.0f, 0, 0, 0},
    {-1, nullptr, 0, 0, 0, 0}};
constexpr lastboss_attack_event kAttack40[] = {
    {9, 0x40000, 1}, {10, 0x1010, 1}, {14, 0x1010, 1}, {18, 0x1010, 1}, {22, 0x1010, 1}, {26, 0x1010, 1},
    {30, 0x1010, 1}, {34, 0x1010, 1}, {38, 0x1010, 1}, {42, 0x1010, 1}, {46, 0x1010, 1}, {50, 0x1010, 1},
    {54, 0x1010, 1}, {60, 0x1, 1}, {209, 0x40000, 1}, {210, 0x1010, 1}, {214, 0x1010, 1}, {218, 0x1010, 1},
    {222, 0x1010, 1}, {226, 0x1010, 1}, {230, 0x1010, 1}, {234, 0x1010, 1}, {238, 0x1010, 1}, {242, 0x1010, 1},
    {246, 0x1010, 1}, {250, 0x1010, 1}, {254, 0x1010, 1}, {258, 0x1010, 1}, {262, 0x1010, 1}, {266, 0x1010, 1},
    {270, 0x1010, 1}, {272, 0x1, 1}, {405, 0x40000, 1}, {406, 0x1010, 1}, {410, 0x1010, 1}, {414, 0x1010, 1},
    {418, 0x1010, 1}, {422, 0x1010, 1}, {426, 0x1010, 1}, {430, 0x1010, 1}, {434, 0x1010, 1}, {438, 0x1010, 1},
    {442, 0x1010, 1}, {446, 0x1010, 1}, {450, 0x1010, 1}, {454, 0x1010, 1}, {458, 0x1010, 1}, {462, 0x1010, 1},
    {466, 0x1010, 1}, {468, 0x1, 1}, {-1, 0, 0}};
constexpr lastboss_motion_event kMotion41[] = {
    {0, "lsbs_run", 1.0f, 0, 1, 0},
    {274, "lsbs_drft", 1.0f, 1, 0, 0},
    {-1, nullptr, 0, 0, 0, 0}};
// The 0x800 rows at 20 and 40 repeat the word on purpose of effect: act() never changes target for
// that bit, so only a new row picks another player. From 90 to 180, word 0x100 launches on every
// third frame, up to 30 missiles.
constexpr lastboss_attack_event kAttack41[] = {
    {0, 0x20, 0}, {0, 0x800, 1}, {20, 0x800, 1}, {40, 0x800, 1}, {60, 0x1, 1}, {90, 0x100, 1},
    {180, 0x1, 1}, {-1, 0, 0}};
constexpr lastboss_motion_event kMotion42[] = {
    {0, "lsbs_run", 1.0f, 0, 1, 0},
    {-1, nullptr, 0, 0, 0, 0}};
constexpr lastboss_attack_event kAttack42[] = {
    {0, 0x1, 0}, {-1, 0, 0}};
constexpr lastboss_motion_event kMotion43[] = {
    {0, "lsbs_run", 1.0f, 0, 1, 0},
    {99, "lsbs_up", 1.0f, 0, 0, 0},
    {182, "lsbs_run", 1.0f, 0, 1, 0},
    {189, "lsbs_drft", 1.0f, 0, 0, 0},
    {200, nullptr, 1.0f, 0, 0, 8},
    {230, nullptr, 1.0f, 0, 0, 9},
    {275, "lsbs_run", 1.0f, 0, 1, 0},
    {-1, nullptr, 0, 0, 0, 0}};
constexpr lastboss_attack_event kAttack43[] = {
    {180, 0x200, 0}, {190, 0x200, 0}, {200, 0x200, 0}, {210, 0x200, 0}, {220, 0x200, 0}, {230, 0x200, 0},
    {240, 0x200, 0}, {250, 0x200, 0}, {260, 0x200, 0}, {299, 0x40000, 1}, {300, 0x10, 1}, {308, 0x10, 1},
    {316, 0x10, 1}, {324, 0x10, 1}, {332, 0x10, 1}, {340, 0x10, 1}, {348, 0x10, 1}, {356, 0x10, 1},
    {364, 0x10, 1}, {372, 0x10, 1}, {380, 0x10, 1}, {388, 0x10, 1}, {-1, 0, 0}};
// Kinds 4, 5 and 6 make the lamps flicker: off at 300, on at 302, off at 310, on at 314 and so on.
// They stay dark from 331 to 500, return in the other glint type, and the white flash follows at
// 511.
constexpr lastboss_motion_event kMotion44[] = {
    {0, "lsbs_crsh", 1.0f, 0, 1, 0},
    {1, nullptr, 1.0f, 0, 0, 8},
    {162, "lsbs_crsh", 0.6f, 0, 0, 0},
    {197, "lsbs_crsh", 1.0f, 0, 0, 0},
    {210, "lsbs_crshp", 1.0f, 0, 0, 0},
    {220, nullptr, 1.0f, 0, 0, 9},
    {300, nullptr, 1.0f, 0, 0, 4},
    {302, nullptr, 1.0f, 0, 0, 5},
    {310, nullptr, 1.0f, 0, 0, 4},
    {314, nullptr, 1.0f, 0, 0, 5},
    {320, nullptr, 1.0f, 0, 0, 4},
    {322, nullptr, 1.0f, 0, 0, 5},
    {324, nullptr, 1.0f, 0, 0, 4},
    {326, nullptr, 1.0f, 0, 0, 5},
    {328, nullptr, 1.0f, 0, 0, 4},
    {330, nullptr, 1.0f, 0, 0, 5},
    {331, nullptr, 1.0f, 0, 0, 4},
    {440, "lsbs_crsh", 1.0f, 0, 0, 0},
    {490, "lsbs_crsh", 1.0f, 0, 0, 0},
    {496, "lsbs_crshp", 1.0f, 0, 0, 0},
    {500, nullptr, 1.0f, 0, 0, 6},
    {504, nullptr, 1.0f, 0, 0, 4},
    {506, nullptr, 1.0f, 0, 0, 6},
    {508, nullptr, 1.0f, 0, 0, 4},
    {510, nullptr, 1.0f, 0, 0, 6},
    {511, nullptr, 1.0f, 0, 0, 10},
    {-1, nullptr, 0, 0, 0, 0}};
constexpr lastboss_attack_event kAttack44[] = {
    {0, 0x1, 0}, {-1, 0, 0}};
constexpr lastboss_motion_event kMotion45[] = {
    {0, "lsbs_run", 1.0f, 0, 1, 0},
    {-1, nullptr, 0, 0, 0, 0}};
constexpr lastboss_attack_event kAttack45[] = {
    {0, 0x1, 0}, {-1, 0, 0}};
constexpr lastboss_motion_event kMotion46[] = {
    {0, "lsbs_run", 1.0f, 0, 1, 0},
    {260, nullptr, 1.0f, 0, 0, 8},
    {300, nullptr, 1.0f, 0, 0, 9},
    {470, nullptr, 1.0f, 0, 0, 8},
    {510, nullptr, 1.0f, 0, 0, 9},
    {595, "lsbs_up", 1.0f, 0, 1, 0},
    {1030, "lsbs_run", 1.0f, 0, 1, 0},
    {1546, "lsbs_main", 1.0f, 0, 1, 0},
    {1563, nullptr, 1.0f, 0, 0, 7},
    {1586, "lsbs_run", 1.0f, 0, 1, 0},
    {1740, nullptr, 1.0f, 0, 0, 12},
    {2060, nullptr, 1.0f, 0, 0, 8},
    {2100, nullptr, 1.0f, 0, 0, 9},
    {2270, nullptr, 1.0f, 0, 0, 8},
    {2310, nullptr, 1.0f, 0, 0, 9},
    {-1, nullptr, 0, 0, 0, 0}};
// The tail launcher spans 260 to 300, 470 to 510, 2060 to 2100 and 2270 to 2310 match the foot
// trail spans in kMotion46, so the two tables must be moved together.
constexpr lastboss_attack_event kAttack46[] = {
    {0, 0x4000, 1}, {260, 0x8000, 1}, {300, 0x1, 1}, {400, 0x4000, 1}, {470, 0x8000, 1}, {510, 0x1, 1},
    {511, 0x4000, 1}, {600, 0x1, 1}, {800, 0x10000, 1}, {1400, 0x1, 1}, {1800, 0x10000, 1}, {2060, 0x20000, 1},
    {2100, 0x1, 1}, {2200, 0x10000, 1}, {2270, 0x20000, 1}, {2310, 0x1, 1}, {2600, 0x10000, 1}, {-1, 0, 0}};

constexpr lastboss_motion_event kNoMotion[] = {{-1, nullptr, 0, 0, 0, 0}};
constexpr lastboss_attack_event kNoAttack[] = {{-1, 0, 0}};
// Indexed by area minus 35. Areas 47 to 55 get an empty table rather than null, so events() still
// reaches act() there and an attack word already set stays in force.
constexpr const lastboss_motion_event *kMotionTables[21] = {
    kMotion35, kMotion36, kMotion37, kMotion38, kMotion39, kMotion40, kMotion41,
    kMotion42, kMotion43, kMotion44, kMotion45, kMotion46, kNoMotion, kNoMotion,
    kNoMotion, kNoMotion, kNoMotion, kNoMotion, kNoMotion, kNoMotion, kNoMotion};
constexpr const lastboss_attack_event *kAttackTables[21] = {
    kAttack35, kAttack36, kAttack37, kAttack38, kAttack39, kAttack40, kAttack41,
    kAttack42, kAttack43, kAttack44, kAttack45, kAttack46, kNoAttack, kNoAttack,
    kNoAttack, kNoAttack, kNoAttack, kNoAttack, kNoAttack, kNoAttack, kNoAttack};

// Joint name and effect number, ended by a null name. Used for the whole body during destruction
// and now and then while the trunk gun runs.
constexpr name_value kDeathEffects[] = {
    {"N_hip", 3},     {"N_trunkB", 3}, {"N_larm", 2},   {"N_lforearm", 2}, {"N_rarm", 2},
    {"N_rforearm", 2}, {"N_lFthigh", 1}, {"N_lFcalf", 3}, {"N_rFthigh", 1},  {"N_rFcalf", 3},
    {"N_rBthigh", 1}, {"N_rBcalf", 3}, {"N_lBthigh", 1}, {"N_lBcalf", 3},   {nullptr, 0}};
constexpr name_value kArms[] = {{"N_larm", 0},  {"N_lforearm", 0}, {"N_lhand", 0}, {"N_rarm", 0},
                                {"N_rforearm", 0}, {"N_rhand", 0}, {nullptr, 0}};
constexpr name_value kSparks[] = {{"N_trunkA", 3}, {nullptr, 0}};
// The order fixes which entry of s->trail and which bit of trail_seen belongs to a foot.
constexpr const char *kFeet[4] = {"N_lFfoot", "N_rFfoot", "N_lBfoot", "N_rBfoot"};
// The last two lamp nodes are also the muzzles tail_shot() fires from.
constexpr const char *kLamps[7] = {"S_CL", "S_FFRL", "S_FFLL", "S_FBRL", "S_FBLL", "S_TRL", "S_TLL"};
// First index is the arm, in the same order as kHands, and second is the barrel number.
constexpr const char *kBarrels[2][3] = {{"S_WEPL0", "S_WEPL1", "S_WEPL2"}, {"S_WEPR0", "S_WEPR1", "S_WEPR2"}};
// Launch order: five odd-numbered pods, then five even-numbered ones.
constexpr const char *kPods[10] = {"S_WEPM1", "S_WEPM3", "S_WEPM5",  "S_WEPM7", "S_WEPM9",
                                   "S_WEPM2", "S_WEPM4", "S_WEPM6", "S_WEPM8_", "S_WEPM10"};
constexpr const char *kHands[2] = {"N_lhand", "N_rhand"};

// Sound at the boss, panned by its screen position.
void boss_sound(actor *a, int id) {
  int x = 0, y = 0;
  // With no screen position there is nothing to pan by, so the sound is dropped altogether.
  if (gfx_world_to_screen(0, &a->world_pos, &x, &y) == 0) return;
  snd_play_se(id);
  // Clamping to a 1280-wide screen keeps the pan within 1 to 127: x 0 gives 1, x 640 gives 64 and
  // x 1279 gives 127.
  x = x < 0 ? 0 : (x > 1279 ? 1279 : x);
  const int pan = static_cast<int>(1 + x * 0.09921875f);
  SetPanpot(id, pan > 127 ? 127 : pan);
}

void override(actor *a, const char *joint, float x, float y, float z) {
  if (a->model) joint_set_override_rot(a->model, obj_find_joint(a->model, joint), x, y, z);
}

// Moves v towards target by at most step degrees, then clamps to plus or minus limit. With step 2
// and limit 20, 15 heading for 40 goes 17, 19, 20 and stays there. v is first brought into -180 to
// 180, so a limit of 360 has no effect.
float follow(float v, float target, float step, float limit) {
  v = std::remainder(v, 360.0f);
  const float d = target - v;
  v = std::fabs(d) <= step ? target : v + (d > 0 ? step : -step);
  return v < -limit ? -limit : (v > limit ? limit : v);
}

// Clearing each pointer lets this run again without harm, as happens when the path ends and
// lastboss_delete follows.
void remove_lamps(lastboss_work *w) {
  for (int i = 0; i < 8; ++i) {
    if (lastboss_object_alive(w->lamps[i], w->lamp_generation[i])) fx_remove(w->lamps[i]);
    w->lamps[i] = nullptr;
  }
}

// Moves living lamps to their model nodes and spawns those that are gone, so a lamp that ends
// comes back while lamp_mode is 0 or 1. A living lamp keeps its old glint type, so a mode change
// shows only after remove_lamps().
void lamps(actor *a, lastboss_work *w) {
  const vec3 rot{a->base.rot.x * kRad, a->base.rot.y * kRad, a->base.rot.z * kRad};
  for (int i = 0; i < 7; ++i) {
    pose np;
    if (!a->model || !obj_get_null_pos_rot(a->model, kLamps[i], &np)) break;
    if (lastboss_object_alive(w->lamps[i], w->lamp_generation[i])) {
      fx_glint_set_pose(w->lamps[i], &np.pos, &rot);
      continue;
    }
    w->lamps[i] = nullptr;
    if (w->lamp_mode > 1) continue;
    const vec3 zero{0, 0, 0};
    w->lamps[i] = fx_spawn_glint(&np.pos, &zero, w->lamp_mode == 0 ? 1 : 2, 0);
    if (w->lamps[i]) w->lamp_generation[i] = w->lamps[i]->generation;
  }
}

// Starts at a random slot and takes the first playing player from there, wrapping after 3; -1
// means nobody plays. The odds are uneven: with only 0 and 1 playing, starts 0, 2 and 3 all give
// player 0.
int random_playing() {
  const int start = rnd_below(4);
  for (int k = 0; k < 4; ++k)
    if (player_is_playing((start + k) & 3)) return (start + k) & 3;
  return -1;
}

// Picks the target once, when a row starts. The first matching branch wins, and if it finds nobody
// the old target stays.
void retarget(actor *a, lastboss_work *w, uint32_t word) {
  int t = -1;
  // Prefers player 0 or 1. If the one drawn is not playing, this branch searches from 3 down and
  // the 0x8 branch from 0 up: with 1 and 3 playing and 0 drawn, 0x4 gives 3 and 0x8 gives 1.
  if (word & 0x4) {
    t = rnd_below(2);
    if (!player_is_playing(t)) {
      t = -1;
      for (int p = 3; p >= 0 && t < 0; --p) t = player_is_playing(p) ? p : -1;
    }
  } else if (word & 0x8) {
    t = rnd_below(2);
    if (!player_is_playing(t)) {
      t = -1;
      for (int p = 0; p < 4 && t < 0; ++p) t = player_is_playing(p) ? p : -1;
    }
  } else if (word & 0x40) {
    t = player_get_leader();
    if (t < 0 || t > 3 || !player_is_playing(t)) t = random_playing();
  } else if (word & 0x880) {
    int hit = 0;
    diff_pick_target_hit(a, &t, &hit);
  } else if (word & (0x200 | 0x1000 | 0x8000 | 0x20000)) {
    t = random_playing();
  }
  // A new volley row starts with a full count of ten, even if the last one was cut off in its
  // pause.
  if (word & 0x10000) stage7_get()->volley_count = 0;
  if (word & 0x40000) {
    // Clears the stored word, so events() must store it before calling this. Otherwise the bit
    // would remain set.
    w->attack &= ~0x40000u;
    boss_sound(a, 37);
  }
  if (t >= 0 && t <= 3) w->target = static_cast<uint8_t>(t);
}

// marking 0 or 1 is passed on as the hit flag as it stands; a negative value asks for a roll.
void gun_shot(actor *a, lastboss_work *w, int arm, int marking) {
  // Runs after aim_and_trails() in the frame, so a firing hand shows the barrel spin instead of
  // its aim angles until the next frame sets them again.
  override(a, kHands[arm], 0, 0, w->spin[arm]);
  w->spin[arm] = std::fmod(w->spin[arm] + 32.0f, 360.0f);
  const int old = w->barrel[arm];
  w->barrel[arm] = static_cast<uint8_t>((old + 1) % 3);
  // The left arm fires the barrel it has just turned to, the right arm the one it is leaving. From
  // index 0, the left fires 1, 2, 0 and the right 0, 1, 2.
  const int used = arm == 0 ? w->barrel[arm] : old;
  matrix44 m;
  if (!a->model || !obj_get_null_matrix(a->model, kBarrels[arm][used], &m)) return;
  // Row 3 of the node matrix is its translation, here the muzzle position.
  const vec3 pos{m.m[3][0], m.m[3][1], m.m[3][2]};
  boss_sound(a, 152);
  int hit = marking;
  if (marking < 0) {
    diff_roll_hit(&hit);
    // A roll of no hit gets a second chance of one in four.
    if (!hit) hit = rnd_below(4) == 0;
  }
  eshot_fire(a, 7, w->target, &pos, nullptr, 0.24f, hit);
}
void both_guns(actor *a, lastboss_work *w, int marking) {
  gun_shot(a, w, 0, marking);
  gun_shot(a, w, 1, marking);
}

// missile() treats m_straight and m_volley alike; only m_homing takes another path.
enum missile_kind { m_straight, m_homing, m_volley };
void missile(actor *a, lastboss_work *w, int target, missile_kind kind) {
  // Tested before the sound, so a launch without a target is silent and uses up no pod.
  if (target < 0) return;
  if (!w->quiet) {
    stage7_state *s = stage7_get();
    boss_sound(a, s->launch_toggle ? 144 : 138);
    // The toggle lives in the stage state and alternates the two launch sounds.
    s->launch_toggle ^= 1;
  }
  matrix44 m;
  // A missing pod node returns before the counter moves, so the same pod is tried next time.
  if (!a->model || !obj_get_null_matrix(a->model, kPods[w->pod_counter % 10], &m)) return;
  const vec3 pos{m.m[3][0], m.m[3][1], m.m[3][2]};
  if (kind == m_homing) {
    pose trunk{};
    model_joint *j = obj_find_joint(a->model, "N_trunkA");
    if (j) actor_links_joint_world(a->model, j, &trunk);
    // Takes the trunk rotation in degrees, unlike the effect calls. It stays zero if the joint is
    // missing.
    eshot_fire_rpg_dive(a, target, &pos, trunk.rot.x, trunk.rot.y, trunk.rot.z);
  } else {
    eshot_fire_rocket(a, target, &pos, nullptr, 1);
  }
  ++w->pod_counter;
}

// The sound plays even when no rocket follows. The low bit of pod_counter alternates the two
// muzzles.
void tail_shot(actor *a, lastboss_work *w, int target, int kind_b) {
  boss_sound(a, 138);
  matrix44 m;
  const bool ok = a->model && obj_get_null_matrix(a->model, (w->pod_counter & 1) ? "S_TRL" : "S_TLL", &m);
  if (ok && target >= 0) {
    const vec3 pos{m.m[3][0], m.m[3][1], m.m[3][2]};
    if (kind_b) eshot_fire_rocket_curve_b(a, target, &pos, nullptr, 1);
    else eshot_fire_rocket_curve_a(a, target, &pos, nullptr, 1);
  }
  // With kind_b 0 the side changes on every call; with kind_b 1 only if the muzzle was found.
  if (ok || !kind_b) ++w->pod_counter;
}

// Runs every attack whose bit is set, several in one frame if need be. Timing follows the area
// frame, not the start of the attack, so a row may wait for its first shot. b is a copy, so
// clearing bits in w->attack does not disturb the tests below.
void act(actor *a, lastboss_work *w) {
  const int c = actor_stage_progress().area_frame;
  const bool even = (c & 1) == 0;
  const uint32_t b = w->attack;
  const int playing = player_count_playing();
  if ((b & 0x4) && even) gun_shot(a, w, 0, -1);
  if ((b & 0x8) && even) gun_shot(a, w, 1, -1);
  // One missile per row. The target is local, so guns firing in the same word keep theirs.
  if (b & 0x10) {
    missile(a, w, random_playing(), m_straight);
    w->attack &= ~0x10u;
    w->quiet = 1;
  }
  if ((b & 0x40) && even) both_guns(a, w, -1);
  if (b & 0x80) {
    // Draws a new target on every sixteenth area frame, while the guns fire on every second.
    if (c % 16 == 0) {
      int t = -1, hit = 0;
      diff_pick_target_hit(a, &t, &hit);
      if (t >= 0 && t <= 3) w->target = static_cast<uint8_t>(t);
    }
    if (even) both_guns(a, w, -1);
  }
  // Steps to the next playing player and stores it, so successive launches go round the players.
  // If nobody plays it returns -1, which missile() and tail_shot() do not fire at.
  auto next = [&]() {
    const int t = lastboss_next_player(w->target);
    if (t >= 0) w->target = static_cast<uint8_t>(t);
    return t;
  };
  if ((b & 0x100) && c % 3 == 0) missile(a, w, next(), m_homing);
  if (b & 0x200) {
    tail_shot(a, w, w->target, 0);
    w->attack &= ~0x200u;
  }
  if ((b & 0x400) && c % 8 == 0) missile(a, w, next(), m_homing);
  // The guns' hit flag is fixed at 1 here and at 0 for 0x1000, so neither rolls for it.
  if ((b & 0x800) && even) both_guns(a, w, 1);
  if (b & 0x1000) {
    if (c % 8 == 0) {
      const int t = random_playing();
      if (t >= 0) w->target = static_cast<uint8_t>(t);
    }
    if (even) both_guns(a, w, 0);
  }
  if ((b & 0x2000) && c % 3 == 0) missile(a, w, next(), m_straight);
  if ((b & 0x4000) && c % lastboss_interval_m(playing) == 0) missile(a, w, next(), m_volley);
  if ((b & 0x8000) && c % lastboss_interval_t(playing) == 0) tail_shot(a, w, next(), 1);
  if (b & 0x10000) {
    stage7_state *s = stage7_get();
    // Ten launches on multiples of 45, then a pause of 111 frames while the same counter climbs
    // from 10 to 121. Started at 800, they fall on 810 to 1215, the count resets at 1326 and the
    // next is at 1350.
    if (s->volley_count <= 9) {
      if (c % 45 == 0) {
        missile(a, w, next(), m_volley);
        ++s->volley_count;
      }
    } else if (++s->volley_count > 120) {
      s->volley_count = 0;
    }
  }
  if ((b & 0x20000) && c % 6 == 0) tail_shot(a, w, next(), 1);
}

// Starts the row's motion first, then its event. Kinds 1 and 7 are the cannon blasts, which
// events() fires before calling this.
void motion_event(actor *a, lastboss_work *w, const lastboss_motion_event &e) {
  stage7_state *s = stage7_get();
  if (e.motion && a->model) {
    motion_task *t = motion_play_fade(a->model, e.motion);
    // Without random_side the last roll stays in w->side, so a later tackle row can still read it.
    if (e.random_side) {
      w->side = static_cast<uint8_t>(rnd_below(2));
      if (w->side == 1) motion_set_mirror_mode(a->model, t, 1);
    }
    motion_set_speed(a->model, t, e.speed);
    motion_set_loop(a->model, t, e.loop);
  }
  switch (e.kind) {
  case 2: {
    // Side 1 hits players 2 and 3, side 0 hits players 0 and 1.
    const int first = w->side == 1 ? 2 : 0;
    for (int p = first; p < first + 2; ++p)
      if (player_is_playing(p)) player_take_hit(p, 4);
    boss_sound(a, 279);
    boss_trace(a, 24, w->side == 1 ? "tackle 2 3" : "tackle 0 1");
    break;
  }
  case 3:
    soldier_kill_by_id(e.loop);
    stage_trace("BOSS row 24 slot %d kill id %d", a->slot, e.loop);
    break;
  case 4:
    remove_lamps(w);
    w->lamp_mode = 2;
    break;
  case 5: w->lamp_mode = 0; break;
  case 6: w->lamp_mode = 1; break;
  case 8: s->foot_trail = 1; break;
  case 9: s->foot_trail = 0; break;
  case 10:
    s->flash = fx_spawn_white_flash(0xffff, 0);
    // Stored with its generation so that kind 11 frees the flash only if it is still the same
    // object.
    if (s->flash) s->flash_generation = s->flash->generation;
    break;
  case 11:
    if (lastboss_object_alive(s->flash, s->flash_generation)) dlist_free_object(s->flash);
    s->flash = nullptr;
    break;
  case 12: s->trunk_gun = 1; break;
  default: break;
  }
}

// The timed fire explosion at the cannon muzzle; false when the muzzle is missing.
bool cannon_blast(actor *a, int kind_a) {
  matrix44 m;
  if (!a->model || !obj_get_null_matrix(a->model, "S_WEPC0", &m)) return false;
  // Stays zero if the trunk joint is missing, so the blast then goes off unrotated.
  pose trunk{};
  if (model_joint *j = obj_find_joint(a->model, "N_trunkA")) actor_links_joint_world(a->model, j, &trunk);
  const vec3 pos{m.m[3][0], m.m[3][1], m.m[3][2]};
  const vec3 rot{trunk.rot.x * kRad, trunk.rot.y * kRad, trunk.rot.z * kRad};
  fx_spawn_scripted_explosion(&pos, &rot, kind_a);
  return true;
}

// Takes at most one row from each table per call. Rows that are due together spread over
// successive frames, and a late row still runs because the test is >=. act() comes last so that a
// new word fires in the same frame.
void events(actor *a, lastboss_work *w) {
  const stage_progress p = actor_stage_progress();
  const lastboss_motion_event *mt = lastboss_motion_table(p.cur_area);
  const lastboss_attack_event *at = lastboss_attack_table(p.cur_area);
  if (!mt || !at) return;
  const int f = p.area_frame;
  const lastboss_motion_event &e = mt[w->motion_index];
  if (e.frame >= 0 && f >= e.frame) {
    // A missing muzzle skips the blast; the index goes on all the same.
    if (e.kind == 1 || e.kind == 7) cannon_blast(a, e.kind == 7);
    motion_event(a, w, e);
    ++w->motion_index;
  }
  const lastboss_attack_event &x = at[w->attack_index];
  if (x.frame >= 0 && f >= x.frame) {
    // Once set, the flag is never cleared in the code below, so the trunk keeps aiming through
    // later rows with mark 0.
    if (x.aim_mark) w->flags |= 4;
    // Word 2 would change only the aim flag and leave the running attack and target alone.
    if (x.word != 2) {
      w->attack = x.word;
      retarget(a, w, x.word);
    }
    ++w->attack_index;
  }
  act(a, w);
}

// Aims the hands and trunk at camera 0, not at w->target. Hands turn 2 degrees a frame up to 20
// about x, and 1 degree up to 15 about y.
void aim_and_trails(actor *a, lastboss_work *w) {
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  for (int h = 0; h < 2; ++h) {
    vec3 t{};
    actor_joint_aim_angles(a->model, kHands[h], &cam.pos, &t);
    w->hand_x[h] = follow(w->hand_x[h], t.x, 2, 20);
    w->hand_y[h] = follow(w->hand_y[h], t.y, 1, 15);
  }
  if (w->flags & 4) {
    vec3 t{};
    actor_joint_aim_angles(a->model, "N_trunkA", &cam.pos, &t);
    w->trunk_yaw = follow(w->trunk_yaw, t.y, 2, 360);
    if (std::fabs(w->trunk_yaw - t.y) <= 1) w->flags |= 8;
  } else {
    w->trunk_yaw = follow(w->trunk_yaw, 0, 2, 360);
  }
  // The wobble started by lastboss_hit() is put on the trunk's x and z, leaving y to the aim.
  float wa = 0, wb = 0;
  actor_wobble_angles(w->wobble, &wa, &wb);
  override(a, "N_lhand", w->hand_x[0], w->hand_y[0], 0);
  override(a, "N_rhand", w->hand_x[1], w->hand_y[1], 0);
  override(a, "N_trunkA", wa, w->trunk_yaw, wb);
  if (a->model)
    for (const char *h : kHands) joint_set_override_mode(a->model, obj_find_joint(a->model, h), 1, 0);
  stage7_state *s = stage7_get();
  for (int i = 0; i < 4; ++i) {
    pose foot{};
    model_joint *j = a->model ? obj_find_joint(a->model, kFeet[i]) : nullptr;
    if (!j || !actor_links_joint_world(a->model, j, &foot)) continue;
    // On the first sighting there is no earlier position from this actor, so the trail starts at
    // the foot itself instead of running from an old point.
    if (!(w->trail_seen >> i & 1)) s->trail[i] = foot.pos;
    w->trail_seen |= static_cast<uint8_t>(1 << i);
    if (s->foot_trail) {
      const vec3 r{foot.rot.x * kRad, foot.rot.y * kRad, foot.rot.z * kRad};
      fx_debris_rain_add(&s->trail[i], &foot.pos, &r, 2);
      fx_spawn_puff(foot.pos.x, foot.pos.y, foot.pos.z, 0, 0, 0, 1.0f, 24);
    }
    // Updated even while the trail is off, so switching it on draws from the last frame's position
    // and not from where it was switched off.
    s->trail[i] = foot.pos;
  }
  if (s->trunk_gun && a->model) {
    matrix44 m;
    if (actor_joint_matrix(a->model, "N_trunkA", &m)) fx_spawn_gunfire(&m, w->trunk_gun_counter, 5);
    ++w->trunk_gun_counter;
    if (rnd_below(4) == 0) actor_joint_effects_once(a->model, kDeathEffects);
  }
}

// The pair ending in 5 offsets the type 5 impact, 2 units up; the pair ending in 4 offsets the
// type 4 impact, 4 units up.
void impacts(const vec3 &c, float dx5, float dz5, float dx4, float dz4) {
  fx_spawn_impact(c.x + dx5, c.y + 2, c.z + dz5, 5);
  fx_spawn_impact(c.x + dx4, c.y + 4, c.z + dz4, 4);
}

// Plays one frame of the break-up. lastboss_main() calls it in areas 44 and 47 and lastboss_dead()
// in the dead state, both moving the same counter. Joint effects run each frame from 201 to 330,
// then every fourth from 332.
void destruction(actor *a, lastboss_work *w) {
  const int c = w->dead_frames;
  const stage7_state *s = stage7_get();
  post_set_afterimage(170);
  if (a->model && ((c >= 201 && c <= 330) || (c >= 332 && c % 4 == 0)))
    actor_joint_effects_once(a->model, kDeathEffects);
  // Steps that must happen once, tied to the first call.
  if (c == 0) {
    if (a->model) obj_switch_to_b_type(a->model);
    hud_show_boss_comment(parts_core_destroyed(s->boss_parts) || s->final_state > 1 ? 1 : 0);
    boss_trace(a, 24, "destruction");
  }
  const vec3 p = a->base.pos;
  switch (c) {
  case 20: case 40: case 60: case 70: case 90: case 120: impacts(p, 3, 3, 1, -1); break;
  case 30: case 64: case 94: case 130: case 150: case 180: impacts(p, -3, -3, 1, 1); break;
  case 50: case 75: case 80: case 110: case 140: case 190: impacts(p, 3, 3, -1, 1); break;
  case 92: case 125: case 165: case 175: impacts(p, 3, -3, -1, -1); break;
  case 200:
  case 400:
    if (c == 400) {
      boss_sound(a, 67);
      actor_debris_throw_keep(a, kArms);
      if (a->model) obj_change_type_reset(a->model, "TANKBOSS02");
      boss_trace(a, 24, "TANKBOSS02");
    }
    // Four corners with two impacts each, eight in all, at both 200 and 400.
    for (int sx = -1; sx <= 1; sx += 2)
      for (int sz = -1; sz <= 1; sz += 2) impacts(p, 3.0f * sx, 3.0f * sz, 1.0f * sx, 1.0f * sz);
    break;
  default: break;
  }
  ++w->dead_frames;
}

}  // namespace

// Null outside areas 35 to 55, which makes events() skip both tables and act().
const lastboss_motion_event *lastboss_motion_table(int area) {
  return area >= 35 && area <= 55 ? kMotionTables[area - 35] : nullptr;
}
const lastboss_attack_event *lastboss_attack_table(int area) {
  return area >= 35 && area <= 55 ? kAttackTables[area - 35] : nullptr;
}
// Frames between launches by player count, clamped to 0 to 4. Since targets go round, two players
// at 5 frames each face a missile every 10.
int lastboss_interval_m(int playing) {
  static constexpr int kM[5] = {8, 8, 5, 4, 4};
  return kM[playing < 0 ? 0 : (playing > 4 ? 4 : playing)];
}
int lastboss_interval_t(int playing) {
  static constexpr int kT[5] = {4, 4, 3, 3, 3};
  return kT[playing < 0 ? 0 : (playing > 4 ? 4 : playing)];
}
// Searches from the slot after from and tries from itself last, so a lone player is found again.
// From 3 with 0 and 3 playing, the answer is 0.
int lastboss_next_player(int from) {
  for (int k = 1; k <= 4; ++k)
    if (player_is_playing((from + k) & 3)) return (from + k) & 3;
  return -1;
}
// Reads the object through a pointer that may be stale, so display object storage has to stay
// readable after an object is freed.
bool lastboss_object_alive(const display_object *d, uint32_t generation) {
  return d && d->header && d->generation == generation;
}

// The pointers are cleared after freeing, so calling this before lastboss_delete() does not free
// anything twice.
void lastboss_free_gauge(actor *a) {
  lastboss_work *w = work_of(a);
  if (w->gauge) dlist_free_object(w->gauge);
  w->gauge = nullptr;
  if (w->markers) parts_markers_delete_chain(w->markers);
  w->markers = nullptr;
}

// Returns 1 only when this hit brings the body to zero. The parts set holds the real hit points
// and a->hit_points is a 16-bit copy refreshed here.
int32_t lastboss_hit(actor *a) {
  lastboss_work *w = work_of(a);
  stage7_state *s = stage7_get();
  model_joint *joint = nullptr;
  int index = 0;
  vec3 point{};
  if (parts_apply_hit(s->boss_parts, a, &joint, &index, &point)) {
    if (w->gauge) parts_gauge_hit(w->gauge);
    a->hit_points = static_cast<int16_t>(parts_body_hp(s->boss_parts));
    actor_wobble_start(w->wobble, 0);
    if (a->model) actor_hit_spark_start(a->model, joint, kSparks);
    if (parts_body_hp(s->boss_parts) <= 0) {
      boss_sound(a, 67);
      hud_announce_boss_kill(a->display ? a->display->hit.record.shooter : 0);
      if (s->final_state == 2) actor_set_boss_phase(1);
      boss_trace(a, 24, "destroyed");
      return 1;
    }
  }
  // Also reached when parts_apply_hit() reports no damage but has filled in a joint. The
  // destroying hit returns earlier and does not shake it.
  if (joint) joint_start_shake(joint);
  return 0;
}

void lastboss_init(actor *a) {
  lastboss_work *w = work_of(a);
  stage7_state *s = stage7_get();
  // Kept hidden until lastboss_main() turns the display on, after which the path sets the pose.
  if (a->display) a->display->flags &= ~dobj_active;
  s->last_boss = a;
  if (a->placement.move <= 1) w->lamp_mode = a->placement.move;
  // Only path mode 1 is accepted. s->last_boss is already set by now; lastboss_delete() clears it
  // again.
  if (a->placement.path_mode != 1) {
    actor_set_state(a, st_delete);
    return;
  }
  w->cursor = actor_path_cursor_set(a, actor_path_cursor_clear(), 0, actor_path_speed_points(1.0f), 0, 0);
  for (display_object *&l : w->lamps) l = nullptr;
  a->hit_handler = lastboss_hit;
  a->placement.delete_cond = 2;
  // Hit points come from the parts set in the stage state, not from this actor, so damage already
  // recorded there counts.
  a->hit_points = static_cast<int16_t>(parts_body_hp(s->boss_parts));
  w->gauge = parts_gauge_create(a, "N_hip", 0, -1.0f, 0, parts_body_hp_max(s->boss_parts), "LAST BOSS");
  // The gauge waits, disabled, until lastboss_main() enables it.
  if (w->gauge) parts_gauge_disable(w->gauge);
  w->markers = parts_markers_create(a, s->part_set);
  parts_markers_bind(s->boss_parts, w->markers);
  parts_weak_flag_off(a);
  if (a->model) {
    for (const char *j : {"N_lhand", "N_rhand", "N_trunkA"}) {
      model_joint *jt = obj_find_joint(a->model, j);
      joint_set_override_mode(a->model, jt, 2, 0);
      joint_set_override_rot(a->model, jt, 0, 0, 0);
    }
    motion_play(a->model, "lsbs_stndp");
  }
  w->motion_index = w->attack_index = 0;
  actor_set_state(a, st_wait);
  boss_trace(a, 24, "init");
}

// Order matters: the path pose comes first because aiming, muzzles and lamps depend on it. Lamps
// come after events() so that a lamp mode change shows in the same frame.
void lastboss_main(actor *a) {
  lastboss_work *w = work_of(a);
  if (a->display) a->display->flags |= dobj_active;
  if (w->gauge) parts_gauge_enable(w->gauge);
  parts_weak_flag_on(a);
  const int ended = actor_path_cursor_step(a, &w->cursor);
  actor_path_cursor_pose(a, w->cursor, &a->base);
  // The end of the path ends the actor, with no further events or attacks in that frame.
  if (ended) {
    remove_lamps(w);
    actor_set_state(a, st_delete);
    return;
  }
  aim_and_trails(a, w);
  events(a, w);
  lamps(a, w);
  const vec3 rot{a->base.rot.x * kRad, a->base.rot.y * kRad, a->base.rot.z * kRad};
  // Keeps the crusher on the boss's pose of this frame.
  prop_crusher_set(&a->base.pos, &rot, 0);
  const int area = actor_stage_progress().cur_area;
  if (area == 44 || area == 47) destruction(a, w);
}

void lastboss_dead(actor *a) { destruction(a, work_of(a)); }

void lastboss_delete(actor *a) {
  lastboss_work *w = work_of(a);
  lastboss_free_gauge(a);
  remove_lamps(w);
  stage7_state *s = stage7_get();
  // Another boss actor may have registered itself in its own init by now, so the pointer is
  // cleared only if it is still this one.
  if (s->last_boss == a) s->last_boss = nullptr;
}
