// Device creation failing on every path raises the fatal error (linked last: the flag stays set).
#include "render_fixture.h"

#include "core/fatal.h"

#include <cstring>

namespace {

class display_fatal : public renderer_test {};

TEST_F(display_fatal, no_device_on_any_path_is_a_fatal_error) {
  g_test_failing_kinds = 0xF;
  EXPECT_FALSE(start(true));
  EXPECT_TRUE(fatal_is_set());
  char text[18];
  fatal_last_text(text);
  EXPECT_NE(std::strstr(text, "1020"), nullptr) << text;
  EXPECT_NE(std::strstr(text, "90"), nullptr) << text;
}

}  // namespace
