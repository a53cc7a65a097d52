#!/bin/sh
# The shared library exports its interface names and keeps its internals hidden.
set -eu
lib=$1
names=$(nm -D --defined-only "$lib" | awk '{print $3}')
fail=0
for want in httpac_init httpac_new httpac_dispose httpac_request httpac_get httpac_parse_url \
    httpac_set_conn_timeout httpac_set_send_timeout httpac_set_recv_timeout \
    xml_parser_new xml_parser_dispose xml_set_encoding xml_set_startDocument xml_set_endDocument \
    xml_set_startElement xml_set_endElement xml_set_characters xml_set_comment xml_set_xmlDecl \
    xml_parse xml_get_level xml_get_path xml_attr_length xml_attr_getvalue_byname \
    xml_attr_getvalue_byindex xml_attr_getname_byindex xml_attr_getindex_byname \
    minstack_push minstack_pop minstack_peek minstack_clr \
    stdc_strlen stdc_strcpy stdc_strncpy stdc_strcat stdc_strncat stdc_strcmp stdc_strncmp \
    stdc_memcpy stdc_memmove stdc_memcmp stdc_memchr stdc_memset stdc_strchr stdc_strrchr \
    stdc_strcasecmp stdc_strlcpy stdc_strdup stdc_strtoul stdc_strtol stdc_vsnprintf \
    stdc_snprintf stdc_random; do
  echo "$names" | grep -qx "$want" || { echo "missing export: $want"; fail=1; }
done
for hidden in strpack_add strpack_get httpac_strm_line httpac_read_head httpac_head_item; do
  if echo "$names" | grep -qx "$hidden"; then echo "internal name exported: $hidden"; fail=1; fi
done
if echo "$names" | grep -q '^_Z'; then echo "C++ names exported:"; echo "$names" | grep '^_Z'; fail=1; fi
exit $fail
