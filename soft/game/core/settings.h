// The settings block: 8192 bytes of operator data in four CRC-16 sections, kept in memory for the
// whole run and written whole as two copies "J42\GxJ42" + n + ".CFG" on the fixed drives.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kCfgSize = 8192;

// The block is its little-endian file image; fields are read and written at their offsets.
struct settings_block {
  uint8_t bytes[kCfgSize];
};

// Sections: data range, CRC field (little-endian u16 right after the data) and marker byte.
constexpr int kCfgSections = 4;
struct cfg_section_layout {
  int begin;   // first data byte
  int size;    // data bytes covered by the CRC
  int crc;     // offset of the CRC field
  int marker;  // offset of the marker byte
  uint8_t marker_value;
};
constexpr cfg_section_layout kCfgSection[kCfgSections] = {
    /*0 system*/ {0, 156, 156, 124, 'S'},
    /*1 ranking*/ {160, 276, 436, 404, 'R'},
    /*2 clock and bookkeeping*/ {440, 3336, 3776, 3744, 'B'},
    /*3 test-mode options*/ {3780, 448, 4228, 4196, 'T'},
};

// Field offsets from the block start.
constexpr int kCfgAxisCalibration = 0;      // 8 x {u16 centre, u16 max, u16 min}; 124 bytes copied
constexpr int kCfgRankingValid = 160;       // u32, 1 = RECORD SAVING on
constexpr int kCfgRankingRows = 164;        // 20 x ranking_row (12 bytes)
constexpr int kCfgClockOffset = 440;        // u8 set flag, s8 hours, s8 minutes, s8 seconds
constexpr int kCfgClockScreen = 444;        // byte kept by the test mode's clock screen
constexpr int kCfgBookkeeping = 448;        // bookkeeping_block, 3296 bytes
constexpr int kCfgBookkeepingSize = 3296;
constexpr int kCfgSaveTime = kCfgBookkeeping + 3288;  // u32 seconds since 1970 of the last save
constexpr int kCfgSoundOptions = 3780;      // attract mode, master volume 0..30, 2 unused
constexpr int kCfgGameOptions = 3784;       // game_options k0..k58 (3784..3842)
constexpr int kCfgGameOptionsSize = 59;
constexpr int kCfgNetworkOptions = 3844;    // network_options, 248 bytes
constexpr int kCfgNetworkOptionsSize = 248;
constexpr int kCfgCoinOptions = 4092;       // coin_options, 12 bytes
constexpr int kCfgGunFrequency = 4104;      // u16 gun frequency id
constexpr int kCfgGunMask = 4106;           // s16 calibrated-gun mask, bit i = gun i
constexpr int kCfgGunCalibration = 4108;    // 4 x {s16 cx, s16 cy, f32 left, right, up, down}
constexpr int kCfgExhibition = 4192;        // EXHIBITION MODE 0/1

// Game option bytes (k index inside game_options).
enum cfg_game_option : int {
  kOptDifficulty = 0,
  kOptContinuation = 1,
  kOptContinueIndex = 2,
  kOptContinueSeconds = 3,
  kOptEnableScore = 4,
  kOptEventMode = 5,
  kOptLanguage = 6,
  kOptShieldDrop = 8,
  kOptDevelop = 9,
  kOptDevelopValues = 10,  // nine values k10..k18
  kOptSettingArea = 21,
  kOptShowShopName = 22,
  kOptShopName = 25,       // at most 32 bytes and a terminator, k25..k57
};
constexpr int kCfgShopNameMax = 32;

// Results of cfg_load.
enum : int { kCfgNotFound = 0, kCfgDamaged = 1, kCfgGood = 2 };

// Little-endian field access on a block.
uint16_t cfg_get_u16(const settings_block *b, int off);
uint32_t cfg_get_u32(const settings_block *b, int off);
void cfg_put_u16(settings_block *b, int off, uint16_t v);
void cfg_put_u32(settings_block *b, int off, uint32_t v);

// The live block. Read and written on "MAIN LOOP" (boot, tasks, test mode); changes reach the
// files only through cfg_save.
settings_block *cfg_get_block();

// Loads both copies. Each section is taken from a copy whose CRC matches and whose marker byte is
// present: copy 0 first, unless both were read whole with a good clock and bookkeeping section and
// copy 1 carries the later save time (copy 0's drive failed while copy 1 was still written); fields
// out of their range are repaired and logged. Result 2 when every
// section was good in one copy or the other, 1 (damaged) with cfg_get_bad_sections() naming the
// sections good in neither, 0 when neither copy could be opened. MAIN LOOP.
int cfg_load();
// The same from two file images in memory: image[n] null when copy n is missing, length[n] its
// byte count (a copy shorter than 8192 bytes is short; longer ones are read to 8192). For tests
// and the fuzzer.
int cfg_load_images(const uint8_t *const image[2], const size_t length[2]);
// Bits (0x01 system, 0x02 ranking, 0x04 clock and bookkeeping, 0x08 options) of the sections the
// last load found good in neither copy; -1 when no copy gave a full 8192-byte read; 0x0F after a
// load that found no copy at all.
int cfg_get_bad_sections();
// 1 when the last load was good but met a copy that was missing, short or had a damaged section,
// or repaired a field: the files differ from the live block and want one save.
int cfg_last_load_needs_rewrite();
// Stamps the live block's save time (the clock's time, or one second past the last stamp when the
// clock is not ahead of it, so stamps only grow) and writes it with fresh CRCs to both copies, each
// replaced crash-safely; both are always tried, copy 1 also when copy 0 failed. 1 when both were
// written, 0 otherwise (a partial failure is logged). MAIN LOOP
// only: other threads post their changes (cfg_post_network_options). The live block's own CRC
// fields are not changed.
int cfg_save();
// Factory values of all four sections; the region letter chooses the clock hours and the ranking
// names.
void cfg_fill_defaults(settings_block *block);
int cfg_reset_all();  // defaults into the live block, then cfg_save's result
int cfg_repair();     // defaults into the sections of the bad mask, then cfg_save's result
// CRC-16/XMODEM: polynomial 0x1021, initial 0, MSB first, no final xor.
uint16_t cfg_crc16(int length, const uint8_t *data);
// Puts the four section CRCs into a block (what cfg_save writes).
void cfg_seal(settings_block *block);
// The settings file of copy n as a game path ("C:\J42\GxJ420.CFG"), by the fixed-drive count.
void cfg_copy_path(int n, char *out, size_t out_size);

// Hand-over to "MAIN LOOP": any thread may post the 248 network-option bytes; the main loop's
// cfg_main_loop_step copies bytes 4..247 into the live block (the online switch in bytes 0..3
// stays as it is) and saves. The main loop calls the step once
// per frame.
void cfg_post_network_options(const uint8_t *bytes248);
void cfg_main_loop_step();

// Option accessors of the live block.
uint8_t *cfg_get_game_options();        // the 59 game-option bytes
uint8_t *cfg_get_network_options();     // the 248 network-option bytes
int cfg_is_online_enabled();            // network option byte 0
int cfg_get_exhibition();               // byte 4192
const char *cfg_get_shop_name();        // k25; at most 32 bytes count, readers stop there
void cfg_copy_shop_name(char *out33);   // the name, at most 32 bytes, always terminated
int cfg_get_setting_area();             // k21, 0..49 (0 not set)
int cfg_get_show_shop_name();           // k22
// The language index by region letter: 'A' 0, 'J' 6, 'K' 7, any other letter the LANGUAGE k6.
int cfg_get_language();
// The difficulty-table value of row 0..8 at the DIFFICULTY column; 100 outside 0..7.
int32_t cfg_get_difficulty_value(int row);
