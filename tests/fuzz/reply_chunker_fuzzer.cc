// The chunking of long replies: for any text, the envelopes are each at most kMaxLenMessage
// bytes, numbered in order with one count and the query id given, and, where the text is
// well-formed UTF-8 (the only text a JSON string carries unchanged), their pieces joined give
// the text byte for byte. The threshold is a megabyte, so the fuzzer's bytes describe a text
// rather than spell it: a length near one of the thresholds and a pattern repeated up to it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/wire_check.h"
#include "reply_checks.h"
#include "scripting/message_protocol.h"
#include "scripting/reply_chunker.h"
#include "utf8_text.h"

namespace {

[[noreturn]] void fail(std::string const& what, std::string const& text = {}) {
  std::fprintf(stderr, "\n*** %s\n", what.c_str());
  if (!text.empty()) std::fprintf(stderr, "*** it begins: %.300s\n", text.c_str());
  std::abort();
}

// Lengths around which the cutting changes: one piece, the limit, two and three pieces.
std::size_t const kNearby[] = {0, kLenChunk, kMaxLenMessage, 2 * kLenChunk, 3 * kLenChunk};

std::string describedText(std::uint8_t const* data, std::size_t size, std::uint32_t& queryId) {
  if (size < 8) return {};
  std::size_t base = kNearby[data[0] % (sizeof kNearby / sizeof kNearby[0])];
  // An offset from -32768 to 32767 around the base, or anywhere up to 2^20 past it.
  std::uint32_t raw = data[1] | (data[2] << 8) | ((data[3] & 0x0F) << 16);
  long offset = (data[3] & 0x80) ? static_cast<long>(raw) : static_cast<long>(raw & 0xFFFF) - 32768;
  long length = static_cast<long>(base) + offset;
  if (length < 1) length = 1;
  queryId = data[4] | (data[5] << 8) | (data[6] << 16) | (std::uint32_t{data[7]} << 24);
  std::string pattern(reinterpret_cast<char const*>(data + 8), size - 8);
  if (pattern.empty()) pattern = "a";
  std::string text;
  text.reserve(static_cast<std::size_t>(length));
  while (text.size() < static_cast<std::size_t>(length)) text += pattern;
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::uint32_t queryId = 0;
  std::string const text = describedText(data, size, queryId);
  if (text.empty()) return 0;
  bool const wellFormed = decodeUtf8(text).has_value();

  ChunkJoiner joiner;
  std::size_t envelopes = 0;
  writeChunkEnvelopes(text, queryId, [&](std::string const& envelope) {
    ++envelopes;
    if (envelope.size() > kMaxLenMessage) {
      fail("an envelope of " + std::to_string(envelope.size()) + " bytes", envelope);
    }
    Json::Value message;
    std::string error = parseJsonObject(envelope, message);
    if (!error.empty()) fail("an envelope that is not one JSON object: " + error, envelope);
    if (!message[kNameType].isInt() || message[kNameType].asInt() != kMsgChunk) {
      fail("an envelope whose type is not 17", envelope);
    }
    if (message[kNameQueryId].asUInt() != queryId) fail("an envelope with another query id");
    // Text that is not well-formed UTF-8 comes out with replacement characters or lone
    // surrogate escapes, which the strict form refuses.
    std::string fault = vantrel::harness::checkMessageText(envelope);
    if (wellFormed && !fault.empty()) fail("an envelope not in the host's form: " + fault);
    std::string wrong = joiner.add(message);
    if (!wrong.empty()) fail(wrong, envelope);
  });
  if (!joiner.complete()) fail("the envelopes stop before their count");
  std::string const joined = joiner.take();
  if (wellFormed && joined != text) fail("the pieces joined differ from the text");
  if (text.size() > kLenChunk && envelopes < 2) fail("a text longer than a piece went as one");
  return 0;
}
