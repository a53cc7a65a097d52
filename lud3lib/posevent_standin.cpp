// Stand-in for the sales side until sales reporting is built: the module "posevent" with its
// three methods (request elements without figures), and a sales machine that is unavailable, so
// it never starts and coin and sale reports are refused.
#include <new>

#include "lud3lib/crypt.h"
#include "lud3lib/ludnet3_local.h"
#include "lud3lib/stdc.h"
#include "lud3lib/xrpc/xrpc.h"
#include "platform/zvk/zvk.h"

namespace {



void pe_start(xml_parser *parser, const char *, const xml_attr *, xrpc_packet_adt *p) {
  if (xml_get_level(parser) != 2)
    xrpc_status_set(p, XRPC_ERR_NO_URL);
  else if (xrpc_status_code(p) != 0)
    xrpc_status_set(p, XRPC_ERR_STATUS);
}

void pe_end(xml_parser *parser, const char *, xrpc_packet_adt *p) {
  if (xml_get_level(parser) == 2) xrpc_status_set(p, XRPC_OK);
}

// Each method has its own ops table so that the builder knows the method's name.
template <int N>
int pe_build_n(xrpc_module_adt *mod, char *dst, int room, xrpc_packet_adt *) {
  static const char *const names[] = {"income", "sale", "sales"};
  return stdc_snprintf(dst, size_t(room > 0 ? room : 0), "<%s method=\"%s\"/>",
                       xrpc_module_name(mod), names[N]);
}

const xrpc_method_ops kOps[3] = {
    {nullptr, pe_build_n<0>, pe_start, pe_end, nullptr},
    {nullptr, pe_build_n<1>, pe_start, pe_end, nullptr},
    {nullptr, pe_build_n<2>, pe_start, pe_end, nullptr},
};
const xrpc_method kIncome = {"income", "posevent", nullptr, &kOps[0]};
const xrpc_method kSale = {"sale", "posevent", nullptr, &kOps[1]};
const xrpc_method kSales = {"sales", "posevent", nullptr, &kOps[2]};
const xrpc_method *const kMethods[] = {&kIncome, &kSale, &kSales};
xrpc_module_adt g_module;

const char *const kNoChains[1] = {""};
const sm_state kNoStates[1] = {{'z', -1, -1, 0, 0, SM_TEST_NEVER, -1, nullptr}};

}  // namespace

int posevent_module_register() {
  return xrpc_module_add(&g_module, "posevent", kMethods, 3, LUDCRYPT_ID);
}

sm_machine *posevent_machine_new(ludnet3_instance *inst) {
  void *mem = zvk_stdc_malloc(sizeof(sm_machine));
  if (!mem) return nullptr;
  auto *m = new (mem) sm_machine();
  if (sm_setup(m, kNoChains, 1, 1, kNoStates, 1, ludnet3_machine_result, inst) != 0) {
    zvk_stdc_free(mem);
    return nullptr;
  }
  sm_status_change(m, 0, 0, 0, SM_FLAG_OUT_OF_SERVICE, 0x3f);
  return m;
}

int posevent_machine_start(sm_machine *) { return -1; }

void posevent_machine_event(sm_machine *, int) {}

extern "C" {

int ludnet3_coin_throw(ludnet3_instance *, const sale_article *, int) { return -1; }

int ludnet3_coin_consume(ludnet3_instance *, const sale_article *, int, const sale_payment *, int) {
  return -1;
}

}  // extern "C"
