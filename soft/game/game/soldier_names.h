// The name tables of the soldier record: military ranks, sexes and home areas. Every index is
// bounded: a value outside its table names "--".
#pragma once

const char *soldier_rank_name(int rank);  // 0..18
const char *soldier_sex_name(int sex);    // 0 female, 1 male
const char *soldier_area_name(int area);  // 0 "--", 1..46 the prefectures
