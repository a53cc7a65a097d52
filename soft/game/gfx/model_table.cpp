// The model tables and the background loader: the request ring under "MDL LOAD", the loader's
// steps, loading and unloading packs as stacks, and the accessors the draws use.
//
// Each request carries an internal ticket that completes once (loaded or failed); the loader is
// the only writer of the tables, except while the main thread holds it between steps.
#include "gfx/model_table.h"

#include "core/fatal.h"
#include "core/log.h"
#include "core/main_loop.h"
#include "core/sema.h"
#include "core/thread_table.h"
#include "gfx/model_local.h"
#include "platform/d3dx/texture.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Moves packs in and out of one shared set of tables in the background while the main thread draws
// from them. Requests pass through a ring to mdl_loader_step, which does one small piece of work
// per call under g_step_lock, so that a hold can come in between. Packs sit in rows like a stack:
// a load takes the first free row and starts at the current counters, an unload frees a row and
// those above it. The visible table and g_hide_floor decide which packs the draws can reach.
// Buffers given up are retired first and released by mdl_release_retired.
mdl_tables g_tables;

enum loader_mode : int { lm_idle, lm_loading, lm_unloading };
enum ticket_status : uint32_t { ts_pending, ts_done, ts_failed };
enum request_kind : uint32_t { rk_load, rk_unload };

constexpr int ring_words = 64;
constexpr int ticket_slots = 64;

// The ring and its tickets (under the lock).
uint32_t g_ring[ring_words];
uint32_t g_ring_ticket[ring_words / 2];
uint8_t g_write, g_read;
named_sema g_lock_record;
named_sema *g_lock;
std::mutex g_lock_create;

std::atomic<uint32_t> g_next_ticket{1};
// Each word is the ticket number shifted left by 2 with the status in the low bits: ticket 5 reads
// 20 while pending, 21 when done, 22 when failed. Ticket 69 falls in the same slot (69 % 64 = 5)
// and replaces it.
std::atomic<uint32_t> g_ticket_state[ticket_slots];
std::atomic<uint32_t> g_last_load{0};

// Loader state (loader thread, or the main thread while it holds the loader).
struct load_job {
  int pack = -1;
  const char *name = nullptr;
  int row = -1;
  int step = 0;
  uint32_t ticket = 0;
};
int g_mode = lm_idle;
int g_arg = -1;
uint32_t g_arg_ticket = 0;
load_job g_job;
std::atomic<int> g_busy{0};

std::mutex g_step_lock;  // held by the loader during a step, by the main thread during a hold
int g_hold_depth;        // main thread only

// Rows at or above the floor are hidden from the draws while an unload is on its way.
std::atomic<int> g_hide_floor{mdl_max_packs};
std::atomic<int> g_pending_unloads{0};

// Boot packs.
int g_boot_index = 4;
uint32_t g_boot_ticket;

// Buffers and textures let go of by the loader. A draw queued before an unload still holds raw
// pointers into the pack's slots (the 2D queue is drawn in the next frame), so the main loop
// releases them once that frame is drawn.
std::mutex g_retired_lock;
std::vector<d3d_resource *> g_retired[gfx_max_screens];

void retire(int screen, d3d_resource *r) {
  std::lock_guard<std::mutex> l(g_retired_lock);
  g_retired[screen].push_back(r);
}

void lock_ring() {
  mdl_create_load_lock();
  sema_wait(g_lock, kWaitInfinite);
}
void unlock_ring() { sema_release(g_lock, 1, nullptr); }

uint32_t new_ticket() {
  const uint32_t t = g_next_ticket.fetch_add(1, std::memory_order_relaxed);
  // Pending must be stored before the ticket goes into the ring. Stored later, it could overwrite
  // the loader's result and leave a waiter looping.
  g_ticket_state[t % ticket_slots].store(t << 2 | ts_pending, std::memory_order_release);
  return t;
}

void complete(uint32_t t, ticket_status s) {
  // Ticket 0 means that nobody waits; unload requests are pushed with it.
  if (t) g_ticket_state[t % ticket_slots].store(t << 2 | s, std::memory_order_release);
}

// Pending, done or failed; a ticket overwritten by a much later one counts as done.
uint32_t ticket_state(uint32_t t) {
  const uint32_t v = g_ticket_state[t % ticket_slots].load(std::memory_order_acquire);
  return (v >> 2) == (t & 0x3FFFFFFF) ? (v & 3) : static_cast<uint32_t>(ts_done);
}

// Appends a request; false when the ring is full.
bool push(uint32_t kind, uint32_t arg, uint32_t ticket) {
  lock_ring();
  // A request takes two words, so both indices stay even and wrap from 62 to 0. One pair is left
  // unused, since a completely filled ring would have g_write == g_read and look empty; that makes
  // 31 requests at most.
  const bool full = static_cast<uint8_t>((g_write + 2) % ring_words) == g_read;
  if (!full) {
    g_ring_ticket[g_write / 2] = ticket;
    g_ring[g_write] = kind;
    g_ring[(g_write + 1) % ring_words] = arg;
    g_write = static_cast<uint8_t>((g_write + 2) % ring_words);
  }
  unlock_ring();
  return !full;
}

bool pop(uint32_t *kind, uint32_t *arg, uint32_t *ticket) {
  lock_ring();
  const bool any = g_read != g_write;
  if (any) {
    *ticket = g_ring_ticket[g_read / 2];
    *kind = g_ring[g_read];
    *arg = g_ring[(g_read + 1) % ring_words];
    g_read = static_cast<uint8_t>((g_read + 2) % ring_words);
  }
  unlock_ring();
  return any;
}

int peek_kind() {
  lock_ring();
  const int k = g_read != g_write ? static_cast<int>(g_ring[g_read]) : -1;
  unlock_ring();
  return k;
}

// Pass a pack index of 0 or more: -1 would match the first free row.
int row_of(int pack) {
  for (int i = 0; i < mdl_max_packs; i++)
    if (g_tables.rows[i].pack.load(std::memory_order_relaxed) == pack) return i;
  return -1;
}

// Frees rows b..255 and every slot from `counters` up; the counters become `counters`.
void free_from(int b, const int32_t counters[mc_count]) {
  mdl_tables &t = g_tables;
  std::memcpy(t.counters, counters, sizeof t.counters);
  mdl_release_slots(-1, counters[mc_models], counters[mc_textures], true);
  for (int i = std::max(b, 0); i < mdl_max_packs; i++) {
    mdl_row &r = t.rows[i];
    const int p = r.pack.load(std::memory_order_relaxed);
    if (p >= 0 && p < mdl_max_packs) {
      t.visible[p].store(-1, std::memory_order_release);
      t.packs[p] = mdl_pack_info{0, 0, 0, 0, -1, 0};
    }
    std::memcpy(r.start, counters, sizeof r.start);
    std::memset(r.used, 0, sizeof r.used);
    r.pack.store(-1, std::memory_order_release);
  }
}

// The current job's claimed row goes (a failed or abandoned load).
void drop_job(ticket_status s) {
  // A row of -1 means that the job never got past step 0 and owns nothing in the tables. Otherwise
  // the row's start equals the present counters, as these only advance in step 2, so freeing from
  // there drops just what the partial load put in.
  if (g_job.row >= 0) {
    int32_t starts[mc_count];
    std::memcpy(starts, g_tables.rows[g_job.row].start, sizeof starts);
    free_from(g_job.row, starts);
  }
  complete(g_job.ticket, s);
  g_job = load_job{};
  mdl_reader_reset();
}

// Frees the pack's own row and every row above it, but never a row below the resident mark. With a
// mark of 3 and packs in rows 3, 4 and 5, unloading the one in row 4 frees rows 4 and 5 and sets
// the counters back to the start of row 4. A negative pack, or one without a row, frees everything
// from the mark up.
void unload_after(int pack) {
  mdl_tables &t = g_tables;
  int b = pack >= 0 ? row_of(pack) : -1;
  if (b < 0) b = t.mark_rows - 1;
  if (b < t.mark_rows) {
    b = t.mark_rows;
    free_from(b, t.mark);
  } else {
    int32_t starts[mc_count];
    std::memcpy(starts, t.rows[b].start, sizeof starts);
    free_from(b, starts);
  }
}

void unload_processed() {
  // The floor goes back up only with the last outstanding unload, since a lower floor may belong
  // to a request that is still in the ring.
  if (g_pending_unloads.fetch_sub(1, std::memory_order_acq_rel) == 1)
    g_hide_floor.store(mdl_max_packs, std::memory_order_release);
}

// Load step: 1 done, 0 not yet, -1 failed.
int load_step() {
  mdl_tables &t = g_tables;
  load_job &j = g_job;
  switch (j.step) {
    case 0: {
      if (row_of(j.pack) >= 0) return 1;
      int free_row = -1;
      for (int i = 0; i < mdl_max_packs; i++)
        if (t.rows[i].pack.load(std::memory_order_relaxed) < 0) {
          free_row = i;
          break;
        }
      // The job stays current while it waits, so loads behind it wait too; an unload at the head
      // of the ring cancels it.
      if (free_row < 0) return 0;  // every row in use: wait
      mdl_row &r = t.rows[free_row];
      std::memcpy(r.start, t.counters, sizeof r.start);
      std::memset(r.used, 0, sizeof r.used);
      t.packs[j.pack] = mdl_pack_info{0, 0, 0, 0, -1, 0};
      r.pack.store(j.pack, std::memory_order_release);
      j.row = free_row;
      mdl_reader_reset();
      j.step = 1;
      return 0;
    }
    case 1: {
      const int r = mdl_read_pack_step(j.name, j.row);
      if (r < 0) return -1;
      if (r == 1) j.step = 2;
      return 0;
    }
    case 2: {
      mdl_row &r = t.rows[j.row];
      // The counters move only now, when the whole pack is in. With 120 models before it and 15 of
      // its own, the next pack starts at model 135.
      for (int c = 0; c < mc_count; c++) t.counters[c] = r.start[c] + r.used[c];
      mdl_pack_info &p = t.packs[j.pack];
      p.first_model = r.start[mc_models];
      p.model_count = r.used[mc_models];
      p.first_texture = r.start[mc_textures];
      p.texture_count = r.used[mc_textures];
      p.loaded_row = j.row;
      // Publishing comes last: the release store pairs with the acquire load in drawable(), so a
      // thread that sees the row also sees the pack info and the models written before it.
      t.visible[j.pack].store(j.row, std::memory_order_release);
      sys_log("model: pack %s loaded in row %d (%d models, %d textures)\n", j.name, j.row, p.model_count,
              p.texture_count);
      j.step = 3;
      return 1;
    }
    default:
      return 1;
  }
}

bool drawable(int pack) {
  if (pack < 0 || pack >= mdl_max_packs) return false;
  const int row = g_tables.visible[pack].load(std::memory_order_acquire);
  return row >= 0 && row < g_hide_floor.load(std::memory_order_acquire);
}

}  // namespace

mdl_tables &mdl_tab() { return g_tables; }

int mdl_screen_count() {
  const display_record *d = gfx_get_display();
  return std::clamp<int>(d->screens, 0, gfx_max_screens);
}

d3d_device *mdl_screen_device(int screen) {
  if (screen < 0 || screen >= mdl_screen_count()) return nullptr;
  return gfx_get_display()->screen[screen].device;
}

// Builds the buffer from the vertex bytes kept in memory, which is what allows a rebuild after a
// device reset. Returns 1 when created, 0 when there is no device or nothing kept, -1 after a
// fatal halt.
int mdl_create_vertex_buffer(int screen, int record) {
  mdl_tables &t = g_tables;
  d3d_device *dev = mdl_screen_device(screen);
  const std::vector<uint8_t> &bytes = t.kept_vertices[record];
  if (!dev || bytes.empty()) return 0;
  const model_record &m = t.models[record];
  d3d_vertex_buffer *vb = nullptr;
  const uint32_t len = static_cast<uint32_t>(bytes.size());
  if (dev->create_vertex_buffer(len, d3d_usage_writeonly, m.vertex_format, d3d_pool_default, &vb) != d3d_ok || !vb) {
    sys_log("model: vertex buffer of %u bytes not created\n", len);
    fatal_halt(5, 1020, m.vertex_stride == 52 ? 0 : m.vertex_stride == 60 ? 1 : 2);
    return -1;
  }
  void *p = nullptr;
  if (vb->lock(0, len, &p, 0) == d3d_ok && p) {
    std::memcpy(p, bytes.data(), len);
    vb->unlock();
  }
  // The old buffer is retired, not released, because a queued draw may still point to it.
  if (t.vb[screen][record]) retire(screen, t.vb[screen][record]);
  t.vb[screen][record] = vb;
  return 1;
}

// Same results as mdl_create_vertex_buffer, except that the errors listed below count as 0: they
// are logged once and the game goes on without the texture. Any other error halts.
int mdl_create_texture(int screen, int slot) {
  mdl_tables &t = g_tables;
  d3d_device *dev = mdl_screen_device(screen);
  const mdl_kept_texture &k = t.kept_textures[slot];
  if (!dev || !k.wanted) return 0;
  d3d_texture *tex = nullptr;
  const int32_t r = d3dx_create_texture_from_memory(dev, k.image.data(), k.image.size(), d3dx_default, d3dx_default,
                                                    k.levels, 0, k.format, k.pool, d3dx_default, d3dx_default,
                                                    0xFF000000u, nullptr, &tex);
  if (r != d3d_ok || !tex) {
    constexpr int32_t out_of_memory = static_cast<int32_t>(0x8007000E);
    if (r == d3d_err_not_available || r == out_of_memory || r == d3d_err_out_of_video_memory ||
        r == d3d_err_invalid_call || r == d3d_err_invalid_data) {
      mdl_log_once("texture creation", "model: a texture was not created (%s); its slot stays empty",
                   d3d_result_name(r));
      return 0;
    }
    sys_log("model: texture creation failed: %s\n", d3d_result_name(r));
    fatal_halt(5, 1020, 3);
    return -1;
  }
  if (t.tex[screen][slot]) retire(screen, t.tex[screen][slot]);
  t.tex[screen][slot] = tex;
  return 1;
}

// A negative screen means all of them. `forget` also drops the kept vertices and images, after
// which nothing can be rebuilt; these copies are shared by the screens, so use it only together
// with screen -1.
void mdl_release_slots(int screen, int first_model, int first_texture, bool forget) {
  mdl_tables &t = g_tables;
  for (int s = 0; s < gfx_max_screens; s++) {
    if (screen >= 0 && s != screen) continue;
    for (int i = std::max(first_model, 0); i < mdl_slots; i++)
      if (t.vb[s][i]) retire(s, t.vb[s][i]), t.vb[s][i] = nullptr;
    for (int i = std::max(first_texture, 0); i < mdl_slots; i++)
      if (t.tex[s][i]) retire(s, t.tex[s][i]), t.tex[s][i] = nullptr;
  }
  if (!forget) return;
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  for (int i = std::max(first_model, 0); i < mdl_slots; i++) std::vector<uint8_t>().swap(t.kept_vertices[i]);
  for (int i = std::max(first_texture, 0); i < mdl_slots; i++) t.kept_textures[i] = mdl_kept_texture{};
}

// May be called any number of times. lock_ring() does so on each use, so the ring works whichever
// thread comes first, and the mutex keeps two threads from creating two semaphores.
void mdl_create_load_lock() {
  std::lock_guard<std::mutex> l(g_lock_create);
  if (!g_lock) g_lock = sema_create(1, 1, "MDL LOAD", &g_lock_record);
}

void mdl_destroy_load_lock() {
  std::lock_guard<std::mutex> l(g_lock_create);
  if (g_lock) sema_destroy(g_lock);
  g_lock = nullptr;
}

// Requests still queued complete as failed.
void mdl_reset_queue() {
  uint32_t kind, arg, ticket;
  while (pop(&kind, &arg, &ticket)) {
    complete(ticket, ts_failed);
    if (kind == rk_unload) unload_processed();
  }
  lock_ring();
  g_write = g_read = 0;
  unlock_ring();
  g_mode = lm_idle;
  g_busy.store(0, std::memory_order_release);
}

void mdl_init_tables() {
  if (gfx_get_current_screen() != 0 || g_hold_depth > 0) return;
  mdl_loader_hold();
  if (g_mode == lm_loading) drop_job(ts_failed);
  // This unload has left the ring but was not carried out, so mdl_reset_queue cannot count it off.
  if (g_mode == lm_unloading) unload_processed();
  mdl_reset_queue();
  mdl_tables &t = g_tables;
  mdl_release_slots(-1, 0, 0, true);
  for (int i = 0; i < mdl_max_packs; i++) {
    t.packs[i] = mdl_pack_info{0, 0, 0, 0, -1, 0};
    t.visible[i].store(-1, std::memory_order_release);
    t.rows[i].pack.store(-1, std::memory_order_release);
    std::memset(t.rows[i].start, 0, sizeof t.rows[i].start);
    std::memset(t.rows[i].used, 0, sizeof t.rows[i].used);
  }
  std::memset(t.counters, 0, sizeof t.counters);
  std::memset(t.mark, 0, sizeof t.mark);
  t.mark_rows = 0;
  g_job = load_job{};
  g_boot_index = 4;
  mdl_loader_resume();
}

void mdl_release_textures() {
  mdl_loader_hold();
  // The device lets go of what the draws left bound, so that nothing of the pool stays alive.
  if (d3d_device *d = mdl_screen_device(gfx_get_current_screen())) {
    d->set_stream_source(0, nullptr, 0);
    for (uint32_t s = 0; s < d3d_max_stages; s++) d->set_texture(s, nullptr);
  }
  // The kept bytes stay, so mdl_rebuild_loaded_packs can create everything again.
  mdl_release_slots(gfx_get_current_screen(), 0, 0, false);
  mdl_release_retired(gfx_get_current_screen());  // the device is reset or goes: nothing may stay
  mdl_loader_resume();
}

void mdl_release_retired(int screen) {
  std::vector<d3d_resource *> list;
  for (int s = 0; s < gfx_max_screens; s++) {
    if (screen >= 0 && s != screen) continue;
    {
      std::lock_guard<std::mutex> l(g_retired_lock);
      // The list is taken under the lock and released outside it, so the loader is not held up in
      // retire(). It has to be empty before the next swap, or pointers already released would go
      // back into the next screen's list.
      list.swap(g_retired[s]);
    }
    for (d3d_resource *r : list) r->release();
    list.clear();
  }
}

void mdl_rebuild_loaded_packs() {
  mdl_loader_hold();
  const int s = gfx_get_current_screen();
  for (int i = 0; i < mdl_slots; i++) {
    // -1 comes after a fatal halt, so going on is pointless; slots with nothing kept give 0 and
    // are passed over.
    if (i < mdl_max_models && mdl_create_vertex_buffer(s, i) < 0) break;
    if (mdl_create_texture(s, i) < 0) break;
  }
  mdl_loader_resume();
}

// Holds nest, and only the outermost one takes the lock, as std::mutex cannot be locked twice by
// one thread. Do not wait for a load during a hold: the loader cannot step, so the ticket would
// stay pending.
void mdl_loader_hold() {
  if (g_hold_depth++ == 0) g_step_lock.lock();
}

void mdl_loader_resume() {
  if (g_hold_depth > 0 && --g_hold_depth == 0) g_step_lock.unlock();
}

// Even a refused request gets a ticket, which fails at once, so callers see a result in every
// case: a bad index, a full ring or a real load.
static uint32_t request_load(int pack) {
  const uint32_t t = new_ticket();
  g_last_load.store(t, std::memory_order_release);
  if (pack < 0 || pack >= mdl_max_packs || pack >= mdl_get_pack_count() || !push(rk_load, static_cast<uint32_t>(pack), t))
    complete(t, ts_failed);
  return t;
}

void mdl_request_load(int pack) { request_load(pack); }

void mdl_request_unload(int pack) {
  // Hide what the loader will free before it can free it.
  const int row = pack >= 0 && pack < mdl_max_packs ? g_tables.visible[pack].load(std::memory_order_acquire) : -1;
  // The same row that unload_after will cut at: a pack that is not visible gives -1 and so the
  // mark.
  const int floor = std::max(row, g_tables.mark_rows);
  g_pending_unloads.fetch_add(1, std::memory_order_acq_rel);
  int cur = g_hide_floor.load(std::memory_order_acquire);
  // The floor only ever goes down here. With unloads at rows 6 and then 5 it ends at 5; in the
  // opposite order the second one leaves it alone. A failed exchange reloads `cur`.
  while (floor < cur && !g_hide_floor.compare_exchange_weak(cur, floor, std::memory_order_acq_rel)) {
  }
  if (!push(rk_unload, static_cast<uint32_t>(pack), 0)) {
    sys_log("model: the load queue is full; unload of pack %d dropped\n", pack);
    unload_processed();
  }
}

// Looks at the newest request only. Requests are served in order, so earlier loads are normally
// finished too, but a refused request completes at once while older ones may still be running.
int mdl_is_load_done() {
  const uint32_t t = g_last_load.load(std::memory_order_acquire);
  return t == 0 || ticket_state(t) != ts_pending;
}

int mdl_is_queue_empty() {
  lock_ring();
  const bool empty = g_read == g_write;
  unlock_ring();
  return empty;
}

// Needs the loader to be running on another thread. An exit request ends the wait with 0 though
// the load may still go on.
int mdl_load_pack_wait(int pack) {
  const uint32_t t = request_load(pack);
  while (ticket_state(t) == ts_pending) {
    if (sys_get_exit_request()) return 0;
    std::this_thread::yield();
  }
  return ticket_state(t) == ts_done;
}

void mdl_start_boot_packs() {
  g_boot_index = 0;
  g_boot_ticket = 0;
}

// Call repeatedly until it gives 1. One pack is requested at a time, and g_boot_ticket is 0
// between requests. A failed pack is passed over like a loaded one, and a name that is not found
// is logged and skipped, so neither stops the boot.
int mdl_load_boot_packs_step() {
  int count = 0;
  const char *const *names = mdl_get_boot_pack_list(&count);
  while (g_boot_index < count) {
    if (g_boot_ticket) {
      if (ticket_state(g_boot_ticket) == ts_pending) return 0;
      g_boot_ticket = 0;
      g_boot_index++;
      continue;
    }
    const int pack = mdl_find_pack(names[g_boot_index]);
    if (pack < 0) {
      sys_log("model: boot pack %s is not in the pack list\n", names[g_boot_index]);
      mdl_bad_file("packlist.bin", "boot pack");
      g_boot_index++;
      continue;
    }
    g_boot_ticket = request_load(pack);
  }
  return 1;
}

// Rows below the mark survive every unload. Call it with no load in progress: a claimed row is
// already counted, while the counters do not include its contents yet.
void mdl_set_resident_mark() {
  mdl_loader_hold();
  g_tables.mark_rows = mdl_count_loaded_packs();
  std::memcpy(g_tables.mark, g_tables.counters, sizeof g_tables.mark);
  mdl_loader_resume();
}

// A free or invalid row becomes pack -1, which unloads everything above the mark.
void mdl_unload_from_row(int row) {
  const int pack = row >= 0 && row < mdl_max_packs ? g_tables.rows[row].pack.load(std::memory_order_acquire) : -1;
  mdl_request_unload(pack);
}

// Row 0 is either below the mark, so the cut moves up to the mark, or there are no resident rows
// and everything goes.
void mdl_unload_nonresident() { mdl_unload_from_row(0); }

int mdl_count_loaded_packs() {
  // Stops at the first free row, which works because rows fill from the bottom and are freed from
  // the top.
  int n = 0;
  while (n < mdl_max_packs && g_tables.rows[n].pack.load(std::memory_order_acquire) >= 0) n++;
  return n;
}

int mdl_loader_busy() { return g_busy.load(std::memory_order_acquire); }

void mdl_loader_step() {
  std::lock_guard<std::mutex> l(g_step_lock);
  uint32_t kind, arg, ticket;
  switch (g_mode) {
    case lm_idle:
      if (!pop(&kind, &arg, &ticket)) {
        // Busy is cleared only here, when the ring is found empty, so the thread runs through a
        // series of requests without its longer sleep.
        g_busy.store(0, std::memory_order_release);
        return;
      }
      g_busy.store(1, std::memory_order_release);
      if (kind == rk_load) {
        g_job = load_job{};
        g_job.pack = static_cast<int>(arg);
        g_job.name = mdl_get_pack_name(g_job.pack);
        g_job.ticket = ticket;
        if (!g_job.name) {
          complete(ticket, ts_failed);
          return;
        }
        g_mode = lm_loading;
      } else if (kind == rk_unload) {
        g_arg = static_cast<int>(arg);
        g_arg_ticket = ticket;
        g_mode = lm_unloading;
      } else {
        complete(ticket, ts_failed);
      }
      return;
    case lm_loading: {
      // Only the head of the ring is looked at: with another load queued in front of the unload,
      // the current job runs to its end. Peeking and popping separately still gives the same
      // request, because requests are taken out only under the step lock once the loader runs.
      if (peek_kind() == rk_unload && pop(&kind, &arg, &ticket)) {
        drop_job(ts_failed);  // cancelled by the unload behind it
        g_arg = static_cast<int>(arg);
        g_mode = lm_unloading;
        return;
      }
      const int r = load_step();
      if (r == 0) return;
      if (r < 0) {
        drop_job(ts_failed);
      } else {
        complete(g_job.ticket, ts_done);
        g_job = load_job{};
      }
      g_mode = lm_idle;
      return;
    }
    case lm_unloading:
      unload_after(g_arg);
      // Must follow the freeing. If the floor rose first, the draws could reach a pack whose slots
      // are being released.
      unload_processed();
      g_mode = lm_idle;
      return;
    default:
      sys_log("model: bad loader mode %d\n", g_mode);
      g_mode = lm_idle;
      return;
  }
}

int mdl_loader_thread(worker_thread *self) {
  mdl_create_load_lock();
  mdl_reset_queue();
  while (!sys_get_exit_request() && !(self && self->stop_request.load())) {
    mdl_loader_step();
    thread_sleep(self, mdl_loader_busy() ? 0 : 28);
  }
  if (self) thread_mark_finished(self);
  return 0;
}

// Accessors.

int mdl_handle_pack(model_handle h) { return static_cast<int>(h >> 24); }

// The top byte of a handle is the pack, the low 24 bits the model within it. 0x05000003 is model 3
// of pack 5; if that pack's first model is 120, the result is record 123. The pointer leads into
// the table and holds only until the pack is unloaded.
const model_record *mdl_get_model(model_handle h) {
  if (h == mdl_no_model) return nullptr;
  const int p = mdl_handle_pack(h);
  if (!drawable(p)) return nullptr;
  const mdl_pack_info &info = g_tables.packs[p];
  const uint32_t id = h & 0xFFFFFF;
  if (id >= static_cast<uint32_t>(info.model_count)) return nullptr;
  return &g_tables.models[info.first_model + static_cast<int>(id)];
}

const model_record *mdl_get_model_bounds(model_handle h, float *radius_sq, float *radius) {
  const model_record *m = mdl_get_model(h);
  if (m) {
    if (radius_sq) *radius_sq = m->radius_sq;
    if (radius) *radius = m->radius;
  }
  return m;
}

uint32_t mdl_get_model_flags(model_handle h) {
  const model_record *m = mdl_get_model(h);
  return m ? m->flags() : 0;
}

// Handles have the same layout as for models, but the low bits count the pack's textures. The slot
// is the same on every screen, so the second argument is not used.
int mdl_get_texture_slot(model_handle h, int) {
  if (h == mdl_no_model) return -1;
  const int p = mdl_handle_pack(h);
  if (!drawable(p)) return -1;
  const mdl_pack_info &info = g_tables.packs[p];
  const uint32_t id = h & 0xFFFFFF;
  if (id >= static_cast<uint32_t>(info.texture_count)) return -1;
  return info.first_texture + static_cast<int>(id);
}

d3d_texture *mdl_get_texture(model_handle h, int screen) {
  const int slot = mdl_get_texture_slot(h, screen);
  if (slot < 0 || screen < 0 || screen >= gfx_max_screens) return nullptr;
  // Can be null even for a valid slot, when the texture could not be created.
  return g_tables.tex[screen][slot];
}

// A row claimed by a running load already gives its pack here, before the pack can be drawn.
int mdl_get_loaded_pack_id(int row) {
  if (row < 0 || row >= mdl_max_packs) return -1;
  return g_tables.rows[row].pack.load(std::memory_order_acquire);
}

int mdl_get_pack_row(int pack) { return drawable(pack) ? g_tables.visible[pack].load(std::memory_order_acquire) : -1; }

// Does not check that the pack can be drawn: one that is not loaded has loaded_row -1, and one
// waiting to be unloaded still shows its old values.
const mdl_pack_info *mdl_get_loaded_pack(int pack) {
  return pack >= 0 && pack < mdl_max_packs ? &g_tables.packs[pack] : nullptr;
}

int mdl_get_pack_tex_bytes(int pack) { return drawable(pack) ? g_tables.packs[pack].texture_bytes : 0; }

const uint8_t *mdl_get_pack_data(int pack) {
  const int row = mdl_get_pack_row(pack);
  if (row < 0 || g_tables.rows[row].used[mc_hit] == 0) return nullptr;
  return &g_tables.hit[g_tables.rows[row].start[mc_hit]];
}

int mdl_get_pack_data_size(int pack) {
  const int row = mdl_get_pack_row(pack);
  return row < 0 ? 0 : g_tables.rows[row].used[mc_hit];
}

// A load in progress is not included until its last step.
void mdl_get_counters(int32_t out[6]) { std::memcpy(out, g_tables.counters, sizeof g_tables.counters); }
