// The texts of name character codes as the ranking and card screens show them.
#pragma once

constexpr int kNameinKanaCodes = 81;   // characters 0..80 (81 BACK, 82 END are keys)
constexpr int kNameinLatinCodes = 52;  // characters 0..51 (52 BACK, 53 END)
// Label of kana-grid key `code` (0..82): Shift-JIS kana for 0..80, "BACK", "END"; "" outside.
const char *namein_kana_label(int code);
// Label of Latin-grid key `code` (0..53): "A".."Z", "a".."z", "BACK", "END"; "" outside.
const char *namein_latin_label(int code);
// The kana code (0..80) of the UTF-8 character at s, -1 for any other; *used gets its bytes.
int namein_kana_code_utf8(const char *s, int *used);
