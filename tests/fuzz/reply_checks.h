#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <string_view>

// Parses one message text as a JSON object, strictly: no comments, nothing after the value.
// Returns an empty text on success, otherwise the parser's complaint.
std::string parseJsonObject(std::string_view text, Json::Value& object);

// Follows the chunk envelopes (type 17) of one reply in the order they were written and joins
// their pieces. Each envelope must have exactly the members "chunk", "count", "num", "query_id"
// and "type"; "num" counts from 1 to "count"; "count" and "query_id" are the same in all
// envelopes of the reply; every piece is a non-empty string of at most kLenChunk bytes.
class ChunkJoiner {
 public:
  // Empty when the envelope is the one expected next; otherwise what is wrong.
  std::string add(Json::Value const& envelope);
  // Between the first envelope of a reply and its last.
  bool open() const { return m_count != 0 && !m_complete; }
  bool complete() const { return m_complete; }
  // The joined reply text once complete; the joiner then waits for the next reply.
  std::string take();

 private:
  std::uint32_t m_count = 0;
  std::uint32_t m_next = 1;
  Json::Value m_queryId;
  std::string m_text;
  bool m_complete = false;
};
