// Signatures checked by the platform's cryptography: published P-256 / SHA-256
// vectors against the raw check, and lists signed with the test key (whose
// private half lies in tests/keys) against the check the update makes.
#include <gtest/gtest.h>

#include <string>

#include "core/sha256.h"
#include "core/update_list.h"
#include "support/hex.h"
#include "platform/win32/win32_system.h"

namespace korvane {
namespace {

using test::FromHex;

std::string Digest(std::string_view message) {
  Sha256 hash;
  hash.Update(message);
  const auto digest = hash.Finish();
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

std::string Bytes1024() {
  std::string bytes;
  for (int i = 0; i < 1024; ++i) bytes += static_cast<char>(i & 0xFF);
  return bytes;
}

TEST(UpdateSignatureWin32, PublishedVectorsVerifyAndAnyChangeFails) {
  // The deterministic P-256 / SHA-256 examples of RFC 6979 (A.2.5).
  const std::string point = FromHex(
      "0460FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
      "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299");
  const std::string sample = FromHex(
      "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716"
      "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8");
  const std::string test = FromHex(
      "F1ABB023518351CD71D881567B1EA663ED3EFCF6C5132B354F28D3B0B7D38367"
      "019F4113742A2B14BD25926B49C649155F267E60D3814B4C0CC84250E46F0083");
  Win32System system;
  EXPECT_TRUE(system.VerifyEcdsaP256(point, Digest("sample"), sample));
  EXPECT_TRUE(system.VerifyEcdsaP256(point, Digest("test"), test));
  EXPECT_FALSE(system.VerifyEcdsaP256(point, Digest("test"), sample));
  EXPECT_FALSE(system.VerifyEcdsaP256(point, Digest("samplf"), sample));
  std::string flipped = sample;
  flipped[63] = static_cast<char>(flipped[63] ^ 1);
  EXPECT_FALSE(system.VerifyEcdsaP256(point, Digest("sample"), flipped));
  std::string otherPoint = point;
  otherPoint[64] = static_cast<char>(otherPoint[64] ^ 1);  // no longer on the curve
  EXPECT_FALSE(system.VerifyEcdsaP256(otherPoint, Digest("sample"), sample));
  EXPECT_FALSE(system.VerifyEcdsaP256(point.substr(1), Digest("sample"), sample));
  EXPECT_FALSE(system.VerifyEcdsaP256(point, Digest("sample"), sample.substr(1)));
}

TEST(UpdateSignatureWin32, ListsSignedWithTheTestKeyPassTheUpdatesCheck) {
  // Made with: openssl dgst -sha256 -sign tests/keys/update-test-key.pem
  const struct {
    std::string list;
    const char* der;
  } vectors[] = {
      {std::string("", 0),
       "30450221009fe12cc03da9460465f9030ba249de2466de9b7637da93b0c2177690509b1dba0220433d7a941fb51b"
       "b09daca7f8b32221e698a3abaa89a4bc02130ceb419d0ebd03"},
      {std::string("STOP.AVB,sha256=e01347cf231689c00971530a17731ae299df785eebe3ca924178b82a4d0ba513,67"
                   "\r\n"),
       "304502202350978e0ce93d93668af568996515f04afecb2ab0f51b73cc1b69d1a1d94acf022100fff8c1c84ee5cd6a"
       "fe6e5ed094709ca4699beec221e761c88aa2764d300d4720"},
      {Bytes1024(),
       "304502202539683cc1641213e9ce3d2489348cfdc4bad9bdd5e8c67be178665044bcb2f002210089d5fbc0e4e8fc"
       "acf9d37a824f524e9447a07120620bbf290a9e2ea43b6f0b62"},
      {"vector 0",
       "3045022100a4b6feccab1aaaea5e51fa62667fe16212f994fb8146706f7fc63ef308f749af0220129962eac032b1"
       "955572362a21a5fa15a58e57b3fb3822e8c8b8e80c45cda8fe"},
      {"vector 500",  // r of 31 bytes
       "3043021f3397bba701e779dcd90a337d275f609e9cc64a5249bcef21d0534733646f9402203dab75954d35e66f25"
       "26450504456339d0d6339310126c7565c3b8f533d63cbb"},
  };
  Win32System system;
  for (const auto& vector : vectors) {
    const std::string der = FromHex(vector.der);
    EXPECT_TRUE(UpdateListSigned(system, vector.list, der)) << vector.der;
    EXPECT_FALSE(UpdateListSigned(system, vector.list + "\n", der)) << vector.der;
  }
  // The same list signed by a key that is not ours.
  EXPECT_FALSE(UpdateListSigned(
      system, "vector 0",
      FromHex("3045022050972abba6abed85e7f14905b19a0bbec948196e1dc892532d668e5020b3d72d022100b2e6d0"
              "266c20dd9e7177e849ee936ec7c8526716a09136f8629b404fcc23bcf6")));
}

}  // namespace
}  // namespace korvane
