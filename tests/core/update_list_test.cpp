// The formats of the update signature, read without the platform: the public
// key (PEM, P-256 only) and the DER signature (strict, as signing tools write it).
#include <gtest/gtest.h>

#include <string>

#include "core/update_list.h"
#include "support/hex.h"

namespace korvane {
namespace {

using test::FromHex;

TEST(UpdateKey, OnlyAP256PublicKeyInPemGivesItsPoint) {
  std::string point;
  ASSERT_TRUE(ParseP256PublicKey(UpdatePublicKeyPem(), point));
  EXPECT_EQ(point.size(), 65u);
  EXPECT_EQ(point[0], '\x04');
  // Text around the block is no part of it.
  const std::string pem = "the maker's key\n-----BEGIN PUBLIC KEY-----\n"
                          "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEiuPDRX6J+xhOuyWIDBGTuR9etIWP\n"
                          "sBjhNsf+wfQQW4jzq6oX0YU8pG6Lzg1+MIgVG2rlaXbFTpH8CriL5XIfzQ==\n"
                          "-----END PUBLIC KEY-----\nend\n";
  ASSERT_TRUE(ParseP256PublicKey(pem, point));
  EXPECT_EQ(static_cast<unsigned char>(point[1]), 0x8a);
  EXPECT_EQ(static_cast<unsigned char>(point[64]), 0xcd);

  const char* others[] = {
      // P-384, the other curve secp256k1, RSA: not our key's kind.
      "-----BEGIN PUBLIC KEY-----\nMHYwEAYHKoZIzj0CAQYFK4EEACIDYgAEJWx2C62MYxx5xB0X2o0h6h6l2YH8SQHh\n"
      "CF8LFcuvJA7ttlts7ZfPzGJ68faB18RGQPgketTTXZ2736Ut1DRCilpr+3uqrByq\n"
      "VUjBI7oh/U3WEu5PoszohQ59l35iDiJ4\n-----END PUBLIC KEY-----\n",
      "-----BEGIN PUBLIC KEY-----\nMFYwEAYHKoZIzj0CAQYFK4EEAAoDQgAE2yAVJ8YVsH1Kdrxhc2aj+/ixAyTOFejI\n"
      "XwToBOgAGmZKyezNoemoOyvJuuM4RWC0qUF4E37sycV7q/NPrm8Wjg==\n-----END PUBLIC KEY-----\n",
      "-----BEGIN PUBLIC KEY-----\nMIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDPCqC0XPle7qZLr4ZhfdStPnxr\n"
      "a/HiLlddlcmcW6StaVPmwbY0cx1yeMOzJRghuqq0FgJ444x4mQFTkE1QCubMYJcf\n"
      "af9tIuFMUJK/0iClAyD9Fra8o+shHV0/dXPewvNWABCwKwDNcdtKKKqy2AJ5LA73\n"
      "m1jpNMmKrOIzToXdxwIDAQAB\n-----END PUBLIC KEY-----\n",
      // Cut short, a stray character, no end line, nothing.
      "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEiuPDRX6J+xhOuyWIDBGTuR9etIWP\n"
      "-----END PUBLIC KEY-----\n",
      "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEiuPDRX6J+xhOuyWIDBGTuR9etIWP\n"
      "sBjhNsf+wfQQW4jzq6oX0YU8pG6Lzg1+MIgVG2rlaXbFTpH8CriL5XIfz!==\n-----END PUBLIC KEY-----\n",
      "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEiuPDRX6J+xhOuyWIDBGTuR9etIWP\n",
      "",
  };
  for (const char* other : others) EXPECT_FALSE(ParseP256PublicKey(other, point)) << other;
}

TEST(UpdateSignature, StrictDerGivesRAndSOf32BytesEach) {
  std::string rs;
  // r with its leading zero (high bit set), s of 32 bytes.
  ASSERT_TRUE(ParseEcdsaSignature(
      FromHex("30450221009fe12cc03da9460465f9030ba249de2466de9b7637da93b0c2177690509b1dba0220433d7a"
              "941fb51bb09daca7f8b32221e698a3abaa89a4bc02130ceb419d0ebd03"),
      rs));
  EXPECT_EQ(rs, FromHex("9fe12cc03da9460465f9030ba249de2466de9b7637da93b0c2177690509b1dba433d7a941fb"
                        "51bb09daca7f8b32221e698a3abaa89a4bc02130ceb419d0ebd03"));
  // A short r is padded on the left.
  ASSERT_TRUE(ParseEcdsaSignature(
      FromHex("3043021f3397bba701e779dcd90a337d275f609e9cc64a5249bcef21d0534733646f9402203dab7595"
              "4d35e66f2526450504456339d0d6339310126c7565c3b8f533d63cbb"),
      rs));
  EXPECT_EQ(rs.substr(0, 2), FromHex("0033"));
  EXPECT_EQ(rs.size(), 64u);

  const std::string r32 = "0220" + std::string(62, '1') + "22";
  const std::string s32 = "0220" + std::string(64, '2');
  ASSERT_TRUE(ParseEcdsaSignature(FromHex("3044" + r32 + s32), rs));
  for (const std::string& bad : {
           "3045" + r32 + s32 + "00",                                    // a byte after it
           "3043" + r32 + s32,                                           // length that lies
           "3144" + r32 + s32,                                           // not a SEQUENCE
           "3045" + ("022100" + std::string(62, '1') + "22") + s32,      // zero not needed
           "3044" + ("0220" + std::string(62, '9') + "22") + s32,        // negative
           "3046" + ("0222" + std::string(68, '1')) + s32,               // r past 32 bytes
           "3025" + std::string("020100") + s32,                         // r is zero
           "3024" + s32.substr(0, 4) + std::string(64, '2'),             // s missing
           std::string("3000"), std::string(),
       })
    EXPECT_FALSE(ParseEcdsaSignature(FromHex(bad), rs)) << bad;
}

}  // namespace
}  // namespace korvane
