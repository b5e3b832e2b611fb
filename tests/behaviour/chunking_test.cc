#include <algorithm>
#include <string>
#include <vector>

#include "host_test.h"

namespace vantrel::behaviour {
namespace {

constexpr std::size_t kMaxLenMessage = 1048566;
constexpr std::size_t kLenChunk = 946176;

std::size_t piecesByRule(std::size_t length) { return (length + kLenChunk - 1) / kLenChunk; }

// A method reply copies every member of its request, so a member "pad" of the right length makes
// the reply of "getNetworkAdapters" exactly as long as a test needs. The reply's other content
// is learnt from a first call: the adapter list stays the same within a test, only the ids of
// the adapter objects grow with each call.
class ChunkingTest : public HostTest {
 protected:
  struct Received {
    std::vector<std::string> frames;
    std::string joined;  // the reply text: the one frame, or the envelopes' pieces in order
  };

  void SetUp() override {
    host_ = &start();
    ask(*host_, kCreateRoot);
    model_ = parseJson(ask(*host_, request("", 1)));
    ASSERT_EQ(model_["type"], 3);
    adapters_ = model_["retVal"].size();
    calls_ = 1;
  }

  std::string request(const std::string& pad, const Json::Value& queryId) const {
    Json::Value call;
    call["type"] = 2;
    call["cls_id"] = 0;
    call["method"] = "getNetworkAdapters";
    call["params"] = Json::Value(Json::arrayValue);
    call["query_id"] = queryId;
    call["pad"] = pad;
    return compactJson(call);
  }

  // The reply text the next call must get.
  std::string predictedReply(const std::string& pad, const Json::Value& queryId) const {
    Json::Value reply = model_;
    reply["pad"] = pad;
    reply["query_id"] = queryId;
    for (Json::ArrayIndex i = 0; i < reply["retVal"].size(); ++i) {
      reply["retVal"][i]["cls_id"] = static_cast<Json::UInt>(1 + adapters_ * calls_ + i);
    }
    return compactJson(reply);
  }

  // A pad of whole units, then plain letters, whose reply is `length` bytes long.
  std::string padFor(std::size_t length, const std::string& unit, const Json::Value& queryId) {
    const std::size_t base = predictedReply("", queryId).size();
    const std::size_t perUnit = predictedReply(unit, queryId).size() - base;
    std::string pad;
    if (length < base) {
      ADD_FAILURE() << "the shortest reply has " << base << " bytes";
      return pad;
    }
    std::size_t units = (length - base) / perUnit;
    pad.reserve(units * unit.size() + perUnit);
    for (std::size_t i = 0; i < units; ++i) pad += unit;
    pad.append(length - base - units * perUnit, 'p');
    EXPECT_EQ(predictedReply(pad, queryId).size(), length);
    return pad;
  }

  // Whether cutting the text into pieces of kLenChunk bytes gives envelopes within the limit.
  static bool piecesByRuleFit(const std::string& text, Json::UInt queryId) {
    const std::size_t count = piecesByRule(text.size());
    for (std::size_t i = 0; i < count; ++i) {
      Json::Value envelope;
      envelope["type"] = 17;
      envelope["chunk"] = text.substr(i * kLenChunk, kLenChunk);
      envelope["count"] = static_cast<Json::UInt>(count);
      envelope["num"] = static_cast<Json::UInt>(i + 1);
      envelope["query_id"] = queryId;
      if (compactJson(envelope).size() > kMaxLenMessage) return false;
    }
    return true;
  }

  // Makes the call and collects its reply, checking every envelope's members, their numbering
  // and the current query id they carry, and that nothing else comes before the next request.
  Received call(const std::string& pad, const Json::Value& queryId, Json::UInt currentQueryId) {
    Received received;
    EXPECT_TRUE(host_->writeFrame(request(pad, queryId)));
    received.frames.push_back(nextFrame(*host_));
    Json::Value head = parseJson(received.frames[0]);
    if (head["type"] != 17) {
      received.joined = received.frames[0];
    } else {
      const Json::UInt count = head["count"].asUInt();
      EXPECT_GE(count, 2u);
      EXPECT_LE(count, 64u);
      for (Json::UInt num = 2; num <= count && num <= 64; ++num) {
        received.frames.push_back(nextFrame(*host_));
      }
      for (std::size_t i = 0; i < received.frames.size(); ++i) {
        Json::Value envelope = parseJson(received.frames[i]);
        EXPECT_EQ(envelope.getMemberNames(),
                  (std::vector<std::string>{"chunk", "count", "num", "query_id", "type"}));
        EXPECT_EQ(envelope["type"], 17);
        EXPECT_EQ(unsignedOf(envelope["count"]), count);
        EXPECT_EQ(unsignedOf(envelope["num"]), i + 1);
        EXPECT_EQ(unsignedOf(envelope["query_id"]), currentQueryId);
        received.joined += envelope["chunk"].asString();
      }
    }
    for (const std::string& frame : received.frames) EXPECT_LE(frame.size(), kMaxLenMessage);
    EXPECT_EQ(ask(*host_, kHandshake), kHandshakeReply) << "nothing may follow the reply";
    ++calls_;
    return received;
  }

  HostProcess* host_ = nullptr;
  Json::Value model_;
  Json::UInt adapters_ = 0;
  Json::UInt calls_ = 0;
};

TEST_F(ChunkingTest, ReplyOfTheLimitGoesOutWhole) {
  std::string pad = padFor(kMaxLenMessage, "p", 2);
  std::string expected = predictedReply(pad, 2);
  Received reply = call(pad, 2, 2);
  ASSERT_EQ(reply.frames.size(), 1u);
  EXPECT_EQ(reply.frames[0].size(), kMaxLenMessage);
  EXPECT_TRUE(reply.frames[0] == expected) << "the reply differs from the one predicted";
}

TEST_F(ChunkingTest, ReplyOneByteLongerIsCutInTwo) {
  std::string pad = padFor(kMaxLenMessage + 1, "p", 4242);
  std::string expected = predictedReply(pad, 4242);
  ASSERT_TRUE(piecesByRuleFit(expected, 4242));
  Received reply = call(pad, 4242, 4242);
  ASSERT_EQ(reply.frames.size(), 2u);
  Json::Value first = parseJson(reply.frames[0]);
  Json::Value second = parseJson(reply.frames[1]);
  EXPECT_EQ(first["chunk"].asString().size(), kLenChunk);
  EXPECT_EQ(second["chunk"].asString().size(), kMaxLenMessage + 1 - kLenChunk);
  EXPECT_TRUE(reply.joined == expected) << "the joined pieces differ from the reply";
}

TEST_F(ChunkingTest, EnvelopesCarryTheCurrentQueryIdNotTheRequestMember) {
  ask(*host_, R"({"cls_id":0,"params":[],"query_id":31,"type":2})");
  std::string pad = padFor(kMaxLenMessage + 1000, "p", "text id");
  Received reply = call(pad, "text id", 31);
  EXPECT_EQ(reply.frames.size(), 2u);
  EXPECT_EQ(parseJson(reply.joined)["query_id"], "text id");
}

// Texts that need little escaping inside an envelope are cut into pieces of exactly kLenChunk
// bytes, the last one the rest.
class ExactChunkCountTest : public ChunkingTest,
                            public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ExactChunkCountTest, PiecesFollowTheRule) {
  const std::size_t length = GetParam();
  std::string pad = padFor(length, "p", 7);
  std::string expected = predictedReply(pad, 7);
  ASSERT_TRUE(piecesByRuleFit(expected, 7));
  Received reply = call(pad, 7, 7);
  ASSERT_EQ(reply.frames.size(), piecesByRule(length));
  for (std::size_t i = 0; i < reply.frames.size(); ++i) {
    std::size_t expectedPiece = std::min(kLenChunk, length - i * kLenChunk);
    EXPECT_EQ(parseJson(reply.frames[i])["chunk"].asString().size(), expectedPiece) << i;
  }
  EXPECT_TRUE(reply.joined == expected) << "the joined pieces differ from the reply";
}

INSTANTIATE_TEST_SUITE_P(Chunking, ExactChunkCountTest,
                         ::testing::Values(2 * kLenChunk, 2 * kLenChunk + 1, 3 * kLenChunk),
                         [](const auto& info) { return std::to_string(info.param) + "Bytes"; });

// Texts dense in characters that are escaped again inside an envelope: the envelopes must stay
// within the limit however the pieces are sized, and still join to the reply.
struct DenseCase {
  const char* name;
  std::string unit;
  std::size_t length;
};

void PrintTo(const DenseCase& c, std::ostream* out) { *out << c.name; }

class DenseReplyTest : public ChunkingTest, public ::testing::WithParamInterface<DenseCase> {};

TEST_P(DenseReplyTest, EnvelopesStayWithinTheLimitAndJoinToTheReply) {
  const DenseCase& c = GetParam();
  std::string pad = padFor(c.length, c.unit, 11);
  std::string expected = predictedReply(pad, 11);
  Received reply = call(pad, 11, 11);
  EXPECT_GE(reply.frames.size(), piecesByRule(c.length));
  EXPECT_TRUE(reply.joined == expected) << "the joined pieces differ from the reply";
  Json::Value parsed = parseJson(reply.joined);
  EXPECT_TRUE(parsed["pad"].asString() == pad);
  EXPECT_EQ(parsed["type"], 3);
}

INSTANTIATE_TEST_SUITE_P(
    Chunking, DenseReplyTest,
    ::testing::Values(DenseCase{"QuotesJustOverTheLimit", "\"", kMaxLenMessage + 1},
                      DenseCase{"Quotes", "\"", 2500000}, DenseCase{"Backslashes", "\\", 2500000},
                      DenseCase{"ControlCharacters", "\x01\x1f", 2500000},
                      DenseCase{"NonAscii", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", 2500000},
                      DenseCase{"Mixed", "\"\\\x01\xc3\xa9/\n", 3 * kLenChunk}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::behaviour
