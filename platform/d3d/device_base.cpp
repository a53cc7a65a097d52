// The device base: states, transforms, lights, state blocks, resources with CPU copies, the loss
// protocol and the call log, shared by the recording and the OpenGL devices.
#include "platform/d3d/d3d_local.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Device state, resources and validation for a Direct3D-style device, with the real drawing left
// to backend hooks. Setters check their arguments, then write either into the live state st,
// raising a dirty bit, or into the state block being recorded, raising a mask bit. Textures and
// buffers keep CPU copies that lock and unlock expose, and dirty marks show what changed. Bindings
// hold references by hand, so release_bindings must run before state is overwritten or the device
// goes. Calls are made in order: init_device first, draws between begin_scene and end_scene, reset
// after a loss, and destroy last.
float d3d_as_float(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
uint32_t d3d_as_bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// fetch_sub returns the count before the decrement, so the minus one gives what is left.
// Acquire-release ordering makes writes by other former holders visible to the thread that runs
// final_release. Once this returns 0 the object has been torn down and the pointer must not be
// used again.
uint32_t d3d_resource::release() {
  uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) final_release();
  return left;
}

// Maps the sparse API transform numbers onto the dense slots of d3d_state::transforms, and gives
// -1 for a number outside the view, projection, texture and world ranges. For example,
// d3d_ts_texture0 + 2 gives d3d_ti_tex0 + 2. Callers must test for -1 before indexing.
int d3d_transform_index(uint32_t state) {
  if (state == d3d_ts_view) return d3d_ti_view;
  if (state == d3d_ts_projection) return d3d_ti_proj;
  if (state >= d3d_ts_texture0 && state < d3d_ts_texture0 + 8) return d3d_ti_tex0 + (int)(state - d3d_ts_texture0);
  if (state >= d3d_ts_world && state <= d3d_ts_world3) return d3d_ti_world0 + (int)(state - d3d_ts_world);
  return -1;
}

static const d3d_matrix k_identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// ---- resources ----

int32_t d3d_surf_impl::get_desc(d3d_surface_desc *d) const {
  if (!d) return d3d_err_invalid_call;
  *d = desc;
  return d3d_ok;
}

// Teardown depends on the kind. A texture level unhooks itself from its parent and gives back the
// reference it holds on it; a depth surface or back buffer reports its GL name to the device so
// the backend can drop it.
void d3d_surf_impl::final_release() {
  if (kind == level_of_texture) {
    // The parent pointer is copied to a local because this object is deleted before the texture is
    // released. The release comes last, as it may destroy the texture, and with it the mutex and
    // the surfaces table used just above.
    d3d_tex_impl *t = texture;
    {
      std::lock_guard<std::mutex> g(t->res.mutex);
      t->surfaces[level] = nullptr;
    }
    delete this;
    t->release();
    return;
  }
  if (kind == depth_stencil || kind == back_buffer) {
    uint32_t name;
    {
      std::lock_guard<std::mutex> g(res.mutex);
      name = res.gl_name;
    }
    // Only resources whose res.pool is the default pool are counted. The device's own back buffer
    // and automatic depth surface carry the scratch pool, so they are skipped here.
    if (res.pool == d3d_pool_default && res.owner) res.owner->note_default_pool(-1);
    if (res.owner)
      res.owner->resource_destroyed(kind == back_buffer ? d3d_kind_texture : d3d_kind_renderbuffer, name, 0);
  }
  delete this;
}

int32_t d3d_tex_impl::get_level_desc(uint32_t level, d3d_surface_desc *d) const {
  if (!d || level >= levels) return d3d_err_invalid_call;
  *d = desc;
  d->width = level_width(level);
  d->height = level_height(level);
  return d3d_ok;
}

// Checks the rectangle, marks the texture locked and hands out a pointer into the CPU copy of that
// level. The lock flag belongs to the whole texture, so a second level can't be locked until the
// first is unlocked. Render target textures are refused.
int32_t d3d_tex_impl::lock_rect(uint32_t level, d3d_locked_rect *out, const d3d_rect *rect, uint32_t flags) {
  if (!out || level >= levels || is_target()) return d3d_err_invalid_call;
  uint32_t w = level_width(level), h = level_height(level);
  uint32_t pitch = d3d_format_pitch(desc.format, w);
  size_t off = 0;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > (int32_t)w || rect->bottom > (int32_t)h ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return d3d_err_invalid_call;
    if (d3d_format_is_dxt(desc.format)) {
      // DXT data is stored in 4x4 blocks, so the corner must fall on a block boundary; OR-ing the
      // two coordinates tests both at once. With left 4 and top 8 in DXT1, the offset is 2 block
      // rows of pitch plus 1 block of 8 bytes.
      if ((rect->left | rect->top) & 3) return d3d_err_invalid_call;
      off = (size_t)(rect->top / 4) * pitch + (size_t)(rect->left / 4) * (desc.format == d3d_fmt_dxt1 ? 8 : 16);
    } else {
      off = (size_t)rect->top * pitch + (size_t)rect->left * d3d_format_bytes(desc.format);
    }
  }
  {
    std::lock_guard<std::mutex> g(res.mutex);
    if (res.locked) return d3d_err_invalid_call;
    res.locked = true;  // the backend leaves a locked resource alone
    // A read-only lock leaves the level's bit alone, so looking at pixels causes no upload. One
    // bit per level fits in 32 bits: a side of 4096 gives at most 13 levels.
    if (!(flags & d3d_lock_readonly)) dirty_levels |= 1u << level;
  }
  out->pitch = (int32_t)pitch;
  out->bits = data[level].data() + off;
  if (res.owner && res.owner->logging) res.owner->logf("texture_lock %u %u", level, flags);
  return d3d_ok;
}

int32_t d3d_tex_impl::unlock_rect(uint32_t level) {
  if (level >= levels || is_target()) return d3d_err_invalid_call;
  std::lock_guard<std::mutex> g(res.mutex);
  if (!res.locked) return d3d_err_invalid_call;
  res.locked = false;
  // The texture is flagged only if some level was locked for writing. Bits from earlier locks
  // count too, so a read-only lock does not hide a pending change.
  if (dirty_levels) res.dirty = true;
  return d3d_ok;
}

// Each level has at most one surface object, cached in surfaces[level], so repeated calls return
// the same pointer with one more reference. The table doesn't own the surface: the surface clears
// its own slot when its last reference goes.
int32_t d3d_tex_impl::get_surface_level(uint32_t level, d3d_surface **out) {
  if (!out || level >= levels || (res.owner && res.owner->refused("get_surface_level"))) return d3d_err_invalid_call;
  std::lock_guard<std::mutex> g(res.mutex);
  if (!surfaces[level]) {
    auto *s = new d3d_surf_impl;
    s->kind = d3d_surf_impl::level_of_texture;
    s->texture = this;
    s->level = level;
    get_level_desc(level, &s->desc);
    surfaces[level] = s;
    // This reference is on the texture, not the surface. It keeps the parent alive while a level
    // surface exists, and the surface's final_release gives it back.
    add_ref();
  } else {
    surfaces[level]->add_ref();
  }
  *out = surfaces[level];
  return d3d_ok;
}

// The GL name is copied out under the mutex and passed to resource_destroyed after the mutex is
// released, so the backend hook never runs with this resource locked. The pool count must drop
// here or a later reset would still see a live resource.
void d3d_tex_impl::final_release() {
  uint32_t name;
  {
    std::lock_guard<std::mutex> g(res.mutex);
    name = res.gl_name;
  }
  if (res.pool == d3d_pool_default && res.owner) res.owner->note_default_pool(-1);
  if (res.owner) res.owner->resource_destroyed(d3d_kind_texture, name, 0);
  delete this;
}

// Shared lock path for vertex and index buffers. A length of 0 means everything from offset to the
// end: size 100 with offset 40 gives 60 bytes. Comparing len with size - offset, after offset is
// known to be within size, avoids the wrap that offset + len could have.
static int32_t buffer_lock(d3d_res_common &res, std::vector<uint8_t> &data, uint32_t size, uint32_t offset,
                           uint32_t len, void **out, uint32_t *lo, uint32_t *hi) {
  if (!out || offset > size) return d3d_err_invalid_call;
  if (len == 0) len = size - offset;
  if (len > size - offset) return d3d_err_invalid_call;
  std::lock_guard<std::mutex> g(res.mutex);
  if (res.locked) return d3d_err_invalid_call;
  res.locked = true;
  // Keeps one range covering everything locked so far. When lo is not below hi the range counts as
  // empty and starts afresh; otherwise it widens. Locks of 0..16 and then 64..96 give 0..96,
  // including the untouched gap. A null lo means the caller tracks no range.
  if (lo) {
    if (*lo >= *hi) {
      *lo = offset;
      *hi = offset + len;
    } else {
      *lo = std::min(*lo, offset);
      *hi = std::max(*hi, offset + len);
    }
  }
  *out = data.data() + offset;
  return d3d_ok;
}

// The dirty range is widened at lock time, since that is when offset and length are known; unlock
// only raises the dirty flag. The log shows the length as the caller passed it, so a whole-buffer
// lock appears with 0.
int32_t d3d_vb_impl::lock(uint32_t offset, uint32_t len, void **out, uint32_t flags) {
  int32_t r = buffer_lock(res, data, size, offset, len, out, &dirty_lo, &dirty_hi);
  if (r == d3d_ok && (flags & d3d_lock_discard)) discarded = true;
  if (r == d3d_ok && res.owner && res.owner->logging) res.owner->logf("vb_lock %u %u %u", offset, len, flags);
  return r;
}
int32_t d3d_vb_impl::unlock() {
  std::lock_guard<std::mutex> g(res.mutex);
  if (!res.locked) return d3d_err_invalid_call;
  res.locked = false;
  res.dirty = true;
  return d3d_ok;
}
void d3d_vb_impl::final_release() {
  uint32_t name;
  {
    std::lock_guard<std::mutex> g(res.mutex);
    name = res.gl_name;
  }
  if (res.pool == d3d_pool_default && res.owner) res.owner->note_default_pool(-1);
  if (res.owner) res.owner->resource_destroyed(d3d_kind_buffer, name, 0);
  delete this;
}

// Index buffers keep no dirty range, hence the two nulls, and the flags are ignored. An unlock
// marks the buffer dirty as a whole.
int32_t d3d_ib_impl::lock(uint32_t offset, uint32_t len, void **out, uint32_t) {
  return buffer_lock(res, data, size, offset, len, out, nullptr, nullptr);
}
int32_t d3d_ib_impl::unlock() {
  std::lock_guard<std::mutex> g(res.mutex);
  if (!res.locked) return d3d_err_invalid_call;
  res.locked = false;
  res.dirty = true;
  return d3d_ok;
}
void d3d_ib_impl::final_release() {
  uint32_t name;
  {
    std::lock_guard<std::mutex> g(res.mutex);
    name = res.gl_name;
  }
  if (res.pool == d3d_pool_default && res.owner) res.owner->note_default_pool(-1);
  if (res.owner) res.owner->resource_destroyed(d3d_kind_buffer, name, 0);
  delete this;
}

// ---- device base ----

d3d_device_base::d3d_device_base() : draw_thread_(std::this_thread::get_id()) {
  st = d3d_state{};
  caps.vertex_shader_version = 0x0101;
  caps.pixel_shader_version = 0x0103;
  caps.max_vertex_shader_const = d3d_vs_constants;
  caps.max_anisotropy = 16;
  caps.max_texture_width = caps.max_texture_height = 4096;
  caps.max_texture_blend_stages = d3d_ffp_stages;
  caps.max_simultaneous_textures = d3d_ffp_stages;
  caps.max_active_lights = d3d_max_lights;
  caps.max_point_size = 64.0f;
  caps.max_primitive_count = 0xFFFFF;
}

d3d_device_base::~d3d_device_base() = default;

// Formats into a fixed buffer before taking the mutex, so only the append is serialised. vsnprintf
// cuts an entry at 511 characters instead of overrunning. Callers test logging first, which spares
// them the formatting cost when the log is off.
void d3d_device_base::logf(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::lock_guard<std::mutex> l(log_mutex);
  log.emplace_back(buf);
}

void d3d_device_base::resource_destroyed(uint32_t, uint32_t, uint32_t) {}

// Builds a surface that belongs to no texture. It does not touch the default-pool count: whoever
// creates a counted surface must call note_default_pool(1), to match the -1 in final_release.
static d3d_surf_impl *make_plain_surface(d3d_device_base *dev, d3d_surf_impl::kind_t kind, uint32_t w, uint32_t h,
                                         uint32_t format, uint32_t usage) {
  auto *s = new d3d_surf_impl;
  s->kind = kind;
  s->desc = {format, usage, d3d_pool_default, w, h};
  s->res.owner = dev;
  s->res.usage = usage;
  // The description reports the default pool to callers, while res.pool, which final_release reads
  // for counting, says scratch for a back buffer. That keeps the device's own buffer out of the
  // count that blocks reset.
  s->res.pool = kind == d3d_surf_impl::back_buffer ? d3d_pool_scratch : d3d_pool_default;
  if (kind == d3d_surf_impl::back_buffer && dev->cpu_back_buffer) s->pixels.assign((size_t)w * h * 4, 0);
  return s;
}

// Used both at start and by reset. It makes the back buffer and the optional depth surface first,
// because set_defaults at the end binds them as the current target and depth. A zero width or
// height falls back to 640 or 480.
void d3d_device_base::init_device(const d3d_present_params &p) {
  params = p;
  if (params.back_buffer_width == 0) params.back_buffer_width = 640;
  if (params.back_buffer_height == 0) params.back_buffer_height = 480;
  back = make_plain_surface(this, d3d_surf_impl::back_buffer, params.back_buffer_width, params.back_buffer_height,
                            params.back_buffer_format, d3d_usage_rendertarget);
  if (params.auto_depth_stencil) {
    auto_depth = make_plain_surface(this, d3d_surf_impl::depth_stencil, params.back_buffer_width,
                                    params.back_buffer_height, params.depth_stencil_format, d3d_usage_depthstencil);
    auto_depth->res.pool = d3d_pool_scratch;  // the device's own: not counted against reset
  }
  if (cpu_back_buffer) front_.assign((size_t)params.back_buffer_width * params.back_buffer_height * 4, 0);
  set_defaults();
}

// Drops the references held by the live state, the stored blocks, an open recording and the
// current target and depth. d3d_state holds raw pointers, so clearing blocks_ or recording_
// without these releases would leak their resources. Pointers are nulled in what stays behind,
// which makes a second call harmless.
void d3d_device_base::release_bindings() {
  for (auto &t : st.textures)
    if (t) {
      t->release();
      t = nullptr;
    }
  if (st.stream.vb) st.stream.vb->release();
  st.stream = {};
  if (st.indices) st.indices->release();
  st.indices = nullptr;
  for (auto &b : blocks_) {
    for (auto &t : b.second->state.textures)
      if (t) {
        t->release();
        t = nullptr;
      }
    if (b.second->state.stream.vb) b.second->state.stream.vb->release();
    b.second->state.stream.vb = nullptr;
    if (b.second->state.indices) b.second->state.indices->release();
    b.second->state.indices = nullptr;
  }
  if (recording_) {
    for (auto &t : recording_->state.textures)
      if (t) t->release();
    if (recording_->state.stream.vb) recording_->state.stream.vb->release();
    if (recording_->state.indices) recording_->state.indices->release();
    recording_.reset();
  }
  blocks_.clear();
  if (target) target->release();
  if (depth) depth->release();
  target = depth = nullptr;
}

// Puts the device in its starting state. All state blocks are dropped on the way, including one
// being recorded, but the shader tables are left as they are. Bindings are released before st is
// overwritten, since the assignment would lose the pointers.
void d3d_device_base::set_defaults() {
  release_bindings();
  st = d3d_state{};
  uint32_t *rs = st.rs;
  // Depth testing starts enabled only when the device made its own depth surface; without one
  // there is nothing to test against.
  rs[d3d_rs_zenable] = params.auto_depth_stencil ? 1 : 0;
  rs[d3d_rs_fillmode] = d3d_fill_solid;
  rs[d3d_rs_shademode] = d3d_shade_gouraud;
  rs[d3d_rs_zwriteenable] = 1;
  rs[d3d_rs_lastpixel] = 1;
  rs[d3d_rs_srcblend] = d3d_blend_one;
  rs[d3d_rs_destblend] = d3d_blend_zero;
  rs[d3d_rs_cullmode] = d3d_cull_ccw;
  rs[d3d_rs_zfunc] = d3d_cmp_lessequal;
  rs[d3d_rs_alphafunc] = d3d_cmp_always;
  // Float states must go through d3d_as_bits. Assigning 1.0f directly would convert it to the
  // integer 1, which reads back as a tiny denormal number.
  rs[d3d_rs_fogend] = d3d_as_bits(1.0f);
  rs[d3d_rs_fogdensity] = d3d_as_bits(1.0f);
  rs[d3d_rs_stencilfail] = rs[d3d_rs_stencilzfail] = rs[d3d_rs_stencilpass] = d3d_stencilop_keep;
  rs[d3d_rs_stencilfunc] = d3d_cmp_always;
  rs[d3d_rs_stencilmask] = rs[d3d_rs_stencilwritemask] = 0xFFFFFFFFu;
  rs[d3d_rs_texturefactor] = 0xFFFFFFFFu;
  rs[d3d_rs_clipping] = 1;
  rs[d3d_rs_lighting] = 1;
  rs[d3d_rs_colorvertex] = 1;
  rs[d3d_rs_localviewer] = 1;
  rs[d3d_rs_diffusematerialsource] = d3d_mcs_color1;
  rs[d3d_rs_specularmaterialsource] = d3d_mcs_color2;
  rs[d3d_rs_pointsize] = d3d_as_bits(1.0f);
  rs[d3d_rs_pointsize_min] = d3d_as_bits(1.0f);
  rs[d3d_rs_pointscale_a] = d3d_as_bits(1.0f);
  rs[d3d_rs_multisampleantialias] = 1;
  rs[d3d_rs_multisamplemask] = 0xFFFFFFFFu;
  rs[d3d_rs_pointsize_max] = d3d_as_bits(64.0f);
  rs[d3d_rs_colorwriteenable] = 0xF;
  rs[d3d_rs_blendop] = d3d_blendop_add;
  for (int s = 0; s < d3d_max_stages; s++) {
    uint32_t *t = st.tss[s];
    // Stage 0 modulates texture with current colour and the later stages are disabled, so by
    // default only the first stage contributes. Each stage starts by reading the texture
    // coordinate set with its own number.
    t[d3d_tss_colorop] = s == 0 ? d3d_top_modulate : d3d_top_disable;
    t[d3d_tss_colorarg1] = d3d_ta_texture;
    t[d3d_tss_colorarg2] = d3d_ta_current;
    t[d3d_tss_alphaop] = s == 0 ? d3d_top_selectarg1 : d3d_top_disable;
    t[d3d_tss_alphaarg1] = d3d_ta_texture;
    t[d3d_tss_alphaarg2] = d3d_ta_current;
    t[d3d_tss_texcoordindex] = (uint32_t)s;
    t[d3d_tss_addressu] = t[d3d_tss_addressv] = t[d3d_tss_addressw] = d3d_taddress_wrap;
    t[d3d_tss_magfilter] = t[d3d_tss_minfilter] = d3d_texf_point;
    t[d3d_tss_mipfilter] = d3d_texf_none;
    t[d3d_tss_maxanisotropy] = 1;
    t[d3d_tss_colorarg0] = t[d3d_tss_alphaarg0] = t[d3d_tss_resultarg] = d3d_ta_current;
  }
  for (auto &m : st.transforms) m = k_identity;
  st.viewport = {0, 0, params.back_buffer_width, params.back_buffer_height, 0.0f, 1.0f};
  st.vs = 0;
  target = back;
  // The target holds its own reference, apart from the one the device keeps in back.
  // set_render_target can therefore release the target without destroying the back buffer.
  back->add_ref();
  depth = auto_depth;
  if (depth) depth->add_ref();
  dirty = d3d_dirty_all;
}

// Steps the loss protocol forward as the program polls. After force_loss(2), two calls answer
// lost, and the third moves to the not-reset state and says so. From then on it answers not-reset
// until reset succeeds.
int32_t d3d_device_base::test_cooperative_level() {
  int32_t r = d3d_ok;
  if (lost_state_ == dev_lost) {
    if (lost_checks_ > 0) {
      lost_checks_--;
      r = d3d_err_device_lost;
    } else {
      lost_state_ = dev_not_reset;
      r = d3d_err_device_not_reset;
    }
  } else if (lost_state_ == dev_not_reset) {
    r = d3d_err_device_not_reset;
  }
  if (logging) logf("test_cooperative_level -> %s", d3d_result_name(r));
  return r;
}

void d3d_device_base::force_loss(int lost_checks) {
  if (logging) logf("force_loss %d", lost_checks);
  lost_state_ = dev_lost;
  lost_checks_ = lost_checks < 0 ? 0 : lost_checks;
}

// Refused while the device is still lost, and also while default-pool resources are alive, so a
// program must first poll past the lost state and release those resources. On refusal nothing has
// changed. A bound default-pool resource also counts, because bindings are only released after
// this check.
int32_t d3d_device_base::reset(const d3d_present_params &p) {
  int32_t r = d3d_ok;
  if (lost_state_ == dev_lost) r = d3d_err_device_lost;
  else if (default_pool_live_.load() > 0) r = d3d_err_invalid_call;
  if (logging) logf("reset %ux%u -> %s", p.back_buffer_width, p.back_buffer_height, d3d_result_name(r));
  if (r != d3d_ok) return r;
  // Order matters: bindings go first, then the device's own references to the back buffer and
  // depth surface, and only then does init_device overwrite those pointers. The backend is told
  // once the new surfaces and defaults are in place.
  release_bindings();
  if (back) back->release();
  if (auto_depth) auto_depth->release();
  back = auto_depth = nullptr;
  init_device(p);
  backend_reset();
  lost_state_ = dev_ok;
  in_scene_ = false;
  return d3d_ok;
}

int32_t d3d_device_base::present() {
  int32_t r = d3d_ok;
  // A device waiting for reset is reported as lost here too; only test_cooperative_level tells the
  // two states apart.
  if (lost_state_ != dev_ok) r = d3d_err_device_lost;
  else r = backend_present();
  if (logging) logf("present -> %s", d3d_result_name(r));
  return r;
}

void d3d_device_base::get_caps(d3d_caps *c) const {
  if (c) *c = caps;
}

// The usage bits choose the rule: depth usage allows three depth formats, target usage two 32-bit
// colour formats, and neither allows depth formats, DXT or a format with a known pixel size. Depth
// usage is tested first, so it decides when both bits are set.
int32_t d3d_device_base::check_format(uint32_t usage, uint32_t format) const {
  bool depth = d3d_format_is_depth(format);
  if (usage & d3d_usage_depthstencil)
    return (format == d3d_fmt_d24s8 || format == d3d_fmt_d16 || format == d3d_fmt_d24x8) ? d3d_ok
                                                                                          : d3d_err_not_available;
  if (usage & d3d_usage_rendertarget)
    return (format == d3d_fmt_a8r8g8b8 || format == d3d_fmt_x8r8g8b8) ? d3d_ok : d3d_err_not_available;
  if (depth) return d3d_ok;
  return (d3d_format_bytes(format) || d3d_format_is_dxt(format)) ? d3d_ok : d3d_err_not_available;
}

// Validates, works out the level count and allocates the CPU copies. Render target and depth
// textures must be in the default pool. On failure *out is not written.
int32_t d3d_device_base::create_texture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format,
                                        uint32_t pool, d3d_texture **out) {
  int32_t r = d3d_ok;
  if (!out || w == 0 || h == 0 || w > caps.max_texture_width || h > caps.max_texture_height || refused("create_texture"))
    r = d3d_err_invalid_call;
  else if (check_format(usage & (d3d_usage_rendertarget | d3d_usage_depthstencil), format) != d3d_ok)
    r = d3d_err_invalid_call;
  else if ((usage & (d3d_usage_rendertarget | d3d_usage_depthstencil)) && pool != d3d_pool_default)
    r = d3d_err_invalid_call;
  if (r == d3d_ok) {
    // Counts levels until both sides have shifted down to zero. For 256x64, 256 >> 8 is still 1
    // and 256 >> 9 is 0, so full is 9. A request of 0, or of more than that, is cut to the full
    // chain.
    uint32_t full = 1;
    while ((w >> full) || (h >> full)) full++;
    if (levels == 0 || levels > full) levels = full;
    auto *t = new d3d_tex_impl;
    t->desc = {format, usage, pool, w, h};
    t->levels = levels;
    t->res.owner = this;
    t->res.pool = pool;
    t->res.usage = usage;
    t->surfaces.assign(levels, nullptr);
    t->data.resize(levels);
    bool target_tex = t->is_target();
    // Targets are drawn by the backend and can't be locked, so they get no CPU pixels unless
    // logging is on. Readers of data must therefore expect an empty level, as backend_read does.
    for (uint32_t l = 0; l < levels; l++)
      if (!target_tex || logging) t->data[l].assign(d3d_format_level_size(format, t->level_width(l), t->level_height(l)), 0);
    if (pool == d3d_pool_default) note_default_pool(1);
    *out = t;
  }
  if (logging)
    logf("create_texture %u %u %u %u %u %u -> %s", w, h, levels, usage, format, pool, d3d_result_name(r));
  return r;
}

// Sizes run from 1 byte to 256 MiB. The CPU copy is allocated zeroed at once, so a lock exposes
// defined bytes even before the first write.
int32_t d3d_device_base::create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                              d3d_vertex_buffer **out) {
  int32_t r = (!out || length == 0 || length > (256u << 20)) ? d3d_err_invalid_call : d3d_ok;
  if (r == d3d_ok) {
    auto *b = new d3d_vb_impl;
    b->size = length;
    b->fvf_code = fvf;
    b->res.owner = this;
    b->res.pool = pool;
    b->res.usage = usage;
    b->data.assign(length, 0);
    if (pool == d3d_pool_default) note_default_pool(1);
    *out = b;
  }
  if (logging) logf("create_vertex_buffer %u %u %u %u -> %s", length, usage, fvf, pool, d3d_result_name(r));
  return r;
}

int32_t d3d_device_base::create_index_buffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                             d3d_index_buffer **out) {
  int32_t r = (!out || length == 0 || length > (256u << 20) ||
               (format != d3d_fmt_index16 && format != d3d_fmt_index32))
                  ? d3d_err_invalid_call
                  : d3d_ok;
  if (r == d3d_ok) {
    auto *b = new d3d_ib_impl;
    b->size = length;
    b->fmt = format;
    b->res.owner = this;
    b->res.pool = pool;
    b->res.usage = usage;
    b->data.assign(length, 0);
    if (pool == d3d_pool_default) note_default_pool(1);
    *out = b;
  }
  if (logging) logf("create_index_buffer %u %u %u %u -> %s", length, usage, format, pool, d3d_result_name(r));
  return r;
}

int32_t d3d_device_base::create_depth_stencil_surface(uint32_t w, uint32_t h, uint32_t format, d3d_surface **out) {
  int32_t r = (!out || w == 0 || h == 0 || w > 4096 || h > 4096 ||
               check_format(d3d_usage_depthstencil, format) != d3d_ok)
                  ? d3d_err_invalid_call
                  : d3d_ok;
  if (r == d3d_ok) {
    auto *s = make_plain_surface(this, d3d_surf_impl::depth_stencil, w, h, format, d3d_usage_depthstencil);
    // make_plain_surface leaves counting to its caller. Without this, the -1 in final_release
    // would push the count below the true number of live resources and let a reset through too
    // early.
    note_default_pool(1);
    *out = s;
  }
  if (logging) logf("create_depth_stencil_surface %u %u %u -> %s", w, h, format, d3d_result_name(r));
  return r;
}

// The caller receives a reference of its own and must release it. The getters for the target, the
// depth surface and textures work the same way.
int32_t d3d_device_base::get_back_buffer(d3d_surface **out) {
  if (!out || refused("get_back_buffer")) return d3d_err_invalid_call;
  back->add_ref();
  *out = back;
  if (logging) logf("get_back_buffer");
  return d3d_ok;
}

int32_t d3d_device_base::get_render_target(d3d_surface **out) {
  if (!out) return d3d_err_invalid_call;
  target->add_ref();
  *out = target;
  if (logging) logf("get_render_target");
  return d3d_ok;
}

int32_t d3d_device_base::get_depth_stencil_surface(d3d_surface **out) {
  if (!out) return d3d_err_invalid_call;
  if (logging) logf("get_depth_stencil_surface%s", depth ? "" : " -> none");
  // Having no depth surface is a normal state, after set_render_target with a null depth for
  // example. The caller then gets a null pointer and a not-available result.
  if (!depth) {
    *out = nullptr;
    return d3d_err_not_available;
  }
  depth->add_ref();
  *out = depth;
  return d3d_ok;
}

// Validates everything before touching a binding, so a refused call leaves the old pair in place.
// A depth surface must cover the colour target: 640x480 depth with an 800x600 target fails. A null
// depth unbinds depth.
int32_t d3d_device_base::set_render_target(d3d_surface *color, d3d_surface *ds) {
  auto *c = static_cast<d3d_surf_impl *>(color);
  auto *d = static_cast<d3d_surf_impl *>(ds);
  int32_t r = d3d_ok;
  if (c && !(c->desc.usage & d3d_usage_rendertarget)) r = d3d_err_invalid_call;
  if (d && d->kind != d3d_surf_impl::depth_stencil && !(d->desc.usage & d3d_usage_depthstencil)) r = d3d_err_invalid_call;
  if (d && c && (d->desc.width < c->desc.width || d->desc.height < c->desc.height)) r = d3d_err_invalid_call;
  if (logging) logf("set_render_target %ux%u depth %ux%u -> %s", c ? c->desc.width : 0, c ? c->desc.height : 0,
                    d ? d->desc.width : 0, d ? d->desc.height : 0, d3d_result_name(r));
  if (r != d3d_ok) return r;
  if (!c) c = target;  // a null colour target keeps the current one
  // References are taken before the old ones are dropped. When c is the current target, releasing
  // first could destroy it before it is bound again.
  c->add_ref();
  if (d) d->add_ref();
  if (target) target->release();
  if (depth) depth->release();
  target = c;
  depth = d;
  // Changing the target resets the viewport to the whole new target, so a caller wanting a smaller
  // one must set it afterwards.
  st.viewport = {0, 0, c->desc.width, c->desc.height, 0.0f, 1.0f};
  dirty |= d3d_dirty_target | d3d_dirty_viewport;
  return d3d_ok;
}

int32_t d3d_device_base::backend_copy(d3d_surf_impl *src, const d3d_rect &r, d3d_surf_impl *dst, int32_t dx,
                                      int32_t dy) {
  // CPU copy between lockable levels.
  if (src->kind != d3d_surf_impl::level_of_texture || dst->kind != d3d_surf_impl::level_of_texture ||
      src->texture->is_target() || dst->texture->is_target() || d3d_format_is_dxt(src->desc.format))
    return d3d_ok;
  uint32_t bpp = d3d_format_bytes(src->desc.format);
  d3d_locked_rect a, b;
  // One lock flag covers a whole texture, so two of its levels can't be locked together; the case
  // is turned away before the first lock is taken.
  if (src->texture == dst->texture) return d3d_err_invalid_call;
  if (src->texture->lock_rect(src->level, &a, nullptr, d3d_lock_readonly) != d3d_ok) return d3d_err_invalid_call;
  if (dst->texture->lock_rect(dst->level, &b, nullptr, 0) != d3d_ok) {
    src->texture->unlock_rect(src->level);
    return d3d_err_invalid_call;
  }
  // Copies row by row because the two pitches may differ. Source row y lands on row dy + y -
  // r.top: with top 8 and dy 2, row 8 goes to row 2 and row 9 to row 3.
  for (int32_t y = r.top; y < r.bottom; y++)
    std::memcpy((uint8_t *)b.bits + (size_t)(dy + y - r.top) * b.pitch + (size_t)dx * bpp,
                (uint8_t *)a.bits + (size_t)y * a.pitch + (size_t)r.left * bpp, (size_t)(r.right - r.left) * bpp);
  dst->texture->unlock_rect(dst->level);
  src->texture->unlock_rect(src->level);
  return d3d_ok;
}

// Requires equal formats, since no conversion is done, and a non-empty rectangle inside the source
// that also fits the destination at dx, dy. There is no scaling or clipping. A null rectangle
// means the whole source.
int32_t d3d_device_base::copy_rects(d3d_surface *src, const d3d_rect *src_rect, d3d_surface *dst, int32_t dx,
                                    int32_t dy) {
  auto *s = static_cast<d3d_surf_impl *>(src);
  auto *d = static_cast<d3d_surf_impl *>(dst);
  int32_t res = d3d_ok;
  d3d_rect r{};
  if (!s || !d || s->desc.format != d->desc.format || d3d_format_is_depth(s->desc.format)) res = d3d_err_invalid_call;
  else {
    r = src_rect ? *src_rect : d3d_rect{0, 0, (int32_t)s->desc.width, (int32_t)s->desc.height};
    if (r.left < 0 || r.top < 0 || r.right > (int32_t)s->desc.width || r.bottom > (int32_t)s->desc.height ||
        r.left >= r.right || r.top >= r.bottom || dx < 0 || dy < 0 ||
        dx + (r.right - r.left) > (int32_t)d->desc.width || dy + (r.bottom - r.top) > (int32_t)d->desc.height)
      res = d3d_err_invalid_call;
  }
  if (res == d3d_ok) res = backend_copy(s, r, d, dx, dy);
  if (logging) logf("copy_rects %d %d %d %d -> %d %d %s", r.left, r.top, r.right, r.bottom, dx, dy, d3d_result_name(res));
  return res;
}

// Produces one 32-bit ARGB word per pixel from the CPU copies. The result starts zeroed and stays
// so where no CPU pixels exist, as for a target texture created with logging off.
int32_t d3d_device_base::backend_read(d3d_surf_impl *s, std::vector<uint32_t> *argb) {
  argb->assign((size_t)s->desc.width * s->desc.height, 0);
  if (s->kind == d3d_surf_impl::back_buffer) {
    // Back buffer pixels are already ARGB words, written that way by clear, so a plain copy is
    // enough. The size test covers a device that keeps no CPU back buffer and has pixels empty.
    if (s->pixels.size() >= argb->size() * 4) std::memcpy(argb->data(), s->pixels.data(), argb->size() * 4);
  } else if (s->kind == d3d_surf_impl::level_of_texture) {
    const auto &lvl = s->texture->data[s->level];
    if (lvl.empty()) return d3d_ok;
    if (d3d_format_is_dxt(s->desc.format)) {
      d3d_decode_dxt(s->desc.format, lvl.data(), s->desc.width, s->desc.height, argb->data());
    } else {
      uint32_t bpp = d3d_format_bytes(s->desc.format);
      for (size_t i = 0; i < argb->size(); i++) (*argb)[i] = d3d_pixel_to_argb(s->desc.format, &lvl[i * bpp]);
    }
  }
  return d3d_ok;
}

int32_t d3d_device_base::read_surface(d3d_surface *surface, std::vector<uint32_t> *argb) {
  auto *s = static_cast<d3d_surf_impl *>(surface);
  if (!s || !argb || d3d_format_is_depth(s->desc.format)) return d3d_err_invalid_call;
  if (logging) logf("read_surface %ux%u", s->desc.width, s->desc.height);
  return backend_read(s, argb);
}

int32_t d3d_device_base::backend_read_front(std::vector<uint8_t> *rgba, uint32_t *w, uint32_t *h) {
  *rgba = front_;
  *w = params.back_buffer_width;
  *h = params.back_buffer_height;
  return d3d_ok;
}

int32_t d3d_device_base::read_front_buffer(std::vector<uint8_t> *rgba, uint32_t *w, uint32_t *h) {
  if (!rgba || !w || !h) return d3d_err_invalid_call;
  return backend_read_front(rgba, w, h);
}

// Scenes don't nest: a second begin fails and leaves the first open. The draw calls check the same
// flag and are refused outside a scene.
int32_t d3d_device_base::begin_scene() {
  int32_t r = in_scene_ ? d3d_err_invalid_call : d3d_ok;
  if (r == d3d_ok) in_scene_ = true;
  if (logging) logf("begin_scene -> %s", d3d_result_name(r));
  return r;
}

int32_t d3d_device_base::end_scene() {
  int32_t r = in_scene_ ? d3d_ok : d3d_err_invalid_call;
  in_scene_ = false;
  if (logging) logf("end_scene -> %s", d3d_result_name(r));
  return r;
}

int32_t d3d_device_base::clear(uint32_t count, const d3d_rect *rects, uint32_t flags, uint32_t color, float z,
                               uint32_t stencil) {
  if (logging) logf("clear %u %u 0x%08X %g %u", count, flags, color, z, stencil);
  if ((flags & (d3d_clear_zbuffer | d3d_clear_stencil)) && !depth) return d3d_err_invalid_call;
  if (count && !rects) return d3d_err_invalid_call;
  // On a lost device, clears and draws report success and do nothing, so a program learns of the
  // loss from present or test_cooperative_level. Argument errors are tested earlier and still come
  // back.
  if (lost_state_ != dev_ok) return d3d_ok;
  if (cpu_back_buffer && target == back && (flags & d3d_clear_target)) {
    // The recording device keeps the back buffer's pixels for read-back.
    const d3d_viewport &v = st.viewport;
    // Clips one rectangle to the viewport, fills its first row with the colour and copies that row
    // down. A rectangle spanning 10..50 with a viewport from x 20, width 100, becomes 20..50.
    // Rectangles that end up empty are skipped.
    auto fill = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
      l = std::max<int32_t>(l, v.x);
      t = std::max<int32_t>(t, v.y);
      r = std::min<int32_t>(r, v.x + v.width);
      b = std::min<int32_t>(b, v.y + v.height);
      auto *px = reinterpret_cast<uint32_t *>(back->pixels.data());
      if (l >= r || t >= b) return;
      const size_t w = back->desc.width;
      std::fill_n(&px[(size_t)t * w + l], r - l, color);
      for (int32_t y = t + 1; y < b; y++) std::memcpy(&px[(size_t)y * w + l], &px[(size_t)t * w + l], (size_t)(r - l) * 4);
    };
    if (count == 0) fill(0, 0, (int32_t)back->desc.width, (int32_t)back->desc.height);
    for (uint32_t i = 0; i < count; i++) fill(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
  }
  backend_clear(count, rects, flags, color, z, stencil);
  return d3d_ok;
}

// Only stream 0 exists. The binding goes to the recorded block or the live state, whichever is
// current, and holds its own reference to the buffer.
int32_t d3d_device_base::set_stream_source(uint32_t stream, d3d_vertex_buffer *vb, uint32_t stride) {
  if (logging) logf("set_stream_source %u %s %u", stream, vb ? "vb" : "null", stride);
  if (stream != 0) return d3d_err_invalid_call;
  if (recording_) recording_->mask.stream = true;
  auto *b = static_cast<d3d_vb_impl *>(vb);
  // Add before release: if the same buffer is set again and the binding holds the only reference,
  // the count goes 1, 2, 1. The other order would reach 0 and destroy the buffer being bound.
  if (b) b->add_ref();
  d3d_stream &target_stream = recording_ ? recording_->state.stream : st.stream;
  if (target_stream.vb) target_stream.vb->release();
  target_stream = {b, stride};
  dirty |= d3d_dirty_stream;
  return d3d_ok;
}

int32_t d3d_device_base::set_indices(d3d_index_buffer *ib, uint32_t base_vertex) {
  if (logging) logf("set_indices %s %u", ib ? "ib" : "null", base_vertex);
  auto *b = static_cast<d3d_ib_impl *>(ib);
  if (b) b->add_ref();
  d3d_state &s = recording_ ? recording_->state : st;
  if (recording_) recording_->mask.indices = true;
  if (s.indices) s.indices->release();
  s.indices = b;
  s.base_vertex = base_vertex;
  dirty |= d3d_dirty_stream;
  return d3d_ok;
}

// Converts primitives to vertices: 4 triangles need 12 vertices as a list but 6 as a strip or fan.
// An unknown type gives -1, which the draw calls turn into an error.
int32_t d3d_device_base::vertex_count(uint32_t type, uint32_t n) const {
  switch (type) {
  case d3d_pt_pointlist: return (int32_t)n;
  case d3d_pt_linelist: return (int32_t)n * 2;
  case d3d_pt_linestrip: return (int32_t)n + 1;
  case d3d_pt_trianglelist: return (int32_t)n * 3;
  case d3d_pt_trianglestrip:
  case d3d_pt_trianglefan: return (int32_t)n + 2;
  default: return -1;
  }
}

int32_t d3d_device_base::draw_primitive(uint32_t type, uint32_t start, uint32_t prims) {
  if (logging) logf("draw_primitive %u %u %u", type, start, prims);
  int32_t n = vertex_count(type, prims);
  if (n < 0 || !in_scene_) return d3d_err_invalid_call;
  if (prims == 0 || lost_state_ != dev_ok) return d3d_ok;
  if (!st.stream.vb || st.stream.stride == 0) return d3d_err_invalid_call;
  // The end of the range is computed in 64 bits so a large start can't wrap past the test. With
  // start 10, 4 listed triangles and stride 32, (10 + 12) * 32 asks for a buffer of at least 704
  // bytes.
  if ((uint64_t)(start + (uint64_t)n) * st.stream.stride > st.stream.vb->size)
    return d3d_err_invalid_call;
  backend_draw(type, start, prims);
  return d3d_ok;
}

int32_t d3d_device_base::draw_indexed_primitive(uint32_t type, uint32_t min_index, uint32_t num_vertices,
                                                uint32_t start_index, uint32_t prims) {
  if (logging) logf("draw_indexed_primitive %u %u %u %u %u", type, min_index, num_vertices, start_index, prims);
  int32_t n = vertex_count(type, prims);
  if (n < 0 || !in_scene_) return d3d_err_invalid_call;
  if (prims == 0 || lost_state_ != dev_ok) return d3d_ok;
  if (!st.stream.vb || !st.indices || st.stream.stride == 0) return d3d_err_invalid_call;
  // The same range test as in draw_primitive, but over the index buffer, with 4 or 2 bytes per
  // index. For 32-bit indices, start 6 and 12 indices need 72 bytes.
  uint32_t isz = st.indices->fmt == d3d_fmt_index32 ? 4 : 2;
  if ((uint64_t)(start_index + (uint64_t)n) * isz > st.indices->size) return d3d_err_invalid_call;
  backend_draw_indexed(type, min_index, num_vertices, start_index, prims);
  return d3d_ok;
}

// Draws from the caller's memory, so no buffer needs to be bound. The null index pointer and index
// size 0 tell the backend the draw has no indices.
int32_t d3d_device_base::draw_primitive_up(uint32_t type, uint32_t prims, const void *data, uint32_t stride) {
  if (logging) logf("draw_primitive_up %u %u %u", type, prims, stride);
  int32_t n = vertex_count(type, prims);
  if (n < 0 || !data || stride == 0 || !in_scene_) return d3d_err_invalid_call;
  if (prims == 0 || lost_state_ != dev_ok) return d3d_ok;
  backend_draw_up(type, prims, data, stride, nullptr, 0);
  // The stream source is unset afterwards; callers set it again before buffer draws.
  if (st.stream.vb) st.stream.vb->release();
  st.stream = {};
  return d3d_ok;
}

int32_t d3d_device_base::draw_indexed_primitive_up(uint32_t type, uint32_t, uint32_t num_vertices, uint32_t prims,
                                                   const void *indices, uint32_t index_format, const void *data,
                                                   uint32_t stride) {
  if (logging) logf("draw_indexed_primitive_up %u %u %u %u", type, num_vertices, prims, stride);
  int32_t n = vertex_count(type, prims);
  if (n < 0 || !data || !indices || stride == 0 || !in_scene_ ||
      (index_format != d3d_fmt_index16 && index_format != d3d_fmt_index32))
    return d3d_err_invalid_call;
  if (prims == 0 || lost_state_ != dev_ok) return d3d_ok;
  // Indices beyond num_vertices are refused rather than read out of bounds.
  for (int32_t i = 0; i < n; i++) {
    // Every index is tested before the backend sees any, so a bad one refuses the whole draw
    // instead of leaving it half done. With num_vertices 4, index 3 passes and 4 fails.
    uint32_t ix = index_format == d3d_fmt_index16 ? ((const uint16_t *)indices)[i] : ((const uint32_t *)indices)[i];
    if (ix >= num_vertices) return d3d_err_invalid_call;
  }
  backend_draw_up(type, prims, data, stride, indices, index_format == d3d_fmt_index32 ? 4 : 2);
  if (st.stream.vb) st.stream.vb->release();
  st.stream = {};
  // The indexed form also unbinds the index buffer, so both bindings must be set again before the
  // next draw from buffers.
  if (st.indices) st.indices->release();
  st.indices = nullptr;
  return d3d_ok;
}

// Picks out the blend, depth, cull and colour-mask states. A change to one of these raises
// d3d_dirty_output; changes to other states raise d3d_dirty_rs.
static bool is_output_rs(uint32_t s) {
  switch (s) {
  case d3d_rs_srcblend: case d3d_rs_destblend: case d3d_rs_blendop: case d3d_rs_alphablendenable:
  case d3d_rs_zenable: case d3d_rs_zwriteenable: case d3d_rs_zfunc: case d3d_rs_cullmode:
  case d3d_rs_colorwriteenable:
    return true;
  default: return false;
  }
}

int32_t d3d_device_base::set_render_state(uint32_t state, uint32_t value) {
  if (logging) logf("set_render_state %u %u", state, value);
  if (state >= d3d_rs_count) return d3d_err_invalid_call;
  // While a block is being recorded, the value goes only into the block and its mask bit; the live
  // state and the dirty bits stay as they were. The other setters of plain values follow the same
  // pattern.
  if (recording_) {
    recording_->mask.rs.set(state);
    recording_->state.rs[state] = value;
    return d3d_ok;
  }
  // Setting a state to the value it already has raises no dirty bit, so repeated settings cost the
  // backend nothing.
  if (st.rs[state] != value) {
    st.rs[state] = value;
    dirty |= is_output_rs(state) ? d3d_dirty_output : d3d_dirty_rs;
  }
  return d3d_ok;
}

// Reads the live state even while a block is being recorded, so a value just recorded is not seen
// here. The other getters behave the same way.
int32_t d3d_device_base::get_render_state(uint32_t state, uint32_t *value) {
  if (state >= d3d_rs_count || !value) return d3d_err_invalid_call;
  *value = st.rs[state];
  if (logging) logf("get_render_state %u -> %u", state, *value);
  return d3d_ok;
}

int32_t d3d_device_base::set_texture_stage_state(uint32_t stage, uint32_t type, uint32_t value) {
  if (logging) logf("set_texture_stage_state %u %u %u", stage, type, value);
  if (stage >= d3d_max_stages || type >= d3d_tss_count) return d3d_err_invalid_call;
  if (recording_) {
    // Stage and type are flattened into one bit number, stage * d3d_tss_count + type. fill_mask,
    // capture_into and apply_state_block use the same layout, so all must change together.
    recording_->mask.tss.set(stage * d3d_tss_count + type);
    recording_->state.tss[stage][type] = value;
    return d3d_ok;
  }
  if (st.tss[stage][type] != value) {
    st.tss[stage][type] = value;
    dirty |= d3d_dirty_tss;
  }
  return d3d_ok;
}

int32_t d3d_device_base::get_texture_stage_state(uint32_t stage, uint32_t type, uint32_t *value) {
  if (stage >= d3d_max_stages || type >= d3d_tss_count || !value) return d3d_err_invalid_call;
  *value = st.tss[stage][type];
  if (logging) logf("get_texture_stage_state %u %u -> %u", stage, type, *value);
  return d3d_ok;
}

int32_t d3d_device_base::set_texture(uint32_t stage, d3d_texture *texture) {
  if (logging) logf("set_texture %u %s", stage, texture ? "texture" : "null");
  if (stage >= d3d_max_stages) return d3d_err_invalid_call;
  auto *t = static_cast<d3d_tex_impl *>(texture);
  // The new texture gains its reference before the old one is released, so setting the same
  // texture again can't destroy it. A null texture simply clears the stage.
  if (t) t->add_ref();
  d3d_state &s = recording_ ? recording_->state : st;
  if (recording_) recording_->mask.textures.set(stage);
  if (s.textures[stage]) s.textures[stage]->release();
  s.textures[stage] = t;
  dirty |= d3d_dirty_texture;
  return d3d_ok;
}

int32_t d3d_device_base::get_texture(uint32_t stage, d3d_texture **out) {
  if (stage >= d3d_max_stages || !out) return d3d_err_invalid_call;
  *out = st.textures[stage];
  if (*out) (*out)->add_ref();
  if (logging) logf("get_texture %u", stage);
  return d3d_ok;
}

int32_t d3d_device_base::set_transform(uint32_t state, const d3d_matrix &m) {
  if (logging)
    logf("set_transform %u [%g %g %g %g|%g %g %g %g|%g %g %g %g|%g %g %g %g]", state, m.m[0][0], m.m[0][1], m.m[0][2],
         m.m[0][3], m.m[1][0], m.m[1][1], m.m[1][2], m.m[1][3], m.m[2][0], m.m[2][1], m.m[2][2], m.m[2][3], m.m[3][0],
         m.m[3][1], m.m[3][2], m.m[3][3]);
  int i = d3d_transform_index(state);
  if (i < 0) return d3d_err_invalid_call;
  if (recording_) {
    // The mask is indexed by slot, not by API state number, which is why capture and apply can
    // walk the slots directly.
    recording_->mask.transforms.set(i);
    recording_->state.transforms[i] = m;
    return d3d_ok;
  }
  st.transforms[i] = m;
  dirty |= d3d_dirty_transform;
  return d3d_ok;
}

int32_t d3d_device_base::get_transform(uint32_t state, d3d_matrix *m) {
  int i = d3d_transform_index(state);
  if (i < 0 || !m) return d3d_err_invalid_call;
  *m = st.transforms[i];
  if (logging) logf("get_transform %u", state);
  return d3d_ok;
}

// The viewport must be non-empty and lie inside the current target, and this holds for recorded
// ones too. The depth test is written as a negated condition so that a NaN, which fails every
// comparison, is refused.
int32_t d3d_device_base::set_viewport(const d3d_viewport &vp) {
  if (logging) logf("set_viewport %u %u %u %u %g %g", vp.x, vp.y, vp.width, vp.height, vp.min_z, vp.max_z);
  if (vp.width == 0 || vp.height == 0 || vp.x + vp.width > target->desc.width ||
      vp.y + vp.height > target->desc.height || !(vp.min_z >= 0 && vp.max_z <= 1 && vp.min_z <= vp.max_z))
    return d3d_err_invalid_call;
  if (recording_) {
    recording_->mask.viewport = true;
    recording_->state.viewport = vp;
    return d3d_ok;
  }
  st.viewport = vp;
  dirty |= d3d_dirty_viewport;
  return d3d_ok;
}

int32_t d3d_device_base::get_viewport(d3d_viewport *vp) {
  if (!vp) return d3d_err_invalid_call;
  *vp = st.viewport;
  if (logging) logf("get_viewport");
  return d3d_ok;
}

int32_t d3d_device_base::set_material(const d3d_material &m) {
  if (logging)
    logf("set_material d(%g %g %g %g) a(%g %g %g %g) s(%g %g %g %g) e(%g %g %g %g) p %g", m.diffuse.r, m.diffuse.g,
         m.diffuse.b, m.diffuse.a, m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a, m.specular.r, m.specular.g,
         m.specular.b, m.specular.a, m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a, m.power);
  if (recording_) {
    recording_->mask.material = true;
    recording_->state.material = m;
    return d3d_ok;
  }
  st.material = m;
  dirty |= d3d_dirty_material;
  return d3d_ok;
}

int32_t d3d_device_base::get_material(d3d_material *m) {
  if (!m) return d3d_err_invalid_call;
  *m = st.material;
  if (logging) logf("get_material");
  return d3d_ok;
}

int32_t d3d_device_base::set_light(uint32_t i, const d3d_light &l) {
  if (logging)
    logf("set_light %u type %u d(%g %g %g %g) dir(%g %g %g)", i, l.type, l.diffuse.r, l.diffuse.g, l.diffuse.b,
         l.diffuse.a, l.direction.x, l.direction.y, l.direction.z);
  if (i >= d3d_max_lights || l.type < d3d_light_point || l.type > d3d_light_directional) return d3d_err_invalid_call;
  if (recording_) {
    recording_->mask.lights.set(i);
    recording_->state.lights[i] = l;
    return d3d_ok;
  }
  st.lights[i] = l;
  dirty |= d3d_dirty_light;
  return d3d_ok;
}

int32_t d3d_device_base::get_light(uint32_t i, d3d_light *l) {
  if (i >= d3d_max_lights || !l) return d3d_err_invalid_call;
  *l = st.lights[i];
  if (logging) logf("get_light %u", i);
  return d3d_ok;
}

// Enabling is separate from the light's parameters and has its own mask bit, so a block can hold
// one without the other. Non-zero values are stored as 1.
int32_t d3d_device_base::light_enable(uint32_t i, int32_t enable) {
  if (logging) logf("light_enable %u %d", i, enable);
  if (i >= d3d_max_lights) return d3d_err_invalid_call;
  if (recording_) {
    recording_->mask.light_enabled.set(i);
    recording_->state.light_enabled[i] = enable ? 1 : 0;
    return d3d_ok;
  }
  st.light_enabled[i] = enable ? 1 : 0;
  dirty |= d3d_dirty_light;
  return d3d_ok;
}

int32_t d3d_device_base::get_light_enable(uint32_t i, int32_t *enable) {
  if (i >= d3d_max_lights || !enable) return d3d_err_invalid_call;
  *enable = st.light_enabled[i];
  if (logging) logf("get_light_enable %u -> %d", i, *enable);
  return d3d_ok;
}

// ---- state blocks ----

static bool is_pixel_rs(uint32_t s) {
  switch (s) {
  case d3d_rs_zenable: case d3d_rs_fillmode: case d3d_rs_shademode: case d3d_rs_zwriteenable:
  case d3d_rs_alphatestenable: case d3d_rs_lastpixel: case d3d_rs_srcblend: case d3d_rs_destblend:
  case d3d_rs_zfunc: case d3d_rs_alpharef: case d3d_rs_alphafunc: case d3d_rs_ditherenable:
  case d3d_rs_alphablendenable: case d3d_rs_fogstart: case d3d_rs_fogend: case d3d_rs_fogdensity:
  case d3d_rs_fogtablemode: case d3d_rs_fogcolor: case d3d_rs_zbias: case d3d_rs_stencilenable:
  case d3d_rs_stencilfail: case d3d_rs_stencilzfail: case d3d_rs_stencilpass: case d3d_rs_stencilfunc:
  case d3d_rs_stencilref: case d3d_rs_stencilmask: case d3d_rs_stencilwritemask: case d3d_rs_texturefactor:
  case d3d_rs_colorwriteenable: case d3d_rs_blendop: case d3d_rs_edgeantialias:
    return true;
  default: return s >= d3d_rs_wrap0 && s < d3d_rs_wrap0 + 8;
  }
}

// Chooses what a block of each type captures. Pixel and vertex blocks split the render and stage
// states without overlap; lights and vertex shader data go with vertex, pixel shader data with
// pixel. Transforms, material, viewport, textures, stream and indices are covered only by the full
// type.
static void fill_mask(d3d_block_mask &m, uint32_t type) {
  bool all = type == d3d_sbt_all, pixel = type == d3d_sbt_pixelstate, vertex = type == d3d_sbt_vertexstate;
  for (uint32_t s = 0; s < d3d_rs_count; s++)
    if (all || (pixel && is_pixel_rs(s)) || (vertex && !is_pixel_rs(s))) m.rs.set(s);
  for (uint32_t s = 0; s < d3d_max_stages; s++)
    for (uint32_t t = 0; t < d3d_tss_count; t++) {
      // Of the stage states, only the coordinate index and the transform flags concern vertex
      // work; the rest belong to the pixel side.
      bool vtx = t == d3d_tss_texcoordindex || t == d3d_tss_texturetransformflags;
      if (all || (pixel && !vtx) || (vertex && vtx)) m.tss.set(s * d3d_tss_count + t);
    }
  if (all || vertex) {
    m.lights.set();
    m.light_enabled.set();
    m.vs = true;
    m.vs_const.set();
  }
  if (all || pixel) {
    m.ps = true;
    m.ps_const.set();
  }
  if (all) {
    m.transforms.set();
    m.material = m.viewport = m.stream = m.indices = true;
    m.textures.set();
  }
}

// Copies the masked parts of the live state into the block, for both a new block and a repeated
// capture. The mask itself never changes here, so a block keeps covering what it covered when it
// was made.
void d3d_device_base::capture_into(d3d_state_block &b) {
  const d3d_block_mask &m = b.mask;
  d3d_state &s = b.state;
  for (uint32_t i = 0; i < d3d_rs_count; i++)
    if (m.rs[i]) s.rs[i] = st.rs[i];
  for (uint32_t i = 0; i < d3d_max_stages * d3d_tss_count; i++)
    if (m.tss[i]) s.tss[i / d3d_tss_count][i % d3d_tss_count] = st.tss[i / d3d_tss_count][i % d3d_tss_count];
  for (int i = 0; i < d3d_transform_slots; i++)
    if (m.transforms[i]) s.transforms[i] = st.transforms[i];
  if (m.material) s.material = st.material;
  if (m.viewport) s.viewport = st.viewport;
  for (int i = 0; i < d3d_max_lights; i++) {
    if (m.lights[i]) s.lights[i] = st.lights[i];
    if (m.light_enabled[i]) s.light_enabled[i] = st.light_enabled[i];
  }
  for (int i = 0; i < d3d_max_stages; i++)
    if (m.textures[i]) {
      // The block takes its own reference, so a texture stays alive while a block remembers it,
      // even after it is unbound. The reference to the block's earlier texture is given back.
      if (st.textures[i]) st.textures[i]->add_ref();
      if (s.textures[i]) s.textures[i]->release();
      s.textures[i] = st.textures[i];
    }
  if (m.vs) s.vs = st.vs;
  if (m.ps) s.ps = st.ps;
  for (int i = 0; i < d3d_vs_constants; i++)
    if (m.vs_const[i]) std::memcpy(s.vs_const[i], st.vs_const[i], 16);
  for (int i = 0; i < d3d_ps_constants; i++)
    if (m.ps_const[i]) std::memcpy(s.ps_const[i], st.ps_const[i], 16);
  if (m.stream) {
    if (st.stream.vb) st.stream.vb->add_ref();
    if (s.stream.vb) s.stream.vb->release();
    s.stream = st.stream;
  }
  if (m.indices) {
    if (st.indices) st.indices->add_ref();
    if (s.indices) s.indices->release();
    s.indices = st.indices;
    s.base_vertex = st.base_vertex;
  }
}

int32_t d3d_device_base::create_state_block(uint32_t type, uint32_t *handle) {
  int32_t r = (!handle || type < d3d_sbt_all || type > d3d_sbt_vertexstate || recording_) ? d3d_err_invalid_call : d3d_ok;
  if (r == d3d_ok) {
    auto b = std::make_unique<d3d_state_block>();
    // Starts from a cleared state because capture_into releases whatever pointers the block
    // already holds; in a new block they must be null.
    b->state = d3d_state{};
    fill_mask(b->mask, type);
    capture_into(*b);
    *handle = next_block_++;
    blocks_[*handle] = std::move(b);
  }
  // The handle is read only on success, as on failure the pointer itself may be null. Handles come
  // from a counter that only goes up, so a deleted block's number isn't handed out again for a
  // newer one.
  if (logging) logf("create_state_block %u -> %u", type, r == d3d_ok ? *handle : 0);
  return r;
}

// From here on the setters write to recording_ instead of st, until end_state_block. Creating,
// applying and capturing blocks are refused in the meantime.
int32_t d3d_device_base::begin_state_block() {
  if (logging) logf("begin_state_block");
  if (recording_) return d3d_err_invalid_call;
  recording_ = std::make_unique<d3d_state_block>();
  recording_->state = d3d_state{};
  return d3d_ok;
}

// Moving recording_ into the table leaves it null, which is what sends the setters back to the
// live state. A call with a null handle fails and the recording stays open.
int32_t d3d_device_base::end_state_block(uint32_t *handle) {
  int32_t r = (!recording_ || !handle) ? d3d_err_invalid_call : d3d_ok;
  if (r == d3d_ok) {
    *handle = next_block_++;
    blocks_[*handle] = std::move(recording_);
  }
  if (logging) logf("end_state_block -> %u", r == d3d_ok ? *handle : 0);
  return r;
}

// Plays the block back through the ordinary setters, so reference counts and dirty bits are
// handled as for single calls. Those setters write to st only because no recording is open, which
// is checked first.
int32_t d3d_device_base::apply_state_block(uint32_t handle) {
  if (logging) logf("apply_state_block %u", handle);
  auto it = blocks_.find(handle);
  if (it == blocks_.end() || recording_) return d3d_err_invalid_call;
  const d3d_state_block &b = *it->second;
  const d3d_block_mask &m = b.mask;
  const d3d_state &s = b.state;
  bool was = logging;
  logging = false;  // the block's own entry stands for its parts
  for (uint32_t i = 0; i < d3d_rs_count; i++)
    if (m.rs[i]) set_render_state(i, s.rs[i]);
  for (uint32_t i = 0; i < d3d_max_stages * d3d_tss_count; i++)
    if (m.tss[i]) set_texture_stage_state(i / d3d_tss_count, i % d3d_tss_count, s.tss[i / d3d_tss_count][i % d3d_tss_count]);
  for (int i = 0; i < d3d_transform_slots; i++)
    if (m.transforms[i]) {
      // Written directly because i is a slot number, whereas set_transform expects an API state
      // number.
      st.transforms[i] = s.transforms[i];
      dirty |= d3d_dirty_transform;
    }
  if (m.material) set_material(s.material);
  if (m.viewport) {
    // A viewport larger than the current target is clipped to it.
    d3d_viewport v = s.viewport;
    // For a 640x480 target, a stored 800x600 viewport at the origin becomes 640x480. A stored x of
    // 700 becomes 639, which leaves a width of 1, so the position clamp keeps the size from
    // reaching zero and set_viewport from refusing it.
    v.x = std::min(v.x, target->desc.width - 1);
    v.y = std::min(v.y, target->desc.height - 1);
    v.width = std::min(v.width, target->desc.width - v.x);
    v.height = std::min(v.height, target->desc.height - v.y);
    set_viewport(v);
  }
  for (int i = 0; i < d3d_max_lights; i++) {
    if (m.lights[i]) {
      // Stored without the type check that set_light makes, so the slot comes back exactly as it
      // was captured.
      st.lights[i] = s.lights[i];
      dirty |= d3d_dirty_light;
    }
    if (m.light_enabled[i]) light_enable(i, s.light_enabled[i]);
  }
  for (int i = 0; i < d3d_max_stages; i++)
    if (m.textures[i]) set_texture(i, s.textures[i]);
  // If the block's shader has since been deleted, the setter refuses the handle and the current
  // binding stays. Its result is not looked at, so the rest of the block is still applied.
  if (m.vs) set_vertex_shader(s.vs);
  if (m.ps) set_pixel_shader(s.ps);
  for (int i = 0; i < d3d_vs_constants; i++)
    if (m.vs_const[i]) set_vertex_shader_constant(i, s.vs_const[i], 1);
  for (int i = 0; i < d3d_ps_constants; i++)
    if (m.ps_const[i]) set_pixel_shader_constant(i, s.ps_const[i], 1);
  if (m.stream) set_stream_source(0, s.stream.vb, s.stream.stride);
  if (m.indices) set_indices(s.indices, s.base_vertex);
  logging = was;
  return d3d_ok;
}

int32_t d3d_device_base::capture_state_block(uint32_t handle) {
  if (logging) logf("capture_state_block %u", handle);
  auto it = blocks_.find(handle);
  if (it == blocks_.end() || recording_) return d3d_err_invalid_call;
  capture_into(*it->second);
  return d3d_ok;
}

int32_t d3d_device_base::delete_state_block(uint32_t handle) {
  if (logging) logf("delete_state_block %u", handle);
  auto it = blocks_.find(handle);
  if (it == blocks_.end()) return d3d_err_invalid_call;
  // The block's references must be given back before erase, since destroying the state does not
  // release raw pointers. Live bindings have references of their own and are not affected.
  d3d_state &s = it->second->state;
  for (auto &t : s.textures)
    if (t) t->release();
  if (s.stream.vb) s.stream.vb->release();
  if (s.indices) s.indices->release();
  blocks_.erase(it);
  return d3d_ok;
}

// ---- shaders ----

// A checked shader binding into the block being recorded, else into the live state.
static void bind_shader(uint32_t d3d_state::*slot, bool d3d_block_mask::*mask, d3d_state &live,
                        d3d_state_block *recording, uint32_t &dirty, uint32_t handle) {
  if (recording) {
    recording->mask.*mask = true;
    recording->state.*slot = handle;
    return;
  }
  if (live.*slot != handle) {
    live.*slot = handle;
    dirty |= d3d_dirty_shader;
  }
}

// One shader kind's constant registers (four floats each): where a state and a block's mask hold
// them, and the dirty bit a change raises.
template <size_t N>
struct constant_file {
  // Pointers to members, so one descriptor serves the live state and any block alike: combined
  // with a state object, regs yields its register array.
  float (d3d_state::*regs)[N][4];
  std::bitset<N> d3d_block_mask::*mask;
  uint32_t dirty_bit;
};
static constexpr constant_file<d3d_vs_constants> vs_consts{&d3d_state::vs_const, &d3d_block_mask::vs_const,
                                                           d3d_dirty_vs_const};
static constexpr constant_file<d3d_ps_constants> ps_consts{&d3d_state::ps_const, &d3d_block_mask::ps_const,
                                                           d3d_dirty_ps_const};

// Registers reg .. reg + count - 1 into the block being recorded, else into the live state.
template <size_t N>
static int32_t set_constants(const constant_file<N> &f, d3d_state &live, d3d_state_block *recording, uint32_t &dirty,
                             uint32_t reg, const void *data, uint32_t count) {
  // Testing reg first keeps N - reg from wrapping, and comparing count with it avoids an overflow
  // in reg + count. In a file of 96 registers, reg 94 with count 2 passes and count 3 fails.
  if (!data || reg >= N || count > N - reg) return d3d_err_invalid_call;
  if (recording) {
    // Each register has its own mask bit, so applying the block later touches only the registers
    // that were recorded. The copy moves 16 bytes per register, for four floats.
    for (uint32_t i = 0; i < count; i++) (recording->mask.*f.mask).set(reg + i);
    std::memcpy((recording->state.*f.regs)[reg], data, (size_t)count * 16);
    return d3d_ok;
  }
  std::memcpy((live.*f.regs)[reg], data, (size_t)count * 16);
  dirty |= f.dirty_bit;
  return d3d_ok;
}

template <size_t N>
static int32_t get_constants(const constant_file<N> &f, const d3d_state &live, uint32_t reg, void *data,
                             uint32_t count) {
  if (!data || reg >= N || count > N - reg) return d3d_err_invalid_call;
  std::memcpy(data, (live.*f.regs)[reg], (size_t)count * 16);
  return d3d_ok;
}

// The shader is filed only after the backend has compiled it; on failure *handle is not written
// and no handle is used up. Register numbers and element types are checked first, so the backend
// gets a declaration within range.
int32_t d3d_device_base::create_vertex_shader(const d3d_vertex_decl &decl, const char *program, uint32_t *handle,
                                              uint32_t usage) {
  int32_t r = (!program || !handle || decl.count < 0 || decl.count > d3d_max_registers) ? d3d_err_invalid_call : d3d_ok;
  // Without vertex shader support only software vertex processing runs them.
  if (caps.vertex_shader_version == 0 && !(usage & d3d_usage_softwareprocessing)) r = d3d_err_invalid_call;
  for (int i = 0; r == d3d_ok && i < decl.count; i++)
    if (decl.elements[i].reg >= d3d_max_registers || decl.elements[i].type > d3d_decl_short4) r = d3d_err_invalid_call;
  std::unique_ptr<d3d_vshader> vs;
  if (r == d3d_ok) {
    vs = std::make_unique<d3d_vshader>();
    vs->decl = decl;
    vs->program = program;
    r = backend_compile_vs(*vs);
  }
  if (r == d3d_ok) {
    *handle = (next_vs_++ << 1) | 1;
    vshaders_[*handle] = std::move(vs);
  }
  if (logging) logf("create_vertex_shader %d %u -> %s", decl.count, usage, d3d_result_name(r));
  return r;
}

int32_t d3d_device_base::set_vertex_shader(uint32_t v) {
  if (logging) logf("set_vertex_shader 0x%X", v);
  // Only a value shaped like a handle has to exist in the table. Others, 0 among them, are stored
  // as they are.
  if (d3d_is_shader_handle(v) && !vshaders_.count(v)) return d3d_err_invalid_call;
  bind_shader(&d3d_state::vs, &d3d_block_mask::vs, st, recording_.get(), dirty, v);
  return d3d_ok;
}

namespace {
int32_t read_bound(uint32_t bound, uint32_t *out) {
  if (!out) return d3d_err_invalid_call;
  *out = bound;
  return d3d_ok;
}
}  // namespace

int32_t d3d_device_base::get_vertex_shader(uint32_t *v) { return read_bound(st.vs, v); }

// Forgets a shader of either kind and its backend program; a bound one is unbound.
template <class Map>
int32_t d3d_device_base::delete_shader(Map &shaders, bool vertex, uint32_t h, uint32_t *bound) {
  auto it = shaders.find(h);
  if (it == shaders.end()) return d3d_err_invalid_call;
  backend_delete_shader(vertex, it->second->backend_id);
  shaders.erase(it);
  if (*bound == h) *bound = 0;
  dirty |= d3d_dirty_shader;
  return d3d_ok;
}

int32_t d3d_device_base::delete_vertex_shader(uint32_t h) {
  if (logging) logf("delete_vertex_shader 0x%X", h);
  return delete_shader(vshaders_, true, h, &st.vs);
}

int32_t d3d_device_base::set_vertex_shader_constant(uint32_t reg, const void *data, uint32_t count) {
  if (logging) logf("set_vertex_shader_constant %u %u", reg, count);
  return set_constants(vs_consts, st, recording_.get(), dirty, reg, data, count);
}

int32_t d3d_device_base::get_vertex_shader_constant(uint32_t reg, void *data, uint32_t count) {
  return get_constants(vs_consts, st, reg, data, count);
}

// Follows the vertex shader path, but the handles are plain counter values, since this slot holds
// nothing but shader handles and 0 for none.
int32_t d3d_device_base::create_pixel_shader(const char *program, uint32_t *handle) {
  int32_t r = (!program || !handle || caps.pixel_shader_version == 0) ? d3d_err_invalid_call : d3d_ok;
  std::unique_ptr<d3d_pshader> ps;
  if (r == d3d_ok) {
    ps = std::make_unique<d3d_pshader>();
    ps->program = program;
    r = backend_compile_ps(*ps);
  }
  if (r == d3d_ok) {
    *handle = next_ps_++;
    pshaders_[*handle] = std::move(ps);
  }
  if (logging) logf("create_pixel_shader -> %s", d3d_result_name(r));
  return r;
}

// Handle 0 is accepted without a lookup and unbinds the pixel shader.
int32_t d3d_device_base::set_pixel_shader(uint32_t h) {
  if (logging) logf("set_pixel_shader %u", h);
  if (h && !pshaders_.count(h)) return d3d_err_invalid_call;
  bind_shader(&d3d_state::ps, &d3d_block_mask::ps, st, recording_.get(), dirty, h);
  return d3d_ok;
}

int32_t d3d_device_base::get_pixel_shader(uint32_t *h) { return read_bound(st.ps, h); }

int32_t d3d_device_base::delete_pixel_shader(uint32_t h) {
  if (logging) logf("delete_pixel_shader %u", h);
  return delete_shader(pshaders_, false, h, &st.ps);
}

int32_t d3d_device_base::set_pixel_shader_constant(uint32_t reg, const void *data, uint32_t count) {
  if (logging) logf("set_pixel_shader_constant %u %u", reg, count);
  return set_constants(ps_consts, st, recording_.get(), dirty, reg, data, count);
}

int32_t d3d_device_base::get_pixel_shader_constant(uint32_t reg, void *data, uint32_t count) {
  return get_constants(ps_consts, st, reg, data, count);
}

// The teardown is done here and not in the destructor, while the derived device is still whole and
// its hooks can be called. Bindings, shaders and surfaces go before backend_destroy, because
// releasing them calls into the backend. The object deletes itself, so the pointer is dead
// afterwards.
void d3d_device_base::destroy() {
  release_bindings();
  for (auto &v : vshaders_) backend_delete_shader(true, v.second->backend_id);
  for (auto &p : pshaders_) backend_delete_shader(false, p.second->backend_id);
  vshaders_.clear();
  pshaders_.clear();
  if (back) back->release();
  if (auto_depth) auto_depth->release();
  back = auto_depth = nullptr;
  backend_destroy();
  delete this;
}
