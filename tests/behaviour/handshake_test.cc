/*
 * Compares handshake replies with their exact text, sent and read through ask on hosts the fixture
 * starts and stops. A host keeps a permission flag that is off at first and decides whether the
 * environment is sent back. The flag outlives a single handshake, so the outcome of several
 * requests to one host depends on their order.
 */
#include <string>

#include "host_test.h"

namespace vantrel::behaviour {
namespace {

TEST_F(HostTest, HandshakeGetsExactReply) {
  HostProcess& host = start();
  EXPECT_EQ(ask(host, R"({"environment":{"lang":"en"},"type":0,"version":"1"})"), kHandshakeReply)
      << "without the permission flag the environment is not sent back";
  EXPECT_EQ(ask(host, kHandshake), kHandshakeReply) << "a handshake may come any number of times";
}

// One host, one handshake after another: the permission flag set by "methodPermissionRequests"
// decides whether the environment comes back, and keeps its value until a handshake sets it again.
TEST_F(HostTest, PermissionFlagDecidesWhetherEnvironmentComesBack) {
  struct Step {
    const char* environment;  // nullptr: no "environment" member
    const char* expected;     // the reply's "environment"
  };
  // Each step starts with the flag the step before left. The values false, 0, null and the empty
  // string, array and object turn it off; the string "false" is not empty and turns it on. The
  // handshake without an environment that follows gets {}, yet {"x":1} then comes back whole, so
  // the flag was still on. An environment that is not an object, such as [1,2], leaves the flag
  // alone.
  const Step steps[] = {
      {R"({"lang":"en","methodPermissionRequests":true})",
       R"({"lang":"en","methodPermissionRequests":true})"},
      {R"({"lang":"de"})", R"({"lang":"de"})"},
      {R"({"methodPermissionRequests":false})", "{}"},
      {nullptr, "{}"},
      {R"({"lang":"fr"})", "{}"},
      {R"({"methodPermissionRequests":"false"})", R"({"methodPermissionRequests":"false"})"},
      {nullptr, "{}"},
      {R"({"x":1})", R"({"x":1})"},
      {R"({"methodPermissionRequests":0})", "{}"},
      {R"({"x":1})", "{}"},
      {R"({"methodPermissionRequests":1})", R"({"methodPermissionRequests":1})"},
      {R"({"methodPermissionRequests":""})", "{}"},
      {R"({"x":1})", "{}"},
      {R"({"methodPermissionRequests":[0]})", R"({"methodPermissionRequests":[0]})"},
      {"[1,2]", "[1,2]"},
      {R"("text")", R"("text")"},
      {"7", "7"},
      {R"({"methodPermissionRequests":null})", "{}"},
      {R"("text")", "{}"},
      {R"({"methodPermissionRequests":{}})", "{}"},
      {R"({"methodPermissionRequests":{"a":1},"z":[{"b":2,"a":1}]})",
       R"({"methodPermissionRequests":{"a":1},"z":[{"a":1,"b":2}]})"},
      {R"({"methodPermissionRequests":[]})", "{}"},
      {R"({"methodPermissionRequests":-0.5})", R"({"methodPermissionRequests":-0.5})"},
  };
  HostProcess& host = start();
  for (const Step& step : steps) {
    std::string request = step.environment == nullptr ? kHandshake
                                                      : std::string(R"({"environment":)") +
                                                            step.environment + R"(,"type":0})";
    EXPECT_EQ(ask(host, request),
              std::string(R"({"environment":)") + step.expected + R"(,"retVal":true,"type":1})")
        << "after " << request;
  }
}

TEST_F(HostTest, HandshakeReplyIsNeverCutIntoChunks) {
  HostProcess& host = start();
  // With 1100000 letters the reply exceeds 1048566 bytes, beyond which a method reply is cut.
  std::string big(1100000, 'e');
  std::string reply = ask(
      host, R"({"environment":{"big":")" + big + R"(","methodPermissionRequests":true},"type":0})");
  EXPECT_EQ(reply, R"({"environment":{"big":")" + big +
                       R"(","methodPermissionRequests":true},"retVal":true,"type":1})");
}

}  // namespace
}  // namespace vantrel::behaviour
