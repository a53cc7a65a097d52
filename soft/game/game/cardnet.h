// The card holders' exchanges with the online service around the card session: each is a step
// machine called once per frame until it reports 1.
#pragma once

int cardnet_write_userdata();         // the holders' updated user data (1 done)
int cardnet_register_stage_target();  // the stage's result for the stage targets (1 done)
