// The graphics device the renderer draws through: states, resources, shaders and presentation.
// One interface, two implementations: the recording device (recording.h) and the OpenGL backend (gl.h).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Results: 0 success, the negative codes below on failure (their values are the ones the data and
// callers compare against).
enum : int32_t {
  d3d_ok = 0,
  d3d_err_device_lost = (int32_t)0x88760868,
  d3d_err_device_not_reset = (int32_t)0x88760869,
  d3d_err_not_available = (int32_t)0x8876086A,
  d3d_err_invalid_call = (int32_t)0x8876086C,
  d3d_err_out_of_video_memory = (int32_t)0x8876017C,
  d3d_err_invalid_data = (int32_t)0x88760B59,
};

// Render states (values as the data stores them).
enum d3d_rs : uint32_t {
  d3d_rs_zenable = 7, d3d_rs_fillmode = 8, d3d_rs_shademode = 9, d3d_rs_linepattern = 10,
  d3d_rs_zwriteenable = 14, d3d_rs_alphatestenable = 15, d3d_rs_lastpixel = 16,
  d3d_rs_srcblend = 19, d3d_rs_destblend = 20, d3d_rs_cullmode = 22, d3d_rs_zfunc = 23,
  d3d_rs_alpharef = 24, d3d_rs_alphafunc = 25, d3d_rs_ditherenable = 26,
  d3d_rs_alphablendenable = 27, d3d_rs_fogenable = 28, d3d_rs_specularenable = 29,
  d3d_rs_zvisible = 30, d3d_rs_fogcolor = 34, d3d_rs_fogtablemode = 35, d3d_rs_fogstart = 36,
  d3d_rs_fogend = 37, d3d_rs_fogdensity = 38, d3d_rs_edgeantialias = 40, d3d_rs_zbias = 47,
  d3d_rs_rangefogenable = 48, d3d_rs_stencilenable = 52, d3d_rs_stencilfail = 53,
  d3d_rs_stencilzfail = 54, d3d_rs_stencilpass = 55, d3d_rs_stencilfunc = 56,
  d3d_rs_stencilref = 57, d3d_rs_stencilmask = 58, d3d_rs_stencilwritemask = 59,
  d3d_rs_texturefactor = 60, d3d_rs_wrap0 = 128, d3d_rs_clipping = 136, d3d_rs_lighting = 137,
  d3d_rs_ambient = 139, d3d_rs_fogvertexmode = 140, d3d_rs_colorvertex = 141,
  d3d_rs_localviewer = 142, d3d_rs_normalizenormals = 143,
  d3d_rs_diffusematerialsource = 145, d3d_rs_specularmaterialsource = 146,
  d3d_rs_ambientmaterialsource = 147, d3d_rs_emissivematerialsource = 148,
  d3d_rs_vertexblend = 151, d3d_rs_clipplaneenable = 152, d3d_rs_softwarevertexprocessing = 153,
  d3d_rs_pointsize = 154, d3d_rs_pointsize_min = 155, d3d_rs_pointspriteenable = 156,
  d3d_rs_pointscaleenable = 157, d3d_rs_pointscale_a = 158, d3d_rs_pointscale_b = 159,
  d3d_rs_pointscale_c = 160, d3d_rs_multisampleantialias = 161, d3d_rs_multisamplemask = 162,
  d3d_rs_pointsize_max = 166, d3d_rs_indexedvertexblendenable = 167,
  d3d_rs_colorwriteenable = 168, d3d_rs_tweenfactor = 170, d3d_rs_blendop = 171,
  d3d_rs_count = 256,
};

// Texture stage states.
enum d3d_tss : uint32_t {
  d3d_tss_colorop = 1, d3d_tss_colorarg1 = 2, d3d_tss_colorarg2 = 3, d3d_tss_alphaop = 4,
  d3d_tss_alphaarg1 = 5, d3d_tss_alphaarg2 = 6, d3d_tss_bumpenvmat00 = 7, d3d_tss_bumpenvmat01 = 8,
  d3d_tss_bumpenvmat10 = 9, d3d_tss_bumpenvmat11 = 10, d3d_tss_texcoordindex = 11,
  d3d_tss_addressu = 13, d3d_tss_addressv = 14, d3d_tss_bordercolor = 15, d3d_tss_magfilter = 16,
  d3d_tss_minfilter = 17, d3d_tss_mipfilter = 18, d3d_tss_mipmaplodbias = 19,
  d3d_tss_maxmiplevel = 20, d3d_tss_maxanisotropy = 21, d3d_tss_bumpenvlscale = 22,
  d3d_tss_bumpenvloffset = 23, d3d_tss_texturetransformflags = 24, d3d_tss_addressw = 25,
  d3d_tss_colorarg0 = 26, d3d_tss_alphaarg0 = 27, d3d_tss_resultarg = 28,
  d3d_tss_count = 32,
};

// Texture operations.
enum d3d_top : uint32_t {
  d3d_top_disable = 1, d3d_top_selectarg1 = 2, d3d_top_selectarg2 = 3, d3d_top_modulate = 4,
  d3d_top_modulate2x = 5, d3d_top_modulate4x = 6, d3d_top_add = 7, d3d_top_addsigned = 8,
  d3d_top_addsigned2x = 9, d3d_top_subtract = 10, d3d_top_addsmooth = 11,
  d3d_top_blenddiffusealpha = 12, d3d_top_blendtexturealpha = 13, d3d_top_blendfactoralpha = 14,
  d3d_top_blendtexturealphapm = 15, d3d_top_blendcurrentalpha = 16, d3d_top_premodulate = 17,
  d3d_top_modulatealpha_addcolor = 18, d3d_top_modulatecolor_addalpha = 19,
  d3d_top_modulateinvalpha_addcolor = 20, d3d_top_modulateinvcolor_addalpha = 21,
  d3d_top_bumpenvmap = 22, d3d_top_bumpenvmapluminance = 23, d3d_top_dotproduct3 = 24,
  d3d_top_multiplyadd = 25, d3d_top_lerp = 26,
};

// Texture arguments and their modifiers.
enum : uint32_t {
  d3d_ta_diffuse = 0, d3d_ta_current = 1, d3d_ta_texture = 2, d3d_ta_tfactor = 3,
  d3d_ta_specular = 4, d3d_ta_temp = 5, d3d_ta_selectmask = 0xF,
  d3d_ta_complement = 0x10, d3d_ta_alphareplicate = 0x20,
};

// Texture coordinate index flags (high word) and texture transform flags.
enum : uint32_t {
  d3d_tci_passthru = 0, d3d_tci_cameraspacenormal = 0x10000, d3d_tci_cameraspaceposition = 0x20000,
  d3d_tci_cameraspacereflectionvector = 0x30000,
  d3d_ttff_disable = 0, d3d_ttff_count1 = 1, d3d_ttff_count2 = 2, d3d_ttff_count3 = 3,
  d3d_ttff_count4 = 4, d3d_ttff_projected = 256,
};

enum : uint32_t {
  d3d_taddress_wrap = 1, d3d_taddress_mirror = 2, d3d_taddress_clamp = 3, d3d_taddress_border = 4,
  d3d_taddress_mirroronce = 5,
  d3d_texf_none = 0, d3d_texf_point = 1, d3d_texf_linear = 2, d3d_texf_anisotropic = 3,
};

enum : uint32_t {
  d3d_blend_zero = 1, d3d_blend_one = 2, d3d_blend_srccolor = 3, d3d_blend_invsrccolor = 4,
  d3d_blend_srcalpha = 5, d3d_blend_invsrcalpha = 6, d3d_blend_destalpha = 7,
  d3d_blend_invdestalpha = 8, d3d_blend_destcolor = 9, d3d_blend_invdestcolor = 10,
  d3d_blend_srcalphasat = 11, d3d_blend_bothsrcalpha = 12, d3d_blend_bothinvsrcalpha = 13,
  d3d_blendop_add = 1, d3d_blendop_subtract = 2, d3d_blendop_revsubtract = 3, d3d_blendop_min = 4,
  d3d_blendop_max = 5,
  d3d_cmp_never = 1, d3d_cmp_less = 2, d3d_cmp_equal = 3, d3d_cmp_lessequal = 4,
  d3d_cmp_greater = 5, d3d_cmp_notequal = 6, d3d_cmp_greaterequal = 7, d3d_cmp_always = 8,
  d3d_cull_none = 1, d3d_cull_cw = 2, d3d_cull_ccw = 3,
  d3d_fill_point = 1, d3d_fill_wireframe = 2, d3d_fill_solid = 3,
  d3d_shade_flat = 1, d3d_shade_gouraud = 2,
  d3d_fog_none = 0, d3d_fog_exp = 1, d3d_fog_exp2 = 2, d3d_fog_linear = 3,
  d3d_mcs_material = 0, d3d_mcs_color1 = 1, d3d_mcs_color2 = 2,
  d3d_stencilop_keep = 1, d3d_stencilop_zero = 2, d3d_stencilop_replace = 3,
  d3d_stencilop_incrsat = 4, d3d_stencilop_decrsat = 5, d3d_stencilop_invert = 6,
  d3d_stencilop_incr = 7, d3d_stencilop_decr = 8,
};

// Surface and texture formats.
enum d3d_format : uint32_t {
  d3d_fmt_unknown = 0, d3d_fmt_r8g8b8 = 20, d3d_fmt_a8r8g8b8 = 21, d3d_fmt_x8r8g8b8 = 22,
  d3d_fmt_r5g6b5 = 23, d3d_fmt_x1r5g5b5 = 24, d3d_fmt_a1r5g5b5 = 25, d3d_fmt_a4r4g4b4 = 26,
  d3d_fmt_a8 = 28, d3d_fmt_x4r4g4b4 = 30, d3d_fmt_l8 = 50, d3d_fmt_a8l8 = 51, d3d_fmt_v8u8 = 60,
  d3d_fmt_d16_lockable = 70, d3d_fmt_d32 = 71, d3d_fmt_d24s8 = 75, d3d_fmt_d24x8 = 77,
  d3d_fmt_d16 = 80, d3d_fmt_index16 = 101, d3d_fmt_index32 = 102,
  d3d_fmt_dxt1 = 0x31545844, d3d_fmt_dxt2 = 0x32545844, d3d_fmt_dxt3 = 0x33545844,
  d3d_fmt_dxt4 = 0x34545844, d3d_fmt_dxt5 = 0x35545844,
};

// Flexible vertex format bits.
enum : uint32_t {
  d3d_fvf_xyz = 0x002, d3d_fvf_xyzrhw = 0x004, d3d_fvf_xyzb1 = 0x006, d3d_fvf_xyzb2 = 0x008,
  d3d_fvf_xyzb3 = 0x00A, d3d_fvf_xyzb4 = 0x00C, d3d_fvf_xyzb5 = 0x00E, d3d_fvf_position_mask = 0x00E,
  d3d_fvf_normal = 0x010, d3d_fvf_psize = 0x020, d3d_fvf_diffuse = 0x040, d3d_fvf_specular = 0x080,
  d3d_fvf_texcount_mask = 0xF00, d3d_fvf_texcount_shift = 8, d3d_fvf_lastbeta_ubyte4 = 0x1000,
};
// Size code of texture coordinate set i inside a vertex format: 0 two floats, 1 three, 2 four, 3 one.
constexpr uint32_t d3d_fvf_texcoord_size(uint32_t code, int set) { return code << (16 + set * 2); }

enum : uint32_t {
  d3d_usage_rendertarget = 1, d3d_usage_depthstencil = 2, d3d_usage_writeonly = 8,
  d3d_usage_softwareprocessing = 0x10, d3d_usage_points = 0x40, d3d_usage_dynamic = 0x200,
  d3d_pool_default = 0, d3d_pool_managed = 1, d3d_pool_systemmem = 2, d3d_pool_scratch = 3,
  d3d_lock_readonly = 0x10, d3d_lock_nosyslock = 0x800, d3d_lock_nooverwrite = 0x1000,
  d3d_lock_discard = 0x2000,
  d3d_clear_target = 1, d3d_clear_zbuffer = 2, d3d_clear_stencil = 4,
};

enum d3d_primitive : uint32_t {
  d3d_pt_pointlist = 1, d3d_pt_linelist = 2, d3d_pt_linestrip = 3, d3d_pt_trianglelist = 4,
  d3d_pt_trianglestrip = 5, d3d_pt_trianglefan = 6,
};

// Transform slots.
enum d3d_ts : uint32_t {
  d3d_ts_view = 2, d3d_ts_projection = 3, d3d_ts_texture0 = 16, d3d_ts_world = 256,
  d3d_ts_world1 = 257, d3d_ts_world2 = 258, d3d_ts_world3 = 259,
};

enum : uint32_t { d3d_light_point = 1, d3d_light_spot = 2, d3d_light_directional = 3 };
enum : uint32_t { d3d_sbt_all = 1, d3d_sbt_pixelstate = 2, d3d_sbt_vertexstate = 3 };

constexpr int d3d_max_stages = 8;         // texture stage states kept
constexpr int d3d_ffp_stages = 4;         // stages the pipeline blends
constexpr int d3d_max_lights = 8;
constexpr int d3d_vs_constants = 96;
constexpr int d3d_ps_constants = 8;
constexpr int d3d_max_registers = 11;     // vertex shader inputs v0..v10

struct d3d_matrix {
  float m[4][4];  // row vectors: v' = v * m; translation in m[3][0..2]
};
struct d3d_vector { float x, y, z; };
struct d3d_colorf { float r, g, b, a; };
struct d3d_material { d3d_colorf diffuse, ambient, specular, emissive; float power; };
struct d3d_light {
  uint32_t type;
  d3d_colorf diffuse, specular, ambient;
  d3d_vector position, direction;
  float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
struct d3d_viewport { uint32_t x, y, width, height; float min_z, max_z; };
struct d3d_rect { int32_t left, top, right, bottom; };
struct d3d_locked_rect { int32_t pitch; void *bits; };

struct d3d_caps {
  uint32_t vertex_shader_version;  // (major << 8) | minor
  uint32_t pixel_shader_version;
  uint32_t max_vertex_shader_const;
  uint32_t max_anisotropy;
  uint32_t max_texture_width, max_texture_height;
  uint32_t max_texture_blend_stages, max_simultaneous_textures;
  uint32_t max_active_lights;
  float max_point_size;
  uint32_t max_primitive_count;
};

struct d3d_present_params {
  uint32_t back_buffer_width = 640, back_buffer_height = 480;
  uint32_t back_buffer_format = d3d_fmt_x8r8g8b8;
  uint32_t back_buffer_count = 2;
  int32_t windowed = 1;
  int32_t auto_depth_stencil = 1;
  uint32_t depth_stencil_format = d3d_fmt_d24s8;
  uint32_t presentation_interval = 0;  // 0 or 1: wait for the display; 0x80000000: immediate
};

struct d3d_surface_desc {
  uint32_t format, usage, pool, width, height;
};

// Vertex shader input declaration: stream 0, one element per register.
enum d3d_decl_type : uint8_t {
  d3d_decl_float1, d3d_decl_float2, d3d_decl_float3, d3d_decl_float4, d3d_decl_color,
  d3d_decl_ubyte4, d3d_decl_short2, d3d_decl_short4,
};
struct d3d_decl_element { uint8_t reg; uint8_t type; };
struct d3d_vertex_decl {
  int count;
  d3d_decl_element elements[d3d_max_registers];
};

class d3d_device;

// Reference-counted resource. Any thread may hold, release or fill a resource; the handles stay
// valid while referenced. Resources must be released before their device.
class d3d_resource {
public:
  virtual ~d3d_resource() = default;
  uint32_t add_ref() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t release();  // returns the count left; 0 destroys
  uint32_t ref_count() const { return refs_.load(std::memory_order_relaxed); }

protected:
  d3d_resource() = default;
  d3d_resource(const d3d_resource &) = delete;
  d3d_resource &operator=(const d3d_resource &) = delete;
  virtual void final_release() { delete this; }

private:
  std::atomic<uint32_t> refs_{1};
};

class d3d_surface;

class d3d_texture : public d3d_resource {
public:
  virtual uint32_t level_count() const = 0;
  virtual int32_t get_level_desc(uint32_t level, d3d_surface_desc *desc) const = 0;
  // Write (or read) access to a level; a null rect locks the whole level. Returns d3d_ok or
  // d3d_err_invalid_call (render targets, depth textures and bad levels cannot be locked).
  virtual int32_t lock_rect(uint32_t level, d3d_locked_rect *out, const d3d_rect *rect, uint32_t flags) = 0;
  virtual int32_t unlock_rect(uint32_t level) = 0;
  // The level's surface with one reference for the caller.
  virtual int32_t get_surface_level(uint32_t level, d3d_surface **out) = 0;
};

class d3d_surface : public d3d_resource {
public:
  virtual int32_t get_desc(d3d_surface_desc *desc) const = 0;
};

class d3d_vertex_buffer : public d3d_resource {
public:
  virtual int32_t lock(uint32_t offset, uint32_t size, void **data, uint32_t flags) = 0;
  virtual int32_t unlock() = 0;
  virtual uint32_t length() const = 0;
  virtual uint32_t fvf() const = 0;
};

class d3d_index_buffer : public d3d_resource {
public:
  virtual int32_t lock(uint32_t offset, uint32_t size, void **data, uint32_t flags) = 0;
  virtual int32_t unlock() = 0;
  virtual uint32_t length() const = 0;
  virtual uint32_t format() const = 0;
};

// A vertex shader handle has bit 0 set; any other value given to set_vertex_shader is a vertex
// format. Pixel shader handles are non-zero; 0 selects the fixed-function stages.
constexpr bool d3d_is_shader_handle(uint32_t v) { return (v & 1) != 0; }

// The device. Drawing calls belong to the thread that created the device ("MAIN LOOP");
// resource creation, locking and release are safe from any thread.
class d3d_device {
public:
  virtual ~d3d_device() = default;

  // Lifecycle and presentation.
  virtual int32_t test_cooperative_level() = 0;  // d3d_ok, d3d_err_device_lost, d3d_err_device_not_reset
  virtual int32_t reset(const d3d_present_params &params) = 0;
  virtual int32_t present() = 0;
  virtual void get_caps(d3d_caps *caps) const = 0;
  virtual int32_t check_format(uint32_t usage, uint32_t format) const = 0;
  // Test hook: the device is lost; test_cooperative_level reports lost `lost_checks` times, then
  // not-reset until reset succeeds.
  virtual void force_loss(int lost_checks) = 0;

  // Resources.
  virtual int32_t create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                 uint32_t format, uint32_t pool, d3d_texture **out) = 0;
  virtual int32_t create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                       d3d_vertex_buffer **out) = 0;
  virtual int32_t create_index_buffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                      d3d_index_buffer **out) = 0;
  virtual int32_t create_depth_stencil_surface(uint32_t width, uint32_t height, uint32_t format,
                                               d3d_surface **out) = 0;
  virtual int32_t get_back_buffer(d3d_surface **out) = 0;
  virtual int32_t get_render_target(d3d_surface **out) = 0;
  virtual int32_t get_depth_stencil_surface(d3d_surface **out) = 0;
  // Sets the colour target (and depth, null for none); the viewport becomes the whole target.
  virtual int32_t set_render_target(d3d_surface *color, d3d_surface *depth) = 0;
  // Copies a rectangle (null: the whole source) to (dx, dy) of another surface of the same format.
  virtual int32_t copy_rects(d3d_surface *src, const d3d_rect *src_rect, d3d_surface *dst, int32_t dx,
                             int32_t dy) = 0;
  // Reads a colour surface as 32-bit ARGB words, row 0 the top.
  virtual int32_t read_surface(d3d_surface *surface, std::vector<uint32_t> *argb) = 0;
  // The last presented image, as RGBA bytes (row 0 the top); 640x480 for a game screen.
  virtual int32_t read_front_buffer(std::vector<uint8_t> *rgba, uint32_t *width, uint32_t *height) = 0;

  // Scene and drawing.
  virtual int32_t begin_scene() = 0;
  virtual int32_t end_scene() = 0;
  // Clears the rectangles (or the whole viewport), always confined to the viewport.
  virtual int32_t clear(uint32_t count, const d3d_rect *rects, uint32_t flags, uint32_t color, float z,
                        uint32_t stencil) = 0;
  virtual int32_t set_stream_source(uint32_t stream, d3d_vertex_buffer *vb, uint32_t stride) = 0;
  virtual int32_t set_indices(d3d_index_buffer *ib, uint32_t base_vertex) = 0;
  virtual int32_t draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t prim_count) = 0;
  virtual int32_t draw_indexed_primitive(uint32_t type, uint32_t min_index, uint32_t num_vertices,
                                         uint32_t start_index, uint32_t prim_count) = 0;
  virtual int32_t draw_primitive_up(uint32_t type, uint32_t prim_count, const void *data, uint32_t stride) = 0;
  virtual int32_t draw_indexed_primitive_up(uint32_t type, uint32_t min_index, uint32_t num_vertices,
                                            uint32_t prim_count, const void *indices, uint32_t index_format,
                                            const void *data, uint32_t stride) = 0;

  // States.
  virtual int32_t set_render_state(uint32_t state, uint32_t value) = 0;
  virtual int32_t get_render_state(uint32_t state, uint32_t *value) = 0;
  virtual int32_t set_texture_stage_state(uint32_t stage, uint32_t type, uint32_t value) = 0;
  virtual int32_t get_texture_stage_state(uint32_t stage, uint32_t type, uint32_t *value) = 0;
  virtual int32_t set_texture(uint32_t stage, d3d_texture *texture) = 0;
  virtual int32_t get_texture(uint32_t stage, d3d_texture **out) = 0;  // with a reference
  virtual int32_t set_transform(uint32_t state, const d3d_matrix &m) = 0;
  virtual int32_t get_transform(uint32_t state, d3d_matrix *m) = 0;
  virtual int32_t set_viewport(const d3d_viewport &vp) = 0;
  virtual int32_t get_viewport(d3d_viewport *vp) = 0;
  virtual int32_t set_material(const d3d_material &m) = 0;
  virtual int32_t get_material(d3d_material *m) = 0;
  virtual int32_t set_light(uint32_t index, const d3d_light &l) = 0;
  virtual int32_t get_light(uint32_t index, d3d_light *l) = 0;
  virtual int32_t light_enable(uint32_t index, int32_t enable) = 0;
  virtual int32_t get_light_enable(uint32_t index, int32_t *enable) = 0;

  // State blocks: handles are non-zero.
  virtual int32_t create_state_block(uint32_t type, uint32_t *handle) = 0;
  virtual int32_t begin_state_block() = 0;
  virtual int32_t end_state_block(uint32_t *handle) = 0;
  virtual int32_t apply_state_block(uint32_t handle) = 0;
  virtual int32_t capture_state_block(uint32_t handle) = 0;
  virtual int32_t delete_state_block(uint32_t handle) = 0;

  // Shaders: programs are GLSL text (see shader conventions in gl.h); "assembly" compiles them.
  virtual int32_t create_vertex_shader(const d3d_vertex_decl &decl, const char *program, uint32_t *handle,
                                       uint32_t usage) = 0;
  virtual int32_t set_vertex_shader(uint32_t fvf_or_handle) = 0;
  virtual int32_t get_vertex_shader(uint32_t *value) = 0;
  virtual int32_t delete_vertex_shader(uint32_t handle) = 0;
  virtual int32_t set_vertex_shader_constant(uint32_t reg, const void *data, uint32_t count) = 0;
  virtual int32_t get_vertex_shader_constant(uint32_t reg, void *data, uint32_t count) = 0;
  virtual int32_t create_pixel_shader(const char *program, uint32_t *handle) = 0;
  virtual int32_t set_pixel_shader(uint32_t handle) = 0;
  virtual int32_t get_pixel_shader(uint32_t *handle) = 0;
  virtual int32_t delete_pixel_shader(uint32_t handle) = 0;
  virtual int32_t set_pixel_shader_constant(uint32_t reg, const void *data, uint32_t count) = 0;
  virtual int32_t get_pixel_shader_constant(uint32_t reg, void *data, uint32_t count) = 0;

  // Releases the device (all its resources must be released first).
  virtual void destroy() = 0;
};

// Bytes of one vertex of a vertex format; 0 for a format without a position.
uint32_t d3d_fvf_stride(uint32_t fvf);
// Bytes per pixel of an uncompressed format, 0 for block formats and unknown ones.
uint32_t d3d_format_bytes(uint32_t format);
bool d3d_format_is_dxt(uint32_t format);
bool d3d_format_is_depth(uint32_t format);
// Bytes of one row (of pixels, or of 4x4 blocks) and of a whole level.
uint32_t d3d_format_pitch(uint32_t format, uint32_t width);
uint32_t d3d_format_level_size(uint32_t format, uint32_t width, uint32_t height);
// Decodes a DXT1..5 level into 32-bit ARGB words (width x height, row 0 first).
void d3d_decode_dxt(uint32_t format, const uint8_t *blocks, uint32_t width, uint32_t height, uint32_t *argb);
// Converts one pixel of an uncompressed colour format to ARGB and back (V8U8: U in red, V in green,
// stored +128 in the ARGB form).
uint32_t d3d_pixel_to_argb(uint32_t format, const uint8_t *pixel);
void d3d_argb_to_pixel(uint32_t format, uint32_t argb, uint8_t *pixel);
// The bit pattern of a float render or stage state value, and back.
uint32_t d3d_as_bits(float f);
float d3d_as_float(uint32_t v);
// Name of a result for logs.
const char *d3d_result_name(int32_t result);
