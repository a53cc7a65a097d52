// The cabinet's region: the installation setting read before the boot ("REGION" in the INI,
// index 0..4, or HB_REGION, a letter J A U E K or an index), applied once per run.
#pragma once

// Sets the region index 0..4 (J A U E K) once per run: a second call is ignored; a negative index
// leaves it unset; an index above 4 sets 0.
void machine_set_region(int index);
// The region letter 'J' 'A' 'U' 'E' 'K', '*' while unset. Any thread.
char machine_get_region_char();
int machine_is_region_j_or_a();  // 1 for 'J' and 'A'
// Reads the setting (HB_REGION first, then the INI key "REGION" of the table ini_load read) and
// applies it; the main loop calls it after reading the INI, before the boot. Leaves the region
// unset when neither is given.
void machine_apply_region_setting();
// Forgets the region (tests).
void machine_region_reset_for_tests();
