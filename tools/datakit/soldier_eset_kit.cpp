// The soldiers' enemy set (stage id 3's "S4A_enemy.enm"): a placement for each soldier family
// and variant group on paths 0 and 1, one soldier on each later path.
#include "tools/datakit/eset_kit.h"

namespace {

kit_placement man(kit_enm &e, uint8_t id, uint8_t row, uint8_t move, float x, float z, int n) {
  kit_placement p;
  p.identity = p.id = id;
  p.model_entry = ke_enemy00;
  p.category = kc_er;
  p.act_no = row;
  p.move = move;
  p.delete_cond = 3;  // kept until killed or done
  p.dir_flags = 0x0F;
  p.wait_value = static_cast<uint16_t>(2 * (id % 8));  // FRAME waits of a few frames
  p.first_point = kit_enm_add_points(e, n, x, 0, z, 1.5f);
  p.path_count = static_cast<uint16_t>(n);
  return p;
}

}  // namespace

kit_enm kit_soldier_enm() {
  kit_enm e;
  e.path_sets = {{0, 0, -20, 0, 180, 0}};
  std::vector<kit_placement> foot;
  kit_placement run = man(e, 10, 0, 0, -4, -22, 6);  // runs in, attacks twice, runs off to point 5
  run.byte22 = 2;
  foot.push_back(run);
  foot.push_back(man(e, 11, 0, 5, -2, -20, 3));   // side walker that fires
  foot.push_back(man(e, 12, 0, 13, 0, -20, 3));   // rushing side program
  foot.push_back(man(e, 13, 0, 12, 2, -18, 2));   // holds and shoots from its place
  foot.push_back(man(e, 14, 7, 0, 4, -22, 3));    // dives
  foot.push_back(man(e, 15, 32, 0, 6, -20, 2));   // peeks from cover
  foot.push_back(man(e, 16, 25, 12, -6, -18, 2)); // grenadier
  foot.push_back(man(e, 17, 18, 12, 8, -18, 2));  // rocket soldier
  kit_placement f = man(e, 18, 70, 0, -1, -16, 2), g = man(e, 19, 71, 0, 1, -16, 2);
  f.wait_type = g.wait_type = 12;
  f.wait_value = g.wait_value = 60;
  foot.push_back(f);
  foot.push_back(g);
  kit_placement mark = man(e, 101, 15, 12, 0, -24, 2);  // the marksman of player 0
  foot.push_back(mark);
  kit_placement special = man(e, 20, 0, 12, -8, -24, 2);
  special.byte23 = 1;
  foot.push_back(special);
  kit_placement leader = man(e, 40, 0, 12, 3, -26, 2);
  kit_placement rider = man(e, 41, 13, 0, 3, -26, 1);  // rides the leader, placed after it
  rider.buka = 40;
  foot.push_back(leader);
  foot.push_back(rider);
  kit_enm_add_group(e, 0, foot);
  std::vector<kit_placement> others;
  kit_placement rope = man(e, 50, 20, 3, -3, -24, 2);  // abseils
  rope.keep_angles = 1;
  others.push_back(rope);
  kit_placement crowd = man(e, 51, 17, 0, -1, -24, 1);  // a figure of a group, out of step
  crowd.buka = 3;
  others.push_back(crowd);
  others.push_back(man(e, 52, 12, 1, 1, -22, 4));  // patrol
  others.push_back(man(e, 53, 5, 0, 3, -16, 1));   // knife
  others.push_back(man(e, 54, 5, 4, 5, -18, 1));   // grenades
  others.push_back(man(e, 55, 6, 1, -5, -20, 1));  // cover, peeks
  others.push_back(man(e, 56, 6, 7, 7, -20, 1));   // cover, throws at once
  kit_enm_add_group(e, 1, others);
  for (int p = 2; p < 8; ++p)
    kit_enm_add_group(e, p, {man(e, static_cast<uint8_t>(60 + p), 0, static_cast<uint8_t>(p % 3), 0,
                                 -20.0f - 2.0f * static_cast<float>(p), 2)});
  return e;
}
