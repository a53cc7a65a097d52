// Stage props (the crusher points so far).
#include "stage/prop.h"

namespace {
bool g_crusher_moved[4];
}

void prop_crusher_frame_reset() {
  for (bool &m : g_crusher_moved) m = false;
}
