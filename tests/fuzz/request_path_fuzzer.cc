// The host's whole request path in one process: the fuzzer's bytes are the input stream of the
// real read loop, with the real routing, objects and Linux collector. Every frame the writer
// sends for an input is checked; a bad one aborts, which libFuzzer reports with the input.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "harness/wire_check.h"
#include "host/read_loop.h"
#include "reply_checks.h"
#include "scripting/message_protocol.h"
#include "scripting/msg_writer.h"
#include "scripting/object_holder.h"
#include "utf8_text.h"

bool g_perm_request = false;

namespace {

// The file behind the writer's private stream.
int g_channel = -1;

[[noreturn]] void fail(std::string const& what, std::string_view text = {}) {
  std::fprintf(stderr, "\n*** bad output: %s\n", what.c_str());
  if (!text.empty()) {
    std::fprintf(stderr, "*** message (%zu bytes) begins: %.*s\n", text.size(),
                 static_cast<int>(std::min<std::size_t>(text.size(), 600)), text.data());
  }
  std::abort();
}

// The writer duplicates standard output and then closes standard output and standard error. It
// is handed a standard output on a memory file that the fuzzer reads, and stand-in streams to
// close, so that libFuzzer and the sanitizers keep their standard error.
void captureChannel() {
  int channel = memfd_create("channel", MFD_CLOEXEC);
  int keptOut = dup(STDOUT_FILENO);
  int keptError = dup(STDERR_FILENO);
  if (channel < 0 || keptOut < 0 || keptError < 0) fail("cannot set up the channel");
  std::FILE* realOut = stdout;
  std::FILE* realError = stderr;
  stdout = fdopen(dup(channel), "w");
  stderr = std::fopen("/dev/null", "w");
  if (!stdout || !stderr) fail("cannot set up the channel");
  create_log();
  stdout = realOut;
  stderr = realError;
  dup2(keptOut, STDOUT_FILENO);
  dup2(keptError, STDERR_FILENO);
  close(keptOut);
  close(keptError);
  g_channel = channel;
}

std::string takeChannel() {
  struct stat info;
  if (fstat(g_channel, &info) != 0) fail("cannot stat the channel");
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n =
        pread(g_channel, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) fail("cannot read the channel");
    done += static_cast<std::size_t>(n);
  }
  // The private stream appends, so the next input's frames start at offset 0 again.
  if (ftruncate(g_channel, 0) != 0) fail("cannot empty the channel");
  return bytes;
}

// The frames' payloads as the read loop takes them: as many bytes as announced and present, up
// to the first zero byte.
std::vector<std::string_view> payloads(std::string_view input) {
  std::vector<std::string_view> texts;
  while (input.size() >= 4) {
    std::uint32_t length;
    std::memcpy(&length, input.data(), sizeof length);
    input.remove_prefix(4);
    std::string_view payload = input.substr(0, length);
    input.remove_prefix(payload.size());
    texts.push_back(payload.substr(0, payload.find('\0')));
  }
  return texts;
}

unsigned hexUnit(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return 0;
  unsigned unit = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    char c = text[i];
    unsigned digit = (c >= '0' && c <= '9')   ? static_cast<unsigned>(c - '0')
                     : (c >= 'a' && c <= 'f') ? static_cast<unsigned>(c - 'a' + 10)
                     : (c >= 'A' && c <= 'F') ? static_cast<unsigned>(c - 'A' + 10)
                                              : 16;
    if (digit == 16) return 0;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool hasLoneSurrogateEscape(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (text[i + 1] != 'u') {
      ++i;
      continue;
    }
    unsigned unit = hexUnit(text, i + 2);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      bool paired = text.substr(i + 6, 2) == "\\u" && hexUnit(text, i + 8) >= 0xDC00 &&
                    hexUnit(text, i + 8) <= 0xDFFF;
      if (!paired) return true;
      i += 11;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// JsonCpp takes text that is not well-formed UTF-8 without complaint and writes it back as
// whatever characters its lenient decoder makes of it, unsorted among well-formed names, and
// a lone surrogate escape comes back as one. A browser sends neither, so the host's strict
// form is required of its replies only when every request was free of both.
bool browserLike(std::string_view input) {
  for (std::string_view text : payloads(input)) {
    if (!decodeUtf8(text) || hasLoneSurrogateEscape(text)) return false;
  }
  return true;
}

bool hasMembers(Json::Value const& message, std::initializer_list<char const*> names) {
  for (char const* name : names) {
    if (!message.isMember(name)) return false;
  }
  return true;
}

void checkReplyText(std::string_view text, Json::Value const& message, int type, bool strict) {
  std::string fault = vantrel::harness::checkMessageText(text);
  if (strict && !fault.empty()) fail("not in the host's form: " + fault, text);
  switch (type) {
    case kMsgHandshakeReply:
      if (!hasMembers(message, {kNameEnviroment, kNameRetVal}) || message.size() != 3 ||
          message[kNameRetVal] != true) {
        fail("a handshake reply without its members", text);
      }
      break;
    case kMsgMethodReply:
      if (!hasMembers(message, {kNameClsId, kNameMethName, kNameRetVal, kNameProperties,
                                kNameWritableProperties})) {
        fail("a method reply without its members", text);
      }
      break;
    case kMsgObjectDescription:
      if (!hasMembers(message, {kNameClsId, kNameClsName, kNameMethods, kNameProperties,
                                kNameWritableProperties})) {
        fail("an object description without its members", text);
      }
      break;
    case kMsgPropertyReply:
      if (!hasMembers(message, {kNameClsId, kNamePropValue})) {
        fail("a property reply without its members", text);
      }
      break;
    case kMsgError:
      if (!hasMembers(message, {kNameClsId, kNameErrorNum, kNameErrorDescr, kNameQueryId}) ||
          message.size() != 5 || !message[kNameErrorDescr].isString()) {
        fail("an error reply not made of its five members", text);
      }
      break;
    default:
      break;
  }
}

// "joined" marks a reply rebuilt from its chunks.
void checkMessage(std::string_view text, bool joined, bool strict, ChunkJoiner& joiner) {
  Json::Value message;
  std::string error = parseJsonObject(text, message);
  if (!error.empty()) fail("not one JSON object: " + error, text);
  Json::Value const& typeValue = message[kNameType];
  if (!typeValue.isNumeric()) fail("no numeric \"type\"", text);
  int type = typeValue.asInt();
  static std::set<int> const replies = {kMsgHandshakeReply,    kMsgMethodReply, kMsgPropertyReply,
                                        kMsgObjectDescription, kMsgError,       kMsgChunk};
  if (!replies.count(type)) fail("a message of type " + std::to_string(type), text);

  if (joined) {
    if (text.size() <= kMaxLenMessage) fail("a reply short enough to go whole was chunked", text);
    if (type == kMsgChunk || type == kMsgHandshakeReply)
      fail("a chunked reply that is an envelope or a handshake reply");
  } else if (text.size() > kMaxLenMessage && type != kMsgHandshakeReply) {
    // The handshake reply is written whole by design, whatever the length of its environment.
    fail("a frame of " + std::to_string(text.size()) + " bytes", text.substr(0, 200));
  }

  if (type == kMsgChunk) {
    std::string fault = vantrel::harness::checkMessageText(text);
    if (!fault.empty()) fail("an envelope not in the host's form: " + fault, text);
    std::string wrong = joiner.add(message);
    if (!wrong.empty()) fail(wrong, text);
    if (joiner.complete()) {
      std::string reply = joiner.take();
      checkMessage(reply, true, strict, joiner);
    }
    return;
  }
  if (!joined && joiner.open()) fail("a message between the envelopes of one reply", text);
  checkReplyText(text, message, type, strict);
}

void checkChannel(std::string const& bytes, bool strict) {
  ChunkJoiner joiner;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 4) fail("the output ends inside a length");
    std::uint32_t length;
    std::memcpy(&length, bytes.data() + pos, sizeof length);
    if (bytes.size() - pos - 4 < length) {
      fail("a frame announces " + std::to_string(length) + " bytes and " +
           std::to_string(bytes.size() - pos - 4) + " follow");
    }
    checkMessage(std::string_view(bytes).substr(pos + 4, length), false, strict, joiner);
    pos += 4 + std::size_t{length};
  }
  if (joiner.open()) fail("the output ends before the last envelope of a reply");
}

}  // namespace

// A request buffer is as large as the length that announces it. Allocations beyond what a test
// machine should give are refused, as a system out of memory would, instead of being reported as
// findings; the host then ends with status 1.
extern "C" char const* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (access("/tmp/crypto.txt", F_OK) == 0) {
    std::fprintf(stderr, "/tmp/crypto.txt exists: the host would log every input into it\n");
    std::exit(2);
  }
  captureChannel();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string input(reinterpret_cast<char const*>(data), size);
  std::FILE* stream = fmemopen(input.data(), input.size(), "rb");
  if (!stream) fail("fmemopen");
  int status = runReadLoop(stream);
  std::fclose(stream);
  if (status != 0 && status != 1) fail("exit status " + std::to_string(status));
  checkChannel(takeChannel(), browserLike(input));

  ObjectHolder::get()->clear();
  g_perm_request = false;
  return 0;
}
