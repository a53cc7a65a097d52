// Model object drawing and weapon attachment.
#include "gfx/obj_draw.h"

#include "game/campath.h"
#include "game/game_flow.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/matrix_stack.h"
#include "gfx/model_files.h"
#include "gfx/model_table.h"
#include "gfx/post.h"
#include "gfx/xform.h"

// The position in this table is the row number that obj_attach_guns takes, so moving a name
// changes what its callers attach.
const char *const obj_gun_models[obj_gun_rows] = {
    "ZL_WCGUN", "ZL_AK",     "ZL_RPG",     "ZL_RPGHEAD", "ZL_GLOCK",   "ZL_M249B", "ZL_M2GUN", "ZL_M2BODY",
    "ZL_HGRE",  "ZL_HGREPIN", "ZL_KNIFE01", "ZLU_AK02",  "ZL_AKLEFT", "ZL_AKCRAWL", "ZL_RPG2", "ZL_LOUDSPEAKER",
};

namespace {
// Entry i is the distance below which level i is chosen: a camera 5 units away passes 0.01 and 3
// and stops at 10, which gives level 2.
constexpr float k_lod_normal[5] = {0.01f, 3.0f, 10.0f, 50.0f, 1000.0f};
constexpr float k_lod_close[5] = {0.01f, 0.5f, 1.0f, 5.0f, 1000.0f};

// The palette stays in place while the renderer may read it (the model draws keep the pointer).
matrix44 g_palette[256];

bool valid(model_handle h) { return h != static_cast<model_handle>(-1); }

void set_world(const matrix44 &m) {
  if (g_gfx_device) g_gfx_device->set_transform(d3d_ts_world, xf_to_device(m));
}
void draw_at(const matrix44 &m, model_handle h) {
  set_world(m);
  gfx_trace("obj model %d", static_cast<int>(h));
  mdl_draw(h);
}
}  // namespace

void obj_set_identity_world() {
  if (!g_gfx_device) return;
  matrix44 id{};
  id.m[0][0] = id.m[1][1] = id.m[2][2] = id.m[3][3] = 1.0f;
  for (uint32_t w = 0; w < 4; w++) g_gfx_device->set_transform(d3d_ts_world + w, xf_to_device(id));
}

int obj_select_lod(const model_object *o) {
  if (!o || !o->type) return 0;
  const int count = o->type->level_count > 0 ? o->type->level_count : 1;
  const int stage = game_get_stage_id();
  // One camera path of stage 12 uses the short distances, so the level drops much sooner there.
  const float *table = stage == 12 && campath_get_current_path_id(0) == 2 ? k_lod_close : k_lod_normal;
  pose cam;
  gfx_get_camera_pose(&cam, camera_id{0});
  const float dx = cam.pos.x - o->position.x, dy = cam.pos.y - o->position.y, dz = cam.pos.z - o->position.z;
  // Squared distances are compared with squared limits, which saves the square root.
  const float d2 = dx * dx + dy * dy + dz * dz;
  // The last level stays chosen when the camera is beyond the limits of all the levels the model
  // has.
  int level = count - 1;
  for (int i = 0; i < count && i < 5; i++)
    if (table[i] * table[i] > d2) {
      level = i;
      break;
    }
  // These stages override the distance: stage 5 takes the last level, stages 15 to 18 take level 1
  // when there is one.
  if (stage == 5) level = count - 1;
  else if (stage >= 15 && stage <= 18 && count > 1) level = 1;
  return level;
}

void obj_draw_ex(model_object *o, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int tint) {
  // This return comes before the tint is set, so the set here and the restore at the end stay
  // paired.
  if (!o || !(o->flags & obj_pose_valid) || !o->type || !o->type->file) return;
  if (tint) gfx_set_scene_tint(r, g, b, a);
  const model_type *t = o->type;
  const int count = t->level_count > 0 ? t->level_count : 1;
  int level = (o->flags & obj_fixed_lod) ? o->fixed_lod : obj_select_lod(o);
  // obj_set_fixed_lod stores its index without a range check, so the clamp to the model's own
  // levels happens here.
  if (level > count - 1) level = count - 1;
  if (level < 0) level = 0;
  obj_set_identity_world();
  matrix44 *palette = g_palette;
  const int joints = obj_joint_count(o) < 256 ? obj_joint_count(o) : 256;
  int i = 0;
  for (model_joint *j = o->first_joint; j && i < joints; j = j->next, i++) {
    palette[i] = j->world;
    if (j->shake) {
      // The amount shrinks with the counter and its sign alternates: shake 5 gives -0.05, shake 4
      // gives +0.04. It moves only the palette copy, so j->world, and the hit parts built from it,
      // stay still.
      const float d = static_cast<float>(j->shake) * 0.2f * 0.05f * ((j->shake & 1) ? -1.0f : 1.0f);
      palette[i].m[3][0] += d;
      palette[i].m[3][2] += d;
    }
  }
  obj_set_palette(palette, joints);
  const model_type_file *f = t->file;
  const model_handle body = f->levels[level].body;
  if (valid(body)) draw_at(o->world, body);
  i = 0;
  for (model_joint *j = o->first_joint; j && i < joints; j = j->next, i++) {
    if (j->flags & joint_hidden) continue;
    const model_handle own = j->def ? j->def->model : static_cast<model_handle>(-1);
    // A joint with a follower is skipped because its display object carries the same model, which
    // would otherwise be drawn twice.
    if (!(j->flags & joint_model_off) && !j->follower && valid(own)) {
      // The alternate model wins over the red tint as well as over the joint's own model.
      if (valid(j->alternate)) {
        draw_at(palette[i], j->alternate);
      } else if (j->flags & joint_red) {
        set_world(palette[i]);
        gfx_trace("obj model %d red", static_cast<int>(own));
        mdl_draw_tinted(own, 1.0f, 0.0f, 0.0f, 1.0f, 1);
      } else {
        draw_at(palette[i], own);
      }
    }
    if (valid(j->attached)) {
      if (j->flags & joint_flip) {
        const vec3 zero{0, 0, 0}, turn{0, 0, 180.0f};
        matrix44 m;
        mtx_mul_pose4_deg(&m, &zero, &turn, &palette[i]);
        draw_at(m, j->attached);
      } else {
        draw_at(palette[i], j->attached);
      }
    }
  }
  const int variation = obj_get_variation(o);
  const uint32_t word = o->attachment_word;
  for (int k = 0; k < f->attachment_count; k++) {
    const mt_attachment &at = f->attachments[k];
    if (!(at.level_mask & (1u << level))) continue;
    const int c = at.code;
    bool shown = false;
    // Codes outside 0..69 have no switch and are shown on each draw.
    if (c < 0 || c >= 70) {
      shown = true;
    } else if (c < 20) {
      // Codes 0 to 19 are plain switches, one bit each in the attachment word.
      shown = (word >> c) & 1;
    } else {
      // Codes 20 to 69 are groups of ten, one group for each variation. Code 43 gives g 2 and
      // digit 3: it needs variation 2 and bit 23 of the word.
      const int g = c / 10 - 2, digit = c % 10;
      if (g == variation) {
        if ((word >> (20 + digit)) & 1) {
          shown = true;
        } else if (digit == 0) {
          // Digit 0 is the group's default piece. It shows when its own bit is off, unless another
          // digit that exists at this level is switched on.
          const int present = t->attachment_masks[g][level];
          bool other = false;
          for (int d = 0; d < 10; d++)
            if ((present >> d) & 1 && (word >> (20 + d)) & 1) other = true;
          shown = !other;
        }
      }
    }
    if (!shown) continue;
    // An attachment whose joint is missing or past the palette hangs from the object itself.
    const matrix44 &base = at.joint >= 0 && at.joint < joints ? palette[at.joint] : o->world;
    matrix44 m;
    mtx_mul_pose4_deg(&m, &at.position, &at.rotation, &base);
    draw_at(m, at.model);
  }
  // The palette is shared by all objects, so the renderer is told to let go of it once this
  // object's draws are issued.
  obj_set_palette(nullptr, 0);
  if (tint) gfx_restore_scene_tint();
}

void obj_draw(model_object *o) { obj_draw_ex(o, 0, 0, 0, 0, 0); }
void obj_draw_tinted(model_object *o, uint8_t r, uint8_t g, uint8_t b, uint8_t a) { obj_draw_ex(o, r, g, b, a, 1); }

void obj_attach_guns(model_object *o, int left, int right) {
  if (!o) return;
  // A row out of range becomes the -1 handle below, which also takes away a weapon attached
  // earlier.
  const bool has_left = left >= 0 && left < obj_gun_rows, has_right = right >= 0 && right < obj_gun_rows;
  obj_set_joint_model(o, "N_lweapon", has_left ? mdl_find_model("GUNS", obj_gun_models[left]) : static_cast<model_handle>(-1));
  obj_set_joint_flip(o, "N_lweapon", has_left);
  obj_set_joint_model(o, "N_rweapon", has_right ? mdl_find_model("GUNS", obj_gun_models[right]) : static_cast<model_handle>(-1));
  obj_set_joint_flip(o, "N_rweapon", 0);
}
