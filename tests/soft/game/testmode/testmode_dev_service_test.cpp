// CHECKERS' Service page against the online double: a directory without the numbering service
// shows it "NG" with an empty URL and the published ones "OK" with theirs. In a child process
// (the client library starts once per process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/machine.h"
#include "core/region.h"
#include "core/settings.h"
#include "net/client.h"
#include "testmode/dev_tools.h"
#include "tests/soft/game/net/net_test_support.h"
#include "tests/soft/game/testmode/testmode_rig.h"
#include "tests/tools/onlinesim/onlinesim_runner.h"

namespace {

// Runs one scenario in a child process: files and environment first, then the network thread, then
// the page, drawn through a local rig. The order matters: the variables are in place before the
// network thread is created, and the page is stepped only once the directory has come. The page's
// input and drawing reach the rig through global links and a static pointer, which are cleared
// before the rig goes out of scope.
const uint8_t kBoardId[12] = {0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0};

TEST(DevServiceCheck, AServiceMissingFromTheDirectoryIsNgWithoutAUrl) {
  isolated([] {
    onlinesim_runner sim;
    ASSERT_TRUE(sim.start(onlinesim_runner::scenario_path("directory_without_numbering.json"))) << sim.error();
    std::filesystem::remove_all("nvram");
    std::filesystem::create_directories("nvram");
    setenv("HB_NVRAM_DIR", "nvram", 1);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the variable below names it.
    std::ofstream("adapters.txt") << "name=eth0 index=2 ip=10.0.0.2 mask=255.255.255.0 gateway=10.0.0.1 "
                                     "dns=127.0.0.1 dhcp=1 dhcp_server=10.0.0.1 mac=02:00:00:00:00:01\n";
    setenv("HB_NET_ADAPTERS", "adapters.txt", 1);
    setenv("HB_LUDNET_KEY_FILE", onlinesim_runner::fixture_key_file().c_str(), 1);
    setenv("HB_LUDNET_DIRECTORY_HOST", "127.0.0.1", 1);
    setenv("HB_LUDNET_DIRECTORY_PORT", std::to_string(sim.port()).c_str(), 1);
    machine_compose_id_from(kBoardId, 1);
    machine_set_region(0);
    machine_set_spec(0);
    cfg_fill_defaults(cfg_get_block());
    // Set after the defaults are filled in, so that they cannot overwrite it.
    cfg_get_network_options()[0] = 1;
    net_create_thread();
    net_start_thread();
    ASSERT_TRUE(wait_until([] { return net_check_service_url(0) == 0; }, 30000)) << "the directory came";

    tm_rig rig;
    tm_rig::current = &rig;
    test_set_input_links(&tm_rig_links::kInputs);
    test_set_draw_links(&tm_rig_links::kDrawing);
    rig.step_with(dev_service_check_run);
    const tm_drawn *list = rig.find_cell(4, 7);
    ASSERT_NE(list, nullptr) << rig.all_text();
    // The port is known only once the simulator runs, so the expected URLs are built here.
    const std::string base = "http://127.0.0.1:" + std::to_string(sim.port());
    // The newline straight after "URL " is what shows the URL to be empty: text there would break
    // the match.
    EXPECT_NE(list->text.find("numbering : NG \n  URL \n\n"), std::string::npos) << list->text;
    EXPECT_NE(list->text.find("posevent : OK \n  URL " + base + "/posevent/\n\n"), std::string::npos) << list->text;
    EXPECT_NE(list->text.find("userdata : OK \n  URL " + base + "/userdata/\n\n"), std::string::npos) << list->text;
    rig.press("P3S");
    EXPECT_EQ(rig.step_with(dev_service_check_run), 1);
    test_set_input_links(nullptr);
    test_set_draw_links(nullptr);
    tm_rig::current = nullptr;
  });
}

}  // namespace
