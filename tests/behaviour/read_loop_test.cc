#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness/host_process.h"
#include "host_test.h"

namespace vantrel::behaviour {
namespace {

using harness::frame;
using harness::lengthPrefix;

// Takes the literal's length from the compiler, so zero bytes survive: "\x05\x00"_b holds two
// bytes, where a string built from the bare pointer would stop after the first.
std::string operator""_b(const char* bytes, std::size_t size) { return std::string(bytes, size); }

TEST_F(HostTest, WithoutArgumentExitsWithOneAndReadsNothing) {
  HostOptions options;
  options.arguments.clear();
  options.pendingInput = frame(kHandshake);
  HostProcess& host = start(options);
  EXPECT_TRUE(host.wait().exitedWith(1)) << host.wait();
  // The whole frame, its length prefix included, must still be waiting, so the host gave up before
  // its first read.
  EXPECT_EQ(host.unreadInput(), options.pendingInput.size());
  EXPECT_EQ(host.readToEnd(), "");
}

TEST_F(HostTest, AnyArgumentIsEnough) {
  const std::vector<std::vector<std::string>> commandLines = {
      {""},
      // Chrome on Windows adds the window it was started from.
      {harness::kDefaultOrigin, "--parent-window=0"},
      {harness::kDefaultOrigin, "--parent-window=1443742"},
      // Firefox passes the manifest's path and the extension's id.
      {"/opt/vantrel/com.orvo.vantrel.json", "vantrel@orvo.example"},
  };
  // Only the presence of an argument counts, not its content: even an empty string will do. The
  // trace uses the last argument because two of the lines share their first one; back() needs
  // every list to hold at least one entry.
  for (const auto& arguments : commandLines) {
    SCOPED_TRACE(arguments.back());
    HostOptions options;
    options.arguments = arguments;
    HostProcess& host = start(options);
    EXPECT_EQ(ask(host, kHandshake), kHandshakeReply);
  }
}

// Bytes that a text-mode stream would change: CR LF becomes LF and 1A ends the input on the way
// in, LF becomes CR LF on the way out. Here they stand in lengths and payloads both ways, and in
// the log, where requests are kept as read.
TEST_F(HostTest, LineEndAndEndOfFileBytesPassUnchanged) {
  const std::string head = R"({"environment":{"methodPermissionRequests":true,"pad":")";
  // Expected reply for a given amount of padding. The request holds 1A as a raw byte, while the
  // reply spells it as the six characters of its JSON escape; replyWith(0) thus measures the fixed
  // part, 87 bytes, and leaves 6579 for the padding.
  auto replyWith = [&head](std::size_t pad) {
    return head + std::string(pad, 'x') + R"(\u001a"},"retVal":true,"type":1})";
  };
  // The reply's length is 0x1A0A (bytes 0A 1A 00 00), the request's 0x1A0D (0D 1A 00 00).
  const std::size_t pad = 0x1A0A - replyWith(0).size();
  std::string request = head + std::string(pad, 'x') + "\x1a" + R"("},)";
  const std::string tail = R"("type":0})";
  // Line ends between two members are plain white space to the JSON reader, so they can fill the
  // request up to its length without changing its meaning. After this lone LF 21 bytes are still
  // open: the loop adds ten CR LF pairs and the space below takes the odd byte.
  request += "\n";
  while (request.size() + tail.size() + 2 <= 0x1A0D) request += "\r\n";
  if (request.size() + tail.size() < 0x1A0D) request += " ";
  request += tail;
  // Guards the point of the test: if an edit to the texts shifted a length, its prefix would no
  // longer hold the bytes in question.
  ASSERT_EQ(request.size(), 0x1A0Du);
  const std::string reply = replyWith(pad);
  ASSERT_EQ(reply.size(), 0x1A0Au);

  scratch().writeTmpFile("crypto.txt", "");
  HostProcess& host = start();
  ASSERT_TRUE(host.writeFrame(request));
  ASSERT_TRUE(host.writeFrame(kQuit));
  EXPECT_TRUE(host.wait().exitedWith(0)) << host.wait();
  EXPECT_EQ(host.output(), frame(reply)) << "every byte of the frame, the length's among them";
  EXPECT_EQ(host.log(), "Begin read!\n" + request + "\n" + reply + "\n" + kQuit + "\nBay!\n");
}

// Raw input followed by the end of input, with the messages and the log it must give.
struct InputCase {
  // Also becomes part of the test's name, so it must be unique within its list and made of
  // letters, digits or underscores.
  const char* name;
  // Written as it stands; a case that wants a length prefix has to include it.
  std::string input;
  std::vector<std::string> replies;
  // Only what comes between the opening line and "stdin closed".
  std::string log;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class InputEndTest : public HostTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputEndTest, HandlesWhatArrivedAndEndsWithZero) {
  const InputCase& c = GetParam();
  scratch().writeTmpFile("crypto.txt", "");
  HostProcess& host = start();
  ASSERT_TRUE(host.writeRaw(c.input));
  HostExit exit;
  EXPECT_EQ(finish(host, &exit), c.replies);
  EXPECT_TRUE(exit.exitedWith(0)) << exit;
  EXPECT_EQ(host.log(), "Begin read!\n" + c.log + "stdin closed\n");
}

// A cut-off length leaves no log line, whereas a cut-off payload is handled with the bytes that
// came: length 5 followed by three bytes logs just "[1]", which is an array and gets no reply. An
// empty frame logs a blank line. In ZeroByteEndsTheText the quit behind the zero byte is neither
// logged nor obeyed, so the run still ends with "stdin closed".
INSTANTIATE_TEST_SUITE_P(
    ReadLoop, InputEndTest,
    ::testing::Values(InputCase{"NoInput", "", {}, ""},
                      InputCase{"OneLengthByte", "\x05"_b, {}, ""},
                      InputCase{"TwoLengthBytes", "\x05\x00"_b, {}, ""},
                      InputCase{"ThreeLengthBytes", "\x05\x00\x00"_b, {}, ""},
                      InputCase{"PayloadShorterThanLength", lengthPrefix(5) + "[1]", {}, "[1]\n"},
                      InputCase{"ShortPayloadIsStillHandled",
                                lengthPrefix(20) + kHandshake,
                                {kHandshakeReply},
                                kHandshake + "\n" + kHandshakeReply + "\n"},
                      InputCase{"EmptyFrameIsDroppedAndReadingGoesOn",
                                frame("") + frame(kHandshake),
                                {kHandshakeReply},
                                "\n" + kHandshake + "\n" + kHandshakeReply + "\n"},
                      InputCase{"ZeroByteEndsTheText",
                                frame(kHandshake + "\0"_b + kQuit),
                                {kHandshakeReply},
                                kHandshake + "\n" + kHandshakeReply + "\n"},
                      InputCase{"CompleteFrameThenPartialLength",
                                frame(kHandshake) + "\x01\x00"_b,
                                {kHandshakeReply},
                                kHandshake + "\n" + kHandshakeReply + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Shared by several suites below; request is the bare payload, and the tests add the length when
// they send it.
struct RequestCase {
  const char* name;
  std::string request;
};

void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }

std::string caseName(const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; }

// Requests that are not JSON objects with a usable numeric "type" and "cls_id" leave only their
// log line; in particular those of type 12 must not end the host.
class DroppedRequestTest : public HostTest, public ::testing::WithParamInterface<RequestCase> {};

// The handshake in the expected log and its reply come from expectSilence, which sends one after
// the request. Its reply being the only one proves both that the request was not answered and that
// the host kept reading.
TEST_P(DroppedRequestTest, GetsNoReplyAndLeavesOnlyItsLogLine) {
  const std::string& request = GetParam().request;
  scratch().writeTmpFile("crypto.txt", "");
  HostProcess& host = start();
  expectSilence(host, request);
  HostExit exit;
  EXPECT_EQ(finish(host, &exit), std::vector<std::string>{kHandshakeReply});
  EXPECT_TRUE(exit.exitedWith(0)) << exit;
  EXPECT_EQ(host.log(), "Begin read!\n" + request + "\n" + kHandshake + "\n" + kHandshakeReply +
                            "\nstdin closed\n");
}

// None of these has a "type" member in a top-level object. Array and OnlyAComment do contain the
// text of a handshake, but inside a list or a comment, where it must not count.
INSTANTIATE_TEST_SUITE_P(
    NotARequest, DroppedRequestTest,
    ::testing::Values(RequestCase{"EmptyText", ""}, RequestCase{"NotJson", "hello"},
                      RequestCase{"OnlyAComment", "/* {\"type\":0} */"},
                      RequestCase{"Array", "[{\"type\":0}]"}, RequestCase{"String", "\"type\""},
                      RequestCase{"Number", "0"}, RequestCase{"Null", "null"},
                      RequestCase{"EmptyObject", "{}"},
                      RequestCase{"NoType", R"({"cls_id":0,"create":"ComputerInfoCollector"})"},
                      RequestCase{"TruncatedWithoutType", R"({"cls_id":0,)"}),
    caseName);

// Strings are not converted to numbers, but true is, to 1, and is dropped just as a plain 1 is.
// 4294967308 is 2^32 + 12: cut down to 32 bits it would become 12 and end the host. 2147483648 and
// -2147483649 lie one step outside the signed 32-bit range.
INSTANTIATE_TEST_SUITE_P(
    UnusableType, DroppedRequestTest,
    ::testing::Values(
        RequestCase{"StringZero", R"({"type":"0"})"}, RequestCase{"StringQuit", R"({"type":"12"})"},
        RequestCase{"Null", R"({"type":null})"}, RequestCase{"Array", R"({"type":[0]})"},
        RequestCase{"Object", R"({"type":{}})"},
        RequestCase{"TrueIsHandshakeReply", R"({"type":true})"},
        RequestCase{"MinusOne", R"({"type":-1})"}, RequestCase{"One", R"({"type":1})"},
        RequestCase{"Three", R"({"type":3})"}, RequestCase{"Five", R"({"type":5})"},
        RequestCase{"Seven", R"({"type":7})"}, RequestCase{"Nine", R"({"type":9})"},
        RequestCase{"Eleven", R"({"type":11})"}, RequestCase{"Thirteen", R"({"type":13})"},
        RequestCase{"Seventeen", R"({"type":17})"},
        RequestCase{"AboveInt32", R"({"type":2147483648})"},
        RequestCase{"BelowInt32", R"({"type":-2147483649})"},
        RequestCase{"QuitPlusTwoToThe32", R"({"type":4294967308})"},
        RequestCase{"HugeReal", R"({"type":1e300})"}),
    caseName);

// A quit or a handshake needs no object, yet a bad "cls_id" still drops it, so the id is checked
// before the type is acted on. As with query ids, -0.5 and 4294967295.5 are refused rather than
// truncated into range.
INSTANTIATE_TEST_SUITE_P(
    UnusableClsId, DroppedRequestTest,
    ::testing::Values(RequestCase{"QuitString", R"({"type":12,"cls_id":"x"})"},
                      RequestCase{"QuitNegative", R"({"type":12,"cls_id":-1})"},
                      RequestCase{"QuitNegativeReal", R"({"type":12,"cls_id":-0.5})"},
                      RequestCase{"QuitArray", R"({"type":12,"cls_id":[0]})"},
                      RequestCase{"QuitObject", R"({"type":12,"cls_id":{}})"},
                      RequestCase{"QuitAboveUint32", R"({"type":12,"cls_id":4294967296})"},
                      RequestCase{"QuitRealAboveUint32", R"({"type":12,"cls_id":4294967295.5})"},
                      RequestCase{"HandshakeString", R"({"type":0,"cls_id":"0"})"},
                      RequestCase{"HandshakeNegative", R"({"type":0,"cls_id":-1})"},
                      RequestCase{"CreateString",
                                  R"({"type":4,"cls_id":"0","create":"ComputerInfoCollector"})"}),
    caseName);

// Requests whose "type" and "cls_id" take a numeric form other than a plain integer.
class HandshakeFormTest : public HostTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(HandshakeFormTest, IsAnsweredAsAHandshake) {
  HostProcess& host = start();
  EXPECT_EQ(ask(host, GetParam().request), kHandshakeReply);
  // Counts the replies of the whole run, the one already read by ask included, so a second answer
  // to the same request would show.
  EXPECT_EQ(finish(host).size(), 1u);
}

// For "type" both 0.9 and -0.9 truncate to 0. A "cls_id" of null is accepted, unlike a null
// "type", and an id that names no object does not matter to a handshake.
INSTANTIATE_TEST_SUITE_P(
    ReadLoop, HandshakeFormTest,
    ::testing::Values(RequestCase{"TypeFalse", R"({"type":false})"},
                      RequestCase{"TypeRealBelowOne", R"({"type":0.9})"},
                      RequestCase{"TypeNegativeRealAboveMinusOne", R"({"type":-0.9})"},
                      RequestCase{"ClsIdNull", R"({"cls_id":null,"type":0})"},
                      RequestCase{"ClsIdLargest", R"({"cls_id":4294967295,"type":0})"},
                      RequestCase{"ClsIdReal", R"({"cls_id":1.5,"type":0})"},
                      RequestCase{"ClsIdTrue", R"({"cls_id":true,"type":0})"},
                      RequestCase{"VersionAndUserAgentIgnored",
                                  R"({"type":0,"userAgent":"Mozilla/5.0","version":"120.0"})"},
                      RequestCase{"WhiteSpace", " \n\t{ \"type\" : 0 }\r\n "},
                      RequestCase{"Comments",
                                  "// first\n{/* before */\"type\":0 // after\n}/* last */"},
                      RequestCase{"GarbageAfterZeroByte", kHandshake + "\0garbage"_b}),
    caseName);

class QuitFormTest : public HostTest, public ::testing::WithParamInterface<RequestCase> {};

// The handshake behind the quit is what gives the empty output its meaning: a host that went on
// reading would answer it and log it.
TEST_P(QuitFormTest, EndsWithZeroSendingNothing) {
  const std::string& request = GetParam().request;
  scratch().writeTmpFile("crypto.txt", "");
  HostProcess& host = start();
  // What follows a quit is never read.
  ASSERT_TRUE(host.writeRaw(frame(request) + frame(kHandshake)));
  EXPECT_TRUE(host.wait().exitedWith(0)) << host.wait();
  EXPECT_EQ(host.readToEnd(), "");
  EXPECT_EQ(host.log(), "Begin read!\n" + request + "\nBay!\n");
}

// 12.9 truncates to 12, and the id 7 need not belong to an object.
INSTANTIATE_TEST_SUITE_P(ReadLoop, QuitFormTest,
                         ::testing::Values(RequestCase{"Plain", kQuit},
                                           RequestCase{"Real", R"({"type":12.9})"},
                                           RequestCase{"WithClsId", R"({"cls_id":7,"type":12})"},
                                           RequestCase{"NullClsId", R"({"cls_id":null,"type":12})"},
                                           RequestCase{"ExtraMember", R"({"type":12,"x":[1]})"}),
                         caseName);

// 2.7 tells truncation from rounding: rounded it would be 3, a type the host drops without a
// reply. The second request takes the error path with 2.2.
TEST_F(HostTest, RealTypeIsTruncatedTowardZero) {
  HostProcess& host = start();
  ask(host, kCreateRoot);
  Json::Value reply = parseJson(ask(
      host, R"({"cls_id":0,"method":"getNetworkAdapters","params":[],"query_id":2,"type":2.7})"));
  EXPECT_EQ(reply["type"], 3);
  EXPECT_EQ(reply["cls_id"], 0);
  EXPECT_EQ(
      ask(host, R"({"cls_id":0,"params":[],"query_id":3,"type":2.2})"),
      R"({"cls_id":0,"error_descr":"Invalid arguments","error_num":0,"query_id":3,"type":11})");
}

// The JSON reader gives up on deep nesting; the host must go on with the next request.
class DeepNestingTest : public HostTest, public ::testing::WithParamInterface<RequestCase> {};

// A crash in the reader would show twice: expectSilence would miss the reply to its handshake, and
// the exit code would not be 0.
TEST_P(DeepNestingTest, HostSurvivesAndAnswersTheNextRequest) {
  HostProcess& host = start();
  expectSilence(host, GetParam().request);
  EXPECT_TRUE(host.writeFrame(kQuit));
  EXPECT_TRUE(host.wait().exitedWith(0)) << host.wait();
}

// The nesting is tried unclosed, properly closed, and through object members instead of lists,
// each 100000 levels deep.
INSTANTIATE_TEST_SUITE_P(ReadLoop, DeepNestingTest,
                         ::testing::Values(RequestCase{"OpenArrays", std::string(100000, '[')},
                                           RequestCase{
                                               "ClosedArrays",
                                               std::string(100000, '[') + std::string(100000, ']')},
                                           RequestCase{"OpenObjects",
                                                       [] {
                                                         std::string text;
                                                         for (int i = 0; i < 100000; ++i)
                                                           text += "{\"a\":";
                                                         return text;
                                                       }()}),
                         [](const auto& info) { return std::string(info.param.name); });

// A length header that announces far more than follows must not make the host hold what was
// announced while it waits for the rest; what did arrive is still the request once input ends.
TEST_F(HostTest, LongAnnouncedLengthHoldsOnlyWhatArrived) {
  if (hostIsUnderMemcheck()) {
    GTEST_SKIP() << "memcheck zeroes every block that calloc returns, touching all its pages";
  }
  HostProcess& host = start();
  EXPECT_EQ(ask(host, kHandshake), kHandshakeReply);
  const long before = host.residentKiB();
  ASSERT_TRUE(host.writeRaw(lengthPrefix(256u << 20) + kHandshake));
  long peak = before;
  for (int sample = 0; sample < 50; ++sample) {
    peak = std::max(peak, host.residentKiB());
    usleep(20000);
  }
  EXPECT_LT(peak - before, 16 * 1024) << "KiB made resident while 256 MiB were announced";
  HostExit exit;
  EXPECT_EQ(finish(host, &exit), (std::vector<std::string>{kHandshakeReply, kHandshakeReply}));
  EXPECT_TRUE(exit.exitedWith(0)) << exit;
}

// A prefix of 0xFFFFFFFF announces 4294967295 bytes, the most that four bytes can express. The
// failed allocation must end the host in an orderly way, with the exception's text in the log and
// exit code 1, and not with a crash.
TEST_F(HostTest, BufferThatCannotBeAllocatedEndsWithOne) {
  if (hostIsSanitized()) {
    GTEST_SKIP() << "the sanitizer runtime needs more address space than any useful limit, and "
                    "its operator new aborts instead of throwing";
  }
#if defined(VANTREL_UNDER_EMULATOR)
  GTEST_SKIP() << "the emulator keeps address-space limits from the programs it runs";
#endif
  HostOptions options;
  if (hostIsWindows()) {
    // A 32-bit host cannot even name the 4 GiB and one byte that the buffer needs.
    if (hostIs64Bit()) {
      GTEST_SKIP() << "Wine cannot limit a 64-bit program's memory: the 4 GiB buffer is granted";
    }
  } else {
    // 1 GiB is enough for the host to start and log its first line, but far too little for the
    // buffer.
    options.addressSpaceLimit = rlim_t{1} << 30;
  }
  scratch().writeTmpFile("crypto.txt", "");
  HostProcess& host = start(options);
  ASSERT_TRUE(host.writeRaw(lengthPrefix(0xFFFFFFFF) + kHandshake));
  EXPECT_TRUE(host.wait().exitedWith(1)) << host.wait();
  EXPECT_EQ(host.readToEnd(), "");
  // The handshake that follows the prefix leaves no line here, so the host failed before it
  // handled any payload.
  EXPECT_EQ(host.log(), "Begin read!\nstd::bad_alloc\n");
}

}  // namespace
}  // namespace vantrel::behaviour
