// The online client against the online double (tools/onlinesim) on loopback, each case in a child
// process of its own (the library starts once per process). The library's option, instance and
// services-check calls are interposed so their arguments can be read and faults scripted.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/machine.h"
#include "core/region.h"
#include "core/settings.h"
#include "core/thread_table.h"
#include "lud3lib/ludnet3.h"
#include "net/banner.h"
#include "net/client.h"
#include "net/client_local.h"
#include "net/net_report.h"
#include "net/netinfo.h"
#include "tests/soft/game/net/net_test_support.h"
#include "tests/tools/onlinesim/onlinesim_runner.h"

// ---- interposed library calls ----
namespace {
std::vector<std::pair<int, int>> g_options;
ludnet3_params g_params{};
std::atomic<bool> g_fail_new{false};
std::atomic<int> g_check_override{-99};  // -99: the library's own answer
std::atomic<bool> g_checks_pending{false};  // checks answer "pending" while set
template <typename F>
F real(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int ludnet3_option_set(int index, int operation) {
  g_options.emplace_back(index, operation);
  return real<int (*)(int, int)>("ludnet3_option_set")(index, operation);
}
extern "C" ludnet3_instance *ludnet3_new(ludnet3_instance *head, const ludnet3_params *p) {
  if (p) g_params = *p;
  if (g_fail_new) return nullptr;
  return real<ludnet3_instance *(*)(ludnet3_instance *, const ludnet3_params *)>("ludnet3_new")(head, p);
}
extern "C" int ludnet3_services_check(ludnet3_instance *inst, int *error) {
  if (g_checks_pending) {
    if (error) *error = 0;
    return 4;
  }
  if (g_check_override != -99) {
    if (error) *error = 0;
    return g_check_override;
  }
  return real<int (*)(ludnet3_instance *, int *)>("ludnet3_services_check")(inst, error);
}

namespace {

const char kAdapter[] =
    "name=eth0 index=2 ip=10.0.0.2 mask=255.255.255.0 gateway=10.0.0.1 dns=127.0.0.1 dhcp=1 "
    "dhcp_server=10.0.0.1 mac=02:00:00:00:00:01\n";

void write_file(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// Adapters, region J, the online switch on, the library pointed at the double.
void set_up(onlinesim_runner &sim, const std::string &adapters = kAdapter, int region = 0) {
  // Fresh sales counters: what a case reports is all the double counts.
  std::filesystem::remove_all("nvram");
  std::filesystem::create_directories("nvram");
  setenv("HB_NVRAM_DIR", "nvram", 1);
  write_file("adapters.txt", adapters);
  setenv("HB_NET_ADAPTERS", "adapters.txt", 1);
  setenv("HB_LUDNET_KEY_FILE", onlinesim_runner::fixture_key_file().c_str(), 1);
  setenv("HB_LUDNET_DIRECTORY_HOST", "127.0.0.1", 1);
  setenv("HB_LUDNET_DIRECTORY_PORT", std::to_string(sim.port()).c_str(), 1);
  machine_set_region(region);
  machine_set_spec(0);
  cfg_fill_defaults(cfg_get_block());
  cfg_get_network_options()[0] = 1;
  net_create_thread();
}

std::string opt_text(int offset) {
  return std::string(reinterpret_cast<const char *>(cfg_get_network_options() + offset));
}

worker_thread *client_thread() { return net_client_get().thread.load(); }
bool parked() { return client_thread() && client_thread()->suspended.load(); }

void status_codes();
TEST(ClientStatus, CodesInTheirOrder) { isolated(status_codes); }

void status_codes() {
  net_client &c = net_client_get();
  struct row {
    const char *what;
    std::function<void()> set;
    int status;
  } rows[] = {
      {"ready", [] {}, 0},
      {"maintenance", [] { net_set_maintenance(1); }, 11},
      {"not connected", [&] { c.connected = 0; }, 12},
      {"not connected and maintenance", [&] { c.connected = 0, net_set_maintenance(1); }, 12},
      {"no instance", [&] { c.instance = nullptr; }, 104},
      {"no instance, not connected", [&] { c.instance = nullptr, c.connected = 0; }, 104},
      {"scan not good", [&] { c.init_state = 3; }, 103},
      {"scan not good, no instance", [&] { c.init_state = 3, c.instance = nullptr; }, 103},
      {"no software id", [&] { c.software_id[0] = 0; }, 102},
      {"no software id, scan not good", [&] { c.software_id[0] = 0, c.init_state = 3; }, 102},
      {"not started", [&] { c.started = 0; }, 101},
      {"no adapter", [&] { c.init_state = 2000; }, 101},
      {"not started, no software id", [&] { c.started = 0, c.software_id[0] = 0; }, 101},
      {"fatal", [&] { c.fatal = 1; }, -101},
      {"fatal, not started", [&] { c.fatal = 1, c.started = 0; }, -101},
      {"busy", [&] { c.busy = 1; }, 1},
      {"busy and fatal", [&] { c.busy = 1, c.fatal = 1; }, 1},
  };
  for (const row &r : rows) {
    c.busy = 0, c.fatal = 0, c.started = 1, c.init_state = 1, c.connected = 1;
    std::strcpy(c.software_id, "J42:J:A:B:20040113");
    c.instance = reinterpret_cast<ludnet3_instance *>(&c);
    net_set_maintenance(0);
    r.set();
    EXPECT_EQ(net_get_status(0), r.status) << r.what;
  }
  c.busy = 0;
  EXPECT_EQ(net_get_status(5), 502) << "no directory: no URL for keepalive";
  c.busy = 1;
  EXPECT_EQ(net_get_status(5), 1);
  c.busy = 0;
  c.instance = nullptr;
  net_set_maintenance(0);

  struct boot_row {
    std::function<void()> set;
    int boot;
  } boots[] = {
      {[&] { c.busy = 1; }, 0},
      {[&] { c.started = 0; }, 2000},
      {[&] { c.fatal = 1; }, 2000},
      {[] {}, 1},  // 104: the boot goes on to the services check
  };
  for (const boot_row &b : boots) {
    c.busy = 0, c.fatal = 0, c.started = 1, c.init_state = 1;
    b.set();
    EXPECT_EQ(net_get_boot_status(), b.boot);
  }
  c.busy = 0, c.fatal = 0;
}

TEST(ClientStatus, ServicesCheckMapsTheLibrarysAnswer) {
  const int map[][2] = {{0, 1}, {1, 2002}, {2, 2002}, {4, 0}, {-1, 911}, {3, 911}, {5, 911}};
  for (const auto &m : map) {
    g_check_override = m[0];
    EXPECT_EQ(net_services_check(), m[1]) << m[0];
  }
  g_check_override = -99;
  EXPECT_EQ(net_services_check(), 911) << "no instance";
}

TEST(ClientReports, NothingIsSentWithoutAnInstance) {
  int32_t coins = 2, service = 5;
  EXPECT_EQ(net_report_coin(3), 1);
  EXPECT_EQ(net_report_credit_use(1, 1, 3, 100, &coins, &service), 1);
  EXPECT_EQ(coins, 2) << "tallies untouched";
  EXPECT_EQ(service, 5);
}

TEST(ClientReports, CreditUsesSplitIntoPayments) {
  struct row {
    int mode, credits, coins, service;
    int n;
    net_credit_payment pay[2];
    int coins_after, service_after;
  } rows[] = {
      {2, 3, 2, 5, 1, {{3, 3, 300}}, 2, 5},
      {1, 3, 2, 5, 2, {{1, 2, 200}, {2, 1, 100}}, 0, 4},
      {1, 2, 4, 0, 1, {{1, 2, 200}}, 2, 0},
      {1, 2, 0, 1, 1, {{2, 2, 200}}, 0, 0},
      {1, 0, 3, 3, 0, {}, 3, 3},
  };
  for (const row &r : rows) {
    int32_t coins = r.coins, service = r.service;
    net_credit_payment out[2];
    ASSERT_EQ(net_split_credit_use(r.mode, r.credits, 100, &coins, &service, out), r.n);
    for (int i = 0; i < r.n; ++i) {
      EXPECT_EQ(out[i].kind, r.pay[i].kind);
      EXPECT_EQ(out[i].value, r.pay[i].value);
    }
    EXPECT_EQ(coins, r.coins_after);
    EXPECT_EQ(service, r.service_after);
  }
}

void adapter_choice();
TEST(ClientScan, AdapterChoice) { isolated(adapter_choice); }

const uint8_t kBoardId[12] = {0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0};

void adapter_choice() {
  setenv("HB_LUDNET_KEY_FILE", onlinesim_runner::fixture_key_file().c_str(), 1);
  machine_compose_id_from(kBoardId, 1);
  struct row {
    const char *what;
    std::string records;
    int init_state;
    int chosen, info;
  } rows[] = {
      {"loopback only", "ip=127.0.0.1 index=1 dhcp=1 dns=127.0.0.1\n", 2000, -1, -1},
      {"DHCP without DNS", "ip=10.0.0.2 index=2 dhcp=1\n", 2000, -1, -1},
      {"fixed address", "ip=10.0.0.2 index=2 dhcp=0 dns=1.1.1.1\n", 2000, -1, -1},
      {"one good", kAdapter, 1, 0, 0},
      {"the sixth qualifies beyond the information's five",
       "ip=0.0.0.0 index=1\nip=0.0.0.0 index=1\nip=0.0.0.0 index=1\nip=0.0.0.0 index=1\nip=0.0.0.0 index=1\n"
       "ip=10.0.0.6 index=6 dhcp=1 dns=1.1.1.1\n",
       1, 5, -1},
      {"a later qualifier with its information in the five",
       "ip=0.0.0.0 index=1\nip=0.0.0.0 index=7 dhcp=1\nip=0.0.0.0 index=1\nip=0.0.0.0 index=1\nip=0.0.0.0 index=1\n"
       "ip=10.0.0.6 index=6 dhcp=1 dns=1.1.1.1\nip=10.0.0.7 index=7 dhcp=1 dns=2.2.2.2\n",
       1, 6, 1},
  };
  net_client &c = net_client_get();
  for (const row &r : rows) {
    write_file("adapters.txt", r.records);
    setenv("HB_NET_ADAPTERS", "adapters.txt", 1);
    net_scan_adapters();
    EXPECT_EQ(c.fatal.load(), 0) << r.what;
    EXPECT_EQ(net_get_init_state(), r.init_state) << r.what;
    EXPECT_EQ(c.chosen_adapter, r.chosen) << r.what;
    EXPECT_EQ(c.chosen_info, r.info) << r.what;
  }
  EXPECT_STREQ(net_get_machine_id_string(), "01408822334455667711");
  machine_compose_id_from(nullptr, 0);
  write_file("adapters.txt", kAdapter);
  net_scan_adapters();
  EXPECT_STREQ(net_get_machine_id_string(), "0100" "020000000001") << "no board id: 0100 and the MAC";
  write_file("adapters.txt", "ip=10.0.0.2 index=2 dhcp=1\n");
  net_scan_adapters();
  EXPECT_EQ(net_client_get().fatal.load(), 1) << "neither board id nor adapter: no machine-id string";
  net_client_get().fatal = 0;
  setenv("HB_NET_ADAPTERS", "no-such-file", 1);
  net_scan_adapters();
  EXPECT_EQ(net_client_get().fatal.load(), 1);
  EXPECT_EQ(net_get_status(0), -101);
}

TEST(ClientOnline, StartsConnectsAndStoresTheNetworkInformation) {
  isolated([] {
    onlinesim_runner sim;
    ASSERT_TRUE(sim.start(onlinesim_runner::scenario_path("keepalive_ntp.json"), "", {"--state", "state.txt"}))
        << sim.error();
    set_up(sim);
    EXPECT_EQ(net_get_status(0), 101);
    g_checks_pending = true;  // the directory's answer stays pending until status 12 has shown
    net_start_thread();
    std::vector<int> seen;
    ASSERT_TRUE(wait_until([&] {
      const int s = net_get_status(0);
      if (seen.empty() || seen.back() != s) seen.push_back(s);
      if (s == 12) g_checks_pending = false;
      return s == 0;
    })) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen, (std::vector<int>{1, 12, 0}));
    EXPECT_STREQ(net_get_sicstr(), "J42:J:A:B:20040113");
    const std::vector<std::pair<int, int>> options = {{0, 2}, {1, 2}, {3, 1}, {4, 1}, {5, 1}};
    EXPECT_EQ(g_options, options);
    EXPECT_STREQ(g_params.srcid, "0100020000000001");
    EXPECT_STREQ(g_params.model[0], "J42");
    EXPECT_STREQ(g_params.model[1], "J");
    EXPECT_STREQ(g_params.model[4], "20040113");
    EXPECT_EQ(g_params.encoding, nullptr);
    const int words[] = {g_params.coin_slots, g_params.article_kinds, g_params.payment_kinds, g_params.nvram_area,
                         g_params.income_delay, g_params.income_max, g_params.reserved[0], g_params.reserved[1]};
    const int want[] = {1, 3, 3, 0, 3, 10, 86400, 21600};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(words[i], want[i]) << "word " << 7 + i;
    EXPECT_NE(g_params.status, nullptr);
    EXPECT_EQ(net_check_service_url(5), 0);
    EXPECT_EQ(net_check_service_url(4), 0);
    EXPECT_EQ(net_check_service_url(1), 502) << "no service at index 1";

    // MAIN LOOP saves what the thread posted; the switch stays.
    ASSERT_TRUE(wait_until([] {
      cfg_main_loop_step();
      return opt_text(kNetOptNtp) != "";
    }));
    EXPECT_EQ(cfg_get_network_options()[0], 1);
    EXPECT_EQ(opt_text(kNetOptOwnIp), "10.0.0.2");
    EXPECT_EQ(opt_text(kNetOptMask), "255.255.255.0");
    EXPECT_EQ(opt_text(kNetOptGateway), "10.0.0.1");
    EXPECT_EQ(opt_text(kNetOptDns), "127.0.0.1");
    EXPECT_EQ(opt_text(kNetOptDhcp), "10.0.0.1");
    EXPECT_EQ(opt_text(kNetOptNtp), "127.0.0.2");
    EXPECT_EQ(opt_text(kNetOptKaPa), "127.0.0.1");
    EXPECT_EQ(opt_text(kNetOptKaGa), "127.0.0.1");
    EXPECT_EQ(opt_text(kNetOptKaHost), "127.0.0.1");
    EXPECT_EQ(cfg_get_network_options()[kNetOptT1], 30);
    EXPECT_EQ(cfg_get_network_options()[kNetOptT2], 60);
    EXPECT_EQ(cfg_get_network_options()[kNetOptRt], 3);
    EXPECT_EQ(cfg_get_network_options()[kNetOptMac + 5], 1);

    // Coins reach the double's totals also while the service is not ready (here: maintenance);
    // the library reports income a few seconds after a coin.
    net_set_maintenance(1);
    ASSERT_EQ(net_get_status(0), 11);
    EXPECT_EQ(net_report_coin(2), 0);
    int32_t coins = 2, service = 0;
    EXPECT_EQ(net_report_credit_use(1, 1, 2, 100, &coins, &service), 0);
    EXPECT_EQ(coins, 0);
    ASSERT_TRUE(wait_until(
        [] {
          std::ifstream f("state.txt");
          std::string line;
          while (std::getline(f, line))
            if (line == "posevent/0100020000000001/coins/1 2") return true;
          return false;
        },
        30000));
  });
}

TEST(ClientOnline, ServiceFailureParksAndAResumeConnects) {
  isolated([] {
    onlinesim_runner sim;
    write_file("once100.json",
               "{\"rules\": [{\"match\": {\"module\": \"services\"}, \"element\": {\"status\": 100}}]}");
    ASSERT_TRUE(sim.start("once100.json")) << sim.error();
    set_up(sim);
    net_start_thread();
    ASSERT_TRUE(wait_until(parked));
    EXPECT_EQ(net_get_boot_status(), 1);
    EXPECT_EQ(net_get_status(0), 12);
    EXPECT_EQ(net_services_check(), 2002);
    EXPECT_EQ(net_get_service_error(), 100);
    EXPECT_FALSE(net_is_connected());
    net_resume_thread();
    ASSERT_TRUE(wait_until([] { return net_get_status(0) == 0; }));
    EXPECT_TRUE(net_is_connected());
    EXPECT_EQ(net_get_service_error(), 0);
  });
}

TEST(ClientOnline, NoAdapterGives2000AndAResumeRescans) {
  isolated([] {
    onlinesim_runner sim;
    ASSERT_TRUE(sim.start(onlinesim_runner::scenario_path("keepalive_ntp.json"))) << sim.error();
    machine_compose_id_from(kBoardId, 1);
    set_up(sim, "ip=127.0.0.1 index=1 dhcp=1 dns=127.0.0.1\n");
    net_start_thread();
    ASSERT_TRUE(wait_until([] { return net_get_boot_status() != 0; }));
    EXPECT_EQ(net_get_boot_status(), 2000);
    EXPECT_EQ(net_get_status(0), 101);
    ASSERT_TRUE(wait_until(parked));
    write_file("adapters.txt", kAdapter);
    net_resume_thread();
    ASSERT_TRUE(wait_until([] { return net_get_status(0) == 0; }));
  });
}

TEST(ClientOnline, ALongSuffixIsDroppedForTheDirectory) {
  isolated([] {
    onlinesim_runner sim;
    ASSERT_TRUE(sim.start(onlinesim_runner::scenario_path("keepalive_ntp.json"))) << sim.error();
    set_up(sim, std::string(kAdapter).insert(sizeof kAdapter - 2, " suffix=" + std::string(40, 's')));
    net_start_thread();
    ASSERT_TRUE(wait_until([] { return net_get_status(0) == 0; }));
    EXPECT_EQ(net_client_get().fatal.load(), 0);
    // The thread posts the network information just after it shows connected.
    EXPECT_TRUE(wait_until([] {
      cfg_main_loop_step();
      return opt_text(kNetOptDomain) != "";
    }));
    EXPECT_EQ(opt_text(kNetOptDomain), std::string(40, 's')) << "the settings keep the suffix";
  });
}

TEST(ClientOnline, AFailedInstanceGives104AndDoesNotHang) {
  isolated([] {
    onlinesim_runner sim;
    ASSERT_TRUE(sim.start(onlinesim_runner::scenario_path("keepalive_ntp.json"))) << sim.error();
    set_up(sim);
    g_fail_new = true;
    net_start_thread();
    ASSERT_TRUE(wait_until(parked));
    EXPECT_EQ(net_get_status(0), 104);
    EXPECT_EQ(net_report_coin(1), 1);
    g_fail_new = false;
    net_resume_thread();
    ASSERT_TRUE(wait_until([] { return net_get_status(0) == 0; })) << "the resume retried the start";
  });
}

TEST(ClientOnline, OutsideRegionsJAndATheThreadNeverStarts) {
  isolated([] {
    onlinesim_runner sim;
    ASSERT_TRUE(sim.start(onlinesim_runner::scenario_path("keepalive_ntp.json"))) << sim.error();
    set_up(sim, kAdapter, 2);  // U
    ASSERT_NE(client_thread(), nullptr) << "made because the switch is on";
    net_start_thread();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(client_thread()->handle, nullptr);
    EXPECT_EQ(net_get_status(0), 101);
    EXPECT_EQ(net_get_boot_status(), 2000);
  });
}
}  // namespace
