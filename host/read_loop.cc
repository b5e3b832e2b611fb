#include "host/read_loop.h"

#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "host/handshake.h"
#include "host/request_router.h"
#include "host/stdin_mode.h"
#include "scripting/json_kinds.h"
#include "scripting/message_protocol.h"
#include "scripting/msg_writer.h"
#include "scripting/object_holder.h"

namespace {

enum class Turn { kNext, kEndOfInput, kQuit };

void log(std::string const& text) { MsgWriter::get()->log(text); }

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// The payload up to its first zero byte. The buffer is zero-filled by the allocator, so a
// payload shorter than announced ends where the input ended.
std::string readPayload(std::FILE* input, std::uint32_t length) {
  std::uint64_t size = std::uint64_t{length} + 1;
  if (size > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
  // Zeroed pages are mapped only as the payload fills them, so a large announced length costs
  // what actually arrives.
  std::unique_ptr<char, FreeDeleter> buffer(
      static_cast<char*>(std::calloc(static_cast<std::size_t>(size), 1)));
  if (!buffer) throw std::bad_alloc();
  std::size_t got = std::fread(buffer.get(), 1, length, input);
  return std::string(buffer.get(), strnlen(buffer.get(), got));
}

// A text that is no JSON object with a numeric "type" is no request. A parse that fails part
// way still yields the members read so far; one that throws (too deep a nesting) yields none.
bool parseRequest(Json::Reader& reader, std::string const& text, Json::Value& request) {
  try {
    reader.parse(text, request, true);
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

Turn readTurn(std::FILE* input, Json::Reader& reader) {
  std::uint32_t length = 0;
  if (std::fread(&length, sizeof length, 1, input) != 1) return Turn::kEndOfInput;
  std::string text = readPayload(input, length);
  log(text);
  Json::Value request;
  if (!parseRequest(reader, text, request)) return Turn::kNext;
  return handle(request);
}

}  // namespace

int runReadLoop(std::FILE* input) {
  log("Begin read!");
  setBinaryMode(input);
  Json::Reader reader;
  ObjectHolder::get();
  for (;;) {
    try {
      switch (readTurn(input, reader)) {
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
      log(e.what());
      MsgWriter::get()->shutdown_service();
      return 1;
    }
  }
}
