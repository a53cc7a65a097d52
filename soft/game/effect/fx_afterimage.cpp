// The model afterimage: translucent copies of a moving display object's model trailing behind it.
#include "effect/fx_local.h"

#include "gfx/m3d.h"

namespace {

struct afterimage_work {
  pose newer, older;
  display_object *source;
  uint32_t generation;
};

pose pose_of(const display_object *o) { return {o->position, o->rotation}; }

void copy_source(display_object *o, const display_object *s) {
  o->position = s->position;
  o->rotation = s->rotation;
  o->model = s->model;
  o->world = s->world;
}

int32_t afterimage_update(display_object *o) {
  afterimage_work *w = fx_work<afterimage_work, 1>(o);
  if (!w) return 1;
  // A source freed or reused for another object ends the trail.
  if (!w->source || !w->source->header || w->source->generation != w->generation) return 1;
  w->older = w->newer;
  w->newer = pose_of(o);
  copy_source(o, w->source);
  o->frame++;
  return 0;
}

void afterimage_draw(display_object *o) {
  const afterimage_work *w = fx_work<afterimage_work, 1>(o);
  if (!w || o->model == mdl_no_model) return;
  const fx_links &l = fx_links_get();
  const bool no_cull = (o->flags & 0x80000) != 0;
  if (no_cull) l.cull_none();
  const pose current = pose_of(o);
  auto copies = [&](const pose &a, const pose &b, int alpha0) {
    for (int k = 0; k < 6; k++) {
      pose p;
      m3d_lerp_pose(&a, &b, static_cast<float>(k) / 6.0f, &p);
      matrix44 m;
      g_math.pose_zxy(&m, &p.pos, &p.rot);
      g_math.scale(&m, &o->scale);
      fx_set_world(&m);
      l.model_draw_tinted(o->model, 1, 1, 1, static_cast<float>(alpha0 + 6 * k) / 255.0f, 0);
    }
  };
  copies(w->older, w->newer, 30);
  copies(w->newer, current, 70);
  if (no_cull) l.cull_cw();
}

}  // namespace

display_object *fx_spawn_afterimage(display_object *source) {
  fx_record("afterimage");
  fx_scope scope;
  if (!source || !source->header) {
    fx_bad_argument("afterimage without a source");
    return nullptr;
  }
  display_object *o = fx_create(afterimage_update, nullptr, afterimage_draw, fx_list_effects);
  if (!o) return nullptr;
  afterimage_work *w = fx_take_work<afterimage_work, 1>(o);
  if (!w) return nullptr;
  copy_source(o, source);
  o->scale = source->scale;
  o->bias = source->bias;
  o->flags = source->flags;
  w->source = source;
  w->generation = source->generation;
  w->newer = w->older = pose_of(source);
  o->frame = 0;
  return o;
}
