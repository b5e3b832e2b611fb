/*
 * Parses message text strictly and rebuilds a chunked reply from its envelopes. The joiner works
 * as a small state machine: the first envelope fixes the count and query id, the following ones
 * must match it and arrive in order, and the last completes the reply. After that take() has to be
 * called before another envelope is accepted.
 */
#include "reply_checks.h"

#include <memory>

#include "scripting/message_protocol.h"

std::string parseJsonObject(std::string_view text, Json::Value& object) {
  static std::unique_ptr<Json::CharReader> const reader = [] {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = false;
    builder["strictRoot"] = true;
    builder["failIfExtra"] = true;
    builder["allowSpecialFloats"] = false;
    builder["stackLimit"] = 4000;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  }();
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &object, &errors)) {
    return errors.empty() ? "not JSON" : errors;
  }
  if (!object.isObject()) return "not a JSON object";
  return {};
}

std::string ChunkJoiner::add(Json::Value const& envelope) {
  if (m_complete) return "an envelope after the reply was complete and not taken";
  for (char const* name : {kNameChunkData, kNameChunkCount, kNameChunkNum, kNameQueryId}) {
    if (!envelope.isMember(name)) return std::string("an envelope without \"") + name + "\"";
  }
  // The four names are present, so size 5 leaves exactly one other member, the "type" that callers
  // check beforehand.
  if (envelope.size() != 5) return "an envelope with members besides the five";
  Json::Value const& chunk = envelope[kNameChunkData];
  Json::Value const& count = envelope[kNameChunkCount];
  Json::Value const& num = envelope[kNameChunkNum];
  Json::Value const& queryId = envelope[kNameQueryId];
  if (!chunk.isString()) return "a \"chunk\" that is no string";
  if (!count.isUInt() || !num.isUInt() || !queryId.isUInt()) {
    return "\"count\", \"num\" or \"query_id\" is no unsigned 32-bit integer";
  }
  // Zero means no envelope has been accepted yet, so a count of 0 could not be told from that
  // state.
  if (m_count == 0) {
    if (count.asUInt() == 0) return "an envelope with \"count\" 0";
    m_count = count.asUInt();
    m_queryId = queryId;
  } else if (count.asUInt() != m_count || queryId != m_queryId) {
    return "\"count\" or \"query_id\" changed between the envelopes of one reply";
  }
  if (num.asUInt() != m_next) {
    return "envelope " + std::to_string(num.asUInt()) + " where " + std::to_string(m_next) +
           " was due";
  }
  std::string piece = chunk.asString();
  if (piece.empty() || piece.size() > kLenChunk) {
    return "a piece of " + std::to_string(piece.size()) + " bytes";
  }
  m_text += piece;
  // Compares the number just accepted, then advances: with count 2, envelope 1 leaves m_next at 2
  // and envelope 2 completes.
  if (m_next++ == m_count) m_complete = true;
  return {};
}

std::string ChunkJoiner::take() {
  std::string text;
  text.swap(m_text);
  *this = ChunkJoiner();
  return text;
}
