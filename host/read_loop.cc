/*
 * Turns a stream of length-prefixed JSON messages into handled requests, one at a time. Each turn
 * reads a length, has the payload buffer fetch that many bytes, parses them and passes the result
 * to handle(), which answers a handshake itself and gives object requests to the router. The
 * turn's result tells runReadLoop whether to go on; the loop shuts the writer down before it
 * returns an exit status.
 */
#include "host/read_loop.h"

#include <json/json.h>

#include <cstdint>
#include <new>
#include <string_view>

#include "host/handshake.h"
#include "host/payload_buffer.h"
#include "host/request_router.h"
#include "host/stdin_mode.h"
#include "scripting/json_kinds.h"
#include "scripting/message_protocol.h"
#include "scripting/msg_writer.h"
#include "scripting/object_holder.h"

namespace {

enum class Turn { kNext, kEndOfInput, kQuit };

void log(std::string_view text) { MsgWriter::get()->log(text); }

// A text that is no JSON object with a numeric "type" is no request. A parse that fails part
// way still yields the members read so far; one that throws (too deep a nesting) yields none.
bool parseRequest(Json::Reader& reader, std::string_view text, Json::Value& request) {
  try {
    reader.parse(text.data(), text.data() + text.size(), request, true);
  } catch (...) {
    return false;
  }
  Json::Value const* type = json_kinds::findMember(request, kNameType);
  return type && json_kinds::isNumeric(*type);
}

Turn handle(Json::Value& request) {
  std::int32_t type = 0;
  if (!json_kinds::numericToInt32(request[kNameType], type)) return Turn::kNext;
  std::uint32_t id = 0;
  // A missing id counts as 0, but one that cannot be converted drops the message whatever its
  // type, even a quit.
  if (Json::Value const* clsId = json_kinds::findMember(request, kNameClsId)) {
    if (!json_kinds::toObjectId(*clsId, id)) return Turn::kNext;
  }
  switch (type) {
    case kMsgHandshake:
      MsgWriter::get()->write(handshakeReply(request));
      return Turn::kNext;
    case kMsgMethodCall:
    case kMsgCreate:
    case kMsgPropertySet:
    case kMsgPropertyGet:
    case kMsgDestroy:
      routeRequest(request, type, id);
      return Turn::kNext;
    case kMsgQuit:
      return Turn::kQuit;
    default:
      return Turn::kNext;
  }
}

// The payload is parsed where it landed; only the parsed request outlives it.
Turn readTurn(std::FILE* input, PayloadBuffer& payload, Json::Reader& reader) {
  std::uint32_t length = 0;
  // The length is taken in the machine's own byte order: on a little-endian one, 05 00 00 00
  // announces 5 bytes. A prefix cut short counts as the end of input.
  if (std::fread(&length, sizeof length, 1, input) != 1) return Turn::kEndOfInput;
  std::string_view text = payload.read(input, length);
  log(text);
  Json::Value request;
  bool parsed = parseRequest(reader, text, request);
  // The text is a view into this memory, so logging and parsing must both come before the release.
  payload.releaseLong();
  if (!parsed) return Turn::kNext;
  return handle(request);
}

}  // namespace

int runReadLoop(std::FILE* input) {
  log("Begin read!");
  setBinaryMode(input);
  PayloadBuffer payload;
  Json::Reader reader;
  ObjectHolder::get();
  for (;;) {
    try {
      switch (readTurn(input, payload, reader)) {
        case Turn::kNext:
          continue;
        case Turn::kEndOfInput:
          log("stdin closed");
          MsgWriter::get()->shutdown_service();
          return 0;
        case Turn::kQuit:
          log("Bay!");
          MsgWriter::get()->shutdown_service();
          return 0;
      }
    } catch (std::bad_alloc const& e) {
      // When a payload's memory cannot be had, its bytes are still unread in the stream and a
      // further turn would take them for a length, so the loop ends here.
      log(e.what());
      MsgWriter::get()->shutdown_service();
      return 1;
    }
  }
}
