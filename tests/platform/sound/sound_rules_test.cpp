// Gain, pan and manifest rules of the sound library.
#include <gtest/gtest.h>

#include "platform/sound/sound_local.h"
#include "platform/sound/sound_manifest.h"

TEST(SoundRules, PanIsABalanceFromFullLeftToFullRight) {
  struct row {
    long pan;
    int left, right;
  };
  const row rows[] = {
      {.pan = -5, .left = 255, .right = 0},  {.pan = 0, .left = 255, .right = 0},
      {.pan = 32, .left = 255, .right = 129}, {.pan = 64, .left = 253, .right = 255},
      {.pan = 96, .left = 124, .right = 255}, {.pan = 127, .left = 0, .right = 255},
      {.pan = 500, .left = 0, .right = 255},
  };
  for (const row &r : rows) {
    sound_sides s = sound_pan_sides(r.pan);
    EXPECT_EQ(s.left, r.left) << "pan " << r.pan;
    EXPECT_EQ(s.right, r.right) << "pan " << r.pan;
  }
}

TEST(SoundRules, VolumesMapToAmplitude) {
  EXPECT_DOUBLE_EQ(sound_centibel_gain(0), 1.0);
  EXPECT_DOUBLE_EQ(sound_centibel_gain(400), 1.0);
  EXPECT_NEAR(sound_centibel_gain(-600), 0.501, 0.001);
  EXPECT_NEAR(sound_centibel_gain(-2000), 0.1, 1e-9);
  EXPECT_DOUBLE_EQ(sound_centibel_gain(-10000), 0.0);
  EXPECT_DOUBLE_EQ(sound_centibel_gain(-20000), 0.0);
  EXPECT_DOUBLE_EQ(sound_master_gain(0), 0.0);
  EXPECT_DOUBLE_EQ(sound_master_gain(15), 0.5);
  EXPECT_DOUBLE_EQ(sound_master_gain(30), 1.0);
  EXPECT_DOUBLE_EQ(sound_master_gain(99), 1.0);
  EXPECT_DOUBLE_EQ(sound_master_gain(-1), 0.0);
  EXPECT_EQ(sound_mix_volume(1.0), 128);
  EXPECT_EQ(sound_mix_volume(0.5), 64);
  EXPECT_EQ(sound_mix_volume(2.0), 128);
  EXPECT_EQ(sound_mix_volume(-1.0), 0);
}

TEST(SoundManifest, ReadsEntriesAndSkipsBadLinesWithTheirNumbers) {
  const std::string text =
      "# comment\n"
      "se 6 se/coin.wav 0 100\r\n"
      "\n"
      "bgm 5 bgm/bgm_05.wav 1 70   # trailing comment\n"
      "se 6 se/other.wav 0 100\n"          // 5: duplicate effect id
      "bgm 6 bgm/bgm_06.wav 1 70\n"        // music ids are separate from effect ids
      "fx 7 a.wav 0 1\n"                   // 7: kind
      "se 0 a.wav 0 1\n"                   // 8: id
      "se 65536 a.wav 0 1\n"               // 9: id
      "se 8 ../etc/passwd 0 1\n"           // 10: path
      "se 9 a.wav 2 1\n"                   // 11: loop
      "se 10 a.wav 0 101\n"                // 12: volume
      "se 11 a.wav 0\n"                    // 13: field count
      "se 12x a.wav 0 1\n"                 // 14: id
      "se 13 a.wav 0 1";                   // no final newline
  std::vector<std::string> errors;
  std::vector<sound_entry> e = sound_parse_manifest(text, &errors);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].kind, sound_kind::se);
  EXPECT_EQ(e[0].id, 6);
  EXPECT_EQ(e[0].file, "se/coin.wav");
  EXPECT_FALSE(e[0].loop);
  EXPECT_EQ(e[0].volume, 100);
  EXPECT_EQ(e[1].kind, sound_kind::bgm);
  EXPECT_TRUE(e[1].loop);
  EXPECT_EQ(e[1].volume, 70);
  EXPECT_EQ(e[2].kind, sound_kind::bgm);
  EXPECT_EQ(e[2].id, 6);
  EXPECT_EQ(e[3].id, 13);
  ASSERT_EQ(errors.size(), 9u);
  const char *lines[] = {"line 5:", "line 7:", "line 8:", "line 9:", "line 10:",
                         "line 11:", "line 12:", "line 13:", "line 14:"};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(errors[i].rfind(lines[i], 0), 0u) << errors[i];
}

TEST(SoundManifest, LongLinesAndTooManyEntriesAreCut) {
  std::vector<std::string> errors;
  std::string text = "se 1 " + std::string(600, 'a') + ".wav 0 1\n";
  EXPECT_TRUE(sound_parse_manifest(text, &errors).empty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("too long"), std::string::npos);

  text.clear();
  for (int id = 1; id <= kSoundMaxEntries + 5; ++id) text += "se " + std::to_string(id) + " a.wav 0 1\n";
  errors.clear();
  EXPECT_EQ(sound_parse_manifest(text, &errors).size(), static_cast<size_t>(kSoundMaxEntries));
  ASSERT_EQ(errors.size(), 1u);
}

TEST(SoundManifest, FileNamesStayBelowTheBank) {
  struct row {
    const char *name;
    bool ok;
  };
  const row rows[] = {
      {"a.wav", true},        {"se/tone_01.wav", true}, {"bgm/x-y.ogg", true},
      {"", false},            {"/etc/passwd", false},   {"../a.wav", false},
      {"se/../../a", false},  {"se//a.wav", false},     {"./a.wav", false},
      {"se/", false},         {"a b.wav", false},       {"C:\\a.wav", false},
      {"se\\a.wav", false},
  };
  for (const row &r : rows) EXPECT_EQ(sound_file_name_ok(r.name), r.ok) << r.name;
  EXPECT_FALSE(sound_file_name_ok(std::string(201, 'a')));
}
