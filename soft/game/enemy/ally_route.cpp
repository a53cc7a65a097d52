// The stage-13 target figure's routes: one table of stop codes per camera path 9..17, the leg
// drawn at each route start and the next stop in the direction of travel.
#include "enemy/ally_local.h"

#include "gfx/math.h"

namespace {

// Answers where a figure on a closed route stops next. ally_route_choose selects one of nine code
// tables into g_route, ally_pick_leg draws a signed distance, and ally_next_stop searches from
// there through ally_route_code. Until a table is chosen each code is 0, so the search finds no
// stop and returns the index it was given.
constexpr int32_t kPath9[] = {2, 1, 0, 0, 1, 0, 1, 3, 0, 1, 0, 2, 1, 0, 3, 1, 0, 0};
constexpr int32_t kPath10[] = {3, 0, 0, 1, 0, 1, 0, 0, 1, 0, 2, 1, 0, 0, 1, 0, 1, 0, 0, 0};
constexpr int32_t kPath11[] = {2, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 2, 1, 3, 1, 3, 1, 0, 0};
constexpr int32_t kPath12[] = {3, 1, 2, 1, 0, 0, 3, 0, 1, 0, 0, 2, 0, 1, 2, 1, 2, 1, 0, 0, 0, 3, 0, 1, 0, 0};
constexpr int32_t kPath13[] = {2, 1, 2, 1, 0, 0, 2, 1, 0, 2, 0, 1, 2, 1, 1, 2};
constexpr int32_t kPath14[] = {3, 1, 0, 3, 1, 0, 1, 3, 0, 1, 3, 1, 3, 1, 3, 1, 0, 1};
constexpr int32_t kPath15[] = {2, 1, 0, 1, 0, 1, 0, 3, 1, 0, 0, 1, 0, 0, 1, 3, 2, 0};
constexpr int32_t kPath16[] = {2, 0, 1, 1, 0, 3, 1, 2, 1, 0, 3, 0, 0, 1, 2, 1, 3, 0, 1, 0};
constexpr int32_t kPath17[] = {3, 1, 0, 0, 1, 0, 1, 3, 0, 1, 0, 2, 1, 0, 2, 1, 0};

struct route_table {
  const int32_t *codes;
  int count;
};
template <int N> constexpr route_table table(const int32_t (&t)[N]) { return {t, N}; }
constexpr route_table kTables[9] = {table(kPath9),  table(kPath10), table(kPath11), table(kPath12), table(kPath13),
                                    table(kPath14), table(kPath15), table(kPath16), table(kPath17)};

route_table g_route{nullptr, 0};  // none until the first route start

}  // namespace

void ally_route_reset() { g_route = {nullptr, 0}; }

void ally_route_choose(int path) {
  if (path >= 9 && path <= 17) g_route = kTables[path - 9];
}

int ally_route_code(int index) {
  return g_route.codes && index >= 0 && index < g_route.count ? g_route.codes[index] : 0;
}

// 4 placed points leave a route of 1, while 3 give -1.
int ally_route_points(int count) { return count < 4 ? -1 : count - 3; }

// A draw of 2 takes the default and picks 3 either way. The first leg with n = 18 is 6 or -6;
// below 3 points it is 0, which ally_next_stop treats as forward.
int ally_pick_leg(int first, int n) {
  int leg;
  switch (rnd_below(5)) {
  case 0: leg = -2; break;
  case 1: leg = -1; break;
  case 3: leg = 1; break;
  case 4: leg = 2; break;
  default: leg = rnd_below(2) ? -3 : 3; break;
  }
  if (first) leg = rnd_below(2) ? n / 3 : -(n / 3);  // the first leg replaces the drawn one
  return leg;
}

// Tries each point once. On path 9 with n = 18, index 1 and leg -2 give -1, so 17; codes 17 and 16
// are 0 and 15 is returned.
int ally_next_stop(int route_index, int leg, int n) {
  if (n <= 0) return route_index;
  int a = route_index + leg;
  if (a < 0) a += n;
  if (leg >= 0) {
    for (int i = a; i <= a + n - 1; ++i)
      if (ally_route_code(i % n)) return i % n;
  } else {
    for (int i = 0; i <= n - 1; ++i) {
      // The second remainder is needed because % keeps a negative sign.
      const int k = ((a - i) % n + n) % n;
      if (ally_route_code(k)) return k;
    }
  }
  return route_index;
}

int ally_neighbour(int p, int reverse, int n) {
  if (!reverse) return p >= n - 1 ? 0 : p + 1;
  return p < 1 ? n - 1 : p - 1;
}
