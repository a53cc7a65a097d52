// slide: encodes and decodes Slide streams and prints CRC-16/X-25 of files, over netpatch_lib.
//   slide encode <in> <out> [--offset N]   stream written at offset N of out (zeros before)
//   slide decode <in> <out> [--offset N]   stream read from offset N of in
//   slide crc <file>...                    CRC of each file, decimal and hex
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netpatch/crc16.h"
#include "netpatch/slide.h"

namespace {

int usage() {
  std::fputs("usage: slide encode|decode <in> <out> [--offset N]\n"
             "       slide crc <file>...\n",
             stderr);
  return 2;
}

bool parse_offset(int argc, char **argv, int from, long *offset) {
  *offset = 0;
  for (int i = from; i < argc; i += 2) {
    if (std::strcmp(argv[i], "--offset") != 0 || i + 1 >= argc) return false;
    char *end = nullptr;
    long v = std::strtol(argv[i + 1], &end, 0);
    if (!end || *end || v < 0) return false;
    *offset = v;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if (cmd == "crc") {
    if (argc < 3) return usage();
    int rc = 0;
    for (int i = 2; i < argc; i++) {
      int crc = netpatch_crc16_calc_file(argv[i]);
      if (crc < 0) {
        std::fprintf(stderr, "slide: %s: cannot read\n", argv[i]);
        rc = 1;
        continue;
      }
      std::printf("%d 0x%04X %s\n", crc, crc, argv[i]);
    }
    return rc;
  }
  if ((cmd != "encode" && cmd != "decode") || argc < 4) return usage();
  long offset = 0;
  if (!parse_offset(argc, argv, 4, &offset)) return usage();
  const char *in = argv[2], *out = argv[3];
  int rc = cmd == "encode" ? Slide_encode_from_file_to_file_offset(out, offset, in)
                           : Slide_decode_from_file_to_file_offset(out, offset, in);
  if (rc < 0) {
    std::fprintf(stderr, "\nslide: %s %s failed with %d\n", cmd.c_str(), in, rc);
    return 1;
  }
  std::printf("%s: %d bytes\n", out, rc);
  return 0;
}
