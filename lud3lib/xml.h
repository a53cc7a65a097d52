// The streaming XML parser of the online service's answers. It pulls bytes through the caller's
// read routine into a fixed buffer, checks characters with a selectable decoder, and reports the
// document, elements with their attributes, text and the declaration to the caller's routines.
// Strings handed out point into the parser's buffers and are valid only during the call.
#pragma once
#include <cstdint>

#include "lud3lib/lud3lib_api.h"

struct xml_parser;

// One attribute; an attribute array ends with {NULL, NULL}.
struct xml_attr {
  const char *name;
  const char *value;
};

// Reads up to `room` bytes into `buf`: bytes read (> 0), 0 at the end, negative on error.
typedef int (*xml_read_fn)(char *buf, int room, void *user);

typedef void (*xml_document_fn)(xml_parser *p, void *user);
typedef void (*xml_start_element_fn)(xml_parser *p, const char *name, const xml_attr *attrs,
                                     void *user);
typedef void (*xml_end_element_fn)(xml_parser *p, const char *name, void *user);
typedef void (*xml_characters_fn)(xml_parser *p, const char *text, int length, void *user);
typedef void (*xml_comment_fn)(xml_parser *p, const char *text, void *user);
typedef void (*xml_decl_fn)(xml_parser *p, const char *version, const char *encoding, void *user);

// Results of xml_parse.
enum {
  XML_OK = 1,
  XML_ERR_ARGUMENT = -1,
  XML_ERR_TOKEN_TOO_LONG = -3,  // a start tag or the text between two boundaries exceeds the buffer
  XML_ERR_READ = -5,            // the read routine reported an error
  XML_ERR_EOF = -6,             // the input ended inside the document
  XML_ERR_ENCODING = -7,        // a byte sequence the decoder rejects
  XML_ERR_UNKNOWN_ENCODING = -9,
  XML_ERR_SYNTAX = -10,
  XML_ERR_ENTITY = -11,         // unknown entity, or a character reference above 255
  XML_ERR_DEPTH = -12,          // elements nested deeper than 32
  XML_ERR_END_TAG = -13,        // an end tag that does not match the open element
  XML_ERR_PATH = -14,           // the element path does not fit its buffer
  XML_ERR_NO_ELEMENT = -15,     // an end tag with no open element
  XML_ERR_ATTR_FULL = -16,
  XML_ERR_ATTR_REPEATED = -17,
};

extern "C" {

// NULL when read_size <= 3, `read` is NULL or memory runs out. The attribute buffer takes a pair
// while 8 bytes per pair held + 16 do not exceed attr_size (31 attributes with 256 bytes).
LUD3_API xml_parser *xml_parser_new(int read_size, int path_size, int attr_size, xml_read_fn read,
                                    void *read_user);
LUD3_API void xml_parser_dispose(xml_parser *p);  // NULL is ignored
// "binary" (the default), "ascii", "utf-8", "sjis" or "euc-jp", case-insensitive. 0 or -9.
LUD3_API int xml_set_encoding(xml_parser *p, const char *name);
LUD3_API void xml_set_startDocument(xml_parser *p, xml_document_fn fn);
LUD3_API void xml_set_endDocument(xml_parser *p, xml_document_fn fn);
LUD3_API void xml_set_startElement(xml_parser *p, xml_start_element_fn fn);
LUD3_API void xml_set_endElement(xml_parser *p, xml_end_element_fn fn);
// Text between two markup boundaries, joined, when it holds a byte that is not white space.
LUD3_API void xml_set_characters(xml_parser *p, xml_characters_fn fn);
// Kept for callers; comments are not reported (the parser's options are fixed).
LUD3_API void xml_set_comment(xml_parser *p, xml_comment_fn fn);
LUD3_API void xml_set_xmlDecl(xml_parser *p, xml_decl_fn fn);
// Parses one document: 1 when well formed, else the first error (XML_ERR_*).
LUD3_API int xml_parse(xml_parser *p, void *user);
// Depth of the current element (the root is 1 in its own handlers), and its path ("/" outside
// the root, "/response/services" inside).
LUD3_API int xml_get_level(const xml_parser *p);
LUD3_API const char *xml_get_path(const xml_parser *p);

LUD3_API int xml_attr_length(const xml_attr *attrs);
// Exact, case-sensitive match; the first one. NULL or -1 when absent.
LUD3_API const char *xml_attr_getvalue_byname(const xml_attr *attrs, const char *name);
LUD3_API const char *xml_attr_getvalue_byindex(const xml_attr *attrs, int index);
LUD3_API const char *xml_attr_getname_byindex(const xml_attr *attrs, int index);
LUD3_API int xml_attr_getindex_byname(const xml_attr *attrs, const char *name);

}  // extern "C"
