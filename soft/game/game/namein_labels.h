// The texts of name character codes as the ranking and card screens show them.
#pragma once

constexpr int kNameinKanaCodes = 81;   // 0..80 (81 BACK, 82 END are keys, not characters)
constexpr int kNameinLatinCodes = 52;  // 0..51
// Shift-JIS label of a kana code 0..80, "A".."Z", "a".."z" for Latin codes 0..51; "" outside.
const char *namein_kana_label(int code);
const char *namein_latin_label(int code);
