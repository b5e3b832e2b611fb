#include "host/payload_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A stream that holds the bytes and then ends.
File streamOf(std::string const& bytes) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Writing leaves the position at the end, and C requires repositioning before a stream switches
  // from writing to reading.
  std::rewind(file);
  return File(file);
}

struct PayloadCase {
  char const* name;
  std::string input;
  std::uint32_t announced;
  std::string expected;
};

// Ten bytes more than the kept buffer holds, so reading it takes the path for long payloads.
std::string const kLong(PayloadBuffer::kKeptBytes + 10, 'l');

class PayloadBufferTest : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(PayloadBufferTest, GivesWhatArrivedUpToTheFirstZeroByte) {
  PayloadCase const& c = GetParam();
  PayloadBuffer buffer;
  File input = streamOf(c.input);
  EXPECT_EQ(buffer.read(input.get(), c.announced), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, PayloadBufferTest,
    ::testing::Values(
        PayloadCase{"Whole", "{}", 2, "{}"}, PayloadCase{"Empty", "", 0, ""},
        PayloadCase{"CutAtZeroByte", std::string("ab\0cd", 5), 5, "ab"},
        PayloadCase{"InputEndsEarly", "ab", 5, "ab"},
        PayloadCase{"OnlyWhatWasAnnounced", "abcd", 2, "ab"},
        PayloadCase{"LongerThanTheKeptBuffer", kLong, PayloadBuffer::kKeptBytes + 10, kLong},
        PayloadCase{"LongAnnouncedShortArrived", "ab", PayloadBuffer::kKeptBytes + 1, "ab"},
        PayloadCase{"ArrivedEndsWhereAPieceEnds", kLong + kLong, 3 * PayloadBuffer::kKeptBytes,
                    kLong + kLong}),
    [](auto const& info) { return std::string(info.param.name); });

// The kept buffer still holds the earlier payload's bytes past what the later one brought.
TEST(PayloadBufferReuseTest, LaterShorterPayloadShowsNoneOfTheEarlierOne) {
  PayloadBuffer buffer;
  // Three payloads lie back to back. The last read announces 6 bytes but gets 2, and must give
  // "xy", not "xycdef" with the rest of the first payload.
  File input = streamOf("abcdef" + kLong + "xy");
  EXPECT_EQ(buffer.read(input.get(), 6), "abcdef");
  EXPECT_EQ(buffer.read(input.get(), static_cast<std::uint32_t>(kLong.size())), kLong);
  buffer.releaseLong();
  EXPECT_EQ(buffer.read(input.get(), 6), "xy");
}

long residentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // "VmRSS:" has six characters, so the number follows from index 6; stol skips the blanks
    // before it and stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(PayloadBufferMemoryTest, LargeAnnouncedLengthCostsOnlyWhatArrives) {
  PayloadBuffer buffer;
  File input = streamOf("{}");
  // Measured after the stream is set up, so the difference covers the read alone. The limit is 16
  // MiB, far below the announced 256 MiB.
  long before = residentKiB();
  ASSERT_EQ(buffer.read(input.get(), 256u << 20), "{}");
  EXPECT_LT(residentKiB() - before, 16 * 1024) << "KiB made resident by a 256 MiB announcement";
}

}  // namespace
