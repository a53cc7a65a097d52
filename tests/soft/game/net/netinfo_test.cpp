// Network information, URL readers, echo bytes, adapter records, machine-id string and banner.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/region.h"
#include "core/settings.h"
#include "net/banner.h"
#include "net/client.h"
#include "net/keepalive.h"
#include "net/netinfo.h"
#include "platform/os/adapters.h"

namespace {
uint32_t ip(int a, int b, int c, int d) {
  const uint8_t bytes[4] = {uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

TEST(Ipv4, SetTextTakesFourPartsOfAtMost255) {
  struct row {
    const char *text;
    bool ok;
    uint32_t address;  // after the call, from 9.9.9.9
    const char *shown;
  } rows[] = {
      {"10.0.0.5", true, ip(10, 0, 0, 5), "10.0.0.5"},
      {"10.0.0.5/keepalive", true, ip(10, 0, 0, 5), "10.0.0.5"},
      {"1.2.3.4.5", true, ip(1, 2, 3, 4), "1.2.3.4"},
      {"1.2.3", false, ip(1, 2, 3, 9), "9.9.9.9"},
      {"300.1.1.1", false, ip(9, 9, 9, 9), "9.9.9.9"},
      {"1.2.3.300", false, ip(1, 2, 3, 9), "9.9.9.9"},
      {"1.-2.3.4", false, ip(1, 9, 9, 9), "9.9.9.9"},
      {"", false, ip(0, 9, 9, 9), "9.9.9.9"},
  };
  for (const row &r : rows) {
    ipv4_address a;
    ipv4_set_u32(&a, ip(9, 9, 9, 9));
    EXPECT_EQ(ipv4_set_text(&a, r.text), r.ok) << r.text;
    EXPECT_EQ(a.address, r.address) << r.text;
    EXPECT_STREQ(a.text, r.shown) << r.text;
  }
}

// A host of 31 characters just fits a 32-byte buffer with its terminator; one of 32 is refused,
// not cut. A "//" that comes only after a query mark does not count as the start of a host.
TEST(Url, HostRunsToTheFirstSlashColonOrQuery) {
  struct row {
    const char *url;
    size_t size;
    int rc;
    const char *host;
  } rows[] = {
      {"http://h/a/b", 32, 0, "h"},
      {"http://127.0.0.2:123/", 32, 0, "127.0.0.2"},
      {"http://h?x=1/y", 32, 0, "h"},
      {"http://h", 32, 0, "h"},
      {"http:h/a", 32, -1, ""},
      {"h/a", 32, -1, ""},
      {"x?http://h/", 32, -1, ""},
      {"http:///a", 32, -1, ""},
      {"http://0123456789012345678901234567890/", 32, 0, "0123456789012345678901234567890"},
      {"http://01234567890123456789012345678901/", 32, -1, ""},
  };
  for (const row &r : rows) {
    // The old content shows that a refused URL leaves an empty string, not the previous text.
    char out[32] = "junk";
    EXPECT_EQ(url_get_host(out, r.size, r.url), r.rc) << r.url;
    EXPECT_STREQ(out, r.host) << r.url;
  }
}

TEST(Url, KeepaliveUrlGivesHostQueryAndKeepsWhatIsMissing) {
  keepalive_url k;
  ASSERT_EQ(keepalive_url_parse(&k, "http://10.0.0.5/ka/x?pa=192.168.0.1&ga=10.0.0.1&t1=30&t2=60&rt=3"), 0);
  EXPECT_STREQ(k.scheme, "http");
  EXPECT_STREQ(k.host.text, "10.0.0.5");
  EXPECT_STREQ(k.pa.text, "192.168.0.1");
  EXPECT_STREQ(k.ga.text, "10.0.0.1");
  EXPECT_EQ(k.t1, 30);
  EXPECT_EQ(k.t2, 60);
  EXPECT_EQ(k.rt, 3);

  // No "//": nothing after the scheme; no "?": the host only; a key missing or a bad address:
  // the old value stays.
  keepalive_url old = k;
  // The missing "//" stops the query from being read too, so pa keeps its value although the URL
  // names one.
  keepalive_url_parse(&k, "http:10.9.9.9?pa=1.1.1.1");
  EXPECT_STREQ(k.host.text, "10.0.0.5");
  EXPECT_STREQ(k.pa.text, "192.168.0.1");
  keepalive_url_parse(&k, "http://10.0.0.6/ka");
  EXPECT_STREQ(k.host.text, "10.0.0.6");
  EXPECT_EQ(k.t1, 30);
  // The bad ga does not end the reading: t2 follows it in the same query and is still taken.
  keepalive_url_parse(&k, "http://10.0.0.6/?ga=300.1.1.1&t2=7");
  EXPECT_STREQ(k.ga.text, old.ga.text);
  EXPECT_EQ(k.t2, 7);
  // No URL after the first one named rt, so the 3 has come through three more calls.
  EXPECT_EQ(k.rt, 3);
  // 19 characters and 400 digits make a URL of 419, which is refused as a whole.
  std::string huge = "http://1.2.3.4/?t1=" + std::string(400, '9');
  EXPECT_EQ(keepalive_url_parse(&k, huge.c_str()), -1);
}

TEST(Netinfo, SettingsFormRoundTripsAndBadTextsStayZero) {
  // Works on a copy, so nothing set on n reaches the module until netinfo_from_settings reads the
  // bytes back.
  network_info n = netinfo_get();
  ipv4_set_u32(&n.addr[kNetOwnIp], ip(10, 0, 0, 2));
  ipv4_set_u32(&n.addr[kNetMask], ip(255, 255, 255, 0));
  ipv4_set_u32(&n.addr[kNetNtp], ip(127, 0, 0, 2));
  ipv4_set_u32(&n.addr[kNetKaHost], ip(127, 0, 0, 1));
  const uint8_t mac[6] = {2, 0, 0, 0, 0, 0x42};
  std::memcpy(n.mac, mac, 6);
  // 0x103 needs more than one byte, so the round trip brings rt back as 3, while 30 and 60 survive
  // unchanged.
  n.t1 = 30, n.t2 = 60, n.rt = 0x103;
  uint8_t b[kNetOptSize];
  // The fill marks bytes the writer must leave alone, such as b[1] and the one after rt.
  std::memset(b, 0xEE, sizeof b);
  b[0] = 1;
  netinfo_to_settings(n, "shop.example", b);
  EXPECT_EQ(b[0], 1) << "the switch is not the network information's";
  EXPECT_EQ(b[1], 0xEE);
  EXPECT_STREQ(reinterpret_cast<char *>(b + kNetOptOwnIp), "10.0.0.2");
  EXPECT_STREQ(reinterpret_cast<char *>(b + kNetOptDomain), "shop.example");
  EXPECT_STREQ(reinterpret_cast<char *>(b + kNetOptDash), "-");
  EXPECT_STREQ(reinterpret_cast<char *>(b + kNetOptNtp), "127.0.0.2");
  EXPECT_EQ(b[kNetOptT1], 30);
  EXPECT_EQ(b[kNetOptRt], 3) << "rt is kept as its low byte";
  EXPECT_EQ(b[kNetOptRt + 1], 0xEE);

  // Unterminated and bad texts: read within their 16 bytes; a bad one stays 0.0.0.0.
  std::memcpy(b + kNetOptGateway, "1234567890123456", 16);
  // Exactly 16 bytes with three address parts only, so the text is terminated but incomplete.
  std::memcpy(b + kNetOptDns, "1.2.3\0\0\0\0\0\0\0\0\0\0\0", 16);
  netinfo_from_settings(b);
  network_info r = netinfo_get();
  EXPECT_EQ(r.source, 1);
  EXPECT_EQ(r.addr[kNetOwnIp].address, ip(10, 0, 0, 2));
  EXPECT_EQ(r.addr[kNetMask].address, ip(255, 255, 255, 0));
  EXPECT_EQ(r.addr[kNetGateway].address, 0u);
  // ipv4_set_text keeps the parts it read before failing, so a zero here shows that the half-read
  // 1.2.3 was not carried over.
  EXPECT_EQ(r.addr[kNetDns].address, 0u);
  EXPECT_STREQ(r.addr[kNetDns].text, "0.0.0.0");
  EXPECT_STREQ(r.domain, "shop.example");
  EXPECT_EQ(std::memcmp(r.mac, mac, 6), 0);
  EXPECT_EQ(r.t2, 60);
  EXPECT_EQ(r.rt, 3);
  // One byte short of a hardware address: the call must refuse, not write part of it.
  uint8_t small[5];
  EXPECT_EQ(netinfo_get_mac(small, sizeof small), -1);
}

TEST(Echo, RequestBytesAndReplyChecks) {
  uint8_t e[kEchoLength];
  keepalive_build_echo(e, 1);
  // Echo request type 8, code 0, checksum, identifier 00 0d, then the sequence with its low byte
  // first. As big-endian words 0x0800 + 0x000d + 0x0100 is 0x090d, whose complement is the
  // checksum 0xf6f2.
  const uint8_t want[kEchoLength] = {0x08, 0x00, 0xf6, 0xf2, 0x00, 0x0d, 0x01, 0x00, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(e, want, sizeof want), 0);
  EXPECT_EQ(keepalive_checksum(e, kEchoLength), 0) << "a sealed message sums to zero";

  // A reply as a raw socket reads it: 20 bytes of IP header, then the ICMP message.
  uint8_t r[32] = {};
  // IP version 4 with a header of five 32-bit words, which puts the ICMP message at byte 20.
  r[0] = 0x45;
  // Protocol 1 is ICMP.
  r[9] = 1;
  keepalive_build_echo(r + 20, 7);
  // Type 0 turns the request into an echo reply, so the checksum made for type 8 no longer holds.
  r[20] = 0;
  // The checksum field is part of the summed bytes and must be zero while the new sum is taken.
  r[22] = r[23] = 0;
  uint16_t sum = keepalive_checksum(r + 20, kEchoLength);
  std::memcpy(r + 22, &sum, 2);
  EXPECT_TRUE(keepalive_reply_ok(r, 32, true, 7));
  EXPECT_FALSE(keepalive_reply_ok(r, 31, true, 7)) << "too short to check";
  EXPECT_FALSE(keepalive_reply_ok(r, 32, true, 8)) << "another sequence";
  EXPECT_TRUE(keepalive_reply_ok(r + 20, 12, false, 7)) << "a ping socket's reply has no header";
  struct change {
    int at;
    uint8_t value;
  } bad[] = {{9, 6}, {20, 8}, {22, uint8_t(r[22] ^ 1)}, {24, 0x01}};
  // Each case changes one byte of a fresh copy of the good reply: the protocol, the message type,
  // one checksum bit, or the identifier.
  for (const change &c : bad) {
    uint8_t x[32];
    std::memcpy(x, r, 32);
    x[c.at] = c.value;
    EXPECT_FALSE(keepalive_reply_ok(x, 32, true, 7)) << "byte " << c.at;
  }
}

TEST(Adapters, RecordsAreReadAndBadLinesNamed) {
  const char text[] =
      "# two adapters\n"
      "name=eth0 index=2 ip=10.0.0.2 mask=255.255.255.0 gateway=10.0.0.1 dns=127.0.0.1 dhcp=1 mac=02:00:00:00:00:01\n"
      "\n"
      "name=bad ip=10.0.0.300\n"
      "name=eth1 index=3 ip=192.168.1.5 dns=1.1.1.1,8.8.8.8 dhcp=0 suffix=lan\n"
      "name=x colour=red\n";
  os_adapter a[kOsAdaptersMax];
  std::string problems;
  // The parser gets a length, so the literal's terminator is left out. Four lines hold records and
  // the two bad ones take no slot, which puts eth1 at index 1.
  ASSERT_EQ(os_adapter_parse(text, sizeof text - 1, "adapters.txt", a, kOsAdaptersMax, &problems), 2);
  EXPECT_STREQ(a[0].name, "eth0");
  EXPECT_EQ(a[0].address, ip(10, 0, 0, 2));
  EXPECT_EQ(a[0].gateway, ip(10, 0, 0, 1));
  EXPECT_EQ(a[0].dns_count, 1);
  EXPECT_EQ(a[0].mac[5], 1);
  EXPECT_EQ(a[1].dns_count, 2);
  EXPECT_STREQ(a[1].dns_suffix, "lan");
  EXPECT_NE(problems.find("adapters.txt:4:"), std::string::npos) << problems;
  EXPECT_NE(problems.find("adapters.txt:6:"), std::string::npos) << problems;

  std::string many;
  // Three records more than the table holds: the extra ones must be reported and not written past
  // its end.
  for (int i = 0; i < kOsAdaptersMax + 3; ++i) many += "ip=10.0.0." + std::to_string(i + 1) + "\n";
  // An overlong line after the table is full must not change the count returned.
  many += std::string(600, 'x') + "\n";
  problems.clear();
  EXPECT_EQ(os_adapter_parse(many.data(), many.size(), "f", a, kOsAdaptersMax, &problems), kOsAdaptersMax);
  EXPECT_NE(problems.find("more adapters"), std::string::npos);
}

TEST(Client, MachineIdStringAndServiceNames) {
  const uint8_t id[10] = {0x01, 0x40, 0xAB, 0xCD, 0, 1, 2, 3, 0xFE, 0xFF};
  const uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0xA0, 0x0B};
  // Ten bytes give 20 hex digits, and one more byte holds the terminator.
  char s[21];
  ASSERT_TRUE(net_build_machine_id_string(id, false, mac, s));
  EXPECT_STREQ(s, "0140ABCD00010203FEFF");
  ASSERT_TRUE(net_build_machine_id_string(id, true, mac, s));
  // With the flag set the ten id bytes are not used: the string is "0100" and the twelve digits of
  // the hardware address, 16 characters in all.
  EXPECT_STREQ(s, "0100" "02005E10A00B");
  EXPECT_FALSE(net_build_machine_id_string(id, true, nullptr, s));
  const char *names[] = {"posevent", nullptr, "numbering", "userdata", "userid", "keepalive", "ntp", nullptr};
  // Indexes 1 and 7 have no name. Null becomes "-" on both sides, so the comparison always works
  // on texts.
  for (int k = 0; k < 8; ++k) EXPECT_STREQ(net_service_name(k) ? net_service_name(k) : "-", names[k] ? names[k] : "-");
  EXPECT_EQ(net_service_name(-1), nullptr);
}

// Banner: records of what it draws.
std::string g_calls;
// %g prints whole coordinates without decimals, which keeps the expected text short: 928.0f is
// written as 928. Each recorder ends its entry with a semicolon, so g_calls also fixes the order
// of the calls.
void rec_fill(float x1, float y1, float x2, float y2, uint32_t c, int layer, int blend) {
  char t[128];
  std::snprintf(t, sizeof t, "fill %g,%g,%g,%g %08X %d %d;", x1, y1, x2, y2, c, layer, blend);
  g_calls += t;
}
void rec_frame(float x1, float y1, float x2, float y2, uint32_t c, int layer, int blend) {
  char t[128];
  std::snprintf(t, sizeof t, "frame %g,%g,%g,%g %08X %d %d;", x1, y1, x2, y2, c, layer, blend);
  g_calls += t;
}
void rec_line(float x1, float y1, float x2, float y2, uint32_t c, int layer) {
  char t[128];
  std::snprintf(t, sizeof t, "line %g,%g,%g,%g %08X %d;", x1, y1, x2, y2, c, layer);
  g_calls += t;
}
// The five numbers are joined without separators, so the 816200 in the expected text is all of
// them run together.
void rec_create(int a, int b, int c, int d, int e) { g_calls += "create " + std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d) + std::to_string(e) + ";"; }
void rec_text(int x, int y, uint32_t c, const char *s) {
  char t[256];
  std::snprintf(t, sizeof t, "text %d,%d %08X %s;", x, y, c, s);
  g_calls += t;
}
void rec_bake() { g_calls += "bake;"; }
void rec_draw(uint32_t c, int x, int y) {
  char t[64];
  std::snprintf(t, sizeof t, "baked %08X %d %d;", c, x, y);
  g_calls += t;
}
// The members are filled by position, so the recorders must stay in the order net_banner_links
// declares them.
const net_banner_links kRecord{rec_fill, rec_frame, rec_line, rec_create, rec_text, rec_bake, rec_draw};

TEST(Banner, IndexByRegionSwitchConnectionAndMaintenance) {
  machine_set_region(0);  // J; the client is not connected in this program
  net_banner_set_links(&kRecord);
  net_banner_reset_for_tests();
  cfg_fill_defaults(cfg_get_block());
  cfg_get_network_options()[0] = 0;
  net_banner_update();
  EXPECT_EQ(net_banner_get_index(), 0);
  cfg_get_network_options()[0] = 1;
  net_banner_update();
  EXPECT_EQ(net_banner_get_index(), 2) << "not connected";
  net_set_maintenance(1);
  EXPECT_EQ(net_banner_get_index(), 2) << "maintenance does not hide the connection check";
  EXPECT_EQ(net_get_maintenance(), 1);

  // Without an index from an earlier update, the maintenance flag can set index 3 at once, which
  // it could not do over index 2.
  net_banner_reset_for_tests();
  EXPECT_EQ(net_banner_get_index(), -1);
  net_set_maintenance(1);
  EXPECT_EQ(net_banner_get_index(), 3);
  net_set_maintenance(0);
  EXPECT_EQ(net_banner_get_index(), 3) << "clearing the flag leaves the index to the next update";

  // Drops what the earlier updates recorded, so the expected text covers a single update and draw.
  // The option is still on and the client still not connected, so the update replaces 3 with 2.
  g_calls.clear();
  net_banner_update();  // index 2, English (region J with language 0 is still Japanese: code 6)
  net_banner_draw();
  // Both text lines are drawn before the bake and the result is placed last, over the box, its two
  // frames and the line.
  EXPECT_EQ(g_calls,
            "create 816200;text 940,14 FFFFFFFF " + std::string(net_banner_line(2, 0, true)) +
                ";text 944,38 FFFFFFFF " + net_banner_line(2, 1, true) +
                ";bake;fill 928,8,1258,76 90000000 1 6;frame 928,8,1258,76 FFFF0000 1 6;"
                "frame 929,9,1257,75 FFFF0000 1 6;line 940,34,1246,34 FFFF0000 1;baked FFFFFFFF 0 0;");
  EXPECT_STREQ(net_banner_line(0, 0, false), "Local Mode");
  EXPECT_EQ(net_banner_colour(0), 0xFF00FF00u);
  EXPECT_STREQ(net_banner_line(3, 1, false), "Entry Card/LUDNET service is \ncurrently unavailable");
  net_banner_set_links(nullptr);
}

TEST(Banner, NothingOutsideRegionsJAndA) {
  // The previous test set region 0, so the region is reset before another one is chosen, and again
  // at the end for the tests that follow.
  machine_region_reset_for_tests();
  machine_set_region(2);  // U
  net_banner_set_links(&kRecord);
  net_banner_reset_for_tests();
  g_calls.clear();
  net_banner_update();
  // In region 2 even the maintenance flag must not bring up a banner.
  net_set_maintenance(1);
  net_banner_draw();
  EXPECT_EQ(g_calls, "");
  net_banner_set_links(nullptr);
  machine_region_reset_for_tests();
}
}  // namespace
