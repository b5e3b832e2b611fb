#include "scripting/reply_chunker.h"

#include <json/json.h>

#include <limits>
#include <vector>

#include "scripting/json_text.h"
#include "scripting/message_protocol.h"

namespace {

Json::Value envelope(std::string const& piece, std::uint32_t count, std::uint32_t num,
                     std::uint32_t queryId) {
  Json::Value message(Json::objectValue);
  message[kNameType] = kMsgChunk;
  message[kNameChunkData] = piece;
  message[kNameChunkCount] = count;
  message[kNameChunkNum] = num;
  message[kNameQueryId] = queryId;
  return message;
}

// The bytes an envelope needs besides the escaped piece, with the widest numbers.
std::size_t envelopeOverhead() {
  constexpr auto widest = std::numeric_limits<std::uint32_t>::max();
  return compactJson(envelope("", widest, widest, widest)).size() - 2;  // less the empty quotes
}

bool isUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The most the JSON writer makes of one byte inside a string: two for a quote, a backslash or a
// control character with a short escape, six for other control characters, and twelve for a byte
// above 7F: a sequence the writer decodes (up to four bytes, valid or not) becomes one \uXXXX
// escape or a pair of them.
std::size_t escapedBound(unsigned char byte) {
  switch (byte) {
    case '"':
    case '\\':
    case '\b':
    case '\f':
    case '\n':
    case '\r':
    case '\t':
      return 2;
    default:
      return byte >= 0x80 ? 12 : byte < 0x20 ? 6 : 1;
  }
}

std::size_t escapedLength(std::string const& text, std::size_t offset, std::size_t length) {
  return Json::valueToQuotedString(text.substr(offset, length).c_str()).size() - 2;
}

// The lengths of the pieces, in order: each as long as kLenChunk allows unless its escaped form
// would take the envelope past kMaxLenMessage.
std::vector<std::size_t> planPieces(std::string const& text) {
  std::size_t const budget = kMaxLenMessage - envelopeOverhead();
  std::vector<std::size_t> pieces;
  for (std::size_t offset = 0; offset < text.size();) {
    std::size_t const limit = std::min(kLenChunk, text.size() - offset);
    std::size_t length = 0;
    for (std::size_t cost = 0; length < limit; ++length) {
      cost += escapedBound(static_cast<unsigned char>(text[offset + length]));
      if (cost > budget) break;
    }
    // A piece never ends inside a UTF-8 sequence, which the JSON writer would not keep; it ends
    // before the sequence's lead byte instead. Bytes that belong to no sequence are cut where
    // they fall.
    std::size_t const end = offset + length;
    if (end < text.size() && isUtf8Continuation(text[end])) {
      std::size_t back = 1;
      while (back < 3 && back < length && isUtf8Continuation(text[end - back])) ++back;
      auto const lead = static_cast<unsigned char>(text[end - back]);
      if (back < length && lead >= 0xC0) length -= back;
    }
    // The bound is never below the writer's escaping; the check guards against a writer that
    // escapes more than that.
    while (length > 1 && escapedLength(text, offset, length) > budget) length /= 2;
    pieces.push_back(length);
    offset += length;
  }
  return pieces;
}

}  // namespace

void writeChunkEnvelopes(std::string const& text, std::uint32_t queryId,
                         std::function<void(std::string const&)> const& sink) {
  std::vector<std::size_t> pieces = planPieces(text);
  auto count = static_cast<std::uint32_t>(pieces.size());
  std::size_t offset = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string piece = text.substr(offset, pieces[i]);
    offset += pieces[i];
    sink(compactJson(envelope(piece, count, i + 1, queryId)));
  }
}
