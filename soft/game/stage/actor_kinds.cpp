// Kind tables, their install, the default INIT and WAIT and the framework's simple kinds.
#include "stage/actor_kinds.h"

#include "effect/fx.h"
#include "enemy/enemy.h"
#include "game/campath.h"
#include "game/game_flow.h"
#include "game/play_links.h"
#include "game/screens.h"
#include "gfx/dlist.h"
#include "stage/actor.h"
#include "stage/area_progress.h"
#include "stage/hit_probe.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>

namespace {

// Soldier families A..I of the default table: setup and per-frame routine.
enum family : uint8_t { fa, fb, fc, fd, fe, ff, fg, fh, fi, family_count };
// Decides which functions drive an actor and supplies the common ones. actor_kind_install chooses
// a table by category, then a row by number, and copies the row's handlers and kind data into the
// actor, where the state machine calls them. The default WAIT handler holds an actor back until
// its placement's condition is met; emitters, timed strikes and switches are complete small kinds.
// Actors refer to the fixed pools of AI, effect and vehicle slots by an index in category_slot,
// with -1 for none.
constexpr actor_fn kFamilySetup[family_count] = {
    foot_setup,   mounted_setup, figure_setup, patrol_setup, melee_setup,
    cover_setup,  ally_setup,    hostage_setup, target_setup,
};
// Indexed by family like kFamilySetup, so both lists must keep the order of the enum.
constexpr actor_fn kFamilyFrame[family_count] = {
    foot_frame,   mounted_frame, figure_frame, patrol_frame, melee_frame,
    cover_frame,  ally_frame,    hostage_frame, target_frame,
};
// The number of variants in each family. It must exceed the highest variant used in kDefault:
// family fa is used up to 34, hence 35.
constexpr int kFamilyVariants[family_count] = {35, 16, 11, 2, 1, 1, 1, 1, 1};

// Builds one family's kinds at compile time; entries share setup and frame routines and differ
// only in the variant number.
template <int F> constexpr std::array<actor_kind, kFamilyVariants[F]> make_kinds() {
  std::array<actor_kind, kFamilyVariants[F]> k{};
  for (int v = 0; v < kFamilyVariants[F]; ++v) k[v] = actor_kind{kFamilySetup[F], kFamilyFrame[F], v};
  return k;
}
constexpr auto kKindsA = make_kinds<fa>();
constexpr auto kKindsB = make_kinds<fb>();
constexpr auto kKindsC = make_kinds<fc>();
constexpr auto kKindsD = make_kinds<fd>();
constexpr auto kKindsE = make_kinds<fe>();
constexpr auto kKindsF = make_kinds<ff>();
constexpr auto kKindsG = make_kinds<fg>();
constexpr auto kKindsH = make_kinds<fh>();
constexpr auto kKindsI = make_kinds<fi>();
// Must stay in enum order, because soldier() picks the array by family and then adds the variant.
constexpr const actor_kind *kFamilyKinds[family_count] = {
    kKindsA.data(), kKindsB.data(), kKindsC.data(), kKindsD.data(), kKindsE.data(),
    kKindsF.data(), kKindsG.data(), kKindsH.data(), kKindsI.data(),
};

// All soldier rows share the same five handlers; what differs is the kind they point to.
constexpr kind_row soldier(family f, int variant) {
  return kind_row{actor_init_default, actor_wait_default, soldier_main, soldier_dead,
                  soldier_delete, {kFamilyKinds[f] + variant, 0}};
}

// The position in the list is the number passed to actor_kind_install, so rows must not be moved.
// Rows 70 and 71 reuse the kinds of rows 0 and 2; they differ in actor_wait_default, which tests
// for those act numbers in wait type 12.
constexpr kind_row kDefault[] = {
    /*0*/ soldier(fa, 0),  /*1*/ soldier(fa, 1),  /*2*/ soldier(fa, 2),  /*3*/ soldier(fa, 3),
    /*4*/ soldier(fa, 4),  /*5*/ soldier(fe, 0),  /*6*/ soldier(ff, 0),  /*7*/ soldier(fa, 5),
    /*8*/ soldier(fd, 0),  /*9*/ soldier(fa, 6),  /*10*/ soldier(fa, 7), /*11*/ soldier(fa, 8),
    /*12*/ soldier(fd, 1), /*13*/ soldier(fb, 0), /*14*/ soldier(fb, 1), /*15*/ soldier(fa, 9),
    /*16*/ soldier(fa, 10), /*17*/ soldier(fc, 0), /*18*/ soldier(fa, 11), /*19*/ soldier(fb, 2),
    /*20*/ soldier(fc, 1), /*21*/ soldier(fc, 2), /*22*/ soldier(fb, 3), /*23*/ soldier(fc, 3),
    /*24*/ soldier(fc, 4), /*25*/ soldier(fa, 12), /*26*/ soldier(fa, 13), /*27*/ soldier(fa, 14),
    /*28*/ soldier(fa, 15), /*29*/ soldier(fa, 16), /*30*/ soldier(fa, 17), /*31*/ soldier(fa, 18),
    /*32*/ soldier(fa, 19), /*33*/ soldier(fa, 20), /*34*/ soldier(fa, 21), /*35*/ soldier(fa, 22),
    /*36*/ soldier(fa, 23), /*37*/ soldier(fa, 24), /*38*/ soldier(fa, 25), /*39*/ soldier(fa, 26),
    /*40*/ soldier(fa, 27), /*41*/ soldier(fa, 28), /*42*/ soldier(fa, 29), /*43*/ soldier(fb, 4),
    /*44*/ soldier(fa, 30), /*45*/ soldier(fb, 5), /*46*/ soldier(fb, 6), /*47*/ soldier(fb, 7),
    /*48*/ soldier(fb, 8), /*49*/ soldier(fb, 9), /*50*/ soldier(fb, 10), /*51*/ soldier(fc, 5),
    /*52*/ soldier(fc, 6), /*53*/ soldier(fa, 31), /*54*/ soldier(fa, 32), /*55*/ soldier(fa, 33),
    /*56*/ soldier(fa, 34), /*57*/ soldier(fc, 7), /*58*/ soldier(fb, 11), /*59*/ soldier(fb, 12),
    /*60*/ soldier(fc, 8), /*61*/ soldier(fg, 0), /*62*/ soldier(fh, 0), /*63*/ soldier(fb, 13),
    /*64*/ soldier(fb, 14), /*65*/ soldier(fc, 9), /*66*/ soldier(fb, 15),
    /*67*/ {actor_remove_at_init, actor_state_nothing, actor_state_nothing, actor_state_nothing,
            actor_state_nothing, {}},
    /*68*/ {rider_init, actor_wait_default, rider_main, rider_dead, rider_delete, {}},
    /*69*/ soldier(fi, 0), /*70*/ soldier(fa, 0), /*71*/ soldier(fa, 2), /*72*/ soldier(fc, 10),
    /*73*/ {demo_figure_init, actor_wait_default, demo_figure_main, actor_state_nothing,
            actor_state_nothing, {}},
};
// Guards the literal row count in kTables: a row added here without updating that count would be
// unreachable.
static_assert(std::size(kDefault) == 74);

// The third value is the variant handed to the routines, not the index: entries 1 and 3 both use
// 1.
constexpr actor_kind kVehicleKinds[7] = {
    {car_setup, car_frame, 0},           {armcar_setup, armcar_frame, 1},
    {heli_setup, heli_frame, 2},         {tankbody_setup, tankbody_frame, 1},
    {gunship_setup, gunship_frame, 4},   {ship_setup, ship_frame, 5},
    {quad_setup, quad_frame, 6},
};
constexpr kind_row vehicle(int k) {
  return kind_row{vehicle_init, actor_wait_default, vehicle_main, vehicle_dead, vehicle_delete,
                  {&kVehicleKinds[k], 0}};
}
// Expands to the first five fields of a row, so each name used must have init, main, dead and
// delete functions; WAIT is always the default.
#define HANDLER_SET(name) name##_init, actor_wait_default, name##_main, name##_dead, name##_delete
// Several rows share handlers and are told apart by the number at the end, such as rows 11 and 14
// to 16. Row 26 can leave its later handlers null because marker_object_init sends the actor from
// INIT to DELETE.
constexpr kind_row kObjects[] = {
    /*0*/ vehicle(0),
    /*1*/ {HANDLER_SET(boss2_soldier), {}},
    /*2*/ {HANDLER_SET(boss1_vehicle), {}},
    /*3*/ vehicle(1),
    /*4*/ vehicle(2),
    /*5*/ vehicle(3),
    /*6*/ {HANDLER_SET(train13), {}},
    /*7*/ {actor_state_nothing, actor_state_nothing, actor_state_nothing, actor_state_nothing,
           actor_state_nothing, {}},
    /*8*/ {HANDLER_SET(stage4_boss), {nullptr, 0}},
    /*9*/ {HANDLER_SET(stage4_boss), {nullptr, 1}},
    /*10*/ {HANDLER_SET(rotor4), {}},
    /*11*/ {HANDLER_SET(robot), {nullptr, 1}},
    /*12*/ {HANDLER_SET(robot_part), {nullptr, 0}},
    /*13*/ {HANDLER_SET(robot_part), {nullptr, 1}},
    /*14*/ {HANDLER_SET(robot), {nullptr, 0}},
    /*15*/ {HANDLER_SET(robot), {nullptr, 3}},
    /*16*/ {HANDLER_SET(robot), {nullptr, 2}},
    /*17*/ {HANDLER_SET(tank9), {}},
    /*18*/ vehicle(4),
    /*19*/ {HANDLER_SET(boss14), {}},
    /*20*/ vehicle(5),
    /*21*/ {stage6_walker_init, actor_wait_default, stage6_walker_main, stage6_walker_dead, robot_delete, {nullptr, 0}},
    /*22*/ {HANDLER_SET(heli12), {}},
    /*23*/ {stage6_walker_init, actor_wait_default, stage6_walker_main, stage6_walker_dead, robot_delete, {nullptr, 1}},
    /*24*/ {HANDLER_SET(lastboss), {}},
    /*25*/ vehicle(6),
    /*26*/ {marker_object_init, nullptr, nullptr, nullptr, nullptr, {nullptr, 1}},
    /*27*/ {HANDLER_SET(incoming_missile), {}},
    /*28*/ {actor_remove_at_init, actor_state_nothing, actor_state_nothing, actor_state_nothing,
            actor_state_nothing, {}},
};
#undef HANDLER_SET
static_assert(std::size(kObjects) == 29);

// All 24 items run the same handlers and find out which item they are from the number.
constexpr std::array<kind_row, 24> make_items() {
  std::array<kind_row, 24> t{};
  for (int i = 0; i < 24; ++i)
    t[i] = kind_row{item_init, item_wait, item_main, item_dead, item_delete, {nullptr, i}};
  return t;
}
constexpr auto kItems = make_items();

// The first two entries are equal, so rows 0 and 2 of kEf behave alike.
constexpr actor_kind kEmitterKinds[4] = {
    {emitter_setup, emitter_frame, 0}, {emitter_setup, emitter_frame, 0},
    {emitter_setup, emitter_frame, 1}, {emitter_setup, emitter_frame, 2},
};
// MAIN goes through kind_frame_call, which reaches the frame routine of the chosen kind.
constexpr kind_row emitter(int k) {
  return kind_row{emitter_init, actor_wait_default, kind_frame_call, actor_state_nothing,
                  actor_state_nothing, {&kEmitterKinds[k], 0}};
}
constexpr kind_row kStrike = {strike_init, actor_wait_default, strike_main, actor_state_nothing,
                              actor_state_nothing, {}};
constexpr kind_row kEf[] = {
    /*0*/ emitter(0),
    /*1*/ {actor_state_nothing, actor_state_nothing, actor_state_nothing, actor_state_nothing,
           actor_state_nothing, {}},
    /*2*/ emitter(1), /*3*/ emitter(2), /*4*/ kStrike, /*5*/ kStrike, /*6*/ emitter(3),
};
static_assert(std::size(kEf) == 7);

// A null DEAD handler makes the state machine move on to DELETE, whereas actor_state_nothing would
// keep the actor in DEAD.
constexpr kind_row kAp[] = {
    /*0*/ {ap_init, actor_wait_default, kind_frame_call, nullptr, nullptr, {&ap_kinds[0], 0}},
    /*1*/ {ap_init, actor_wait_default, kind_frame_call, nullptr, nullptr, {&ap_kinds[1], 0}},
    /*2*/ {ap_init, actor_wait_default, kind_frame_call, nullptr, nullptr, {&ap_kinds[2], 0}},
    /*3*/ {ap_init, actor_wait_default, kind_frame_call, nullptr, nullptr, {&ap_kinds[3], 0}},
};
constexpr kind_row kOff[] = {{nullptr, actor_wait_default, switch_off_main, nullptr, nullptr, {}}};
constexpr kind_row kOn[] = {{nullptr, actor_wait_default, switch_on_main, nullptr, nullptr, {}}};

struct table_ref {
  const kind_row *rows;
  int count;
};
// Indexed by the kt_ constants, so the order must match them.
constexpr table_ref kTables[kt_count] = {
    /*kt_default*/ {kDefault, 74}, /*kt_objects*/ {kObjects, 29}, /*kt_items*/ {kItems.data(), 24},
    /*kt_ef*/ {kEf, 7},            /*kt_ap*/ {kAp, 4},            /*kt_off*/ {kOff, 1},
    /*kt_on*/ {kOn, 1},
};

// Used for a number outside its table: the actor asks for deletion in INIT and never becomes
// active.
constexpr kind_row kFallback = {actor_init_delete, actor_state_nothing, actor_state_nothing,
                                actor_state_nothing, actor_state_nothing, {}};

// Slots and flags.
ai_slot g_ai[ai_slot_count];
int32_t g_ai_count;
effect_slot g_fx[effect_slot_count];
// The number of effect slots in use, raised on allocation and lowered on release.
int32_t g_fx_count;
vehicle_slot g_vehicles[vehicle_slot_count];
int32_t g_vehicle_count;
int32_t g_surprise;

// Null also when the path has no points, which lets callers test just the pointer.
const path_point *first_point(const actor *a) {
  return a->path_points && a->placement.path_count >= 1 ? a->path_points : nullptr;
}

void pose_from_first_point(actor *a) {
  const path_point *p = first_point(a);
  // Without a point the base pose keeps its earlier value.
  if (!p) return;
  constexpr float k = 360.0f / 4095.0f;
  a->base = pose{{p->x, p->y, p->z}, {p->ax * k, p->ay * k, p->az * k}};
}

bool is_enemy(const actor &a) { return a.used && (a.category == cat_er || a.category == cat_eo); }

void surprise_spring(actor *a) {
  surprise_marker_create(nullptr, a);
  actor_surprise_set();
  // Written directly, so the step and frame counters are not reset on the way into MAIN.
  a->state = st_main;
}
}  // namespace

// Tables and install ----------------------------------------------------------------------------

const kind_row *kind_table(int table, int *rows) {
  // An unknown table number falls back to the default table instead of reading past kTables.
  if (table < 0 || table >= kt_count) table = kt_default;
  if (rows) *rows = kTables[table].count;
  return kTables[table].rows;
}

int kind_table_of_category(int category) {
  switch (category) {
  case cat_eo: case cat_po: case cat_no: return kt_objects;
  case cat_i: return kt_items;
  case cat_ef: return kt_ef;
  case cat_ap: return kt_ap;
  case cat_off: return kt_off;
  case cat_on: return kt_on;
  // The categories not named here, such as cat_er, cat_ep, cat_pr and cat_gr, share the default
  // table.
  default: return kt_default;
  }
}

bool actor_kind_is_boss(int category, int row) {
  // boss2 soldier, boss1 vehicle, the stage-4 boss, tank 9, boss 14, walker 6, helicopter 12, the last boss
  static constexpr int kBossRows[] = {1, 2, 8, 9, 17, 19, 21, 22, 23, 24};
  // The row numbers below have this meaning only in the object table; the same numbers elsewhere
  // are other kinds.
  if (kind_table_of_category(category) != kt_objects) return false;
  return std::find(std::begin(kBossRows), std::end(kBossRows), row) != std::end(kBossRows);
}

void actor_kind_install(actor *a, int n) {
  // The category must be set before this call, as it alone selects the table.
  int table = kind_table_of_category(a->category);
  // Switches skip INIT and begin in WAIT, so their first step already tests the wait condition.
  if (table == kt_off || table == kt_on) a->state = st_wait;
  int rows = 0;
  const kind_row *t = kind_table(table, &rows);
  const kind_row &r = n >= 0 && n < rows ? t[n] : kFallback;
  a->on_init = r.init;
  a->on_wait = r.wait;
  a->on_main = r.main;
  a->on_dead = r.dead;
  a->on_delete = r.del;
  a->kind = r.word.kind;
  a->kind_number = r.word.number;
}

const actor_kind *actor_kind_of(const actor *a) { return a->kind; }
int32_t actor_kind_number(const actor *a) { return static_cast<int32_t>(a->kind_number); }

// Handlers --------------------------------------------------------------------------------------

void actor_state_nothing(actor *) {}
// The removal itself happens on the actor's next step, when the state machine handles DELETE.
void actor_init_delete(actor *a) { actor_set_state(a, st_delete); }

void actor_init_default(actor *a) {
  // Set before setup runs, because setup may claim a slot. The slot getters return null for -1, so
  // kinds without a slot stay valid.
  a->category_slot = -1;
  if (a->state != st_init) return;
  if (a->kind && a->kind->setup) a->kind->setup(a);
  // The waits use this as their first-call mark, so it has to start at 0.
  a->appear_phase = 0;
  actor_hide(a);
}

void actor_wait_default(actor *a) {
  const enemy_placement &pl = a->placement;
  const int v = pl.wait_value;
  // Wait values are in half frames for most timed types: 90 means 45 frames.
  const int h = v >> 1;
  if (pl.visible_waiting) actor_show(a);
  if (game_get_stage_id() == 13 && a->category == cat_eo && pl.act_no == 18) {
    if (!stage13_train_flag() || a->spawn_path_id != campath_path_id()) return;
    const actor *pool = actor_pool();
    for (int i = 0; i < actor_count; ++i)
      if (pool[i].used && pool[i].category == cat_eo && pool[i].state == st_main) {
        stage13_train_flag_clear();
        return;
      }
    a->state = st_main;
    return;
  }
  // Despite its name, the test is about who is left: it passes once the number of living enemies
  // is at most v. Act 15 also counts enemies still in WAIT; the others count only those in MAIN.
  auto died = [&] {
    int n = pl.act_no == 15 ? count_enemies_alive() : count_enemies_main();
    return n <= v;
  };
  bool go = false;
  int type = pl.wait_type;
  // Types 6 to 9 first wait for the arrival and then behave as types 1, 3, 4 and 5. appear_phase
  // remembers the arrival, so it is needed only once.
  if (type >= 6 && type <= 9) {
    if (a->appear_phase == 0) {
      if (!actor_area_arrived()) return;
      a->appear_phase = 1;
    }
    static const int kPlain[4] = {1, 3, 4, 5};  // WTIMER counts like FRAME, the rest alike
    type = kPlain[type - 6];
  }
  // Type 12 counts in its own waits; the W-types count from the arrival on.
  const int counter = type == 12 ? a->wait_counter : ++a->wait_counter;
  switch (type) {
  // The integer division makes steps of 30 frames: a value of 50 gives h = 25, then 2 * 30 = 60
  // frames. Values from 0 to 19 give 0 and start at once.
  case 0: go = counter >= (h / 10) * 30; break;
  case 3: go = died(); break;
  case 4: go = wait_any_died(v); break;
  case 5: go = wait_all_died(v); break;
  // Passes once an actor with this id has reached MAIN.
  case 11: go = actor_find_by_id(v) != nullptr; break;
  case 12:
    // Acts 70 and 71 play a timed appearance; the other acts use the wait that an alert can cut
    // short.
    if (pl.act_no == 70 || pl.act_no == 71) actor_wait_appear(a, h);
    else actor_wait_surprise(a, h);
    return;
  default: go = counter >= h; break;  // FRAME, DIST, WRAND and unknown types
  }
  // A direct write is enough: the state machine compares the state after this handler and enters
  // MAIN in the same frame.
  if (go) a->state = st_main;
}

void actor_wait_appear(actor *a, int frames) {
  // The first call only sets the pose and starts the motion; the actor is still hidden and the
  // frame is not counted. With 45 frames it enters MAIN on the 46th call.
  if (a->appear_phase == 0) {
    obj_resume(a->model);
    pose_from_first_point(a);
    soldier_start_wait_prog_fg(a);
    soldier_step_motion_prog(a);
    a->appear_phase = 1;
    return;
  }
  actor_show(a);
  ++a->wait_counter;
  if (a->wait_counter >= frames) a->state = st_main;
  // Also stepped on the frame that switches to MAIN, so the motion does not pause for a frame.
  soldier_step_motion_prog(a);
}

void actor_wait_surprise(actor *a, int frames) {
  if (a->appear_phase == 0) {
    if (a->category != cat_er) return;
    // INIT paused the model; it must run again for the waiting motion to play while still in WAIT.
    obj_resume(a->model);
    pose_from_first_point(a);
    soldier_start_wait_prog(a);
    soldier_step_motion_prog(a);
    a->appear_phase = 1;
  }
  // Lets the actor be hit during WAIT, when it would otherwise become shootable only in MAIN.
  a->flags |= af_shootable;
  actor_show(a);
  if (a->display && a->display->hit.alert) {
    // Counted once for the whole group, however many members spring below.
    stats_count(0, 19);
    surprise_spring(a);
    actor *pool = actor_pool();
    for (int i = 0; i < actor_count; ++i) {
      actor &o = pool[i];
      // An alert also springs the actors with the same id that use wait type 12 and have not
      // reached MAIN, so the group reacts together.
      if (&o != a && o.used && o.placement.id == a->placement.id && o.placement.wait_type == 12 &&
          o.state < st_main) {
        surprise_marker_create(nullptr, &o);
        o.state = st_main;
      }
    }
    soldier_step_motion_prog(a);
    return;
  }
  if (a->display)
    hit_event_add(a->display, 1, 6, 1, 0, 1, 1, 1, 60.0f, a->base.pos.x, a->base.pos.y,
                  a->base.pos.z);
  ++a->wait_counter;
  // The time limit is a fifth longer than asked: 50 frames become 60. When it runs out, just this
  // actor springs and the rest of the group goes on waiting.
  if (a->wait_counter >= static_cast<int16_t>(frames * 1.2f)) {
    surprise_spring(a);
    stats_count(0, 19);
  }
  soldier_step_motion_prog(a);
}

int wait_any_died(int id) {
  const actor *pool = actor_pool();
  for (int i = 0; i < actor_count; ++i)
    if (is_enemy(pool[i]) && pool[i].placement.id == id && pool[i].state >= st_dead) return 1;
  return 0;
}

int wait_all_died(int id) {
  const actor *pool = actor_pool();
  for (int i = 0; i < actor_count; ++i)
    if (is_enemy(pool[i]) && pool[i].placement.id == id && pool[i].state < st_dead) return 0;
  // Also reached when no enemy with this id is in the pool, so an id that is not present counts as
  // all dead.
  return 1;
}

namespace {
int count_enemies_in(int lo, int hi) {
  int n = 0;
  const actor *pool = actor_pool();
  // Act 15 is left out because those actors themselves wait for this count to fall.
  for (int i = 0; i < actor_count; ++i)
    if (is_enemy(pool[i]) && pool[i].placement.act_no != 15 && pool[i].state >= lo &&
        pool[i].state <= hi)
      ++n;
  return n;
}
}  // namespace

int count_enemies_main() { return count_enemies_in(st_main, st_main); }
int count_enemies_alive() { return count_enemies_in(st_wait, st_main); }
int actor_area_arrived() { return campath_arrived(); }

// Emitters --------------------------------------------------------------------------------------

void emitter_init(actor *a) {
  emitter_setup(a);
  // Moving on to WAIT here lets the state machine continue with the wait test in the same frame.
  a->state = st_wait;
}

void kind_frame_call(actor *a) {
  // Does nothing for an actor without a kind or whose kind has no frame routine.
  if (a->kind && a->kind->frame) a->kind->frame(a);
}

// With every slot taken this stores -1, and emitter_frame then emits nothing.
void emitter_setup(actor *a) { a->category_slot = effect_slot_alloc(); }

void emitter_frame(actor *a) {
  effect_slot *s = effect_slot_get(a->category_slot);
  const path_point *p = first_point(a);
  if (!s || !p || !a->kind) return;
  const int m = a->placement.move;
  // Counts this emitter's own frames; the first call uses 0.
  const int frame = s->frame++;
  switch (a->kind->variant) {
  case 0:
    // Moves 1, 6 and 7 spray on every frame, with the frame number driving the effect; the other
    // moves make one impact.
    if (m == 1 || m == 7 || m == 6) {
      fx_emitter_spray(p->x, p->y, p->z, frame, m == 1 ? 1 : (m == 7 ? 0 : 2));
    } else if (!s->fired_once) {
      fx_spawn_impact(p->x, p->y, p->z, m);
      s->fired_once = 1;
    }
    break;
  case 1:
    // fired_once lives in the slot, so the explosion or debris appears once although this runs
    // every MAIN frame.
    if (!s->fired_once) {
      vec3 at{p->x, p->y, p->z};
      if (m == 1 || m == 2) fx_spawn_explosion(&at, nullptr, m - 1);
      else fx_spawn_debris_plain(p->x, p->y, p->z, m);
      s->fired_once = 1;
    }
    break;
  case 2:
    // This puff repeats on every frame; the first frame adds a second one.
    fx_spawn_dust_puff(p->x, p->y, p->z, m);
    if (!s->fired_once) {
      fx_spawn_dust_puff(p->x, p->y, p->z, m);
      s->fired_once = 1;
    }
    break;
  default: break;
  }
}

// Timed strikes ---------------------------------------------------------------------------------

namespace {
struct strike_work {
  int32_t countdown;
};
}  // namespace

void strike_init(actor *a) {
  // At 0 the first strike_main call brings the countdown below 1, so the first strike falls
  // without delay.
  actor_work<strike_work>(a)->countdown = 0;
  if (a->display) a->display->draw = nullptr;
  actor_hide(a);
  a->state = st_wait;
}

void strike_main(actor *a) {
  actor_hide(a);
  strike_work *w = actor_work<strike_work>(a);
  // The countdown is reloaded from buka after each strike. With 30, the next one falls on the 30th
  // call; 1 or less strikes every frame.
  if (--w->countdown > 0) return;
  const int n = a->placement.path_count;
  // A counter outside the path makes no strike, but it is still advanced below so the actor can
  // end.
  if (a->path_points && a->point_counter >= 0 && a->point_counter < n) {
    const path_point &p = a->path_points[a->point_counter];
    a->base.pos = vec3{p.x, p.y, p.z};
    ground_hit g{};
    int found = hit_ground_probe(p.x, p.y, p.z, a->display, &g);
    // The ground height is used only when the placement asks for it, while the material found by
    // the probe is used either way.
    if (found && a->placement.ground_flag) a->base.pos.y = g.height;
    fx_spawn_surface_hit(a->base.pos.x, a->base.pos.y, a->base.pos.z,
                         (found ? g.material : 0u) | 0x20000u);
  }
  w->countdown = a->placement.buka;
  ++a->point_counter;
  // The actor goes after its last point. An empty path ends it on the first call with no strike.
  if (a->point_counter >= n) actor_set_state(a, st_delete);
}

// Switches and the marker object ----------------------------------------------------------------

namespace {
void switch_group(actor *a, int show) {
  int g = a->placement.id;
  // Ids outside 0 to 31 name no display group; such a switch is just removed.
  if (g >= 0 && g <= 31) dlist_set_group_visible(g, show);
  actor_set_state(a, st_delete);
}
}  // namespace

void switch_off_main(actor *a) {
  // The ids 'c' and 'M' are character codes, 99 and 77, so they cannot collide with the display
  // groups 0 to 31.
  switch (a->placement.id) {
  case 'c': intro_allow_end(); break;
  case 'M': game_clear_m_flag(); break;
  default: switch_group(a, 0); break;
  }
}

void switch_on_main(actor *a) {
  if (a->placement.id == 'M') game_set_m_flag();
  else switch_group(a, 1);
}

void marker_object_init(actor *a) {
  // The path mode is set for the path the actor was spawned on; moves above 4 change nothing, and
  // the actor is removed in both cases.
  if (a->placement.move <= 4) stage6_set_path_mode(a->spawn_path_id, a->placement.move);
  actor_hide(a);
  actor_set_state(a, st_delete);
}

// Slots -----------------------------------------------------------------------------------------

ai_slot *ai_slot_get(int i) { return i >= 0 && i < ai_slot_count ? &g_ai[i] : nullptr; }
void ai_slot_clear_all() {
  std::memset(g_ai, 0, sizeof g_ai);
  g_ai_count = 0;
}
void ai_slot_release(actor *a) {
  // An actor with no slot has -1 here, for which the getter returns null and nothing is released.
  if (ai_slot *s = ai_slot_get(a->category_slot)) *s = ai_slot{};
}

effect_slot *effect_slot_get(int i) {
  return i >= 0 && i < effect_slot_count ? &g_fx[i] : nullptr;
}
void effect_slot_clear_all() {
  // The slots and their count are cleared together, since the count is kept up by hand.
  std::memset(g_fx, 0, sizeof g_fx);
  g_fx_count = 0;
}
// Takes the lowest free slot and starts it with zeroed counters, so nothing remains from the
// previous owner. Returns -1 when the pool is full.
int effect_slot_alloc() {
  for (int i = 0; i < effect_slot_count; ++i)
    if (!g_fx[i].in_use) {
      g_fx[i] = effect_slot{1, 0, 0, 0};
      ++g_fx_count;
      return i;
    }
  return -1;
}
void effect_slot_release(actor *a) {
  if (effect_slot *s = effect_slot_get(a->category_slot)) {
    // The test keeps a second release of the same slot from lowering the count again.
    if (s->in_use) --g_fx_count;
    *s = effect_slot{};
  }
}

vehicle_slot *vehicle_slot_get(int i) {
  return i >= 0 && i < vehicle_slot_count ? &g_vehicles[i] : nullptr;
}
void vehicle_slot_clear_all() {
  for (vehicle_slot &v : g_vehicles) v = vehicle_slot{};
  g_vehicle_count = 0;
}
void vehicle_slot_release(actor *a) {
  vehicle_slot *v = vehicle_slot_get(a->category_slot);
  if (!v) return;
  // The slot holds the pointer to the attached object, so the object must be freed before the slot
  // is cleared.
  if (v->attached) dlist_free_object(v->attached);
  *v = vehicle_slot{};
}

int actor_surprise_shown() { return g_surprise; }
void actor_surprise_clear() { g_surprise = 0; }
void actor_surprise_set() { g_surprise = 1; }

// Names -----------------------------------------------------------------------------------------

namespace {
// These name lists are indexed by the numeric value, so their order must follow the constants.
constexpr const char *kCategoryNames[] = {"er", "ep", "eo", "pr", "po", "nr", "no", "gr",
                                          "go", "i ", "ef", "ap", "o ", "off", "on"};
constexpr const char *kStateNames[] = {"INIT", "WAIT", "MAIN", "DEAD", "DELETE"};
constexpr const char *kDeleteNames[] = {"NORMAL", "NOW", "NEXT", "NOTDEL", "NEXT_ARR", "MOVE_LAST"};
// The visible names are padded to eight characters, which keeps the value after them in a fixed
// overlay column.
constexpr const char *kWaitNames[] = {"TIMER   ", "FRAME   ", "DIST    ", "DIED    ",
                                      "FLAG    ", "FLAGALL ", "WTIMER  ", "WDIED   ",
                                      "WFLAG   ", "WFLAGALL", "WRAND   ", "",
                                      ""};
// The bound comes from the array itself, so adding a name needs no other change. A negative or too
// large number gives "?", which lets the debug text and traces print bad values.
template <size_t N> const char *name_of(const char *const (&t)[N], int i) {
  return i >= 0 && static_cast<size_t>(i) < N ? t[i] : "?";
}
}  // namespace

const char *actor_category_name(int c) { return name_of(kCategoryNames, c); }
const char *actor_state_name(int s) { return name_of(kStateNames, s); }
const char *actor_delete_cond_name(int c) { return name_of(kDeleteNames, c); }
const char *actor_wait_type_name(int t) { return name_of(kWaitNames, t); }
