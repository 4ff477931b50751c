// The cleaner page's clip as the build leaves it beside the program: a RIFF AVI
// the system's media device plays (one uncompressed 32-bit video stream with an
// index), the size of the page's panel, and timed for the page, which looks
// every 200 ms and rewinds when it finds frame 37 (so 37 must look like 0).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {
namespace {

constexpr int kWidth = 252, kHeight = 102, kFrames = 40, kLoopEnd = 37;
constexpr std::size_t kFrameBytes = kWidth * 4 * kHeight;

std::uint32_t U32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
         static_cast<std::uint8_t>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

struct Chunk {
  std::string id;
  std::size_t data;  // offset of its data
  std::uint32_t size;
  std::string type;  // a list's type code
};

// The chunks in [begin, end), each inside it.
std::vector<Chunk> Chunks(const std::string& b, std::size_t begin, std::size_t end) {
  std::vector<Chunk> out;
  while (begin + 8 <= end) {
    Chunk c{b.substr(begin, 4), begin + 8, U32(b, begin + 4), {}};
    if (c.data + c.size > end) {
      ADD_FAILURE() << c.id << " at " << begin << " runs past its list";
      break;
    }
    if (c.id == "LIST" || c.id == "RIFF") c.type = b.substr(c.data, 4);
    out.push_back(c);
    begin = c.data + c.size + (c.size & 1);
  }
  return out;
}

const Chunk* Find(const std::vector<Chunk>& chunks, std::string_view id, std::string_view type = {}) {
  for (const Chunk& c : chunks)
    if (c.id == id && c.type == type) return &c;
  return nullptr;
}

std::vector<Chunk> Inside(const std::string& b, const Chunk& list) {
  return Chunks(b, list.data + 4, list.data + list.size);
}

TEST(ClipTest, TheCleanerClipFitsThePanelAndLoopsAtFrame37) {
  std::ifstream in(KORVANE_ANIM_FILE, std::ios::binary);
  ASSERT_TRUE(in) << "no clip at " << KORVANE_ANIM_FILE;
  const std::string b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GE(b.size(), 12u);
  ASSERT_EQ(b.substr(0, 4), "RIFF");
  ASSERT_EQ(b.substr(8, 4), "AVI ");
  ASSERT_EQ(U32(b, 4) + 8u, b.size());

  const auto top = Chunks(b, 12, b.size());
  const Chunk* hdrl = Find(top, "LIST", "hdrl");
  const Chunk* movi = Find(top, "LIST", "movi");
  const Chunk* idx1 = Find(top, "idx1");
  ASSERT_TRUE(hdrl && movi && idx1);

  const auto header = Inside(b, *hdrl);
  const Chunk* avih = Find(header, "avih");
  const Chunk* strl = Find(header, "LIST", "strl");
  ASSERT_TRUE(avih && strl);
  ASSERT_GE(avih->size, 56u);
  EXPECT_GT(U32(b, avih->data), 200000u) << "a frame must outlast the page's 200 ms look";
  EXPECT_TRUE(U32(b, avih->data + 12) & 0x10) << "AVIF_HASINDEX";
  EXPECT_EQ(U32(b, avih->data + 16), static_cast<std::uint32_t>(kFrames));
  EXPECT_EQ(U32(b, avih->data + 24), 1u);  // streams
  EXPECT_EQ(U32(b, avih->data + 32), static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(U32(b, avih->data + 36), static_cast<std::uint32_t>(kHeight));

  const auto stream = Inside(b, *strl);
  const Chunk* strh = Find(stream, "strh");
  const Chunk* strf = Find(stream, "strf");
  ASSERT_TRUE(strh && strf);
  ASSERT_GE(strh->size, 56u);
  ASSERT_GE(strf->size, 40u);
  EXPECT_EQ(b.substr(strh->data, 4), "vids");
  const double secondsPerFrame = double(U32(b, strh->data + 20)) / U32(b, strh->data + 24);
  EXPECT_GT(secondsPerFrame, 0.2);
  EXPECT_EQ(U32(b, strh->data + 32), static_cast<std::uint32_t>(kFrames));  // length
  EXPECT_EQ(U32(b, strf->data + 4), static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(U32(b, strf->data + 8), static_cast<std::uint32_t>(kHeight));  // bottom-up
  EXPECT_EQ(U32(b, strf->data + 12) >> 16, 32u);                           // bits per pixel
  EXPECT_EQ(U32(b, strf->data + 16), 0u);                                  // BI_RGB

  std::vector<std::string_view> frames;
  for (const Chunk& c : Inside(b, *movi)) {
    ASSERT_EQ(c.id, "00db");
    ASSERT_EQ(c.size, kFrameBytes);
    frames.push_back(std::string_view(b).substr(c.data, c.size));
  }
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));

  // The index: one key frame entry per chunk, its offset counted from "movi".
  ASSERT_EQ(idx1->size, 16u * kFrames);
  for (int i = 0; i < kFrames; ++i) {
    const std::size_t entry = idx1->data + 16 * i;
    const std::size_t at = movi->data + U32(b, entry + 8);
    EXPECT_EQ(b.substr(entry, 4), "00db");
    EXPECT_TRUE(U32(b, entry + 4) & 0x10) << "frame " << i << " not a key frame";
    ASSERT_LE(at + 8 + kFrameBytes, b.size());
    EXPECT_EQ(b.substr(at, 4), "00db") << "frame " << i;
    EXPECT_EQ(U32(b, entry + 12), kFrameBytes);
    EXPECT_EQ(std::string_view(b).substr(at + 8, kFrameBytes), frames[i]) << "frame " << i;
  }

  const auto meanDifference = [&](int a, int c) {
    double sum = 0;
    for (std::size_t i = 0; i < kFrameBytes; ++i)
      sum += std::abs(static_cast<std::uint8_t>(frames[a][i]) - static_cast<std::uint8_t>(frames[c][i]));
    return sum / kFrameBytes;
  };
  EXPECT_LT(meanDifference(kLoopEnd, 0), 0.5) << "the loop would jump at its rewind";
  EXPECT_GT(meanDifference(1, 0), 1.0) << "nothing moves";
  EXPECT_GT(meanDifference(kFrames - 1, kLoopEnd), 1.0) << "no ending after the loop";
  // On the window colour: the top left pixel is in the last row stored.
  for (int i = 0; i < kFrames; ++i)
    EXPECT_EQ(frames[i].substr((kHeight - 1) * kWidth * 4, 3), "\xF0\xF0\xF0") << "frame " << i;
}

}  // namespace
}  // namespace korvane
