// The stage tests' fixture: the kit's packs and stage files in a data folder, the renderer on
// recording devices, the S3, S4 and S15 packs loaded, a ground-probe double.
#pragma once
#include "../gfx/model_fixture.h"
#include "gfx/dlist.h"
#include "gfx/math.h"
#include "stage/stage_map.h"
#include "tools/datakit/stage_kit.h"

#include <string>
#include <vector>

namespace {
inline int g_ground_calls;
inline int ground_double(const display_object *, const vec3 *p, float *out) {
  ++g_ground_calls;
  if (p->x < 0) return 0;  // no surface left of the origin: y stays
  *out = -0.75f;
  return 1;
}

inline std::vector<display_object *> placed() {
  std::vector<display_object *> v;
  for (dlist_header *h = dlist_get_first_list(); h; h = h->next)
    for (display_object *o = h->first; o; o = o->next) v.push_back(o);
  return v;
}

class stage_map : public model_test {
protected:
  std::string dir;
  int s3 = -1;
  void SetUp() override {
    model_test::SetUp();
    mtx_init_dispatch();
    dir = use_model_data(::testing::UnitTest::GetInstance()->current_test_suite()->name());
    ASSERT_TRUE(kit_write_stage_tree(dir));
    ASSERT_TRUE(start_models(true, false));
    s3 = pack("S3");
    ASSERT_GE(s3, 0);
    for (const char *p : {"S3", "S4", "S15"}) {
      mdl_request_load(pack(p));
      pump();
      ASSERT_TRUE(mdl_is_load_done());
    }
    dlist_init();
    stage_map_set_ground_probe(ground_double);
    g_ground_calls = 0;
  }
  void TearDown() override {
    stage_map_set_ground_probe(nullptr);
    dlist_init();
    model_test::TearDown();
  }
  display_object *by_name(const char *name, const char *pk = "S3") {
    const model_handle h = model(pk, name);
    for (display_object *o : placed())
      if (o->model == h) return o;
    return nullptr;
  }
};

}  // namespace
