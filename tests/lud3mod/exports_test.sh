#!/bin/sh
# The request-module library exports its eight names only, and needs the client library.
set -eu
lib=$1
client=$2
names=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBR]$/ {print $3}')
fail=0
for want in ludnet3_numbering_add ludnet3_userdata_add ludnet3_userid_add ludnet3_package_add \
    base64_encode base64_decode dbutil_time2str dbutil_str2time; do
  echo "$names" | grep -qx "$want" || { echo "missing export: $want"; fail=1; }
done
extra=$(echo "$names" | grep -vxE 'ludnet3_(numbering|userdata|userid|package)_add|base64_(en|de)code|dbutil_(time2str|str2time)|_init|_fini' || true)
if [ -n "$extra" ]; then echo "other names exported:"; echo "$extra"; fail=1; fi
readelf -d "$lib" | grep -q "NEEDED.*$(basename "$client")" || { echo "not linked against $(basename "$client")"; fail=1; }
exit $fail
