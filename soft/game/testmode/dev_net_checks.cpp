// Network checks of CHECKERS: the network adapters, the online services' URLs and the keep-alive
// server.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/machine.h"
#include "gfx/text.h"
#include "net/client.h"
#include "platform/os/adapters.h"
#include "testmode/dev_tools.h"
#include "testmode/test_mode_local.h"

namespace {

// Draws three check pages that clear and rebuild their text on every frame. The adapter list and
// the keep-alive result are fetched once in the init functions and kept in globals, while the
// service page asks for its URLs again on each call. A run returns 1 to close the page, on P3
// START or, when there is no adapter list, after a fixed number of frames.
constexpr uint32_t kYellow = 0xFFFFFF00u, kHalfRed = 0x80FF0000u;
constexpr int kNoListFrames = 150;

struct nic_state {
  os_adapter adapters[kOsAdaptersMax];
  int count;  // -1: no list
  int more_info, frames;
} g_nic;
int g_keepalive_ok;

int p3_start() { return tm_in().switch_pressed(4); }

void ip(char *out, size_t n, uint32_t a) {
  const auto *b = reinterpret_cast<const uint8_t *>(&a);
  std::snprintf(out, n, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

}  // namespace

// The client's scan when it has run, else the host's adapters read now.
void dev_nic_check_init() {
  // Clears more_info as well, so dev_nic_check_more_info takes effect only when called after this.
  g_nic = nic_state{};
  int n = 0;
  const os_adapter *scan = net_get_adapter_addresses(&n);
  if (scan && n > 0) {
    // Limited to the array size so that the copy below fits.
    g_nic.count = n < kOsAdaptersMax ? n : kOsAdaptersMax;
    std::memcpy(g_nic.adapters, scan, sizeof(os_adapter) * static_cast<size_t>(g_nic.count));
  } else {
    g_nic.count = os_adapter_query(g_nic.adapters, kOsAdaptersMax, nullptr);
  }
}

int32_t dev_nic_check_run() {
  text_clear();
  tm_cell(12, 2, kTmWhite, "NETWORK INTERFACE CARD CHECK");
  if (g_nic.count < 0) {
    tm_cell(5, 7, kYellow, "\n\n This Check doesn't support game.exe made in Win2000\n");
    // Closes by itself on the 150th call; START ends it sooner.
    if (++g_nic.frames >= kNoListFrames) return 1;
    return p3_start() ? 1 : 0;
  }
  std::string text;
  char line[160], a[20];
  int shown = 0;
  for (int i = 0; i < g_nic.count && shown < 2; i++) {
    const os_adapter &ad = g_nic.adapters[i];
    // Skipped before shown is raised, so it does not use up one of the two places.
    if (ad.index == 1) continue;
    shown++;
    // The precisions keep this within the buffer: three 14-character labels, 8 hex digits, 31 and
    // 63 characters and three newlines make 147 of 160.
    std::snprintf(line, sizeof line, "Card Index :  %x\ndescription:  %.31s\nDNS Suffix :  %.63s\n", ad.index, ad.name,
                  ad.dns_suffix);
    text += line;
    if (ad.dns_count > 0 && ad.address) {
      ip(a, sizeof a, ad.address);
      text += std::string("Address   :   ") + a + "\n";
      for (int k = 0; k < ad.dns_count && k < kOsAdapterDns; k++) {
        ip(a, sizeof a, ad.dns[k]);
        text += std::string(k ? "              " : "DNS       :   ") + a + "\n";
      }
    }
    if (g_nic.more_info) {
      std::snprintf(line, sizeof line,
                    "FriendlyName: %.31s\nAdapterName : %.31s\nPhysicalAddress: %02x:%02x:%02x:%02x:%02x:%02x\n",
                    ad.name, ad.name, ad.mac[0], ad.mac[1], ad.mac[2], ad.mac[3], ad.mac[4], ad.mac[5]);
      text += line;
    } else {
      // Stands in for the three detail lines, so the next card keeps its row.
      text += "\n\n\n";
    }
    text += "\n\n";
  }
  tm_cell(5, 7, kTmWhite, "%s", text.c_str());
  tm_cell(14, 27, kHalfRed, "Press \"D\" key to show more info.\n");
  uint8_t id[kMachineIdSize];
  if (machine_get_id(id)) {
    char hex[2 * kMachineIdSize + 1];
    // Each write ends with a terminator that the next one overwrites; the last falls in the extra
    // byte.
    for (int i = 0; i < kMachineIdSize; i++) std::snprintf(hex + 2 * i, 3, "%02X", id[i]);
    tm_cell(14, 28, kTmWhite, "%35s%s\n", "", hex);
  }
  return p3_start() ? 1 : 0;
}

int32_t dev_service_check_run() {
  static const int kServices[6] = {0, 2, 3, 4, 5, 6};
  text_clear();
  tm_cell(12, 2, kTmWhite, "LUDNET SERVICES CHECK");
  std::string text;
  for (int k : kServices) {
    char url[256] = {};
    const bool found = net_get_service_url(url, sizeof url, k) == 0 && url[0];
    // Drops whatever a failed lookup may have left in the buffer.
    if (!found) url[0] = 0;
    const char *name = net_service_name(k);
    text += std::string(name ? name : "") + " : " + (found ? "OK" : "NG") + " \n  URL " + url + "\n\n";
  }
  tm_cell(4, 7, kTmWhite, "%s", text.c_str());
  return p3_start() ? 1 : 0;
}

void dev_keepalive_check_init() { g_keepalive_ok = net_check_service_url(5) == 0 ? 1 : 0; }

int32_t dev_keepalive_check_run() {
  text_clear();
  tm_cell(12, 2, kTmWhite, "KEEPALIVE CHECK");
  if (p3_start()) return 1;
  if (!g_keepalive_ok) tm_cell(8, 12, kTmRed, "GET PING SERVER URL FAILED.");
  return 0;
}

int dev_nic_check_more_info(int on) { return g_nic.more_info = on; }
