#include "host_test.h"

#include <cstdlib>
#include <memory>

#include "harness/wire_check.h"

namespace vantrel::behaviour {

std::string hostBinary() {
  const char* fromEnvironment = std::getenv("VANTREL_HOST");
  return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment
                                                                : VANTREL_HOST_BINARY_PATH;
}

bool hostIsSanitized() {
#ifdef VANTREL_HOST_SANITIZED
  return true;
#else
  return false;
#endif
}

std::string hostEmulator() {
  const char* emulator = std::getenv("VANTREL_HOST_EMULATOR");
  return emulator != nullptr ? emulator : "";
}

bool hostIsWindows() { return !hostEmulator().empty(); }

bool hostIsUnderMemcheck() { return std::getenv("VANTREL_HOST_UNDER_MEMCHECK") != nullptr; }

bool hostIs64Bit() {
  // The PE header's offset is at 0x3C; its machine field follows the 4-byte signature.
  std::optional<std::string> image = harness::readFile(hostBinary());
  // At 0x40 bytes the four-byte offset at 0x3C just fits.
  if (!image || image->size() < 0x40) return false;
  auto word = [&image](std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
      // Assembles a little-endian number from its last byte down: bytes 64 86 give 0x86, then
      // 0x8664. The unsigned cast keeps a byte such as 86 from being sign-extended.
      value = value << 8 | static_cast<unsigned char>((*image)[at + static_cast<std::size_t>(i)]);
    }
    return value;
  };
  std::size_t header = word(0x3C, 4);
  return header + 6 <= image->size() && word(header + 4, 2) == 0x8664;
}

std::optional<std::uint64_t> unsignedOf(const Json::Value& value) {
  if (!value.isUInt64()) return std::nullopt;
  return value.asUInt64();
}

std::string compactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

void HostTest::TearDown() {
  for (auto& host : hosts_) {
    // A host that finish already ended goes through these steps again, so they must bear
    // repeating.
    host->closeInput();
    HostExit exit = host->wait();
    host->readToEnd();
    EXPECT_TRUE(exit.kind == HostExit::Kind::kExited) << "host " << host->pid() << ": " << exit;
    // A sanitizer's exit code still comes from an ordinary exit, which the check above lets pass.
    EXPECT_FALSE(exit.exitedWith(harness::kSanitizerExitCode))
        << "host " << host->pid() << ": a sanitizer found a fault";
    harness::WireCheck wire = harness::checkWire(host->output());
    EXPECT_EQ(wire.error, "") << "host " << host->pid() << " wrote a malformed stream";
    std::string stderrText = host->errorOutput();
    if (HasFailure() && !stderrText.empty()) {
      ADD_FAILURE() << "standard error of host " << host->pid() << ":\n" << stderrText;
    }
  }
  for (const std::string& report : scratch_.sanitizerReports()) ADD_FAILURE() << report;
  hosts_.clear();
}

HostProcess& HostTest::start(HostOptions options) {
  return startProgram(hostBinary(), std::move(options));
}

HostProcess& HostTest::startProgram(const std::string& program, HostOptions options) {
  if (options.emulator.empty()) options.emulator = hostEmulator();
  hosts_.push_back(std::make_unique<HostProcess>(program, scratch_, std::move(options)));
  // The reference stays valid as hosts_ grows, since the vector moves only the pointers.
  return *hosts_.back();
}

std::string HostTest::nextFrame(HostProcess& host, Millis timeout) {
  FrameRead read = host.readFrame(timeout);
  if (read.kind != FrameRead::Kind::kFrame) {
    ADD_FAILURE() << "expected a message from the host, got: " << read;
  }
  return read.text;
}

std::string HostTest::ask(HostProcess& host, std::string_view request) {
  if (!host.writeFrame(request)) {
    ADD_FAILURE() << "the host did not take the request";
    return {};
  }
  return nextFrame(host);
}

void HostTest::expectSilence(HostProcess& host, std::string_view request) {
  if (!host.writeFrame(request)) ADD_FAILURE() << "the host did not take the request";
  // The handshake's reply marks the end of the wait: an unwanted message would be read in its
  // place, so no time has to be spent waiting for silence.
  EXPECT_EQ(ask(host, kHandshake), kHandshakeReply)
      << "something was sent for " << request.substr(0, 200);
}

std::vector<std::string> HostTest::finish(HostProcess& host, HostExit* exit) {
  host.closeInput();
  HostExit status = host.wait();
  if (exit != nullptr) *exit = status;
  host.readToEnd();
  // A malformed stream is not reported here; TearDown checks for it.
  return harness::checkWire(host.output()).frames;
}

}  // namespace vantrel::behaviour
