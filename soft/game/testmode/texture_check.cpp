// The texture checker: one texture of a loaded pack with its size, format and the pack's memory
// figures; the render-state list of device states with their value names; the font test text
// rendered into the font pack's test texture.
#include <cstdio>

#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/dlist.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/prim2d.h"
#include "gfx/text.h"
#include "gfx/text_sysfont.h"
#include "testmode/dev_tools.h"
#include "testmode/test_mode_local.h"

namespace {

// Yellow marks the chosen line of the viewer, orange the chosen row of the render-state list.
constexpr uint32_t kYellow = 0xFFFFFF00u, kOrange = 0xFFFF8000u;

// ---- format names ----
struct format_name {
  // Either a small Direct3D format number or a four-character code, both compared as one 32-bit
  // value.
  uint32_t format;
  const char *name;
};
// The first character goes into the lowest byte, as Direct3D builds these codes: 'D','X','T','1'
// gives 0x31545844.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}
// Searched from the front by d3d_format_name, so the order is free, but a repeated number would
// hide the later name.
constexpr format_name kFormatNames[] = {
    {0, "D3DFMT_UNKNOWN"},       {20, "D3DFMT_R8G8B8"},       {21, "D3DFMT_A8R8G8B8"},
    {22, "D3DFMT_X8R8G8B8"},     {23, "D3DFMT_R5G6B5"},       {24, "D3DFMT_X1R5G5B5"},
    {25, "D3DFMT_A1R5G5B5"},     {26, "D3DFMT_A4R4G4B4"},     {27, "D3DFMT_R3G3B2"},
    {28, "D3DFMT_A8"},           {29, "D3DFMT_A8R3G3B2"},     {30, "D3DFMT_X4R4G4B4"},
    {40, "D3DFMT_A8P8"},         {41, "D3DFMT_P8"},           {50, "D3DFMT_L8"},
    {51, "D3DFMT_A8L8"},         {52, "D3DFMT_A4L4"},         {60, "D3DFMT_V8U8"},
    {61, "D3DFMT_L6V5U5"},       {62, "D3DFMT_X8L8V8U8"},     {63, "D3DFMT_Q8W8V8U8"},
    {64, "D3DFMT_V16U16"},       {65, "D3DFMT_W11V11U10"},    {fourcc('U', 'Y', 'V', 'Y'), "D3DFMT_UYVY"},
    {fourcc('Y', 'U', 'Y', '2'), "D3DFMT_YUY2"},
    {fourcc('D', 'X', 'T', '1'), "D3DFMT_DXT1"},
    {fourcc('D', 'X', 'T', '2'), "D3DFMT_DXT2"},
    {fourcc('D', 'X', 'T', '3'), "D3DFMT_DXT3"},
    {fourcc('D', 'X', 'T', '4'), "D3DFMT_DXT4"},
    {fourcc('D', 'X', 'T', '5'), "D3DFMT_DXT5"},
    {70, "D3DFMT_D16_LOCKABLE"}, {71, "D3DFMT_D32"},          {73, "D3DFMT_D15S1"},
    {75, "D3DFMT_D24S8"},        {80, "D3DFMT_D16"},          {77, "D3DFMT_D24X8"},
    {79, "D3DFMT_D24X4S4"},      {100, "D3DFMT_VERTEXDATA"},  {101, "D3DFMT_INDEX16"},
    {102, "D3DFMT_INDEX32"},
};

// ---- the render-state list ----
constexpr render_state_value kValues[] = {
    /*0 z buffer*/ {"D3DZB_FALSE", 0}, {"D3DZB_TRUE", 1}, {"D3DZB_USEW", 2},
    /*3 fill*/ {"D3DFILL_POINT", 1}, {"D3DFILL_WIREFRAME", 2}, {"D3DFILL_SOLID", 3},
    /*6 shade*/ {"D3DSHADE_FLAT", 1}, {"D3DSHADE_GOURAUD", 2},
    /*8 on/off*/ {"FALSE", 0}, {"TRUE", 1},
    /*10 blend*/ {"D3DBLEND_ZERO", 1}, {"D3DBLEND_ONE", 2}, {"D3DBLEND_SRCCOLOR", 3}, {"D3DBLEND_INVSRCCOLOR", 4},
    {"D3DBLEND_SRCALPHA", 5}, {"D3DBLEND_INVSRCALPHA", 6}, {"D3DBLEND_DESTALPHA", 7}, {"D3DBLEND_INVDESTALPHA", 8},
    {"D3DBLEND_DESTCOLOR", 9}, {"D3DBLEND_INVDESTCOLOR", 10}, {"D3DBLEND_SRCALPHASAT", 11},
    {"D3DBLEND_BOTHSRCALPHA", 12}, {"D3DBLEND_BOTHINVSRCALPHA", 13},
    /*23 cull*/ {"D3DCULL_NONE", 1}, {"D3DCULL_CW", 2}, {"D3DCULL_CCW", 3},
    /*26 compare*/ {"D3DCMP_NEVER", 1}, {"D3DCMP_LESS", 2}, {"D3DCMP_EQUAL", 3}, {"D3DCMP_LESSEQUAL", 4},
    {"D3DCMP_GREATER", 5}, {"D3DCMP_NOTEQUAL", 6}, {"D3DCMP_GREATEREQUAL", 7}, {"D3DCMP_ALWAYS", 8},
    /*34 fog*/ {"D3DFOG_NONE", 0}, {"D3DFOG_EXP", 1}, {"D3DFOG_EXP2", 2}, {"D3DFOG_LINEAR", 3},
    /*38 material source*/ {"D3DMCS_MATERIAL", 0}, {"D3DMCS_COLOR1", 1}, {"D3DMCS_COLOR2", 2},
    /*41 blend op*/ {"D3DBLENDOP_ADD", 1}, {"D3DBLENDOP_SUBTRACT", 2}, {"D3DBLENDOP_REVSUBTRACT", 3},
    {"D3DBLENDOP_MIN", 4}, {"D3DBLENDOP_MAX", 5},
    /*46 texture op*/ {"D3DTOP_DISABLE", 1}, {"D3DTOP_SELECTARG1", 2}, {"D3DTOP_SELECTARG2", 3},
    {"D3DTOP_MODULATE", 4}, {"D3DTOP_MODULATE2X", 5}, {"D3DTOP_MODULATE4X", 6}, {"D3DTOP_ADD", 7},
    {"D3DTOP_ADDSIGNED", 8}, {"D3DTOP_ADDSIGNED2X", 9}, {"D3DTOP_SUBTRACT", 10}, {"D3DTOP_ADDSMOOTH", 11},
    {"D3DTOP_BLENDDIFFUSEALPHA", 12}, {"D3DTOP_BLENDTEXTUREALPHA", 13}, {"D3DTOP_BLENDFACTORALPHA", 14},
    {"D3DTOP_BLENDTEXTUREALPHAPM", 15}, {"D3DTOP_BLENDCURRENTALPHA", 16}, {"D3DTOP_PREMODULATE", 17},
    {"D3DTOP_MODULATEALPHA_ADDCOLOR", 18}, {"D3DTOP_MODULATECOLOR_ADDALPHA", 19},
    {"D3DTOP_MODULATEINVALPHA_ADDCOLOR", 20}, {"D3DTOP_MODULATEINVCOLOR_ADDALPHA", 21},
    {"D3DTOP_BUMPENVMAP", 22}, {"D3DTOP_BUMPENVMAPLUMINANCE", 23}, {"D3DTOP_DOTPRODUCT3", 24},
    {"D3DTOP_MULTIPLYADD", 25}, {"D3DTOP_LERP", 26},
    /*72 argument*/ {"D3DTA_CURRENT", 1}, {"D3DTA_DIFFUSE", 0}, {"D3DTA_SELECTMASK", 0xF}, {"D3DTA_SPECULAR", 4},
    {"D3DTA_TEMP", 5}, {"D3DTA_TEXTURE", 2}, {"D3DTA_TFACTOR", 3},
    /*79 coordinate index*/ {"D3DTSS_TCI_PASSTHRU", 0}, {"D3DTSS_TCI_CAMERASPACENORMAL", 0x10000},
    {"D3DTSS_TCI_CAMERASPACEPOSITION", 0x20000}, {"D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR", 0x30000},
    /*83 address*/ {"D3DTADDRESS_WRAP", 1}, {"D3DTADDRESS_MIRROR", 2}, {"D3DTADDRESS_CLAMP", 3},
    {"D3DTADDRESS_BORDER", 4},
    /*87 filter*/ {"D3DTEXF_NONE", 0}, {"D3DTEXF_POINT", 1}, {"D3DTEXF_LINEAR", 2}, {"D3DTEXF_ANISOTROPIC", 3},
    {"D3DTEXF_FLATCUBIC", 4}, {"D3DTEXF_GAUSSIANCUBIC", 5},
};
constexpr int kValueCount = static_cast<int>(sizeof kValues / sizeof kValues[0]);
// Catches a name added to or removed from the list. It checks the total only, so moving a name
// from one group to another passes unnoticed.
static_assert(kValueCount == 93);
// Start index of each group in kValues. A start equals the previous start plus that group's
// length, as in kBlend 10 plus 13 names giving kCull 23; adding a name means raising every later
// start and the count in the rows that use the group.
enum values_at : int32_t {
  kZb = 0, kFill = 3, kShade = 6, kOnOff = 8, kBlend = 10, kCull = 23, kCmp = 26, kFog = 34, kMcs = 38,
  kBlendOp = 41, kTop = 46, kTa = 72, kTci = 79, kAddress = 83, kFilter = 87,
};

// Position of each row's value within its group, not the device value: D3DTA_TEXTURE has value 2
// but position 5. -1 means unread or not in the list. Before the first render_state_list_read the
// zeros would stand for each group's first name, so that read has to come before any page.
int g_current[kRenderStateRows];

}  // namespace

// The leading number chooses the device call: 0 for a render state, 1 for a texture stage state,
// used on stage 0 only. The last two arguments are the number of names and where they start in
// kValues.
#define RS(name, state, n, at) {0, name, state, n, at}
#define TSS(name, state, n, at) {1, name, state, n, at}
// A row covers kValues from its start for its count, so D3DRS_CULLMODE spans entries 23 to 25.
// Rows may share a group, as both blend factors do. Row numbers are what render_state_list_index
// and the page's `selected` refer to, so reordering changes their meaning.
const render_state_row kRenderStateRow[kRenderStateRows] = {
    /*0*/ RS("D3DRS_ZENABLE", d3d_rs_zenable, 3, kZb),
    /*1*/ RS("D3DRS_FILLMODE", d3d_rs_fillmode, 3, kFill),
    /*2*/ RS("D3DRS_SHADEMODE", d3d_rs_shademode, 2, kShade),
    /*3*/ RS("D3DRS_ZWRITEENABLE", d3d_rs_zwriteenable, 2, kOnOff),
    /*4*/ RS("D3DRS_ALPHATESTENABLE", d3d_rs_alphatestenable, 2, kOnOff),
    /*5*/ RS("D3DRS_SRCBLEND", d3d_rs_srcblend, 13, kBlend),
    /*6*/ RS("D3DRS_DESTBLEND", d3d_rs_destblend, 13, kBlend),
    /*7*/ RS("D3DRS_CULLMODE", d3d_rs_cullmode, 3, kCull),
    /*8*/ RS("D3DRS_ZFUNC", d3d_rs_zfunc, 8, kCmp),
    /*9*/ RS("D3DRS_ALPHAFUNC", d3d_rs_alphafunc, 8, kCmp),
    /*10*/ RS("D3DRS_DITHERENABLE", d3d_rs_ditherenable, 2, kOnOff),
    /*11*/ RS("D3DRS_ALPHABLENDENABLE", d3d_rs_alphablendenable, 2, kOnOff),
    /*12*/ RS("D3DRS_FOGENABLE", d3d_rs_fogenable, 2, kOnOff),
    /*13*/ RS("D3DRS_SPECULARENABLE", d3d_rs_specularenable, 2, kOnOff),
    /*14*/ RS("D3DRS_FOGTABLEMODE", d3d_rs_fogtablemode, 4, kFog),
    /*15*/ RS("D3DRS_EDGEANTIALIAS", d3d_rs_edgeantialias, 2, kOnOff),
    /*16*/ RS("D3DRS_RANGEFOGENABLE", d3d_rs_rangefogenable, 2, kOnOff),
    /*17*/ RS("D3DRS_STENCILENABLE", d3d_rs_stencilenable, 2, kOnOff),
    /*18*/ RS("D3DRS_CLIPPING", d3d_rs_clipping, 2, kOnOff),
    /*19*/ RS("D3DRS_LIGHTING", d3d_rs_lighting, 2, kOnOff),
    /*20*/ RS("D3DRS_FOGVERTEXEMODE", d3d_rs_fogvertexmode, 4, kFog),
    /*21*/ RS("D3DRS_COLORVERTEX", d3d_rs_colorvertex, 2, kOnOff),
    /*22*/ RS("D3DRS_LOCALVIEWER", d3d_rs_localviewer, 2, kOnOff),
    /*23*/ RS("D3DRS_NORMALIZENORMALS", d3d_rs_normalizenormals, 2, kOnOff),
    /*24*/ RS("D3DRS_DIFFUSEMATERIALSOURCE", d3d_rs_diffusematerialsource, 3, kMcs),
    /*25*/ RS("D3DRS_SPECULARMATERIALSOURCE", d3d_rs_specularmaterialsource, 3, kMcs),
    /*26*/ RS("D3DRS_AMBIENTMATERIALSOURCE", d3d_rs_ambientmaterialsource, 3, kMcs),
    /*27*/ RS("D3DRS_EMISSIVEMATERIALSOURCE", d3d_rs_emissivematerialsource, 3, kMcs),
    /*28*/ RS("D3DRS_MULTISAMPLEANTIALIAS", d3d_rs_multisampleantialias, 2, kOnOff),
    /*29*/ RS("D3DRS_INDEXEDVERTEXBLENDENABLE", d3d_rs_indexedvertexblendenable, 2, kOnOff),
    /*30*/ RS("D3DRS_BLENDOP", d3d_rs_blendop, 5, kBlendOp),
    /*31*/ TSS("D3DTSS_COLOROP", d3d_tss_colorop, 26, kTop),
    /*32*/ TSS("D3DTSS_COLORARG1", d3d_tss_colorarg1, 7, kTa),
    /*33*/ TSS("D3DTSS_COLORARG2", d3d_tss_colorarg2, 7, kTa),
    /*34*/ TSS("D3DTSS_ALPHAOP", d3d_tss_alphaop, 26, kTop),
    /*35*/ TSS("D3DTSS_ALPHAARG1", d3d_tss_alphaarg1, 7, kTa),
    /*36*/ TSS("D3DTSS_ALPHAARG2", d3d_tss_alphaarg2, 7, kTa),
    /*37*/ TSS("D3DTSS_TEXCOORDINDEX", d3d_tss_texcoordindex, 4, kTci),
    /*38*/ TSS("D3DTSS_ADDRESSU", d3d_tss_addressu, 4, kAddress),
    /*39*/ TSS("D3DTSS_ADDRESSV", d3d_tss_addressv, 4, kAddress),
    /*40*/ TSS("D3DTSS_MAGFILTER", d3d_tss_magfilter, 6, kFilter),
    /*41*/ TSS("D3DTSS_MINFILTER", d3d_tss_minfilter, 6, kFilter),
    /*42*/ TSS("D3DTSS_MIPFILTER", d3d_tss_mipfilter, 6, kFilter),
};
#undef RS
#undef TSS

// The bare list; a caller has to add a row's first_value to the index from
// render_state_list_index.
const render_state_value *render_state_values() { return kValues; }

const char *d3d_format_name(uint32_t format) {
  for (const format_name &f : kFormatNames)
    if (f.format == format) return f.name;
  // An unlisted number gets the same text as format 0, so the result is never null and can go
  // straight into a "%s".
  return "D3DFMT_UNKNOWN";
}

// Takes a snapshot of the device's states into g_current, turning each raw value into its position
// in the row's group.
void render_state_list_read() {
  d3d_device *d = g_gfx_device;
  for (int i = 0; i < kRenderStateRows; i++) {
    const render_state_row &r = kRenderStateRow[i];
    uint32_t v = 0;
    // Set before anything can fail, so a missing device, a refused query or an unlisted value all
    // leave -1 and no old position survives.
    g_current[i] = -1;
    if (!d) continue;
    const int32_t got = r.kind ? d->get_texture_stage_state(0, r.state, &v) : d->get_render_state(r.state, &v);
    if (got != d3d_ok) continue;
    // A device value of 0x20001 becomes 0x20000 and matches the third name; with the set number
    // left in, nothing would match.
    if (r.state == d3d_tss_texcoordindex) v &= 0xFFFF0000u;  // the mode; the low word is the set
    // The search does not stop at a match, which makes no difference because the values within a
    // group are distinct.
    for (int k = 0; k < r.value_count; k++)
      if (kValues[r.first_value + k].value == v) g_current[i] = k;
  }
}

// A row out of range gives the same -1 as a row whose value is unknown.
int render_state_list_index(int row) { return row >= 0 && row < kRenderStateRows ? g_current[row] : -1; }

// Draws a window of 20 rows and, unless `disabled` is set, writes the snapshot back to the device.
// Call it after render_state_list_read, since it works from g_current and not from the device.
void render_state_list_page(int selected, int disabled) {
  selected = selected < 0 ? 0 : selected >= kRenderStateRows ? kRenderStateRows - 1 : selected;
  // Once past row 19 the chosen row stays at the bottom of the window: 25 shows rows 6 to 25, and
  // the last row, 42, shows 23 to 42.
  const int first = selected < 20 ? 0 : selected - 19;
  for (int i = 0; i < 20 && first + i < kRenderStateRows; i++) {
    const int row = first + i;
    const render_state_row &r = kRenderStateRow[row];
    const int k = g_current[row];
    tm_cell(0, 6 + i, row == selected ? kOrange : kTmWhite, "[%s][%s]", r.name,
            k < 0 ? "--" : kValues[r.first_value + k].name);
  }
  // Returning here leaves the device's states alone; the list is drawn either way.
  if (disabled) {
    tm_cell(50, 0, kTmRed, "DISABLE");
    return;
  }
  tm_cell(50, 0, kYellow, "ENABLE");
  d3d_device *d = g_gfx_device;
  if (!d) return;
  // Applies all rows, not just the 20 on screen, and does so on each call.
  for (int row = 0; row < kRenderStateRows; row++) {
    const render_state_row &r = kRenderStateRow[row];
    const int k = g_current[row];
    // Rows without a known value are skipped; an index of -1 would pick an entry from the
    // neighbouring group or from before the list.
    if (k < 0) continue;
    const uint32_t v = kValues[r.first_value + k].value;
    if (r.kind) d->set_texture_stage_state(0, r.state, v);
    else d->set_render_state(r.state, v);
  }
}

// ---- the texture viewer ----
namespace {

struct texture_checker {
  // Shared state of the viewer. dev_texture_checker_view hands it out while the checker is open,
  // so code elsewhere can change it between two updates.
  dev_texture_view view;
  bool open;
  // Null when the display object could not be created; the checker then stays open but
  // viewer_update does not run.
  display_object *viewer;
} g_tc;

int16_t wrap(int v, int lo, int hi) { return dev_wrap(v, lo, hi); }
int selected_pack() { return dev_loaded_pack(g_tc.view.loaded_count, g_tc.view.pack_row); }
// Each model entry of the pack is counted as one texture. No pack selected, shown by a negative
// number, counts as none.
int textures_of(int pack) { return pack < 0 ? 0 : mdl_count_pack_models(mdl_get_pack_name(pack)); }
// Names are formatted with "%s", which must not be given a null pointer.
const char *name_or_empty(const char *s) { return s ? s : ""; }
void line(int y, uint32_t color, const char *text) { dev_right_line(y, color, text); }

// Prints the figures of one texture and draws it centred on the view's position, above which the
// optional background may be laid out.
void texture_figures(int pack, d3d_texture *tex) {
  const dev_texture_view &v = g_tc.view;
  d3d_surface_desc desc{};
  // Without a description there is no size to draw with, so both the figures and the picture are
  // left out.
  if (tex->get_level_desc(0, &desc) != d3d_ok) return;
  // Size of the top mip level only, taken from the unscaled dimensions; the SIZE line printed
  // below shows the scaled ones.
  const uint32_t bytes = d3d_format_level_size(desc.format, desc.width, desc.height);
  const int w = static_cast<int>(static_cast<float>(desc.width) * v.scale);
  const int h = static_cast<int>(static_cast<float>(desc.height) * v.scale);
  // A full mip chain adds up to 4/3 of its top level (1 + 1/4 + 1/16 and so on), the factor
  // applied here. Multiplying before dividing keeps the integer result exact: 3145728 bytes give
  // 4194304, printed as 4096 and 4.
  const long long pack_bytes = mdl_get_pack_tex_bytes(pack), guess = pack_bytes * 4 / 3;
  // One call prints five lines, and all of them together have to fit tm_cell's 256-byte buffer.
  tm_cell(0, 23, kTmWhite,
          "  SIZE:[%dX%d][X%f]\nFORMAT:[%s]\n  DATA:[%ubyte (%uKbyte) ]\nPACKAGE_TEX_DATA:[%lldKBbyte (%lldMB)]\n"
          "YOSOU_TEX_DATA:[%lldKBbyte (%lldMB)]\n",
          w, h, static_cast<double>(v.scale), d3d_format_name(desc.format), bytes, bytes / 1024, pack_bytes / 1024,
          pack_bytes / 1048576, guess / 1024, guess / 1048576);
  // Starts as all null, so screens that are not filled below have no texture.
  d3d_texture *back[gfx_max_screens] = {}, *shown[gfx_max_screens] = {};
  // Two screens at most are filled, even if the display reports more.
  const int screens = gfx_get_display()->screens > 1 ? 2 : 1;
  const model_handle h_back = static_cast<model_handle>(v.back_image);
  for (int s = 0; s < screens; s++) {
    // The pack number sits from bit 24 up and the texture index below it: pack 2, texture 5 gives
    // 0x02000005.
    const model_handle hs = static_cast<model_handle>(pack) << 24 | static_cast<uint32_t>(v.texture_index);
    shown[s] = mdl_get_texture(hs, s);
    // A negative back_image means no background, so h_back, converted above from that same number,
    // is not used then.
    back[s] = v.back_image < 0 ? nullptr : mdl_get_texture(h_back, s);
  }
  // Stretched over the whole 640 by 480 area and submitted before the texture being examined. Only
  // the first screen's image decides whether it is drawn.
  if (back[0]) prim2d_draw_sprite(0, 0, 640, 480, 0, 0, 1, 1, 0, 0xFFFFFFFFu, back, d3d_blend_invsrcalpha, screens, 1);
  const float x = static_cast<float>(v.x), y = static_cast<float>(v.y);
  // The position is the centre: a width of 256 at x 320 runs from 192 to 448. The full texture is
  // mapped, from 0 to 1 in both directions.
  prim2d_draw_sprite(x - static_cast<float>(w) / 2, y - static_cast<float>(h) / 2, x + static_cast<float>(w) / 2,
                     y + static_cast<float>(h) / 2, 0, 0, 1, 1, 0, 0xFFFFFFFFu, shown, d3d_blend_invsrcalpha, screens,
                     1);
}

// Update callback of the viewer object: moves a pending pack load on, takes the triggers, brings
// the chosen value into range, then draws the text lines and the texture.
int32_t viewer_update(display_object *) {
  dev_texture_view &v = g_tc.view;
  const int loading = dev_pack_load_step(&v.load_state, v.load_index, &v.loaded_count, &v.pack_row);
  // A negative result gives up the frame: no input is read and nothing is drawn.
  if (loading < 0) return 0;
  // The load step gets pointers to the pack count and row and may change both, so the textures are
  // counted again and the selection goes to the TEX line.
  if (loading > 0) {
    v.sel_line = 1;
    v.texture_count = static_cast<int16_t>(textures_of(selected_pack()));
  }
  // Reads the two triggers directly and not tm_prev_item and tm_next_item, so the test button and
  // arrow keys have no effect here.
  if (tm_in().switch_pressed(3)) v.sel_line = wrap(v.sel_line - 1, 0, 8);
  if (tm_in().switch_pressed(1)) v.sel_line = wrap(v.sel_line + 1, 0, 8);
  switch (v.sel_line) {
  case 0:
    v.pack_row = wrap(v.pack_row, 0, v.loaded_count - 1);
    v.texture_count = static_cast<int16_t>(textures_of(selected_pack()));
    break;
  case 1: v.texture_index = wrap(v.texture_index, 0, v.texture_count - 1); break;
  case 5: v.load_index = wrap(v.load_index, 0, mdl_get_pack_count() - 1); break;
  default: break;
  }
  // Looked up after the switch, so the wrapped row is used.
  const int pack = selected_pack();
  const char *pack_name = name_or_empty(pack < 0 ? nullptr : mdl_get_pack_name(pack));
  const char *tex_name = name_or_empty(pack < 0 ? nullptr : mdl_get_model_name(pack, v.texture_index));
  auto colour = [&](int row) { return v.sel_line == row ? kYellow : kTmWhite; };
  // Reused for each line, so dev_right_line must be finished with the text when it returns. Long
  // names are cut at 159 characters.
  char t[160];
  std::snprintf(t, sizeof t, "%s_%s", pack_name, tex_name);
  line(0, kTmGreen, t);
  std::snprintf(t, sizeof t, "PACKAGE:[%s]", pack_name);
  line(22, colour(0), t);
  std::snprintf(t, sizeof t, "TEX:[%s]", tex_name);
  line(44, colour(1), t);
  std::snprintf(t, sizeof t, "[%d][%d]", v.pack_row, v.texture_index);
  line(66, colour(2), t);
  line(88, colour(3), "----");
  line(132, colour(4), "RESET_PACKAGE");
  std::snprintf(t, sizeof t, "LOAD_PACKAGE:[%s]", name_or_empty(mdl_get_pack_name(v.load_index)));
  line(154, colour(5), t);
  line(176, colour(6), "LOAD_PACKAGE_LIST");
  line(220, colour(7), "SET_BACK_IMAGE");
  line(242, colour(8), "RESET_BACK_IMAGE");
  line(420, kOrange, "[R]key :position reset");
  // The texture may be missing even for a valid pack, and the figures are then left out while the
  // text lines stay.
  if (pack >= 0)
    if (d3d_texture *tex = mdl_get_texture(static_cast<model_handle>(pack) << 24 | static_cast<uint32_t>(v.texture_index), 0))
      texture_figures(pack, tex);
  return 0;
}

// Runs once, at init, with no later retry: the font pack must already be loaded by then, and
// without its test texture the function returns with nothing drawn.
void render_font_test_text() {
  const model_handle h = mdl_lookup_model("FZT", "FONTRENDER");
  d3d_texture *slot = h ? mdl_get_texture(h, 0) : nullptr;
  if (!slot) return;
  text_render_to_texture(32, 2, 0x60002, 0xFFFFFFFFu, nullptr, 0, &slot, 1024, 256, 0, "%s",
                         tm_sjis("テクスチャ表示テスト　文字描画"));
}

}  // namespace

// Sets the checker up from a known state. The order matters: the packs are unloaded before they
// are counted, and loaded_count is set before selected_pack uses it for the texture count.
void dev_texture_checker_init() {
  gfx_set_clear_color(0xFF7090A0u);
  mdl_unload_nonresident();
  gfx_init_cameras();
  g_tc = texture_checker{};
  dev_texture_view &v = g_tc.view;
  v.x = 320;
  v.y = 240;
  // The cleared struct holds 0, which would count as an image to show; a negative value means
  // none.
  v.back_image = -1;
  // Left at the struct's 0, the scale would shrink the texture to nothing.
  v.scale = 1.0f;
  v.loaded_count = static_cast<int16_t>(mdl_count_loaded_packs());
  v.texture_count = static_cast<int16_t>(textures_of(selected_pack()));
  g_tc.open = true;
  if ((g_tc.viewer = dlist_create_object(viewer_update, nullptr, nullptr))) {
    // The viewer draws in 2D screen coordinates, so it has no place in the 3D view to be tested
    // against the frustum.
    g_tc.viewer->flags &= ~dobj_frustum_test;
    dlist_set_list(g_tc.viewer, dlist_id_effects);
  }
  // Fills g_current, which a render-state page relies on.
  render_state_list_read();
  render_font_test_text();
}

// Draws only the exit hint; the rest comes from the viewer object. Logical switch 4, the START of
// the third player, closes the checker with 1, back to the menu.
int32_t dev_texture_checker_run() {
  tm_cell(0, 5, kYellow, "EXIT = CTRL+Q key");
  return tm_in().switch_pressed(4) ? 1 : 0;
}

// The display list is reset before the packs are unloaded, because the viewer object draws
// textures out of them.
void dev_texture_checker_exit() {
  gfx_set_clear_color(0);
  dlist_init();
  mdl_unload_nonresident();
  g_tc.open = false;
  // The pointer is only dropped here; nothing in this function frees the object by itself.
  g_tc.viewer = nullptr;
}

// Null while the checker is closed, so callers must test it. Otherwise it points at the live
// state, and a change shows at the next viewer_update.
dev_texture_view *dev_texture_checker_view() { return g_tc.open ? &g_tc.view : nullptr; }
