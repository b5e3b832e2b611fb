#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "harness/host_process.h"
#include "harness/scratch_dir.h"
#include "harness/strict_json.h"

namespace vantrel::behaviour {

using harness::FrameRead;
using harness::HostExit;
using harness::HostOptions;
using harness::HostProcess;
using harness::Millis;
using harness::ScratchDir;

inline const std::string kHandshake = R"({"type":0})";
inline const std::string kHandshakeReply = R"({"environment":{},"retVal":true,"type":1})";
inline const std::string kQuit = R"({"type":12})";
inline const std::string kCreateRoot =
    R"({"type":4,"create":"ComputerInfoCollector","query_id":1})";

// The host binary under test: $VANTREL_HOST, or the one this build made.
std::string hostBinary();
// True when the host is built with the address and undefined-behaviour sanitizers.
bool hostIsSanitized();
// $VANTREL_HOST_EMULATOR: Wine's loader when the host is a Windows program, else empty.
std::string hostEmulator();
bool hostIsWindows();
// True when the host runs under valgrind's memcheck ($VANTREL_HOST_UNDER_MEMCHECK).
bool hostIsUnderMemcheck();
// Whether a Windows host is an x86-64 program, as its header says.
bool hostIs64Bit();

// Parses JSON text; fails the test when it is not JSON.
// The value of a JSON integer that fits an unsigned 64-bit number; empty for anything else.
// Parsed integers and unsigned values compare unequal as Json::Value, so tests compare these.
std::optional<std::uint64_t> unsignedOf(const Json::Value& value);
// Compact JSON with members in ascending order, as the host writes it.
std::string compactJson(const Json::Value& value);

// Runs hosts in a private /tmp. When a test ends, every host it started is stopped by closing its
// input, and the test fails if a host did not end by itself, ended by a signal, wrote anything to
// its standard output that is not a sequence of well-formed messages, or left a sanitizer report.
class HostTest : public ::testing::Test {
 protected:
  void TearDown() override;

  HostProcess& start(HostOptions options = {});
  // Starts another program in the host's place, the way the host is started.
  HostProcess& startProgram(const std::string& program, HostOptions options);
  const ScratchDir& scratch() const { return scratch_; }

  // The next frame's text; fails the test when none arrives.
  std::string nextFrame(HostProcess& host, Millis timeout = harness::kDefaultTimeout);
  // Sends one request and returns the frame that follows.
  std::string ask(HostProcess& host, std::string_view request);
  // Sends a request that must get no reply and then a handshake, whose reply must come next.
  void expectSilence(HostProcess& host, std::string_view request);
  // Closes the input, waits for the host to end and returns every message it wrote.
  std::vector<std::string> finish(HostProcess& host, HostExit* exit = nullptr);

 private:
  ScratchDir scratch_;
  std::vector<std::unique_ptr<HostProcess>> hosts_;
};

}  // namespace vantrel::behaviour
