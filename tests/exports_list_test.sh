#!/bin/sh
# A shared library exports exactly the names of its interface list: one name a line, '#' starts a
# comment. The linker's own symbols (__bss_start, _edata, _end, _init, _fini) are not the library's.
# With a third argument, the library must also be linked against that library.
set -eu
lib=$1
list=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
nm -D --defined-only "$lib" | awk '{print $3}' | grep -vxE '__bss_start|_edata|_end|_init|_fini' | sort -u >"$tmp/got"
sed -e 's/#.*//' -e 's/[[:space:]]//g' "$list" | grep -v '^$' | sort -u >"$tmp/want"
fail=0
if ! cmp -s "$tmp/got" "$tmp/want"; then
  echo "$(basename "$lib") exports other names than $(basename "$list"):"
  comm -23 "$tmp/got" "$tmp/want" | sed 's/^/  exported, not in the list: /'
  comm -13 "$tmp/got" "$tmp/want" | sed 's/^/  in the list, not exported: /'
  fail=1
fi
if [ $# -ge 3 ]; then
  readelf -d "$lib" | grep -q "NEEDED.*$(basename "$3")" || { echo "not linked against $(basename "$3")"; fail=1; }
fi
exit $fail
