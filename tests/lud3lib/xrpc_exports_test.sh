#!/bin/sh
# The shared library exports the RPC layer and the client interface, and keeps the cipher, the
# directory store and the machines inside.
set -eu
lib=$1
names=$(nm -D --defined-only "$lib" | awk '{print $3}')
fail=0
for want in xrpc_new xrpc_dispose xrpc_module_add xrpc_crypt_add xrpc_apply xrpc_submit \
    xrpc_set_timeout_once xrpc_set_timeout_eternity xrpc_packet_status xrpc_packet_subcode \
    xrpc_packet_data xrpc_status_code xrpc_fault_code xrpc_packet_is_inprogress xrpc_status_set \
    xrpc_module_name xrpc_data_get \
    ludnet3_init ludnet3_new ludnet3_start ludnet3_resume ludnet3_xrpc ludnet3_status_get \
    ludnet3_option_set ludnet3_option_get ludnet3_dispose ludnet3_sicstr_make ludnet3_url_get \
    ludnet3_services_state ludnet3_services_error ludnet3_posevent_state ludnet3_posevent_error \
    ludnet3_services_check ludnet3_subcode ludnet3_coin_throw ludnet3_coin_consume; do
  echo "$names" | grep -qx "$want" || { echo "missing export: $want"; fail=1; }
done
for hidden in lud_md5 lud_rc4_setup ludcrypt_key ludcrypt_set_key ludcrypt_load_key ludcrypt_ops \
    servdir_lookup servdir_begin servdir_url xrpc_answer_chain; do
  if echo "$names" | grep -qx "$hidden"; then echo "internal name exported: $hidden"; fail=1; fi
done
exit $fail
