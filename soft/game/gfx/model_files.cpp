// The pack list and the name lists: the index "MODELNAME" builds once, and the look-ups on it.
// Every file is checked before use; a bad one raises 5-1020-0004 naming it and leaves its part of
// the index empty.
#include "gfx/model_files.h"

#include "core/fatal.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/thread_table.h"
#include "gfx/model_local.h"
#include "gfx/text.h"
#include "platform/os/clock.h"
#include "platform/os/drives.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

namespace {

// Builds a global index from the pack list and the name lists of its packs, then answers look-ups
// by pack name, pack index, model name, id or hash. The build goes in steps: the pack list first,
// then one pack per step, on a worker thread or, when none can be created, inside the start call.
// Names are pointers into the file bytes that the index keeps, so they last only until the index
// is emptied. The look-ups take no lock and do not test the ready flag, so callers have to wait
// for it first.
struct list_entry {
  uint32_t hash;
  int32_t id;
  const char *name;
};

// The names in `entries` point into `bytes`, so the two must live and be replaced together.
// `present` tells a list that was read but has no entries from one that was not read.
struct name_list {
  bool present = false;
  int16_t step = 0, position = 0;
  std::vector<uint8_t> bytes;
  std::vector<list_entry> entries;
};

// The names point into the index's `packlist` bytes; a file the pack does not have stays null.
struct pack_entry {
  const char *name = nullptr;
  const char *texture_file = nullptr, *model_file = nullptr, *further = nullptr, *extra_file = nullptr;
  uint32_t hash = 0;
  name_list textures, models;
};

struct name_index {
  std::vector<uint8_t> packlist;
  std::vector<pack_entry> packs;
  // 0 while the pack list is still to be read; after that, step k + 1 means that pack k is next.
  int step = 0;
};

name_index g_index;
// Stored with release after the last write to the index and loaded with acquire, so a thread that
// sees 1 also sees the finished index.
std::atomic<int> g_ready{0};
// Set from before the thread is created until the build has ended; mdl_init_name_index waits on it
// before it empties the index.
std::atomic<int> g_building{0};

// A NUL-terminated name at `offset` inside the file, or null.
const char *name_at(const std::vector<uint8_t> &file, uint32_t offset) {
  if (offset >= file.size()) return nullptr;
  // The search stops at the end of the file, so a name without its terminator gives null instead
  // of a string that runs on past the buffer.
  const void *end = std::memchr(file.data() + offset, 0, file.size() - offset);
  return end ? reinterpret_cast<const char *>(file.data() + offset) : nullptr;
}

bool read_file(const std::string &host, std::vector<uint8_t> &out, size_t limit) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(host, ec)) return false;
  const auto size = std::filesystem::file_size(host, ec);
  if (ec || size > limit) return false;
  out.resize(size);
  // The count is compared with the size taken above, so a file that grew or shrank in between is
  // refused.
  const long got = mdl_read_whole_file(host.c_str(), out.data(), out.size());
  return got == static_cast<long>(size);
}

// The ".lst" name of a file: its last three characters replaced.
std::string list_name(const char *file) {
  std::string s = file;
  // The length stays the same: "abc.bin" becomes "abc.lst". A name shorter than three characters
  // is left as it is.
  if (s.size() >= 3) s.replace(s.size() - 3, 3, "lst");
  return s;
}

// Reads and checks one name list; false after raising the error.
bool load_list(const char *file, name_list &list) {
  const std::string name = list_name(file);
  // Emptied first, so `present` stays false on every failing path below.
  list = name_list{};
  if (!read_file(mdl_data_path("model", name.c_str()), list.bytes, 1u << 24))
    return mdl_bad_file(name.c_str(), "file missing or too large"), false;
  const auto &b = list.bytes;
  if (b.size() < 20) return mdl_bad_file(name.c_str(), "header"), false;
  const int32_t count = static_cast<int32_t>(mdl_u32(&b[4]));
  const int32_t size = static_cast<int32_t>(mdl_u32(&b[8]));
  const uint32_t table = mdl_u32(&b[16]);
  if (size < 20 || static_cast<size_t>(size) > b.size()) return mdl_bad_file(name.c_str(), "size"), false;
  // `table` is compared before the subtraction so that it cannot wrap, and the room is divided
  // rather than the count multiplied so that nothing overflows. A 68-byte file with its table at
  // 20 has 48 bytes left, enough for 4 entries.
  if (count < 0 || count > (1 << 24) || table > b.size() || (b.size() - table) / 12 < static_cast<size_t>(count))
    return mdl_bad_file(name.c_str(), "entry count"), false;
  list.step = static_cast<int16_t>(mdl_u16(&b[12]));
  list.position = static_cast<int16_t>(mdl_u16(&b[14]));
  list.entries.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) {
    const uint8_t *e = &b[table + 12u * static_cast<uint32_t>(i)];
    list_entry &le = list.entries[static_cast<size_t>(i)];
    le.hash = mdl_u32(e);
    le.id = static_cast<int32_t>(mdl_u32(e + 4));
    le.name = name_at(b, mdl_u32(e + 8));
    // Ids are limited to 24 bits because a handle keeps the pack index in the bits above them.
    if (!le.name || le.id < 0 || le.id > 0xFFFFFF) {
      list.entries.clear();
      return mdl_bad_file(name.c_str(), "entry name or id"), false;
    }
  }
  list.present = true;
  return true;
}

bool load_packlist() {
  auto &f = g_index.packlist;
  if (!read_file(mdl_data_path("model", "packlist.bin"), f, 1u << 24))
    return mdl_bad_file("packlist.bin", "file missing or too large"), false;
  if (f.size() < 16) return mdl_bad_file("packlist.bin", "header"), false;
  const uint32_t n = mdl_u32(&f[4]), table = mdl_u32(&f[12]);
  if (mdl_u32(&f[8]) > f.size()) return mdl_bad_file("packlist.bin", "size"), false;
  if (n > mdl_max_packs || table > f.size() || (f.size() - table) / 20 < n)
    return mdl_bad_file("packlist.bin", "pack count"), false;
  // Sized once before the loop, as the loop takes addresses of fields inside the elements.
  g_index.packs.resize(n);
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t *e = &f[table + 20 * i];
    pack_entry &p = g_index.packs[i];
    // The order here is the order of the four offsets in the file entry.
    const char **files[4] = {&p.texture_file, &p.model_file, &p.further, &p.extra_file};
    p.name = name_at(f, mdl_u32(e));
    bool ok = p.name != nullptr;
    for (int k = 0; k < 4 && ok; k++) {
      const uint32_t off = mdl_u32(e + 4 + 4 * k);
      // Offset 0 leaves the field null, which is valid; any other offset must lead to a terminated
      // name, or the whole pack list is dropped.
      if (off) ok = (*files[k] = name_at(f, off)) != nullptr;
    }
    if (!ok) {
      g_index.packs.clear();
      return mdl_bad_file("packlist.bin", "pack name"), false;
    }
    p.hash = text_name_crc32(p.name);
  }
  return true;
}

const pack_entry *pack_at(int index) {
  if (index < 0 || index >= static_cast<int>(g_index.packs.size())) return nullptr;
  return &g_index.packs[static_cast<size_t>(index)];
}

const pack_entry *pack_named(const char *pack) {
  const int i = mdl_find_pack(pack);
  return i < 0 ? nullptr : &g_index.packs[static_cast<size_t>(i)];
}

// Starts at the list's own position and moves by its step, halved each time, so the entries must
// be sorted by hash. With 7 entries, position 3 and step 2, the hash of entry 6 is found by way of
// 3, 5 and 6. Among equal hashes it may return any one of them.
int search(const name_list &list, uint32_t h) {
  const int count = static_cast<int>(list.entries.size());
  int i = list.position, s = list.step;
  for (;;) {
    if (i >= count || i < 0) {
      // Past the end there is no hash to compare, so it steps back by the halved step. With 5
      // entries, position 3 and step 2, entry 4 is reached by way of 3, 5 and 4. An empty list
      // ends here with -1.
      if (s == 0 || i < 0) return -1;
      i -= s;
      s /= 2;
      continue;
    }
    const uint32_t eh = list.entries[static_cast<size_t>(i)].hash;
    if (eh == h) return i;
    if (s == 0) return -1;
    i += h < eh ? -s : s;
    s /= 2;
  }
}

const char *name_by_id(const name_list &list, int id) {
  // The list is sorted by hash, not by id, so this has to be a linear scan.
  for (const list_entry &e : list.entries)
    if (e.id == id) return e.name;
  return nullptr;
}

std::mutex g_once_lock;
std::set<std::string> g_logged;

}  // namespace

std::string mdl_data_path(const char *dir, const char *name) {
  return os_host_path((std::string(sys_get_data_dir()) + "\\" + dir + "\\" + name).c_str());
}

void mdl_log_once(const char *key, const char *format, ...) {
  {
    std::lock_guard<std::mutex> l(g_once_lock);
    // The key alone decides: a second message with the same key is dropped even if its text
    // differs. The lock covers just this insertion, not the formatting.
    if (!g_logged.insert(key).second) return;
  }
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  sys_log("%s\n", text);
}

// Returns -1 so that callers can return the call itself; the bool loaders turn it into false with
// a comma.
int mdl_bad_file(const char *file, const char *field) {
  sys_log("model: invalid file %s: %s\n", file, field);
  fatal_halt(5, 1020, 4);
  return -1;
}

long mdl_get_file_size(const char *path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return -1;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<long>(size);
}

long mdl_read_whole_file(const char *path, void *buffer, size_t capacity) {
  std::FILE *f = std::fopen(path, "rb");
  if (!f) return -1;
  size_t got = std::fread(buffer, 1, capacity, f);
  // One byte more is tried after the read: a file of exactly `capacity` bytes passes, a longer one
  // gives -1 rather than a cut-off copy.
  const bool more = std::fgetc(f) != EOF;
  std::fclose(f);
  return more ? -1 : static_cast<long>(got);
}

void mdl_init_name_index() {
  while (g_building.load(std::memory_order_acquire)) os_sleep_ms(1);
  // Lowered before the index is emptied, and only once no build is running, because the builder
  // writes to the same index.
  g_ready.store(0, std::memory_order_release);
  g_index = name_index{};
  mdl_start_name_index();
}

void mdl_start_name_index() {
  g_building.store(1, std::memory_order_release);
  worker_thread *w = thread_create(mdl_name_index_thread, "MODELNAME", 3);
  if (w) {
    w->start();
    return;
  }
  mdl_name_index_thread(nullptr);  // no free thread slot: build it here
}

int mdl_name_index_thread(worker_thread *self) {
  while (mdl_build_name_index_step() != 1) thread_sleep(self, 0);
  // Ready means that the build has ended, not that every file was good. It is set before
  // `g_building` is cleared, so a waiting mdl_init_name_index cannot have its own reset
  // overwritten by this store.
  g_ready.store(1, std::memory_order_release);
  g_building.store(0, std::memory_order_release);
  if (self) thread_mark_finished(self);
  return 0;
}

// Step 0 reads the pack list; then one pack's two lists per call.
int mdl_build_name_index_step() {
  if (g_index.step == 0) {
    if (!load_packlist()) g_index.packs.clear();
    g_index.step = 1;
    return g_index.packs.empty() ? 1 : 0;
  }
  const size_t k = static_cast<size_t>(g_index.step - 1);
  // Lets further calls after the end return 1 without reading anything.
  if (k >= g_index.packs.size()) return 1;
  pack_entry &p = g_index.packs[k];
  // The result is not needed: a list that fails stays empty and the build goes on with the next
  // one.
  if (p.texture_file) load_list(p.texture_file, p.textures);
  if (p.model_file) load_list(p.model_file, p.models);
  g_index.step++;
  // Returns 1 together with the last pack, so 3 packs take four calls: the pack list, then packs
  // 0, 1 and 2.
  return k + 1 >= g_index.packs.size() ? 1 : 0;
}

int mdl_is_name_index_ready() { return g_ready.load(std::memory_order_acquire); }

int mdl_get_pack_count() { return static_cast<int>(g_index.packs.size()); }

int mdl_find_pack(const char *pack) {
  if (!pack) return -1;
  // The comparison is exact, including case, and the first of several packs with the same name
  // wins.
  for (size_t i = 0; i < g_index.packs.size(); i++)
    if (std::strcmp(g_index.packs[i].name, pack) == 0) return static_cast<int>(i);
  return -1;
}

const char *mdl_get_pack_name(int index) {
  const pack_entry *p = pack_at(index);
  return p ? p->name : nullptr;
}

const char *mdl_get_texture_file_name(const char *pack) {
  const pack_entry *p = pack_named(pack);
  return p ? p->texture_file : nullptr;
}

const char *mdl_get_model_file_name(const char *pack) {
  const pack_entry *p = pack_named(pack);
  return p ? p->model_file : nullptr;
}

const char *mdl_get_extra_file_name(const char *pack) {
  const pack_entry *p = pack_named(pack);
  return p ? p->extra_file : nullptr;
}

// Also 1 for a list that was read and has no entries.
int mdl_has_model_index(const char *pack) {
  const pack_entry *p = pack_named(pack);
  return p && p->models.present;
}

int mdl_count_indexed_models(const char *pack) {
  const pack_entry *p = pack_named(pack);
  return p ? static_cast<int>(p->models.entries.size()) : 0;
}

int mdl_count_pack_models(const char *pack) {
  const pack_entry *p = pack_named(pack);
  return p ? static_cast<int>(p->textures.entries.size()) : 0;
}

const char *mdl_get_model_name(int pack, int id) {
  const pack_entry *p = pack_at(pack);
  return p ? name_by_id(p->textures, id) : nullptr;
}

const char *mdl_get_indexed_model_name(int pack, int id) {
  const pack_entry *p = pack_at(pack);
  return p ? name_by_id(p->models, id) : nullptr;
}

int mdl_find_crc_index(int pack, int kind, uint32_t hash) {
  const pack_entry *p = pack_at(pack);
  if (!p) return -1;
  // Any kind other than 0 selects the texture list.
  return search(kind == 0 ? p->models : p->textures, hash);
}

model_handle mdl_find_model(const char *pack, const char *name) {
  if (pack && name) {
    const uint32_t h = text_name_crc32(name);
    for (size_t k = 0; k < g_index.packs.size(); k++) {
      const pack_entry &p = g_index.packs[k];
      // Goes on after a miss, so a later pack with the same name is searched too.
      if (std::strcmp(p.name, pack) != 0) continue;
      const auto &e = p.models.entries;
      int i = search(p.models, h);
      if (i < 0) continue;
      while (i > 0 && e[static_cast<size_t>(i - 1)].hash == h) i--;
      // The search may land anywhere in a run of equal hashes, so the walk starts at the first of
      // them and the names decide between colliding ones. Id 5 in pack 2 gives the handle
      // 0x02000005.
      for (; i < static_cast<int>(e.size()) && e[static_cast<size_t>(i)].hash == h; i++)
        if (std::strcmp(e[static_cast<size_t>(i)].name, name) == 0)
          return static_cast<uint32_t>(e[static_cast<size_t>(i)].id) | static_cast<uint32_t>(k) << 24;
    }
  }
  return gfx_get_nomodel();
}

model_handle mdl_lookup_model(const char *pack, const char *name) {
  const int k = mdl_find_pack(pack);
  if (k < 0 || !name) return 0;
  // Compares the names directly in table order, without using the hash.
  for (const list_entry &e : g_index.packs[static_cast<size_t>(k)].textures.entries)
    if (std::strcmp(e.name, name) == 0) return static_cast<uint32_t>(e.id) | static_cast<uint32_t>(k) << 24;
  return 0;
}

const char *const *mdl_get_boot_pack_list(int *count) {
  static const char *const japanese[4] = {"CMN", "GCMN", "JGCMN", "FZT"};
  static const char *const other[4] = {"CMN", "GCMN", "UGCMN", "FZT"};
  if (count) *count = 4;
  return cfg_get_language() == 6 ? japanese : other;
}
