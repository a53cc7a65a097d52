// The message cipher: MD5 and RC4 against their published vectors, the vector shared with the
// online service double, key ids, and where the key material comes from.
#include "lud3lib/crypt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/tools/onlinesim/onlinesim_runner.h"

namespace {

std::string hex(const uint8_t *p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) s += d[p[i] >> 4], s += d[p[i] & 15];
  return s;
}

std::string read_text(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::map<std::string, std::string> shared_vector() {
  std::map<std::string, std::string> v;
  std::istringstream in(read_text(onlinesim_runner::fixture_vector_file()));
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return v;
}

void use_fixture_key() {
  uint8_t key[LUDCRYPT_KEY_BYTES];
  ASSERT_EQ(ludcrypt_parse_key(read_text(onlinesim_runner::fixture_key_file()).c_str(), key), 0);
  ludcrypt_set_key(key);
}

TEST(Md5, PublishedTestSuite) {
  const struct {
    const char *in, *digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto &c : cases) {
    uint8_t d[16];
    lud_md5(c.in, std::strlen(c.in), d);
    EXPECT_EQ(hex(d, 16), c.digest) << "input \"" << c.in << "\"";
  }
}

TEST(Rc4, PublishedVectors) {
  const struct {
    std::string key, plain, cipher;
  } cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
  };
  for (const auto &c : cases) {
    lud_rc4 rc;
    lud_rc4_setup(&rc, reinterpret_cast<const uint8_t *>(c.key.data()), int(c.key.size()));
    std::string buf = c.plain;
    lud_rc4_crypt(&rc, buf.data(), buf.data(), int(buf.size()));  // in place
    EXPECT_EQ(hex(reinterpret_cast<const uint8_t *>(buf.data()), buf.size()), c.cipher) << c.key;
  }
  // A 40-bit key's keystream at offsets 0 and 16, drawn in two pieces.
  const uint8_t key[] = {1, 2, 3, 4, 5};
  lud_rc4 rc;
  lud_rc4_setup(&rc, key, 5);
  uint8_t zero[32] = {}, out[32];
  lud_rc4_crypt(&rc, zero, out, 7);
  lud_rc4_crypt(&rc, zero + 7, out + 7, 25);
  EXPECT_EQ(hex(out, 32), "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919");
}

TEST(Ludcrypt, ReproducesTheVectorSharedWithTheService) {
  use_fixture_key();
  auto v = shared_vector();
  ASSERT_EQ(v["key_id"], "12345678-9abc");
  ASSERT_EQ(v["plain"].size(), 93u);

  // The session key: MD5 of the key id's six bytes and the key material.
  uint8_t material[6 + LUDCRYPT_KEY_BYTES] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
  uint8_t key[LUDCRYPT_KEY_BYTES];
  ASSERT_EQ(ludcrypt_parse_key(read_text(onlinesim_runner::fixture_key_file()).c_str(), key), 0);
  std::memcpy(material + 6, key, sizeof key);
  uint8_t digest[16];
  lud_md5(material, sizeof material, digest);
  EXPECT_EQ(hex(digest, 16), v["session_key"]);

  lud_rc4 rc;
  ASSERT_EQ(ludcrypt_key(&rc, "12345678-9abc"), 0);
  uint8_t zero[16] = {}, ks[16];
  lud_rc4_crypt(&rc, zero, ks, 16);
  EXPECT_EQ(hex(ks, 16), v["keystream16"]);

  // Through the registered operations, as the RPC layer drives them; upper-case digits key alike.
  void *cctx = ludcrypt_ops.new_context();
  ASSERT_NE(cctx, nullptr);
  ASSERT_EQ(ludcrypt_ops.set_key_id(cctx, "12345678-9ABC"), 0);
  std::string buf = v["plain"];
  ludcrypt_ops.crypt(cctx, buf.data(), buf.data(), int(buf.size()), 0);
  EXPECT_EQ(hex(reinterpret_cast<const uint8_t *>(buf.data()), buf.size()), v["cipher"]);
  ludcrypt_ops.free_context(cctx);
}

TEST(Ludcrypt, KeyIdsAreMadeFreshAndMalformedOnesRefused) {
  use_fixture_key();
  void *a = ludcrypt_ops.new_context();
  void *b = ludcrypt_ops.new_context();
  char id[32];
  ASSERT_EQ(ludcrypt_ops.make_key_id(a, id, int(sizeof id)), 13);
  ASSERT_EQ(std::strlen(id), 13u);
  EXPECT_EQ(id[8], '-');
  for (int i = 0; i < 13; i++)
    if (i != 8) {
      EXPECT_TRUE(std::strchr("0123456789abcdef", id[i])) << id;
    }
  // The same key id gives the same keystream.
  ASSERT_EQ(ludcrypt_ops.set_key_id(b, id), 0);
  uint8_t z[8] = {}, ka[8], kb[8];
  ludcrypt_ops.crypt(a, z, ka, 8, 0);
  ludcrypt_ops.crypt(b, z, kb, 8, 1);
  EXPECT_EQ(hex(ka, 8), hex(kb, 8));
  // Too little room: the length is still told, nothing keyed from a cut text.
  char small[5];
  EXPECT_EQ(ludcrypt_ops.make_key_id(a, small, int(sizeof small)), 13);

  // A refused key id leaves the context where it was: its keystream goes on unchanged.
  uint8_t z16[16] = {}, kb16[16];
  ASSERT_EQ(ludcrypt_ops.set_key_id(b, id), 0);
  ludcrypt_ops.crypt(b, z16, kb16, 16, 1);
  for (const char *bad : {"1234567-9abc", "12345678-9abcd", "12345678-9ab", "1234567g-9abc",
                          "123456789abc", "12345678_9abc", "", " 2345678-9abc"}) {
    ASSERT_EQ(ludcrypt_ops.set_key_id(a, id), 0);
    ludcrypt_ops.crypt(a, z, ka, 8, 1);
    EXPECT_EQ(ludcrypt_ops.set_key_id(a, bad), -1) << bad;
    ludcrypt_ops.crypt(a, z, ka, 8, 1);
    EXPECT_EQ(hex(ka, 8), hex(kb16 + 8, 8)) << bad;
  }
  ludcrypt_ops.free_context(a);
  ludcrypt_ops.free_context(b);
}

TEST(Ludcrypt, KeyMaterialComesFromTheSettings) {
  const std::string text = read_text(onlinesim_runner::fixture_key_file());
  uint8_t key[LUDCRYPT_KEY_BYTES];
  EXPECT_EQ(ludcrypt_parse_key(text.c_str(), key), 0);
  EXPECT_EQ(ludcrypt_parse_key(text.substr(0, 51).c_str(), key), -1);
  EXPECT_EQ(ludcrypt_parse_key((text + "00").c_str(), key), -1);
  EXPECT_EQ(ludcrypt_parse_key(("zz" + text.substr(2)).c_str(), key), -1);

  lud_rc4 rc;
  ludcrypt_set_key(nullptr);
  unsetenv("HB_LUDNET_KEY");
  unsetenv("HB_LUDNET_KEY_FILE");
  EXPECT_EQ(ludcrypt_load_key(), -1);
  EXPECT_EQ(ludcrypt_key(&rc, "12345678-9abc"), -1);  // no material: nothing keys
  EXPECT_EQ(ludcrypt_ops.new_context(), nullptr);

  setenv("HB_LUDNET_KEY_FILE", onlinesim_runner::fixture_key_file().c_str(), 1);
  EXPECT_EQ(ludcrypt_load_key(), 0);
  EXPECT_EQ(ludcrypt_key(&rc, "12345678-9abc"), 0);
  setenv("HB_LUDNET_KEY_FILE", "no/such/file.hex", 1);
  EXPECT_EQ(ludcrypt_load_key(), -1);
  setenv("HB_LUDNET_KEY", text.c_str(), 1);  // the text itself wins over the file
  EXPECT_EQ(ludcrypt_load_key(), 0);
  setenv("HB_LUDNET_KEY", "0123", 1);
  EXPECT_EQ(ludcrypt_load_key(), -1);
  unsetenv("HB_LUDNET_KEY");
  unsetenv("HB_LUDNET_KEY_FILE");
}

}  // namespace
