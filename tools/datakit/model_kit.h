// The kit's model packs: the pack list, the name lists, model, texture and hit files, written
// field by field from the file layouts with the kit's own name hash, apart from the game's
// readers. The contents table names every pack and model the game looks up; tests build their
// fixtures (and the broken variants) with the same writers.
#pragma once
#include "tools/datakit/image_write.h"
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The name hash of model and texture names (32-bit CRC, polynomial 0x04C11DB7, register from 0,
// the six low bits of each character, least significant first).
uint32_t kit_name_hash(const char *name);

struct kit_model {
  std::string name;
  uint8_t skinned = 0;
  uint32_t flags = 0;
  uint16_t priority = 0;  // header bytes 4-5: draw priority
  uint8_t blend = 0;      // header byte 7: blend class
  float radius_sq = 1.0f;
  std::vector<std::array<float, 17>> materials;
  std::vector<std::array<float, 3>> positions, normals;
  std::vector<std::array<float, 2>> coords;
  std::vector<uint32_t> colors;
  std::vector<float> weights;
  std::vector<std::array<float, 16>> matrices;
  uint32_t output_vertices = 0;
  std::vector<uint16_t> draw_list;  // the words as stored, up to and including opcode 9
};

struct kit_texture {
  std::string name;
  uint32_t storage = 0;       // 0 stored, 2 Slide
  uint32_t format_index = 0;  // 0 from the image, 1..5 DXT1..5, 6 and 7 invalid
  std::vector<uint8_t> image;
};

struct kit_pack {
  std::string name, model_file, texture_file, extra_file;
  std::vector<kit_model> models;
  std::vector<kit_texture> textures;
  bool hit = false;
  bool hit_fits_models = false;  // collision boxes span each model's drawn extents (else 1 around the origin)
};

// What a model of the contents table is.
enum class kit_kind {
  lit_box,       // rigid, lit, one material, texture 0
  colored_box,   // vertex colours feed the material (0x200000)
  toon,          // toon cylinder (0x4000000)
  no_fog_quad,   // 0x20000
  no_cull_quad,  // 0x80000
  skin64,        // skinned, three weights, palette opcodes 11, 13, 14
  skin60,        // skinned with matrix indices, opcodes 12, 13, 14, 15
  empty,         // no output vertices
  textured_quad, // a quad on one texture (font and gun packs)
  tube,          // open tube of unit radius from y 0 to 1, no culling (the splash column)
  casing,        // a thin lit box from z 0 to 0.1 (the shell casing)
  chunk,         // a small lit box of half size 0.15 (debris chunks)
  panel,         // a flat rectangle of the size kit_panel_half gives (2D screen pictures)
  hud_sprite,    // an overlay picture: a quad of half size 16 (display pixels), no culling
};

struct kit_content {
  const char *pack;
  const char *model;
  kit_kind kind;
  int texture;           // texture id its draw list uses
  uint32_t color;        // ARGB of its material's diffuse (and of its vertices when coloured)
};
// Every model of the kit's packs, in pack order and model-id order within a pack.
const std::vector<kit_content> &kit_model_contents();

// The packs of the data set: "CMN", "GCMN", "JGCMN", "UGCMN", "FZT", "GUNS", "TEST" (not resident,
// every model kind and texture format).
std::vector<kit_pack> kit_model_packs();
// The stages' scenery packs (stage_kit.cpp), appended to the list above.
void kit_add_stage_packs(std::vector<kit_pack> &packs);
// The attract's, the between-stage screens', the captions' and the ending's pictures (attract_kit.cpp),
// with the new pack "END".
void kit_add_attract_pictures(std::vector<kit_pack> &packs);
// The card messages, the entry screen's pack "SELECT" and the ranking board's pictures.
void kit_add_card_pictures(std::vector<kit_pack> &packs);
uint32_t kit_attract_picture_color(const std::string &name);  // 0xFFRRGGBB of such a picture
// The hostages' signs ("S4") and the mission target's captions ("S10") (figure_pictures_kit.cpp).
void kit_add_figure_pictures(std::vector<kit_pack> &packs);
kit_model kit_make_model(const kit_content &c);
// Half width and height in pixels of a panel model of the contents table.
std::array<float, 2> kit_panel_half(const std::string &model);
// A DDS image of w x h ARGB texels (a two-colour checker when b differs from a); r5g6b5 writes the
// R5G6B5 layout with the marker word 10 at offset 32.
std::vector<uint8_t> kit_texture_image(uint32_t w, uint32_t h, uint32_t a, uint32_t b, bool r5g6b5 = false);
// CMN's effect atlas "44_EFFE": 16 x 16 cells of 16 texels; cell n has red n, green 255 - n and a
// round alpha spot. The sight window's reticle (texture 0: red lines, clear elsewhere) and round
// mask (texture 4: opaque white inside a circle).
dk_image kit_effect_atlas_image();
dk_image kit_flash_image();  // the particles' sprite "44_FLASH2" of CMN
dk_image kit_reticle_image();
dk_image kit_round_mask_image();

std::vector<uint8_t> kit_model_file(const kit_pack &p);
std::vector<uint8_t> kit_texture_file(const kit_pack &p);
// A name list of (name, id) pairs, sorted by hash with the search start of the layout.
std::vector<uint8_t> kit_name_list(const std::vector<std::pair<std::string, int>> &names);
std::vector<uint8_t> kit_packlist(const std::vector<kit_pack> &packs);
std::vector<uint8_t> kit_hit_file(const kit_pack &p, int pack_index);
// The ".lst" name of a file.
std::string kit_list_name(const std::string &file);

// Writes data/model and data/hit for the packs under `data_dir`; false on a write failure.
bool kit_write_model_tree(const std::filesystem::path &data_dir, const std::vector<kit_pack> &packs);

// Broken variants: each writes the good tree, then damages one file. `field` is the field the
// game's error names.
struct kit_broken_variant {
  const char *name;
  const char *file;   // the damaged file under data/
  const char *field;
  const char *pack;   // the pack whose load fails ("" when the name index refuses it)
};
const std::vector<kit_broken_variant> &kit_broken_model_variants();
bool kit_write_broken_model_tree(const std::filesystem::path &data_dir, const char *variant);
