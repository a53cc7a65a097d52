// The whole update machine as the boot drives it: the service double lists and serves the data
// kit's packages on loopback, E: and a CD-ROM drive are temporary folders. Each case is one
// cabinet (srcid) of the double, so one service and one client serve every case.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "lud3lib/ludnet3.h"
#include "lud3mod/lud3mod.h"
#include "net/client_local.h"
#include "net/update.h"
#include "tests/soft/game/net/update_fixture.h"
#include "net/update_local.h"
#include "core/thread_table.h"
#include "netpatch/crc16.h"
#include "netpatch/flst.h"
#include "platform/os/clock.h"
#include "platform/os/drives.h"
#include "tests/lud3lib/double_client.h"
#include "tests/tools/onlinesim/onlinesim_runner.h"
#include "tools/datakit/update_kit.h"

namespace fs = std::filesystem;

namespace {

// Runs the update from the source search to the installed list against a service on loopback and
// drives that are temporary folders. A single env, built on first use, writes the kit's packages,
// starts the service with a JSON scenario and makes one client instance per srcid. The UpdateRun
// fixture lays out new drives for each case; its run() sets the client, starts the update thread,
// waits for the source flags, gives a decision and waits for the end. Cases judge the final
// status, the status trace, the requests recorded and a snapshot of drive E: taken before and
// after.
std::string slurp(const fs::path &p) { return upd_test_slurp(p); }

bool wait_until(const std::function<bool()> &pred, int ms = 60000) {
  // Counts the sleeps rather than measured time, so the real limit is somewhat longer than ms. The
  // sleep is a real one, also under the fast clock.
  for (int waited = 0; waited < ms; waited += 2) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Looks once more, as the condition may have come true during the last sleep.
  return pred();
}

// Size and sum are passed as text, so they can hold a number or a placeholder for the double. An
// empty sum leaves out both "sumtype" and "sum".
std::string item(const std::string &path, const std::string &size, const std::string &sum) {
  return R"({"url": "{base})" + path + R"(", "name": "p", "size": ")" + size + R"(", "pkgtype": "auto")" +
         (sum.empty() ? std::string("}") : R"(, "sumtype": "md5", "sum": ")" + sum + R"("})");
}
std::string good_item(const std::string &path) { return item(path, "{size:" + path + "}", "{md5:" + path + "}"); }


// The cases' cabinets and what the double lists to each.
struct listing {
  std::string srcid;
  // JSON objects joined by commas, without the array's brackets, which are added when the scenario
  // is put together.
  std::string items;
};

struct env {
  onlinesim_runner sim;
  // Plain arrays: the instances live until the process ends and stay reachable from here.
  ludnet3_instance *instances[40] = {};
  ludnet3_params params[40] = {};
  std::vector<std::string> srcids;
  // Set only by the last step of the constructor, so an early return leaves it false and SetUp
  // stops the case.
  bool up = false;
  std::vector<upd_kit_form> forms = upd_kit_forms();

  env() {
    fs::create_directories("pkgs/over");
    std::string files;
    for (const auto &f : forms) {
      const std::string name = f.name + kUpdKitSuffix;
      upd_test_write(fs::path("pkgs") / name, f.bytes);
      files += (files.empty() ? "" : ",") + std::string("\"/pkg/") + name + "\": {\"file\": \"pkgs/" + name + "\"}";
    }
    // The same good file under a second path. The rule that omits Content-Length can then apply to
    // the OVER case alone.
    files += ",\"/pkg/over/hbupd_good.hbpack\": {\"file\": \"pkgs/hbupd_good.hbpack\"}";
    // A second package for a run of two: it brings new_c.bin again and a file of its own.
    const std::vector<uint8_t> more = upd_kit_package("pack_list.mplst\nextra/new_c.bin\nmore/m.bin\n",
                                                      {{'c', '2'}, {'m', 'm', 'm'}});
    upd_test_write("pkgs/hbupd_more.hbpack", more);
    files += ",\"/pkg/hbupd_more.hbpack\": {\"file\": \"pkgs/hbupd_more.hbpack\"}";
    const std::string good = "/pkg/hbupd_good.hbpack";
    // SIZE claims one byte more than the package has and OVER one byte less. OVER also has no
    // checksum and no Content-Length, so its excess shows only in the body. MD5 has the right size
    // and a wrong sum. The JUNK rows have a path with "..", a name without the package suffix, a
    // size of 0 and one that does not fit in 32 bits.
    std::vector<listing> lists = {
        {"GOOD", good_item(good)},
        {"TWO", good_item(good) + "," + good_item("/pkg/hbupd_more.hbpack")},
        {"SIZE", item(good, std::to_string(forms[0].bytes.size() + 1), "{md5:" + good + "}")},
        {"OVER", item("/pkg/over/hbupd_good.hbpack", std::to_string(forms[0].bytes.size() - 1), "")},
        {"MD5", item(good, "{size:" + good + "}", std::string(32, 'f'))},
        {"JUNK", item("/pkg/../x", "100", "") + "," + item("/pkg/short", "10", "") + "," +
                     item(good, "0", "") + "," + item(good, "9999999999", "")},
    };
    // Starts at 1 because form 0 is the good package, already listed as GOOD.
    for (size_t i = 1; i < forms.size(); i++)
      lists.push_back({"F_" + forms[i].name, good_item("/pkg/" + forms[i].name + kUpdKitSuffix)});
    std::string by;
    for (const auto &l : lists) {
      by += (by.empty() ? "" : ",") + std::string("\"") + l.srcid + "\": [" + l.items + "]";
      // Kept in the order of lists, so srcids[i] and instances[i] belong to the same cabinet;
      // instance() relies on this.
      srcids.push_back(l.srcid);
    }
    const std::string scenario = "{\"files\": {" + files + "}, \"data\": {\"package\": {\"by_srcid\": {" + by +
                                 "}}}, \"rules\": [{\"match\": {\"path\": \"/pkg/over/hbupd_good.hbpack\"}, "
                                 "\"times\": -1, \"omit_headers\": [\"Content-Length\"]}]}";
    if (!double_client::start(sim, "update_run.json", scenario, "update_run.jsonl")) return;
    ludnet3_package_add();
    // Must come before the loop, which would otherwise write past the 40 entries of the two
    // arrays.
    if (srcids.size() > 40) return;
    for (size_t i = 0; i < srcids.size(); i++) {
      double_client::cabinet(params[i], srcids[i].c_str());
      // The first instance is made without a parent and the later ones are given it, so it has to
      // exist before them.
      instances[i] = ludnet3_new(i == 0 ? nullptr : instances[0], &params[i]);
      if (!instances[i]) return;
    }
    up = double_client::bring_up(instances[0]);
  }
  static env &get() {
    static env e;
    return e;
  }
  ludnet3_instance *instance(const std::string &srcid) {
    for (size_t i = 0; i < srcids.size(); i++)
      if (srcids[i] == srcid) return instances[i];
    return nullptr;
  }
  xrpc_context *client(const std::string &srcid) { return ludnet3_xrpc(instance(srcid)); }
  // GETs of packages recorded so far.
  int gets() {
    // The records go back to the start of the service and cover the earlier cases too, so a test
    // compares the count before a run with the one after it.
    int n = 0;
    for (const auto &r : sim.records()) n += onlinesim_runner::json_string(r, "http_method") == "GET";
    return n;
  }
  int lists_of(const std::string &srcid) {
    int n = 0;
    for (const auto &r : sim.records())
      n += onlinesim_runner::json_string(r, "srcid") == srcid && r.find("\"package\"") != std::string::npos;
    return n;
  }
};

class UpdateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no case runs against a service that
    // did not start.
    ASSERT_TRUE(env::get().up);
    base = fs::absolute("run_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(base);
    fs::create_directories(base / "c");
    fs::create_directories(base / "e/J42");
    fs::create_directories(base / "cd");
    for (const auto &[rel, data] : upd_kit_cabinet_files()) {
      upd_test_write(base / "e/J42" / rel, data);
    }
    std::ofstream(base / "e/J42/J42_latest.flst", std::ios::binary) << upd_kit_cabinet_list();
    setenv("HB_DRIVES", ("C=" + (base / "c").string() + ";E=" + (base / "e").string()).c_str(), 1);
    setenv("HB_CDROM", ("Q=" + (base / "cd").string()).c_str(), 1);
    // The drive table is read again only after both variables are set, so it points to this case's
    // folders.
    os_drives_reload();
    // Taken last, when the cabinet's files and its list are in place.
    before = snapshot();
  }
  void TearDown() override {
    // The clock mode and the budget belong to the whole process and would otherwise carry over
    // into the next case. The drive variables need no reset, since SetUp sets them anew.
    os_clock_set_fast(false);
    unsetenv("HB_UPDATE_BUDGET_S");
  }
  void put_cd(const std::string &form) {
    for (const auto &f : env::get().forms) {
      if (f.name != form) continue;
      upd_test_write(base / "cd/cd_update" / (f.name + kUpdKitSuffix), f.bytes);
    }
  }
  // Every file under E: but the update's own work folders, with its size and CRC.
  std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(base / "e"); it != fs::recursive_directory_iterator(); ++it) {
      const std::string rel = fs::relative(it->path(), base / "e").string();
      // Skips hb_update itself and whatever in it starts with "tmp". A package folder in hb_update
      // is still recorded, so one left by a failed update shows up as a difference.
      if (rel == "J42/hb_update" || rel.rfind("J42/hb_update/tmp", 0) == 0) continue;
      if (!it->is_regular_file()) {
        // Folders are recorded as well, so an empty one left behind is noticed. A link to a folder
        // also lands here, and the iterator does not descend into it.
        out[rel] = "<dir>";
        continue;
      }
      const std::string bytes = slurp(it->path());
      out[rel] = std::to_string(bytes.size()) + "/" + std::to_string(netpatch_crc16_calc(bytes.data(), bytes.size()));
    }
    return out;
  }
  // Runs the update as the boot does; `decide` maps the source flags to the decision (the boot's
  // rule when null). The final status.
  int run(const char *srcid, std::function<int(int)> decide = nullptr) {
    // The online client connected with the cabinet's instance, as its thread leaves it.
    net_client &nc = net_client_get();
    nc.started = 1;
    nc.init_state = 1;
    nc.connected = 1;
    std::snprintf(nc.software_id, sizeof nc.software_id, "%s", "J42");
    nc.instance = srcid ? env::get().instance(srcid) : nullptr;
    // Without a srcid the update gets a null client, which is how a case runs without a server.
    upd_set_client(srcid ? env::get().client(srcid) : nullptr, "J42");
    EXPECT_EQ(upd_init(), 1);
    EXPECT_EQ(upd_start_thread(), 0);
    // Status 2 means the search is over and a decision is awaited; a negative status ends the wait
    // early. The flags are read only after this.
    EXPECT_TRUE(wait_until([] { return upd_get_status() == 2 || upd_get_status() < 0; }));
    sources = upd_get_source_flags();
    // Flag 1 is the server and flag 2 the CD. The CD wins when both are set, so flags 3 give
    // decision 2. Decision 1 downloads, and 3 cancels when nothing was found.
    const int d = decide ? decide(sources) : (sources & 2) ? 2 : (sources & 1) ? 1 : 3;
    upd_set_decision(d);
    EXPECT_TRUE(wait_until([] {
      const int s = upd_get_status();
      // Both conditions are needed: an end status, and a thread that has finished its work. 6 is a
      // missing source, 7 installed, 8 cancelled.
      return !upd_is_busy() && (s == 6 || s == 7 || s == 8 || s < 0);
    }));
    // Status and trace are read before the cleanup, so the results do not depend on what it
    // resets.
    const int s = upd_get_status();
    trace = upd_status_trace();
    upd_cleanup();
    thread_reap();
    return s;
  }
  fs::path base;
  std::map<std::string, std::string> before;
  // Stays -1 until run() stores the flags, which tells "not run" from 0, no source found.
  int sources = -1;
  std::vector<int> trace;
};

TEST_F(UpdateRun, ServerPackageIsListedDownloadedCheckedAndInstalled) {
  EXPECT_EQ(run("GOOD"), 7);
  EXPECT_EQ(sources, 1);
  EXPECT_EQ(trace, (std::vector<int>{1, 2, 3, 4, 5, 7}));
  const fs::path pkg = base / "e/J42/hb_update/hbupd_good";
  for (const auto &[name, data] : upd_kit_good_files())
    EXPECT_EQ(slurp(pkg / name), std::string(data.begin(), data.end())) << name;
  const std::string list = slurp(pkg / "hbupd_good.flst");
  // The list in the package's folder and the cabinet's current list must be the same, byte for
  // byte.
  EXPECT_EQ(slurp(base / "e/J42/J42_latest.flst"), list);
  // Every file line names a file whose size and CRC it gives.
  std::istringstream lines(list);
  std::string line;
  int files = 0, fresh = 0;
  while (std::getline(lines, line)) {
    char path[256] = {}, name[256] = {};
    int size = 0, crc = 0;
    // The two header lines do not parse as file lines and are passed over.
    if (np_parse_flst(path, name, &size, &crc, line.c_str()) != NP_FLST_FILE) continue;
    // The list holds E: paths, which are mapped to the temporary folder before the file is opened.
    const std::string host = os_host_path((std::string(path) + name).c_str());
    EXPECT_EQ(static_cast<int>(fs::file_size(host)), size) << line;
    EXPECT_EQ(netpatch_crc16_calc_file(host.c_str()), crc) << line;
    files++;
    fresh += line.size() > 4 && line.compare(line.size() - 4, 4, ",new") == 0;
  }
  EXPECT_EQ(files, 4);  // base_a replaced, base_b and base_d kept, new_c added
  EXPECT_EQ(fresh, 1);
  EXPECT_NE(list.find("base_a.bin,E:/J42/hb_update/hbupd_good/data/,3000,"), std::string::npos) << list;
  // Two header lines and the four files make 6.
  EXPECT_EQ(list.substr(0, 3), "!6,");
}

// Each package of a run gets its own folder; the new list holds the rows of both, the later
// package's new_c.bin replacing the earlier one's.
TEST_F(UpdateRun, TwoPackagesInOneRunAreBothListed) {
  // The second package is merged into the list the first one produced, so its list is the final
  // one.
  EXPECT_EQ(run("TWO"), 7);
  const fs::path root = base / "e/J42/hb_update";
  EXPECT_TRUE(fs::exists(root / "hbupd_good/data/base_a.bin"));
  EXPECT_EQ(slurp(root / "hbupd_more/extra/new_c.bin"), "c2");
  EXPECT_FALSE(fs::exists(root / "hbupd_good/hbupd_more"));
  const std::string list = slurp(root / "hbupd_more/hbupd_more.flst");
  EXPECT_EQ(slurp(base / "e/J42/J42_latest.flst"), list);
  EXPECT_NE(list.find("base_a.bin,E:/J42/hb_update/hbupd_good/data/,3000,"), std::string::npos) << list;
  EXPECT_NE(list.find("new_c.bin,E:/J42/hb_update/hbupd_more/extra/,2,"), std::string::npos) << list;
  EXPECT_NE(list.find("m.bin,E:/J42/hb_update/hbupd_more/more/,3,"), std::string::npos) << list;
  EXPECT_EQ(list.find("hbupd_good/extra/"), std::string::npos) << list;
  // Two header lines plus base_a, base_b, base_d, new_c and m make 7; new_c.bin counts once
  // although both packages bring it.
  EXPECT_EQ(list.substr(0, 3), "!7,");
}

TEST_F(UpdateRun, BothSourcesChooseTheCd) {
  put_cd("hbupd_good");
  const int gets = env::get().gets();
  EXPECT_EQ(run("GOOD"), 7);
  EXPECT_EQ(sources, 3);
  EXPECT_EQ(env::get().gets(), gets);  // nothing downloaded
  EXPECT_TRUE(fs::exists(base / "e/J42/hb_update/hbupd_good/extra/new_c.bin"));
}

TEST_F(UpdateRun, DownloadWithoutAServerPackageIsSourceMissing) {
  // The decision is forced to 1, because the boot's rule would cancel when no source is found.
  EXPECT_EQ(run(nullptr, [](int) { return 1; }), 6);
  EXPECT_EQ(sources, 0);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(UpdateRun, CancelLeavesEverything) {
  // A server package is listed, so the boot's rule would download it; the forced 3 cancels
  // instead.
  EXPECT_EQ(run("GOOD", [](int) { return 3; }), 8);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(UpdateRun, UnusableRowsAreSkipped) {
  EXPECT_EQ(run("JUNK"), 8);  // nothing usable listed: the boot cancels
  EXPECT_EQ(sources, 0);
}

// Under the fast clock the failed downloads back off 1, 2, 4, 8 and 16 s; a 30 s budget ends the
// fifth wait at -101.
TEST_F(UpdateRun, ASizeMismatchIsRetriedWithBackOffUntilTheBudget) {
  // Set before the run so that the waits between downloads pass quickly.
  os_clock_set_fast(true);
  setenv("HB_UPDATE_BUDGET_S", "30", 1);
  const int gets = env::get().gets();
  EXPECT_EQ(run("SIZE"), -101);
  // The first four waits add up to 1 + 2 + 4 + 8 = 15 s. The fifth, of 16 s, would reach 31 and
  // pass the budget of 30, so there is no sixth download.
  EXPECT_EQ(env::get().gets() - gets, 5);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(UpdateRun, RejectedPackagesLeaveFilesAndListAsTheyWere) {
  os_clock_set_fast(true);  // the oversize body's retries back off
  setenv("HB_UPDATE_BUDGET_S", "30", 1);
  for (const char *srcid : {"OVER", "MD5"}) {
    EXPECT_EQ(run(srcid), -101) << srcid;
    // Also a condition for the next round: the rounds share one drive E:, so it must be unchanged
    // before the next package is tried.
    EXPECT_EQ(snapshot(), before) << srcid;
  }
  for (size_t i = 1; i < env::get().forms.size(); i++) {
    const auto &f = env::get().forms[i];
    EXPECT_EQ(run(("F_" + f.name).c_str()), -101) << f.name << ": " << f.why;
    EXPECT_EQ(trace.back(), -101);
    EXPECT_EQ(snapshot(), before) << f.name;
  }
  EXPECT_FALSE(fs::exists(base / "e/J42/escape.bin"));
  EXPECT_FALSE(fs::exists(base / "e/J42/hb_update/escape.bin"));
}

TEST_F(UpdateRun, ALinkPlantedUnderTheUpdateRootIsRefused) {
  fs::create_directories(base / "outside");
  fs::create_directories(base / "e/J42/hb_update");
  // The link takes the place of the folder the package would be installed in, so following it
  // would write to outside.
  fs::create_directory_symlink(base / "outside", base / "e/J42/hb_update/hbupd_good");
  // Taken again because the snapshot from SetUp does not contain the link.
  before = snapshot();
  EXPECT_EQ(run("GOOD"), -101);
  // Checked separately, since outside is not under E: and the snapshot cannot show a file written
  // there.
  EXPECT_TRUE(fs::is_empty(base / "outside"));
  EXPECT_EQ(snapshot(), before);
}

TEST_F(UpdateRun, ADamagedCdPackageIsTriedThreeTimesWithoutTheServer) {
  put_cd("hbupd_whole_crc");
  const int gets = env::get().gets();
  EXPECT_EQ(run("GOOD"), -101);
  EXPECT_EQ(sources, 3);
  // The server lists a good package, but once the CD is chosen its failure does not lead to a
  // download.
  EXPECT_EQ(env::get().gets(), gets);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(UpdateRun, TheCdBootMarkerSkipsTheServerList) {
  put_cd("hbupd_good");
  fs::create_directories(base / "e/J42/hb_update");
  // Written before the run, as the marker is looked for during the source search.
  std::ofstream(base / "e/J42/hb_update/np_cdrom_boot.hbnp") << "cd";
  const int lists = env::get().lists_of("GOOD");
  EXPECT_EQ(run("GOOD"), 7);
  // The server has a package for this cabinet, yet its flag is missing: with the marker present
  // the list is not requested.
  EXPECT_EQ(sources, 2);
  EXPECT_EQ(env::get().lists_of("GOOD"), lists);
}

TEST_F(UpdateRun, NoDriveEFailsTheInit) {
  // Replaces the table from SetUp with one that has only C:, and the reload makes it take effect
  // before upd_init.
  setenv("HB_DRIVES", ("C=" + (base / "c").string()).c_str(), 1);
  os_drives_reload();
  upd_set_client(nullptr, "J42");
  EXPECT_EQ(upd_init(), -201);
  EXPECT_EQ(upd_get_status(), -201);
  // A CD package is still offered; the failed status stays.
  put_cd("hbupd_good");
  EXPECT_EQ(upd_start_thread(), 0);
  // The status cannot tell when the search is done because it stays at -201, so the wait goes by
  // the busy state and the CD flag.
  EXPECT_TRUE(wait_until([] { return !upd_is_busy() && upd_get_source_flags() == 2; }, 5000));
  upd_set_decision(3);
  EXPECT_TRUE(wait_until([] { return !upd_is_busy(); }));
  // A cancel would normally end in 8; the failure from the init is not overwritten.
  EXPECT_EQ(upd_get_status(), -201);
  upd_cleanup();
  thread_reap();
}

}  // namespace
