// The loader's readers against the kit's writers and hand-damaged bytes, and the step machine on
// files on disk.
#include "core/file_table.h"
#include "core/thread_table.h"
#include "motion_fixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using reader_fn = int (*)(const char *, const uint8_t *, size_t);

void put16(std::vector<uint8_t> &b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

std::string fatal_text() {
  char t[18];
  fatal_last_text(t);
  return t;
}

struct bad_case {
  const char *what;
  reader_fn reader;
  const char *file;
  std::function<std::vector<uint8_t>()> bytes;
  const char *field;
};

std::vector<uint8_t> anime_bytes() { return kit_anime_type_file({rig_type()}); }
std::vector<uint8_t> motion_bytes() { return kit_motion_file(rig_motions()); }
std::vector<uint8_t> model_bytes(std::function<void(kit_model_type &)> edit = nullptr) {
  kit_model_type t = rig_model("RIGMODEL");
  if (edit) edit(t);
  return kit_model_type_file(t);
}
template <class F> std::function<std::vector<uint8_t>()> edited(std::vector<uint8_t> (*make)(), F f) {
  return [make, f] {
    std::vector<uint8_t> b = make();
    f(b);
    return b;
  };
}

class load_test : public rig_test {};

TEST_F(load_test, EachBadFieldIsAFatalDataErrorNamingIt) {
  // Anime types: block at 6 (J, K, then depth, mirror 1-3 and mask arrays of 4 entries).
  // Motion block at 8: type +2, J +4, F +6, W +8, P +14, N +22; tables from +28.
  const std::vector<bad_case> cases = {
      {"type count", load_parse_anime_types, "anime_type.bin", edited(anime_bytes, [](auto &b) { put16(b, 4, 21); }), "type count"},
      {"depth beyond 18", load_parse_anime_types, "anime_type.bin", edited(anime_bytes, [](auto &b) { put16(b, 10, 19); }), "depth"},
      {"depth jump", load_parse_anime_types, "anime_type.bin", edited(anime_bytes, [](auto &b) { put16(b, 12, 2); }), "depth"},
      {"mirror value", load_parse_anime_types, "anime_type.bin", edited(anime_bytes, [](auto &b) { put16(b, 18, 4); }), "mirror table"},
      {"mask value", load_parse_anime_types, "anime_type.bin", edited(anime_bytes, [](auto &b) { put16(b, 42, 4); }), "mask"},
      {"block past the end", load_parse_anime_types, "anime_type.bin", edited(anime_bytes, [](auto &b) { b.resize(30); }), "type block"},
      {"unterminated name", load_parse_anime_types, "anime_type.bin", edited(anime_bytes, [](auto &b) { b.pop_back(); }), "mask name"},
      {"motion count", load_parse_motions, "adata_type_RIG.bin", edited(motion_bytes, [](auto &b) { put16(b, 4, 501); }), "motion count"},
      {"motion type", load_parse_motions, "adata_type_RIG.bin", edited(motion_bytes, [](auto &b) { put16(b, 10, 1); }), "motion type"},
      {"joints", load_parse_motions, "adata_type_RIG.bin", edited(motion_bytes, [](auto &b) { put16(b, 12, 3); }), "joint count"},
      {"no key frames", load_parse_motions, "adata_type_RIG.bin", edited(motion_bytes, [](auto &b) { put16(b, 14, 0); }), "key frames"},
      {"2048 key frames", load_parse_motions, "adata_type_RIG.bin", edited(motion_bytes, [](auto &b) { put16(b, 14, 2048); }), "key frames"},
      {"words", load_parse_motions, "adata_type_RIG.bin", edited(motion_bytes, [](auto &b) { put16(b, 16, 29); }), "words per key frame"},
      {"rotation track", load_parse_motions, "adata_type_RIG.bin", edited(motion_bytes, [](auto &b) { put16(b, 36, 4); }), "rotation track"},
      {"position track", load_parse_motions, "adata_type_RIG.bin", edited(motion_bytes, [](auto &b) { put16(b, 44, 1); }), "position track"},
      {"null joint", load_parse_motions, "adata_type_RIG.bin", edited(motion_bytes, [](auto &b) { put16(b, 58, 4); }), "null joint"},
      {"keys past the end", load_parse_motions, "adata_type_RIG.bin", edited(motion_bytes, [](auto &b) { b.resize(200); }), "key frames"},
      {"motion names", load_parse_motions, "adata_type_RIG.bin", edited(motion_bytes, [](auto &b) { b.pop_back(); }), "motion name"},
      {"type joints", load_parse_model_type, "RIG_type.bin", [] { return model_bytes([](auto &t) { t.joints = 3; }); }, "joint count"},
      {"no levels", load_parse_model_type, "RIG_type.bin", [] { return model_bytes([](auto &t) { t.levels.clear(); }); }, "level count"},
      {"six levels", load_parse_model_type, "RIG_type.bin", [] { return model_bytes([](auto &t) { t.levels.resize(6, t.levels[0]); }); }, "level count"},
      {"unknown motion type", load_parse_model_type, "RIG_type.bin", [] { return model_bytes([](auto &t) { t.anime = "NOPE"; }); }, "motion type"},
      {"attachment joint", load_parse_model_type, "RIG_type.bin",
       [] { return model_bytes([](auto &t) { t.attachments.push_back({"P", "M", 1, 4, -1, {}, {}}); }); }, "attachment joint"},
      {"level table offset", load_parse_model_type, "RIG_type.bin",
       [] {
         auto b = model_bytes();
         put32(b, 12, static_cast<uint32_t>(b.size()));
         return b;
       },
       "level table"},
      {"set count", load_parse_eset_pack, "eset_pack.bin", [] {
         auto b = kit_eset_pack({{"S", {"A"}}});
         put32(b, 0, 1000);
         return b;
       }, "set count"},
      {"item names", load_parse_eset_pack, "eset_pack.bin", [] {
         auto b = kit_eset_pack({{"S", {"A", "B_C"}}});
         put32(b, 16, static_cast<uint32_t>(b.size()));
         return b;
       }, "item table"},
      {"group types", load_parse_typepack, "typepack.bin", [] {
         auto b = kit_typepack({{"G", {"A"}}});
         put32(b, 4, 99);
         return b;
       }, "type table"},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    fatal_reset_for_tests();
    load_reset_tables();
    if (c.reader == load_parse_motions || c.reader == load_parse_model_type) {
      ASSERT_EQ(1, rig_read(load_parse_anime_types, "anime_type.bin", anime_bytes()));
    }
    const int types = model_type_count(), motions = motion_data_count();
    testing::internal::CaptureStdout();
    EXPECT_EQ(rig_read(c.reader, c.file, c.bytes()), 0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fatal_text(), "5-1020-0004");
    EXPECT_NE(log.find(c.file), std::string::npos) << log;
    EXPECT_NE(log.find(c.field), std::string::npos) << log;
    EXPECT_EQ(model_type_count(), types);
    EXPECT_EQ(motion_data_count(), motions);
  }
}

TEST_F(load_test, TablesFromTheGoodFiles) {
  const anime_type *a = anime_type_find("RIG");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->joint_count, 4);
  EXPECT_EQ(a->motions, 3);
  EXPECT_EQ(a->model_types, 2);
  EXPECT_STREQ(a->first_channel[3].name, "tip");
  EXPECT_EQ(a->first_channel[3].depth, 2);
  const motion_data *ten = motion_find_in(a, "ten");
  ASSERT_NE(ten, nullptr);
  EXPECT_EQ(ten->frames, 10);
  EXPECT_EQ(ten->words, 1 + 3 + 12 + 12);
  EXPECT_EQ(ten->base_step, 16);
  EXPECT_EQ(motion_find_in(a, "twenty")->base_step, 8);
  EXPECT_EQ(motion_find_in(a, "twenty")->type_index, 1);
  const model_type *t = model_type_find("BRIGMODEL");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type_index, 1);
  EXPECT_EQ(t->joints[2].depth, 1);
  EXPECT_NEAR(t->joints[1].entry->rest.x, 1.0f, 1e-6f);
  EXPECT_EQ(t->joints[3].model, static_cast<model_handle>(-1));  // no model name
  EXPECT_EQ(t->file->hit_count, 3);

  // A motion file without motions adds none.
  std::vector<uint8_t> empty = kit_motion_file({});
  EXPECT_EQ(rig_read(load_parse_motions, "adata_type_RIG.bin", empty), 1);
  EXPECT_EQ(motion_data_count(), 3);

  // Level masks 0 and 255 mean level 0; codes 20..69 fill the variation and digit masks.
  kit_model_type v = rig_model("VARIANT");
  v.levels.resize(3, v.levels[0]);
  v.attachments = {{"P", "M", 0, 1, 21, {}, {}}, {"P", "M", 255, -1, 40, {}, {}}, {"P", "M", 6, 2, 43, {}, {}},
                   {"P", "M", 1, 0, 75, {}, {}}};
  ASSERT_EQ(rig_read(load_parse_model_type, "VARIANT_type.bin", kit_model_type_file(v)), 1);
  const model_type *vt = model_type_find("VARIANT");
  EXPECT_EQ(vt->file->attachments[0].level_mask, 1);
  EXPECT_EQ(vt->file->attachments[1].level_mask, 1);
  EXPECT_EQ(vt->variation_mask, 0b101);
  EXPECT_EQ(vt->attachment_masks[0][0], 1 << 1);
  EXPECT_EQ(vt->attachment_masks[2][0], 1 << 0);
  EXPECT_EQ(vt->attachment_masks[2][1], 1 << 3);
  EXPECT_EQ(vt->attachment_masks[2][2], 1 << 3);
  EXPECT_EQ(load_demo_type_missing(), 1);
}

// The step machine on a tree on disk, run from its program folder.
class load_files_test : public rig_test {
protected:
  std::filesystem::path root, old;
  void SetUp() override {
    rig_test::SetUp();
    root = std::filesystem::temp_directory_path() / ("load_files_" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "bin");
    old = std::filesystem::current_path();
    std::filesystem::current_path(root / "bin");
    load_reset_arena();
  }
  void TearDown() override {
    // The "FILE READ" workers end by themselves; their slots are reaped here.
    file_close_all();
    for (int i = 0; i < 200 && thread_live_count() > 0; ++i) {
      thread_reap();
      usleep(5000);
    }
    thread_reap();
    std::filesystem::current_path(old);
    std::filesystem::remove_all(root);
    rig_test::TearDown();
  }
  void write(const std::string &rel, const std::vector<uint8_t> &b) {
    const auto p = root / "data" / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // Runs the boot load until it finishes or stops; the frames taken, or -1 when it stopped.
  int run(std::string *log) {
    testing::internal::CaptureStdout();
    int frames = 0;
    while (frames < 500 && !load_failed() && load_run_step() == 0) {
      frames++;
      usleep(200);
    }
    *log = testing::internal::GetCapturedStdout();
    return load_failed() ? -1 : frames;
  }
};

TEST_F(load_files_test, BootLoadReadsEveryFile) {
  write("eset/eset_pack.bin", kit_eset_pack({{"R00_enemy", {"RIGMODEL", "RIGMODEL_PART"}}}));
  write("model/typepack.bin", kit_typepack({{"G", {"RIGMODEL"}}}));
  write("anime/anime_type.bin", anime_bytes());
  write("anime/adata_type_RIG.bin", motion_bytes());
  std::string log;
  // Everything up to the weapons, which a tree without a pack list lacks.
  EXPECT_EQ(run(&log), -1);
  EXPECT_EQ(motion_data_count(), 3);
  EXPECT_EQ(fatal_text(), "5-1020-0004");
  EXPECT_NE(log.find("pack GUNS"), std::string::npos) << log;
  EXPECT_EQ(load_eset_set_count(), 1);
  EXPECT_STREQ(load_eset_set_name(0), "R00_enemy");
  EXPECT_EQ(load_stage_eset(0, 1), 0);  // waits until the objects are reset
}

TEST_F(load_files_test, MissingFileAndLongPathStopTheLoader) {
  std::string log;
  EXPECT_EQ(run(&log), -1);
  EXPECT_EQ(fatal_text(), "5-1000-0000");
  EXPECT_NE(log.find("eset_pack.bin"), std::string::npos) << log;

  fatal_reset_for_tests();
  load_reset_arena();
  kit_anime_type longer = rig_type();
  longer.name = std::string(190, 'L');
  write("eset/eset_pack.bin", kit_eset_pack({{"R00_enemy", {"X"}}}));
  write("model/typepack.bin", kit_typepack({}));
  write("anime/anime_type.bin", kit_anime_type_file({longer}));
  EXPECT_EQ(run(&log), -1);
  EXPECT_EQ(fatal_text(), "5-1000-0000");
  EXPECT_NE(log.find("path too long for adata_type_LLL"), std::string::npos) << log;

  // A bad file stops the loader with the data-file code.
  fatal_reset_for_tests();
  load_reset_arena();
  auto bytes = anime_bytes();
  put16(bytes, 10, 19);
  write("anime/anime_type.bin", bytes);
  EXPECT_EQ(run(&log), -1);
  EXPECT_EQ(fatal_text(), "5-1020-0004");
  EXPECT_EQ(load_run_step(), 0);  // stays stopped
}

}  // namespace
