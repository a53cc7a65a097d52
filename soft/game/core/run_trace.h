// Traces of a whole run, read by the run scripts and the whole-game bench: each frame's work by
// task, the pools and the heap at each entry to the game's first top state, the boss parts'
// screen points, card operation results and online statuses. "MAIN LOOP" only.
#pragma once
#include <cstddef>
#include <cstdint>

struct vec3;

// HB_TRACE_FRAMES=1: "FRAME f=<frame> work=<us> <task>=<us> ..." once a frame, the pacing wait
// left out; the task times are the last pass's (task_last_times).
int trace_frames_on();
void trace_frame_work(uint32_t frame, int64_t work_ticks);
// HB_TRACE_FRAMES=1: "MEMORY peak <kB> kB", the process's peak resident size (at the loop's end).
void trace_memory_peak();

// Objects in use in each fixed pool, and the heap.
struct pool_counts {
  int objects;        // display objects
  int ext[3];         // object_ext work blocks of the three sizes
  int particles;
  int models;         // model objects
  int actors;
  int projectiles;
  int files;          // open-file table slots not free
  int threads;        // thread table slots live
  int semas;          // named semaphores alive
  int string_textures;
  size_t arena;       // load arena bytes used
  uint64_t heap;      // C heap in use, bytes
};
pool_counts trace_read_pools();
void trace_format_pools(const pool_counts &c, char *out, size_t size);  // "objects=.. heap=.."
// HB_TRACE_FLOW=1: "POOLS f=<frame> objects=.. ext=a,b,c particles=.. models=.. actors=..
// projectiles=.. files=.. threads=.. semas=.. strtex=.. arena=.. heap=..".
void trace_pools();

// HB_TRACE_STAGE=1: "stage: BOSS part <part> hp <hp> at <x> <y> <seen>": a boss part's marker
// point through camera 0 (x over both screens, 0..1280; seen 0 behind the camera, 1 on the screens,
// 2 off them); "stage: BOSS <what> <label> hp <hp>" for the gauge's events.
void trace_boss_part(int part, int hit_points, const vec3 *world);
void trace_boss_event(const char *what, const char *label, int hit_points);

// HB_TRACE_FLOW=1: "CARD slot <s> <op> <result>" when a card operation ends; "ONLINE <what> <v>"
// when an online status changes (what: a literal naming the status).
void trace_card(int slot, const char *op, int result);
void trace_online(const char *what, int value);
