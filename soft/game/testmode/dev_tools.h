// The developer menus, CHECKERS and the pages they start. Only a developer build lists them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/sema.h"
#include "gfx/math.h"

// One entry of a developer menu: any routine may be absent. A run answers non-zero when done.
struct dev_menu_entry {
  const char *caption;
  void (*init)();
  int32_t (*run)();
  void (*exit)();
};

// The menus (screen entries 14..21). Runs answer 0 to stay, non-zero to go back to the main menu.
int32_t dev_menu1_run();
void dev_menu2_init();
int32_t dev_menu2_run();
void dev_menu3_init();
int32_t dev_menu3_run();
void dev_menu4_init();
int32_t dev_menu4_run();
void dev_menu5_init();
int32_t dev_menu5_run();
void dev_menu6_init();
int32_t dev_menu6_run();
void dev_menu7_init();
int32_t dev_menu7_run();
int32_t test_checkers_run();
void dev_menus_reset_for_tests();  // every menu's state, CHECKERS' cursor

// A positioned text line of the network pages.
struct dev_text_line {
  int32_t column = 10, row = 10;
  uint32_t color = 0xFFFFFFFFu;
  char text[257] = {};
  void set_position(int32_t c, int32_t r) { column = c, row = r; }
  void set_color(uint32_t argb) { color = argb; }
  void format(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  void draw() const;
  void format_draw(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
};

// The list object of developer menu 6: up to 15 entries and an EXIT row at `count`.
struct dev_list_menu {
  static constexpr int kMax = 15;
  int32_t count = 0, active = 0, cursor = 0;
  const char *captions[kMax] = {};
  void (*inits[kMax])() = {};
  int32_t (*runs[kMax])() = {};
  int32_t column = 0, row = 0;
  void build(const dev_menu_entry *table, int entries, int at_column, int at_row);
  void move(int d);
  void draw() const;
  int32_t step() const;
};

// Pages of the menus, in their menus' order.
constexpr int kDevBenchPages = 8, kDevGameTestPages = 3, kDevNetPages = 11, kDevViewerPages = 10;
extern const dev_menu_entry kDevBenchPage[kDevBenchPages];        // menu 2
extern const dev_menu_entry kDevEsetUpdatePage;                   // menu 3
extern const dev_menu_entry kDevGameTestPage[kDevGameTestPages];  // menu 4: RESULT, HIT, GAME
extern const dev_menu_entry kDevDemoPage;                         // menu 5: GAME
extern const dev_menu_entry kDevNetPage[kDevNetPages];            // menu 6
extern const dev_menu_entry kDevViewerPage[kDevViewerPages];      // menu 7 (the menu's own table)

// Menu 2's pages: SIMD CHECK's loop count, TEXFORM's next (format index, pool, size) (0 once all
// 36 formats are done), and MAKETEX's bitmap writer: an uncompressed 24-bit bitmap of ARGB rows
// (null: black), 1 written.
int32_t dev_bench_loop_count();
void dev_bench_set_loop_count(int32_t n);
int dev_texform_position(int *format, int *pool, int *size);
int dev_write_bmp24(const char *path, int width, int height, const uint8_t *argb, int pitch);

// Menu 4's GAME page: the picked stage once a player plays (-1 before); HIT's camera record.
int dev_game_page_stage();
void dev_hit_page_camera(float *x, float *z, float *yaw);

// MAGC DBG's card dump of a slot's cached image from text cell (column, row).
void dev_card_dump(int slot, int column, int row);
void dev_card_dump_image(const uint8_t *image, int column, int row);  // 65 bytes
// RECOGNIZE's soldier lines of a slot's data area.
std::string dev_card_soldier_text(int slot);
void dev_cardtest_reset_for_tests();

// ESET_UPDATE (menu 3): HB_DESIGN_DIR/shared/HB_DESIGN_SHARE/bin/{eset,path} into
// HB_DESIGN_LOCAL_DIR/{eset,path}, one newer file a frame, then the enemy-set pack reloaded.
void dev_eset_update_init();
int32_t dev_eset_update_run();  // 1 when done
int dev_eset_update_copies();
void dev_eset_update_set_reload(void (*reload)());  // tests; null: the real reload

// Menu 6's pages: the digit (main row or numeric pad) whose key is down or went down this frame,
// -1 for none; PING CHECK's repeat count (nothing else sets it).
int dev_digit_down();
int dev_digit_pressed();
void dev_ping_page_set_repeats(int n);

// A small ring of values under the named lock "DEV POP RING": push stores when not full.
class dev_pop_ring {
 public:
  static constexpr int kSize = 8;
  dev_pop_ring();
  ~dev_pop_ring();
  dev_pop_ring(const dev_pop_ring &) = delete;
  dev_pop_ring &operator=(const dev_pop_ring &) = delete;
  bool push(int32_t v);
  bool full() const { return full_; }

 private:
  named_sema lock_{};
  int32_t values_[kSize] = {};
  int write_ = 0, read_ = 0;
  bool full_ = false;
};

// Pages of CHECKERS. The NIC page lists the client's adapter scan, or the host's adapters read
// at its start when the client has not scanned; no list at all ends it after 150 frames.
int dev_nic_check_more_info(int on);  // the more-info flag (no key sets it)
void dev_nic_check_init();
int32_t dev_nic_check_run();
int32_t dev_service_check_run();
void dev_keepalive_check_init();
int32_t dev_keepalive_check_run();
void dev_model_checker_init();
int32_t dev_model_checker_run();
void dev_model_checker_exit();
void dev_stage_checker_init();
int32_t dev_stage_checker_run();
void dev_checker_exit();
void dev_texture_checker_init();
int32_t dev_texture_checker_run();
void dev_texture_checker_exit();
void dev_video_check_init();
int32_t dev_video_check_run();
void dev_video_check_exit();
void dev_effect_checker_init();
int32_t dev_effect_checker_run();
int32_t dev_caps_checker_run();
void dev_fonttex_init();
int32_t dev_fonttex_run();
void dev_screen_slide_init();
int32_t dev_screen_slide_run();
void dev_screen_slide_exit();
void dev_shader_reload();  // every screen's shaders released and created again
void dev_clear_scene();    // display objects re-initialised, clear colour 0
void dev_screen_slide_set(int screen, int value);  // the selection and its value (no key reads them)
int dev_video_check_soldiers();
void dev_caps_page_lines(char *out, size_t size);  // the caps page's text                    // model objects the crowd holds
// Objects of the viewers: a named type playing its default motion in a loop; the stage-1 boss
// intro blended in over 10 frames; a default draw; position and rotation cleared.
struct model_object;
model_object *dev_object_create(const char *type);
void dev_object_play_demo(model_object *o, bool loop);
void dev_object_draw(model_object *o);
void dev_object_clear_pose(model_object *o);

// The scene parameter table of the stage checker's editor: 36 rows, looked up by name (an
// unknown name gives row 0).
enum scene_param_kind : uint8_t { kSpBool, kSpInt, kSpReal, kSpFogType, kSpRecord };
struct scene_param {
  const char *name;
  uint8_t kind;
  float min, max, step, def;
};
constexpr int kSceneParams = 36;
extern const scene_param kSceneParam[kSceneParams];
int scene_param_find(const char *name);

// The editor: the values, the selected row and its line in the 16-line window, and the four
// input flags (cleared every frame; only tests set them).
struct stage_env;
struct scene_editor {
  float value[kSceneParams];
  int32_t selected, cursor_line;
  bool up, down, increase, decrease;
};
void scene_editor_reset(scene_editor *e);  // defaults, row 0, line 0
// Moves the selection and steps the selected value by the flags; 1 when the value changed.
int scene_editor_move(scene_editor *e);
int scene_editor_adjust(scene_editor *e);
// The text of a row's value ("[%d]", "[%f]", "[TRUE]", "[LINEAR]"...).
void scene_param_value_text(int row, float value, char *out, size_t size);
// Between the editor's values and an environment record (the record-index row is untouched;
// rows the record does not keep stay as they are).
void scene_values_from_env(const stage_env &r, float value[kSceneParams]);
void scene_values_to_env(const float value[kSceneParams], stage_env *r);

// The stage checker's page (0 list, 1 load start, 2 loading, 3 set-up, 4 view), its stage cursor,
// the editor and its mode; no key reaches past the list, so tests step them through these.
int dev_stage_checker_state();
void dev_stage_checker_pick(int stage);  // cursor on `stage`, then the load
void dev_stage_checker_set_config(int on);  // CONFIG_MODE: the editor runs in the view
scene_editor *dev_stage_checker_editor();
void dev_stage_checker_set_message(const char *text);
// The point the stage checker's test soldier stands on (zero until it ran); the model checker
// shows it.
vec3 dev_inspection_point();
// Camera c's pose at `eye` looking at `at` (no roll).
enum class camera_id : int;
void dev_look_at(const vec3 &eye, const vec3 &at, camera_id c);

// The model checker's work block (its values change only through the triggers and, in tests,
// these setters).
struct dev_model_view {
  int16_t model_num, sel_line, load_index, loaded_count, model_count, pack_row, model_index, load_state;
};
dev_model_view *dev_model_checker_view();  // null before the init
// What the model and texture checkers share: a value kept within lo..hi with wrap-around (lo for
// an empty range); the pack of a loaded-pack row (-1 without loaded packs); one frame of the pack
// load through `load_state` (1 requests the pack at `load_index`, 2 waits for the loader): -1 while
// loading, 1 in the frame it completed (the new pack's row selected), else 0; a line ending at x
// 635.
int16_t dev_wrap(int v, int lo, int hi);
int dev_loaded_pack(int loaded_count, int pack_row);
int dev_pack_load_step(int16_t *load_state, int load_index, int16_t *loaded_count, int16_t *pack_row);
void dev_right_line(int y, uint32_t color, const char *text);
// The texture checker's.
struct dev_texture_view {
  int16_t sel_line, load_index, loaded_count, texture_count, pack_row, texture_index, load_state;
  int32_t x, y;
  int32_t back_image;
  float scale;
};
dev_texture_view *dev_texture_checker_view();

// The render-state list: 43 rows of device states (kind 0 render state, 1 stage-0 texture-stage
// state) with their value names; set-up reads the device's values, the page shows and applies
// them (only while its developer letter is set, which nothing sets).
struct render_state_value {
  const char *name;
  uint32_t value;
};
struct render_state_row {
  int32_t kind;
  const char *name;
  uint16_t state, value_count;
  int32_t first_value;
};
constexpr int kRenderStateRows = 43;
extern const render_state_row kRenderStateRow[kRenderStateRows];
const render_state_value *render_state_values();  // indexed by first_value
void render_state_list_read();
int render_state_list_index(int row);  // the current value's index within the row, -1 unmatched
void render_state_list_page(int selected, int disabled);
const char *d3d_format_name(uint32_t format);  // "D3DFMT_UNKNOWN" for an unnamed one
