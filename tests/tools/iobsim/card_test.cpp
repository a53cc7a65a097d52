// The simulated card units against hand-made packets: status bits, card moves, the read answer's
// layout, writes, busy polls, injected errors, and the card scenario lines.
#include "tools/iobsim/iobsim_card.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/os/clock.h"
#include "tools/iobsim/iobsim.h"

namespace {

// Sends AA 00 node op payload cs and returns the answer data (after the echo and AA 01 x x),
// empty when no answer came.
std::vector<uint8_t> packet(iobsim *s, int node, int op, std::vector<uint8_t> payload, size_t answer = 2) {
  std::vector<uint8_t> f = {0xAA, 0x00, static_cast<uint8_t>(node), static_cast<uint8_t>(op)};
  f.insert(f.end(), payload.begin(), payload.end());
  unsigned sum = 0;
  for (size_t i = 1; i < f.size(); ++i) sum += f[i];
  f.push_back(static_cast<uint8_t>(sum));
  iobsim_bus_feed(s, f.data(), static_cast<int>(f.size()));
  os_sleep_ms(3);
  std::vector<uint8_t> out(4096);
  int n = iobsim_bus_take(s, out.data(), static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(n));
  if (out.size() != f.size() + 4 + answer + 1) return {};
  const uint8_t *a = out.data() + f.size();
  unsigned cs = 0;
  for (size_t i = 1; i < 4 + answer; ++i) cs += a[i];
  EXPECT_EQ(a[4 + answer], static_cast<uint8_t>(cs));
  return std::vector<uint8_t>(a + 4, a + 4 + answer);
}

std::vector<uint8_t> image(uint8_t fill) {
  std::vector<uint8_t> img(65, fill);
  img[0] = 0x48;
  return img;
}

class IobsimCard : public ::testing::Test {
 protected:
  void SetUp() override {
    s = iobsim_create();
    const uint8_t start1[] = {0xAA, 0xAA, 0x01, 0x03, 0xAE}, start2[] = {0xAA, 0xAA, 0x02, 0x03, 0xAF};
    iobsim_bus_feed(s, start1, 5);
    iobsim_bus_feed(s, start2, 5);
    os_sleep_ms(3);
    uint8_t sink[64];
    iobsim_bus_take(s, sink, 64);
  }
  void TearDown() override { iobsim_destroy(s); }
  // Unit u of node n: opcode base + 64 u.
  std::vector<uint8_t> unit(int node, int u, int base, std::vector<uint8_t> payload, size_t answer = 2) {
    return packet(s, node, u * 64 + base, payload, answer);
  }
  uint8_t status(int node, int u) {
    std::vector<uint8_t> a = unit(node, u, 0x12, {0x00});
    return a.size() == 2 ? a[1] : 0xEE;
  }
  iobsim *s = nullptr;
};

TEST_F(IobsimCard, ACardMovesFromTheMouthInsideAndOutAsTheMotionsSay) {
  EXPECT_EQ(status(2, 1), 0x00);
  ASSERT_TRUE(iobsim_card_insert(s, 3, image(0x11).data(), 65));  // board 2, unit 1
  EXPECT_EQ(status(2, 1), 0x02);                                   // in the mouth
  EXPECT_EQ(unit(2, 1, 0x14, {0x01, 0x00})[1], 0);                 // take in
  EXPECT_EQ(status(2, 1), 0x80);
  EXPECT_EQ(unit(2, 1, 0x14, {0x01, 0x02})[1], 0);                 // eject
  EXPECT_EQ(status(2, 1), 0x02);
  ASSERT_TRUE(iobsim_command(s, "card remove 3", nullptr));
  EXPECT_EQ(status(2, 1), 0x00);
  // Opened first, an inserted card is drawn in at once.
  EXPECT_EQ(unit(1, 0, 0x14, {0x01, 0x01})[1], 0);
  ASSERT_TRUE(iobsim_card_insert(s, 0, image(0x22).data(), 65));
  EXPECT_EQ(status(1, 0), 0x80);
  EXPECT_EQ(iobsim_card_state(s, 0).accepts, 1);
  EXPECT_EQ(status(1, 1), 0x00);  // the other unit of the board has nothing
}

TEST_F(IobsimCard, TheReadAnswerCarriesTheImageAtBytesTwoToSixtySix) {
  std::vector<uint8_t> img(65);
  for (int i = 0; i < 65; ++i) img[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
  ASSERT_TRUE(iobsim_card_insert(s, 1, img.data(), 65));
  EXPECT_EQ(unit(1, 1, 0x14, {0x01, 0x04})[1], 2);  // not inside yet: an error
  unit(1, 1, 0x14, {0x01, 0x00});
  EXPECT_EQ(unit(1, 1, 0x14, {0x01, 0x04})[1], 0);
  std::vector<uint8_t> a = unit(1, 1, 0x18, {0x00}, 130);
  ASSERT_EQ(a.size(), 130u);
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(std::vector<uint8_t>(a.begin() + 2, a.begin() + 66), std::vector<uint8_t>(img.begin(), img.begin() + 64));
  EXPECT_EQ(a[66], 65);
}

TEST_F(IobsimCard, WritesTakeTheTransferredBytesAndTheHeaderWriteOnlyFive) {
  ASSERT_TRUE(iobsim_card_insert(s, 2, image(0).data(), 65));
  unit(2, 0, 0x14, {0x01, 0x00});
  iobsim_record_to(s, "card_record.txt");
  ASSERT_TRUE(iobsim_command(s, "card save 2 card2.bin", nullptr));
  std::vector<uint8_t> data(129, 0);
  data[0] = 0x08;
  for (int i = 0; i < 65; ++i) data[static_cast<size_t>(1 + i)] = static_cast<uint8_t>(0xA0 + i % 16);
  EXPECT_EQ(unit(2, 0, 0x16, data)[1], 0);
  EXPECT_EQ(unit(2, 0, 0x1E, {0x00})[1], 0);
  std::vector<uint8_t> card(65);
  ASSERT_TRUE(iobsim_card_image(s, 2, card.data()));
  EXPECT_EQ(std::vector<uint8_t>(card.begin(), card.begin() + 5), std::vector<uint8_t>(data.begin() + 1, data.begin() + 6));
  EXPECT_EQ(card[5], 0);
  EXPECT_EQ(unit(2, 0, 0x14, {0x01, 0x05})[1], 0);
  ASSERT_TRUE(iobsim_card_image(s, 2, card.data()));
  EXPECT_EQ(card, std::vector<uint8_t>(data.begin() + 1, data.begin() + 66));
  std::ifstream f("card2.bin", std::ios::binary);
  std::vector<uint8_t> saved((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, card);
  iobsim_record_to(s, "");
  std::ifstream rf("card_record.txt");
  std::stringstream ss;
  ss << rf.rdbuf();
  EXPECT_NE(ss.str().find("card 2 header\n"), std::string::npos);
  EXPECT_NE(ss.str().find("card 2 written\n"), std::string::npos);
}

TEST_F(IobsimCard, BusyCommandsCompleteOnTheirLastPoll) {
  ASSERT_TRUE(iobsim_card_insert(s, 0, image(0).data(), 65));
  unit(1, 0, 0x14, {0x01, 0x00});
  ASSERT_TRUE(iobsim_command(s, "card busy 0 2", nullptr));
  EXPECT_EQ(unit(1, 0, 0x14, {0x01, 0x02})[1], 1);  // eject: busy
  EXPECT_EQ(unit(1, 0, 0x15, {0x01, 0x02})[1], 1);
  EXPECT_EQ(status(1, 0), 0x80);                     // still inside
  EXPECT_EQ(unit(1, 0, 0x15, {0x01, 0x02})[1], 0);
  EXPECT_EQ(status(1, 0), 0x02);
  EXPECT_EQ(iobsim_card_state(s, 0).ejects, 1);
}

TEST_F(IobsimCard, InjectedErrorsFaultsAndDeadUnits) {
  ASSERT_TRUE(iobsim_command(s, "card error 1 2", nullptr));
  EXPECT_EQ(unit(1, 1, 0x10, {0x00})[1], 2);
  EXPECT_EQ(unit(1, 1, 0x10, {0x00})[1], 2);
  EXPECT_EQ(unit(1, 1, 0x10, {0x00})[1], 0);
  ASSERT_TRUE(iobsim_command(s, "card fault 1 1", nullptr));
  EXPECT_EQ(status(1, 1), 0x01);
  unit(1, 1, 0x10, {0x00});
  EXPECT_EQ(status(1, 1), 0x00);  // a unit reset clears the fault
  ASSERT_TRUE(iobsim_command(s, "card dead 1 1", nullptr));
  EXPECT_EQ(unit(1, 1, 0x10, {0x00})[1], 2);
  EXPECT_EQ(status(1, 1), 0x01);
  // A board reset reaches both units; an unknown opcode is echoed without an answer.
  packet(s, 1, 0x00, {0x00});
  EXPECT_EQ(iobsim_card_state(s, 0).board_resets, 1);
  EXPECT_TRUE(unit(1, 0, 0x13, {0x00}).empty());
}

TEST_F(IobsimCard, ScenarioLinesInsertFromFilesAndRefuseBadOnes) {
  std::vector<uint8_t> img = image(0x33);
  {
    std::ofstream f("card_a.bin", std::ios::binary);
    f.write(reinterpret_cast<const char *>(img.data()), 65);
    std::ofstream g("card_short.bin", std::ios::binary);
    g.write(reinterpret_cast<const char *>(img.data()), 64);
  }
  std::string err;
  EXPECT_TRUE(iobsim_load_scenario_text(s, "card insert 3 card_a.bin\n", &err)) << err;
  std::vector<uint8_t> card(65);
  ASSERT_TRUE(iobsim_card_image(s, 3, card.data()));
  EXPECT_EQ(card, img);
  EXPECT_FALSE(iobsim_command(s, "card insert 2 card_short.bin", &err));
  EXPECT_NE(err.find("65 bytes"), std::string::npos);
  EXPECT_FALSE(iobsim_command(s, "card insert 2 no_such_card.bin", &err));
  EXPECT_FALSE(iobsim_command(s, "card insert 4 card_a.bin", &err));
  EXPECT_FALSE(iobsim_command(s, "card wobble 1 2", &err));
  EXPECT_FALSE(iobsim_command(s, "card busy 1", &err));
  EXPECT_FALSE(iobsim_card_image(s, 2, card.data()));
}

}  // namespace
