// Test helper: runs the parser over a document and records its events as one trace string.
#pragma once
#include <string>

struct xml_trace_options {
  const char *encoding = nullptr;  // passed to xml_set_encoding when set
  int read_size = 1024;
  int path_size = 256;
  int attr_size = 256;
  int chunk = 1 << 30;  // bytes the read routine hands out per call
};

// Events: "SD" start document, "D(version,encoding)" declaration, "S(name@depth a=v ...)" start
// element, "T(text)" characters, "E(name@depth)" end element, "ED" end document; then "=" and
// the result of xml_parse. Events are separated by spaces.
std::string xml_trace(const std::string &doc, const xml_trace_options &opt = {});
