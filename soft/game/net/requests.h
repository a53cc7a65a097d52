// The game's online requests: the modules "LocaInfo", "EventSchdl", "ServMainte", "PersoRank" and
// "StgTarget" of the service "local", card numbers and user data of the module library, and the
// "LOCATION INFO REGIST" thread. Each request has a sender, which queues it and returns at once
// (0 queued, -501 refused: service not ready or the method busy, -10 the RPC layer or the
// arguments refused it), and a poller asked on later frames (0 busy, 1 done, -1 not queued, other
// negative values the error of the exchange). Senders and pollers run on the caller's thread;
// answers are parsed on the RPC worker.
#pragma once
#include <cstdint>

int req_locainfo_start_thread();

// Registration of the game's request modules with the client library, once by the client start.
int req_persorank_register();
int req_stgtarget_register();
int req_locainfo_register();
int req_eventschdl_register();
int req_servmainte_register();

struct event_entry {
  int32_t dc;  // event code
  int32_t rs;  // remaining seconds
};
static_assert(sizeof(event_entry) == 8);

// Location registration: shop name, machine id, SETTING AREA and its area, DISPLAY SHOP NAME.
int req_locainfo_regist();
int req_locainfo_regist_poll();

int req_eventschdl_get(event_entry *events, int max);
int req_eventschdl_get_poll(int *count);  // count: events stored (also on errors other than -1)

int req_servmainte_get();                 // also sent while the service is in maintenance (11)
int req_servmainte_get_poll(int *mainte);
// One step of the maintenance check: 1 when a cycle ended, -1 when the send failed, else 0.
int req_servmainte_check();

// New card numbers for 1..4 records of record_size (> 16) bytes, in one exchange.
int req_numbering_assign(char *records, int record_size, int count);
int req_numbering_assign_poll();
// Player data of 1..4 players: data + i * data_size, the card numbers' first 16 bytes at
// cards + i * card_stride.
int req_userdata_read(void *data, int data_size, const char *cards, int card_stride, int count);
// codes (or null): per player its answer's status when 0, 109 or 110, else -1000.
int req_userdata_read_poll(int *codes);
int hbl3_usersdata_write_bg(void *data, int data_size, const char *cards, int card_stride, int count);
int req_userdata_write_poll();

// ---- rankings and stage targets ----

struct perso_rank_entry {
  char nm[12];       // player name, Shift-JIS
  int32_t sc;        // 12
  uint8_t de, ed;    // 16, 17
  uint16_t cb;       // 18
  int32_t kp, kt, kh, kv;  // 20..35
  int32_t ct;        // 36
  char ci[16];       // 40 card number
  uint8_t rest[48];  // not read here
};
static_assert(sizeof(perso_rank_entry) == 104);

struct stage_target_entry {
  int32_t st, rt;
  int32_t v1, v2, v3, v4;
  int32_t unsent0;
  int32_t sk;        // 28
  uint8_t unsent1[8];
  char name[48];     // 40, Shift-JIS
};
static_assert(sizeof(stage_target_entry) == 88);

struct stage_target_row {
  int32_t st, rt;
  int32_t v1, v2, v3, v4;
  int32_t pf;
  int32_t sk;
  int64_t dc;         // 32
  char name[11];      // 40, Shift-JIS
  char location[34];  // 51, Shift-JIS
  uint8_t no_location;  // 85
  uint8_t spare[2];
};
static_assert(sizeof(stage_target_row) == 88);

struct national_rank_row {
  char name[12];      // Shift-JIS
  int32_t score;      // 12
  uint8_t flag;       // 16: the prefecture code ("pr")
  char location[34];  // 17, Shift-JIS
  uint8_t ud;         // 51: the location-hidden flag ("ud")
};
static_assert(sizeof(national_rank_row) == 52);

// The national ranking buffer: two counts, then row 0 the cabinet's own, 1..7 one per area,
// 8..17 the "lute" rows, 18..32 the "majr" rows.
constexpr int kNationalRankBytes = 1728;
constexpr int kNationalRankRows = 33;
constexpr int kNationalLuteFirst = 8, kNationalLuteMax = 10;
constexpr int kNationalMajrFirst = 18;

int req_persorank_regist(const perso_rank_entry *record);
int req_persorank_regist_poll();
int req_persorank_grade(const char *card_number);
int req_persorank_grade_poll(int *grade);
int req_persorank_general(void *buffer, int area, int prefecture, int nr);
int req_persorank_general_poll();
int req_persorank_get_poll(int *row_count);
int req_persorank_rank_poll(int *rank);

int req_stgtarget_get(stage_target_row *rows, int st, int rt, int sk, int up);  // rows: 3
int req_stgtarget_get_poll(int *count);
int req_stgtarget_regist(const stage_target_entry *record, int32_t dc_low, int32_t dc_high);
int req_stgtarget_regist_poll();

// Prefecture code 1..49 (47 prefectures, Hong Kong, Taiwan); names in Shift-JIS. Any other code
// gives the name of code 0, "not set", and area 0.
const char *net_get_prefecture_name(int code);
int net_get_prefecture_area(int code);

// Shift-JIS <-> EUC-JP. 0, or -1 with dest emptied when the source holds an invalid character or
// the result does not fit in size bytes with its terminator (size at most 512). ASCII is kept;
// half-width katakana travel as 0x8E and the byte.
int sjis_to_euc(char *dest, int size, const char *src);
int euc_to_sjis(char *dest, int size, const char *src);
// Copies src while it fits capacity, always terminating within capacity; the length of src.
int text_append_bounded(char *dest, const char *src, int capacity);
