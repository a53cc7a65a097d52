// Slide codec: hand-made streams, the encoder's shapes, round trips and the file functions.
#include "netpatch/slide.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

bytes encode(const bytes &in) {
  bytes out(in.size() * 9 / 8 + 64);
  size_t n = 0;
  EXPECT_EQ(slide_encode_block(out.data(), out.size(), in.data(), in.size(), &n), 1);
  out.resize(n);
  return out;
}

bytes decode(const bytes &lz, size_t cap) {
  bytes out(cap);
  size_t n = 0;
  EXPECT_EQ(slide_decode_block(out.data(), out.size(), lz.data(), lz.size(), &n), 1);
  out.resize(n);
  return out;
}

bytes stream(const bytes &in) {
  bytes lz = encode(in);
  bytes s(8);
  auto put = [&](int at, uint32_t v) {
    for (int k = 0; k < 4; k++) s[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
  };
  put(0, static_cast<uint32_t>(in.size()));
  put(4, static_cast<uint32_t>(lz.size()));
  s.insert(s.end(), lz.begin(), lz.end());
  return s;
}

void write_file(const std::string &path, const bytes &b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

bytes read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The generated corpus: text, binary structures, random, zeros, runs and repeats.
bytes corpus_item(int kind, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  bytes b(n);
  static const char *words[] = {"stage ", "enemy ", "model ", "texture ", "motion\n", "0x1F, ", "camera "};
  size_t i = 0;
  switch (kind) {
    case 0:  // text
      while (i < n) {
        const char *w = words[rng() % 7];
        for (; *w && i < n; w++) b[i++] = static_cast<uint8_t>(*w);
      }
      break;
    case 1:  // records of floats and small integers
      for (; i < n; i++) b[i] = (i % 16 < 8) ? static_cast<uint8_t>(rng() % 4) : static_cast<uint8_t>(i / 16);
      break;
    case 2:  // random
      for (auto &x : b) x = static_cast<uint8_t>(rng());
      break;
    case 3:  // zeros
      break;
    case 4:  // runs of one byte
      while (i < n) {
        uint8_t v = static_cast<uint8_t>(rng());
        for (size_t k = rng() % 300; k > 0 && i < n; k--) b[i++] = v;
      }
      break;
    default:  // random blocks repeated with small changes, near and far in the window
      for (; i < n; i++) b[i] = (i < 4000 || rng() % 64 == 0) ? static_cast<uint8_t>(rng()) : b[i - ((i / 512) % 2 ? 4000 : 300)];
      break;
  }
  return b;
}

TEST(SlideDecode, HandMadeStreamsFollowTheRingRules) {
  struct decode_case {
    const char *what;
    bytes lz;
    bytes out;
  };
  const decode_case cases[] = {
      {"literals under one flag byte", {0x07, 'a', 'b', 'c'}, {'a', 'b', 'c'}},
      {"a flag byte announcing more than follows", {0xFF, 'x'}, {'x'}},
      {"a match into the initial zero ring", {0x00, 0x00, 0x02}, {0, 0, 0, 0, 0}},
      // 'a' lands at ring 4078 (0xFEE); the match at 0xFEE with length 4 overlaps its own output.
      {"an overlapping match", {0x01, 'a', 0xEE, 0xF1}, {'a', 'a', 'a', 'a', 'a'}},
      {"a match at the write position copies the byte 4096 back (here zero)", {0x01, 'q', 0xEF, 0xF0},
       {'q', 0, 0, 0}},
      {"input ending inside a match's two bytes", {0x01, 'z', 0xEE}, {'z'}},
      {"a second flag byte after eight items", {0xFF, '1', '2', '3', '4', '5', '6', '7', '8', 0x01, '9'},
       {'1', '2', '3', '4', '5', '6', '7', '8', '9'}},
  };
  for (const auto &c : cases) EXPECT_EQ(decode(c.lz, 64), c.out) << c.what;
}

TEST(SlideDecode, OutputPastTheCapacityFails) {
  bytes lz = {0x01, 'a', 0xEE, 0xFF};  // 1 + 18 bytes
  bytes out(19);
  size_t n = 0;
  EXPECT_EQ(slide_decode_block(out.data(), 19, lz.data(), lz.size(), &n), 1);
  EXPECT_EQ(slide_decode_block(out.data(), 18, lz.data(), lz.size(), &n), -1);
  EXPECT_EQ(n, 18u);
  EXPECT_EQ(slide_decode_block(out.data(), 0, lz.data(), lz.size(), &n), -1);
  EXPECT_EQ(slide_decode_block(nullptr, 0, nullptr, 0, &n), 1);
  EXPECT_EQ(n, 0u);
}

TEST(SlideEncode, ShortDistinctInputIsOneGroupOfLiterals) {
  bytes in = {'H', 'a', 'l', 'b', 'e'};
  EXPECT_EQ(encode(in), (bytes{0x1F, 'H', 'a', 'l', 'b', 'e'}));
}

TEST(SlideEncode, ShortRepetitiveInputUsesMatchesEvenUnder18Bytes) {
  // Ten zeros match the zero-filled ring at once: one match item, no literal.
  bytes zeros(10, 0);
  bytes lz = encode(zeros);
  ASSERT_EQ(lz.size(), 3u);
  EXPECT_EQ(lz[0], 0x00);
  EXPECT_EQ(lz[2] & 0x0F, 10 - 3);
  EXPECT_EQ(decode(lz, 64), zeros);
  // "abababab...": two literals, then one overlapping match.
  bytes ab;
  for (int i = 0; i < 16; i++) ab.push_back(i % 2 ? 'b' : 'a');
  lz = encode(ab);
  EXPECT_EQ(lz, (bytes{0x03, 'a', 'b', 0xEE, 0xF0 | (14 - 3)}));
  EXPECT_EQ(decode(lz, 64), ab);
}

TEST(SlideEncode, HundredEqualBytesAreOneLiteralThenOverlapping18ByteMatches) {
  bytes in(100, 'A');
  bytes lz = encode(in);
  // 1 + 5 x 18 + 9: a flag with only bit 0 set, the literal, then six matches, each reaching
  // one byte back, so that it copies the bytes it is producing (the last one excepted).
  ASSERT_EQ(lz.size(), 14u);
  EXPECT_EQ(lz[0], 0x01);
  EXPECT_EQ(lz[1], 'A');
  size_t produced = 1;
  for (int k = 0; k < 6; k++) {
    unsigned p = lz[2 + 2 * k] | (lz[3 + 2 * k] & 0xF0) << 4;
    unsigned len = (lz[3 + 2 * k] & 0x0F) + 3;
    EXPECT_EQ(len, k < 5 ? 18u : 9u) << k;
    unsigned r = (4078 + produced) & 4095;
    // The last match is found after the input ran out, among the shorter look-ahead strings.
    EXPECT_EQ(((r - p - 1) & 4095) + 1, k < 5 ? 1u : 9u) << k;
    produced += len;
  }
  EXPECT_EQ(decode(lz, 100), in);
}

TEST(SlideEncode, EmptyInputAndShortCapacityFail) {
  size_t n = 0;
  uint8_t out[64];
  EXPECT_EQ(slide_encode_block(out, sizeof out, nullptr, 0, &n), -1);
  bytes in = corpus_item(2, 40, 1);
  EXPECT_EQ(slide_encode_block(out, 44, in.data(), in.size(), &n), -1);
  EXPECT_EQ(slide_encode_block(out, 45, in.data(), in.size(), &n), 1);  // 5 groups x 9 bytes
  EXPECT_EQ(n, 45u);
}

TEST(SlideRoundTrip, GeneratedCorpusComesBackByteForByteAndEncodesTheSameTwice) {
  const size_t sizes[] = {1, 2, 17, 18, 19, 100, 1000, 4095, 4096, 4097, 4114, 20000, 70000};
  for (int kind = 0; kind < 6; kind++) {
    for (size_t n : sizes) {
      bytes in = corpus_item(kind, n, static_cast<uint32_t>(kind * 1000 + n));
      bytes lz = encode(in);
      EXPECT_EQ(decode(lz, n), in) << "kind " << kind << " size " << n;
      EXPECT_EQ(encode(in), lz) << "kind " << kind << " size " << n;
      if ((kind == 0 || kind == 3 || kind == 4) && n >= 1000) {
        EXPECT_LT(lz.size(), n / 2) << "kind " << kind << " size " << n;
      }
    }
  }
}

TEST(SlideMem, FourCallDecodeOfAStreamWithItsHeader) {
  bytes in = corpus_item(0, 9000, 5);
  bytes s = stream(in);
  uint32_t second = 0, first = 0;
  slide_mem_reset();
  slide_mem_read_header(s.data(), &second, &first);
  uint32_t decoded = __builtin_bswap32(first), compressed = __builtin_bswap32(second);
  EXPECT_EQ(decoded, in.size());
  EXPECT_EQ(compressed, s.size() - 8);
  ASSERT_TRUE(slide_decoded_size_ok(decoded, compressed));
  bytes out(decoded);
  slide_mem_set_sizes(decoded, compressed);
  EXPECT_EQ(slide_mem_decode(out.data(), s.data() + 8), 1);
  EXPECT_EQ(out, in);
  slide_mem_reset();
  slide_mem_set_sizes(decoded - 1, compressed);
  EXPECT_EQ(slide_mem_decode(out.data(), s.data() + 8), -1);
}

TEST(SlideMem, ThreadsDecodingAtOnceKeepTheirOwnState) {
  std::vector<bytes> inputs;
  std::vector<bytes> streams;
  for (int t = 0; t < 4; t++) {
    inputs.push_back(corpus_item(t % 2 ? 5 : 0, 30000 + 1000 * t, 100 + t));
    streams.push_back(stream(inputs.back()));
  }
  std::vector<int> ok(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      const bytes &s = streams[t];
      bytes out(inputs[t].size());
      int good = 1;
      for (int round = 0; round < 20; round++) {
        slide_mem_reset();
        uint32_t second, first;
        slide_mem_read_header(s.data(), &second, &first);
        slide_mem_set_sizes(__builtin_bswap32(first), __builtin_bswap32(second));
        std::this_thread::yield();
        good &= slide_mem_decode(out.data(), s.data() + 8) == 1 && out == inputs[t];
      }
      ok[t] = good;
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(ok, std::vector<int>(4, 1));
}

TEST(SlideMem, DecodedSizeMustBePossibleForTheCompressedSize) {
  EXPECT_TRUE(slide_decoded_size_ok(0, 0));
  EXPECT_TRUE(slide_decoded_size_ok(18, 0));
  EXPECT_TRUE(slide_decoded_size_ok(9 * 100 + 18, 100));
  EXPECT_FALSE(slide_decoded_size_ok(9 * 100 + 19, 100));
  EXPECT_FALSE(slide_decoded_size_ok(0xFFFFFFFFu, 0xFFFFFFFFu));
  EXPECT_FALSE(slide_decoded_size_ok(SLIDE_MAX_DECODED + 1u, 0x7FFFFFFFu));
  // The bound holds for the densest stream: every item a match of 18.
  bytes lz;
  for (int g = 0; g < 100; g++) {
    lz.push_back(0);
    for (int k = 0; k < 8; k++) {
      lz.push_back(0);
      lz.push_back(0x0F);
    }
  }
  bytes out(20000);
  size_t n = 0;
  EXPECT_EQ(slide_decode_block(out.data(), out.size(), lz.data(), lz.size(), &n), 1);
  EXPECT_TRUE(slide_decoded_size_ok(static_cast<uint32_t>(n), static_cast<uint32_t>(lz.size())));
}

class SlideFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::string("slide_files_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  std::string p(const char *name) const { return dir + "/" + name; }
  std::string dir;
};

TEST_F(SlideFiles, EncodeAtAnOffsetAndDecodeBackLargeFiles) {
  bytes in;
  for (int kind = 0; kind < 6; kind++) {
    if (kind == 2) continue;  // random data does not fit in size + 100
    bytes part = corpus_item(kind, 1 << 20, 9 + kind);
    in.insert(in.end(), part.begin(), part.end());
  }
  write_file(p("src.bin"), in);
  int size = Slide_encode_from_file_to_file_offset(p("pkg.bin").c_str(), 8, p("src.bin").c_str());
  ASSERT_GT(size, 8);
  bytes pkg = read_file(p("pkg.bin"));
  ASSERT_EQ(pkg.size(), static_cast<size_t>(size) + 8);
  EXPECT_EQ(bytes(pkg.begin(), pkg.begin() + 8), bytes(8, 0));
  EXPECT_EQ(pkg[8], static_cast<uint8_t>(in.size() >> 24));
  EXPECT_EQ(pkg[11], static_cast<uint8_t>(in.size()));
  EXPECT_EQ(Slide_decode_from_file_to_file_offset(p("out.bin").c_str(), 8, p("pkg.bin").c_str()),
            static_cast<int>(in.size()));
  EXPECT_EQ(read_file(p("out.bin")), in);

  EXPECT_EQ(Slide_encode_from_file_to_file(p("plain.sld").c_str(), p("src.bin").c_str()), size);
  EXPECT_EQ(Slide_decode_from_file_to_file(p("plain.out").c_str(), p("plain.sld").c_str()), 1);
  EXPECT_EQ(read_file(p("plain.out")), in);
}

TEST_F(SlideFiles, PackageEntryIgnoresItsOwnFirstEightBytes) {
  bytes in = corpus_item(0, 5000, 2);
  bytes entry = {0xDE, 0xAD, 0xBE, 0xEF, 0x12, 0x34, 0x56, 0x78};
  bytes s = stream(in);
  entry.insert(entry.end(), s.begin(), s.end());
  write_file(p("entry.bin"), entry);
  EXPECT_EQ(Slide_decode_from_file_to_file_offset(p("out.bin").c_str(), 8, p("entry.bin").c_str()), 5000);
  EXPECT_EQ(read_file(p("out.bin")), in);
}

TEST_F(SlideFiles, DamagedStreamsAreRefusedAndWriteNothing) {
  bytes in = corpus_item(0, 3000, 4);
  bytes good = stream(in);
  auto with_header = [&](uint32_t decoded, uint32_t compressed, size_t keep) {
    bytes s = good;
    for (int k = 0; k < 4; k++) {
      s[k] = static_cast<uint8_t>(decoded >> (24 - 8 * k));
      s[4 + k] = static_cast<uint8_t>(compressed >> (24 - 8 * k));
    }
    s.resize(keep);
    return s;
  };
  uint32_t c = static_cast<uint32_t>(good.size() - 8);
  struct damage_case {
    const char *what;
    bytes file;
    int code;
  };
  const damage_case cases[] = {
      {"decoded size smaller than the output", with_header(2999, c, good.size()), -102},
      {"decoded size larger than the output", with_header(3001, c, good.size()), -102},
      {"compressed size past the end of the file", with_header(3000, c + 1, good.size()), -203},
      {"truncated stream", with_header(3000, c, good.size() - 1), -203},
      {"shorter than the header", bytes(good.begin(), good.begin() + 7), -203},
      {"absurd decoded size", with_header(0xFFFFFFF0u, c, good.size()), -206},
      {"decoded size beyond what the data can give", with_header(9 * c + 19, c, good.size()), -206},
  };
  for (const auto &k : cases) {
    std::filesystem::remove(p("out.bin"));
    write_file(p("bad.bin"), k.file);
    EXPECT_EQ(Slide_decode_from_file_to_file_offset(p("out.bin").c_str(), 0, p("bad.bin").c_str()), k.code) << k.what;
    EXPECT_FALSE(std::filesystem::exists(p("out.bin"))) << k.what;
    EXPECT_EQ(Slide_decode_from_file_to_file(p("out.bin").c_str(), p("bad.bin").c_str()), -1) << k.what;
    EXPECT_FALSE(std::filesystem::exists(p("out.bin"))) << k.what;
  }
}

TEST_F(SlideFiles, FileFunctionErrorCodes) {
  write_file(p("src.bin"), corpus_item(0, 100, 1));
  write_file(p("empty.bin"), {});
  write_file(p("random.bin"), corpus_item(2, 65536, 1));
  write_file(p("zero.sld"), bytes(8, 0));
  EXPECT_EQ(Slide_decode_from_file_to_file_offset(p("o").c_str(), 0, p("missing").c_str()), -201);
  EXPECT_EQ(Slide_encode_from_file_to_file_offset(p("o").c_str(), 0, p("missing").c_str()), -201);
  EXPECT_EQ(Slide_decode_from_file_to_file_offset(p("o").c_str(), 101, p("src.bin").c_str()), -203);
  EXPECT_EQ(Slide_decode_from_file_to_file_offset(p("o").c_str(), -1, p("src.bin").c_str()), -203);
  EXPECT_EQ(Slide_encode_from_file_to_file_offset(p("o").c_str(), 0, p("empty.bin").c_str()), -101);
  EXPECT_EQ(Slide_encode_from_file_to_file_offset(p("o").c_str(), 0, p("random.bin").c_str()), -101);
  EXPECT_EQ(Slide_encode_from_file_to_file_offset((dir + "/no/dir/o").c_str(), 0, p("src.bin").c_str()), -202);
  EXPECT_EQ(Slide_decode_from_file_to_file_offset((dir + "/no/dir/o").c_str(), 0, p("zero.sld").c_str()), -202);
  // A decoded size of 0 cannot be written: the destination is left empty.
  EXPECT_EQ(Slide_decode_from_file_to_file_offset(p("o").c_str(), 0, p("zero.sld").c_str()), -204);
  EXPECT_EQ(Slide_decode_from_file_to_file(p("o").c_str(), p("missing").c_str()), -1);
  EXPECT_EQ(Slide_encode_from_file_to_file(p("o2").c_str(), p("empty.bin").c_str()), -1);
  EXPECT_FALSE(std::filesystem::exists(p("o2")));
}

}  // namespace
