// The name index and the look-ups on the kit's packs, and the pack reader's results in the tables
// (recording devices, the real loader thread).
#include "model_fixture.h"

#include "gfx/model_local.h"

#include "core/region.h"
#include "gfx/text.h"

#include <cmath>
#include <cstring>

namespace {

class model_files : public model_test {};

TEST_F(model_files, kit_hash_matches_the_game_and_the_pair_collides) {
  for (const char *name : {"", "A", "abc", "ZL_NOMODEL", "ZL_T1", "CMN"})
    EXPECT_EQ(kit_name_hash(name), text_name_crc32(name)) << name;
  EXPECT_EQ(kit_name_hash("A"), 0x20u);
  EXPECT_EQ(kit_name_hash("abc"), 0x21471u);
  EXPECT_EQ(kit_name_hash("ZL_T1"), kit_name_hash("ZL_Tq"));
  // A two-name list by hand: sorted by hash, search start m = 4 (position 1, step 1).
  const std::vector<uint8_t> want = {0, 0, 0, 0, 2, 0, 0, 0, 50, 0, 0, 0, 1, 0, 1, 0, 20, 0, 0, 0,
                                     0x20, 0, 0, 0, 0, 0, 0, 0, 44, 0, 0, 0,
                                     0x71, 0x14, 2, 0, 1, 0, 0, 0, 46, 0, 0, 0,
                                     'A', 0, 'a', 'b', 'c', 0};
  EXPECT_EQ(kit_name_list({{"abc", 1}, {"A", 0}}), want);
  // The Slide texture's sizes stand big-endian in front of its stream: 1152 = 0x00000480.
  const std::vector<uint8_t> t = kit_texture_file(kit_model_packs()[6]);
  const uint32_t at = t[24 + 24 + 20] | t[24 + 24 + 21] << 8;
  EXPECT_EQ(t[24 + 24 + 8], 2);
  EXPECT_EQ(std::vector<uint8_t>(t.begin() + at, t.begin() + at + 4), (std::vector<uint8_t>{0, 0, 0x04, 0x80}));
}

TEST_F(model_files, pack_list_and_every_kit_model_are_found) {
  use_model_data("lookups");
  ASSERT_TRUE(start_models(true));
  const auto packs = kit_model_packs();
  ASSERT_EQ(mdl_get_pack_count(), static_cast<int>(packs.size()));
  EXPECT_EQ(mdl_get_pack_name(mdl_get_pack_count()), nullptr);
  EXPECT_EQ(mdl_get_pack_name(-1), nullptr);
  EXPECT_STREQ(mdl_get_pack_name(6), "TEST");
  EXPECT_EQ(mdl_find_pack("NOPE"), -1);
  EXPECT_STREQ(mdl_get_model_file_name("CMN"), "cmn_mdl.bin");
  EXPECT_STREQ(mdl_get_texture_file_name("CMN"), "cmn_tex.bin");
  EXPECT_EQ(mdl_get_model_file_name("NOPE"), nullptr);
  EXPECT_EQ(mdl_count_indexed_models("TEST"), 10);
  EXPECT_EQ(mdl_count_pack_models("TEST"), 9);
  EXPECT_EQ(mdl_count_pack_models("NOPE"), 0);
  // Every model of the contents table: its pack index and its position in the pack.
  int id = 0;
  const char *last = "";
  for (const kit_content &c : kit_model_contents()) {
    if (std::strcmp(c.pack, last) != 0) id = 0, last = c.pack;
    EXPECT_EQ(model(c.pack, c.model), static_cast<uint32_t>(pack(c.pack)) << 24 | static_cast<uint32_t>(id))
        << c.pack << " " << c.model;
    EXPECT_STREQ(mdl_get_indexed_model_name(pack(c.pack), id), c.model);
    id++;
  }
  // The colliding pair each give their own model; unknown names and packs give the fallback.
  EXPECT_NE(model("TEST", "ZL_T1"), model("TEST", "ZL_Tq"));
  const model_handle fallback = model("CMN", "ZL_NOMODEL");
  EXPECT_EQ(gfx_get_nomodel(), fallback);
  EXPECT_EQ(model("TEST", "ZL_NONE"), fallback);
  EXPECT_EQ(model("NOPE", "ZL_BOX"), fallback);
  EXPECT_EQ(model("TEST", "ZL_T2"), fallback);
  // The texture list.
  EXPECT_EQ(mdl_lookup_model("TEST", "ZT_565"), static_cast<uint32_t>(pack("TEST")) << 24 | 7u);
  EXPECT_EQ(mdl_lookup_model("TEST", "ZT_NONE"), 0u);
  EXPECT_STREQ(mdl_get_model_name(pack("TEST"), 8), "ZT_BAD6");
  EXPECT_EQ(mdl_get_model_name(pack("TEST"), 9), nullptr);
}

// Lists of every size find each name from the kit's search start and refuse absent ones.
TEST_F(model_files, search_start_finds_every_name_of_lists_of_any_size) {
  std::vector<kit_pack> packs = kit_model_packs();
  const int sizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 33};
  for (int n : sizes) {
    kit_pack p;
    p.name = "N" + std::to_string(n);
    p.model_file = "n" + std::to_string(n) + "_mdl.bin";
    for (int i = 0; i < n; i++) {
      kit_content c{"", "", kit_kind::empty, 0, 0};
      kit_model m = kit_make_model(c);
      m.name = "M" + std::to_string(i * 7919);
      p.models.push_back(m);
    }
    packs.push_back(p);
  }
  use_model_data("sizes", packs);
  ASSERT_TRUE(start_models(true));
  for (int n : sizes) {
    const std::string pn = "N" + std::to_string(n);
    const int k = pack(pn.c_str());
    for (int i = 0; i < n; i++) {
      const std::string name = "M" + std::to_string(i * 7919);
      EXPECT_EQ(model(pn.c_str(), name.c_str()), static_cast<uint32_t>(k) << 24 | static_cast<uint32_t>(i)) << name;
    }
    EXPECT_EQ(mdl_find_crc_index(k, 0, text_name_crc32("ABSENT")), -1) << n;
    EXPECT_EQ(model(pn.c_str(), "ABSENT"), gfx_get_nomodel());
  }
}

TEST_F(model_files, boot_pack_list_follows_the_language) {
  machine_region_reset_for_tests();
  machine_set_region(0);  // J: language 6
  int n = 0;
  const char *const *j = mdl_get_boot_pack_list(&n);
  ASSERT_EQ(n, 4);
  EXPECT_STREQ(j[0], "CMN");
  EXPECT_STREQ(j[1], "GCMN");
  EXPECT_STREQ(j[2], "JGCMN");
  EXPECT_STREQ(j[3], "FZT");
  machine_region_reset_for_tests();
  machine_set_region(2);  // U
  EXPECT_STREQ(mdl_get_boot_pack_list(&n)[2], "UGCMN");
  machine_region_reset_for_tests();
}

// Loading the kit's test pack: layouts, formats, merged materials, texture slots and hit data.
TEST_F(model_files, test_pack_fills_the_tables_and_both_screens) {
  use_model_data("read");
  ASSERT_TRUE(start_models(true));
  EXPECT_EQ(mdl_count_loaded_packs(), 4);
  for (int r = 0; r < 4; r++) EXPECT_GE(mdl_get_loaded_pack_id(r), 0);
  EXPECT_NE(mdl_get_model(gfx_get_nomodel()), nullptr);
  ASSERT_EQ(mdl_load_pack_wait(pack("TEST")), 1);
  const int tp = pack("TEST");
  const mdl_pack_info *info = mdl_get_loaded_pack(tp);
  EXPECT_EQ(info->model_count, 10);
  EXPECT_EQ(info->texture_count, 9);
  EXPECT_EQ(info->loaded_row, 4);
  EXPECT_GT(mdl_get_pack_tex_bytes(tp), 0);
  // Layouts and the model header.
  const model_record *box = mdl_get_model(model("TEST", "ZL_BOX"));
  const model_record *s64 = mdl_get_model(model("TEST", "ZL_SKIN64"));
  const model_record *s60 = mdl_get_model(model("TEST", "ZL_SKIN60"));
  const model_record *empty = mdl_get_model(model("TEST", "ZL_EMPTY"));
  ASSERT_TRUE(box && s64 && s60 && empty);
  EXPECT_EQ(box->vertex_stride, 52);
  EXPECT_EQ(s64->vertex_stride, 64);
  EXPECT_EQ(s60->vertex_stride, 60);
  EXPECT_EQ(s60->vertex_format, 0x125Au);
  EXPECT_EQ(empty->vertex_stride, 0);
  EXPECT_EQ(mdl_tab().words[empty->draw_start], 9);
  EXPECT_FLOAT_EQ(box->radius, std::sqrt(3.0f));
  EXPECT_FLOAT_EQ(box->bound[3], 3.0f);
  EXPECT_EQ(s64->matrix_count, 2);
  EXPECT_EQ(mdl_get_model_flags(model("TEST", "ZL_TOON")), mdl_flag_toon);
  EXPECT_EQ(mdl_get_model_flags(mdl_no_model), 0u);
  // The 52-byte vertex: position, normal, colour white, the single coordinate set repeated.
  const auto &v = mdl_tab().kept_vertices[box - mdl_tab().models];
  ASSERT_EQ(v.size(), 36u * 52);
  float f[13];
  std::memcpy(f, v.data(), 52);
  uint32_t color;
  std::memcpy(&color, v.data() + 24, 4);
  EXPECT_EQ(color, 0xFFFFFFFFu);
  EXPECT_EQ(f[7], f[9]);
  EXPECT_EQ(f[8], f[10]);
  EXPECT_EQ(f[11], 0.0f);
  // The 60-byte vertex carries the matrix-index word of opcode 12 behind the three weights.
  const auto &v60 = mdl_tab().kept_vertices[s60 - mdl_tab().models];
  uint32_t index_word;
  std::memcpy(&index_word, v60.data() + 24, 4);
  EXPECT_EQ(index_word, 0x100u);
  // Vertex buffers on both screens; opcode 3's texture id rebased to the pack's first slot.
  for (int s = 0; s < 2; s++) EXPECT_NE(mdl_tab().vb[s][box - mdl_tab().models], nullptr);
  EXPECT_EQ(mdl_tab().words[box->draw_start + 3], 3);
  EXPECT_EQ(mdl_tab().words[box->draw_start + 4], info->first_texture);
  // Textures: formats by index, the R5G6B5 marker, format index 6 left empty.
  const d3d_format want[9] = {d3d_fmt_a8r8g8b8, d3d_fmt_a8r8g8b8, d3d_fmt_dxt1, d3d_fmt_dxt2, d3d_fmt_dxt3,
                              d3d_fmt_dxt4,     d3d_fmt_dxt5,     d3d_fmt_r5g6b5, d3d_fmt_unknown};
  for (uint32_t k = 0; k < 9; k++)
    for (int s = 0; s < 2; s++) {
      d3d_texture *t = mdl_get_texture(static_cast<uint32_t>(tp) << 24 | k, s);
      if (k == 8) {
        EXPECT_EQ(t, nullptr);
        continue;
      }
      ASSERT_NE(t, nullptr) << k;
      d3d_surface_desc d{};
      t->get_level_desc(0, &d);
      EXPECT_EQ(d.format, want[k]) << k;
      EXPECT_EQ(t->level_count(), 3u);
      EXPECT_EQ(d.pool, static_cast<uint32_t>(d3d_pool_default));
    }
  // Slide textures decode to the kit's images byte for byte.
  const auto kit_packs = kit_model_packs();
  for (int k : {1, 3, 5})
    EXPECT_EQ(mdl_tab().kept_textures[info->first_texture + k].image, kit_packs[6].textures[static_cast<size_t>(k)].image) << k;
  // The font pack: one level, managed.
  d3d_texture *font = mdl_get_texture(static_cast<uint32_t>(pack("FZT")) << 24, 0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->level_count(), 1u);
  d3d_surface_desc d{};
  font->get_level_desc(0, &d);
  EXPECT_EQ(d.pool, static_cast<uint32_t>(d3d_pool_managed));
  // Materials: grey, white, red, green once each in the pack.
  int32_t c[6];
  mdl_get_counters(c);
  EXPECT_EQ(c[3] - mdl_tab().rows[4].start[3], 4);
  // Hit data: the file whole.
  ASSERT_NE(mdl_get_pack_data(tp), nullptr);
  EXPECT_EQ(mdl_get_pack_data_size(tp), static_cast<int>(kit_hit_file(kit_model_packs()[6], tp).size()));
  EXPECT_EQ(mdl_get_pack_data(pack("GCMN")), nullptr);
  EXPECT_EQ(last_fatal(), "");
}

TEST_F(model_files, materials_merge_within_a_millionth_across_the_pack) {
  std::vector<kit_pack> packs = kit_model_packs();
  kit_pack &t = packs[6];
  auto tweak = [&](const char *name, float delta) {
    for (kit_model &m : t.models)
      if (m.name == name) m.materials[0] = t.models[0].materials[0], m.materials[0][2] += delta;
  };
  tweak("ZL_T1", 0.0000005f);  // the same as ZL_BOX's
  tweak("ZL_Tq", 0.00001f);    // a new one
  use_model_data("merge", packs);
  ASSERT_TRUE(start_models(true));
  ASSERT_EQ(mdl_load_pack_wait(pack("TEST")), 1);
  int32_t c[6];
  mdl_get_counters(c);
  EXPECT_EQ(c[3] - mdl_tab().rows[4].start[3], 3);  // grey (twice), white, grey + 0.00001
  const int32_t first = mdl_tab().rows[4].start[3];
  auto material_of = [&](const char *name) {
    const model_record *m = mdl_get_model(model("TEST", name));
    const uint16_t *w = &mdl_tab().words[m->draw_start];
    while (*w != 7) w++;
    return w[1] - first;
  };
  EXPECT_EQ(material_of("ZL_T1"), material_of("ZL_BOX"));
  EXPECT_NE(material_of("ZL_Tq"), material_of("ZL_BOX"));
}

}  // namespace
