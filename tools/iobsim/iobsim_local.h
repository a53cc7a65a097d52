// The simulator's state (iobsim.cpp, iobsim_pty.cpp).
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/iobsim/iobsim.h"
#include "tools/iobsim/iobsim_card.h"

enum sim_kind { kSimMain = 0, kSimGun = 1, kSimCard = 2, kSimOther = 3 };
enum sim_mode { kModeIdle = 0, kModeRunning = 1, kModeBlockLoader = 2, kModeMainLoader = 3 };

struct sim_node {
  int kind = kSimOther;
  uint8_t version[3] = {};
  int mode = kModeIdle;
  bool keep_version = false;
  bool block_error = false;
  std::set<int> drop_blocks;     // not confirmed on their first arrival
  std::set<int> blocks_seen;
  std::set<int> confirmed;
  std::vector<uint8_t> image;
  size_t image_len = 0;
  int block_count = 0;
  bool download_complete = false;
  uint32_t main_sum = 0;
  int main_stage = 0;
};

struct sim_unit {
  uint8_t info = 0x12;  // version 1, DIP switches 2
  uint8_t x[2] = {128, 128}, y[2] = {128, 128};
  bool offscreen[2] = {};
  bool valid = true;
  uint16_t led[2] = {};
};

struct timed_byte {
  uint32_t due;
  uint8_t byte;
};

struct iobsim {
  std::mutex lock;
  std::vector<sim_node> nodes;
  std::vector<uint8_t> bus_in;
  std::deque<timed_byte> bus_out;
  std::vector<uint8_t> sensor_in;
  std::deque<timed_byte> sensor_out;
  bool last_was_reset = false;
  int reply_delay = 1;
  int sensor_delay = 1;
  int enum_count = -1;
  bool bus_silent = false;
  int bad_runtime = 0;
  int bad_bringup = 0;
  int bad_node_info = 0;
  bool sensor_silent = false;
  int sensor_bad = 0;
  int sensor_units = 2;
  std::map<std::string, int> switches;
  uint16_t coin_counter = 0;
  bool gun_buttons[3][4] = {};
  int gun_counts[3][4] = {};
  bool dip[2] = {};
  uint8_t ident[64] = {};
  sim_unit units[2];
  sim_card_bank cards;
  int64_t run_epoch = -1;
  std::deque<std::pair<uint32_t, std::string>> timed;
  // Lines held behind a wait for the host's polls, and the count the wait at their head ends at.
  std::deque<std::string> held;
  int held_until = -1;
  iobsim_record record;
  std::ofstream record_file;
  // Pseudo-terminals.
  std::thread pty_thread;
  std::atomic<int> pty_run{0};
  int bus_master = -1, sensor_master = -1, bus_slave = -1, sensor_slave = -1;
  std::string bus_path, sensor_path, bus_link, sensor_link;

  iobsim();
  bool apply(const std::string &line, std::string *error);
  bool submit(const std::string &line, std::string *error);
  void run_due();
  void run_held();
  void parse_bus();
  void parse_sensor();
  size_t bring_up_frame();
  size_t runtime_frame();
  size_t block_loader_frame(sim_node &n, int index);
  size_t main_loader_frame(sim_node &n, int index);
  void answer(const uint8_t *echo, size_t echo_len, const uint8_t *data, int len);
  void send_bus(const uint8_t *b, size_t n);
  void reset_nodes();
  void log_line(const std::string &line);
  sim_node *node_at(int n);
  sim_node *node_of_kind(int kind);
  static const uint8_t *default_version(int kind);
};
