#include "scripting/reply_chunker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/root_scriptable_object.h"
#include "scripting/json_text.h"
#include "scripting/message_protocol.h"
#include "tests/unit/child_run.h"

namespace {

using vantrel::unit::mark;
using vantrel::unit::parseJson;
using vantrel::unit::runInChild;

std::vector<std::string> envelopesOf(std::string const& text, std::uint32_t queryId) {
  std::vector<std::string> envelopes;
  writeChunkEnvelopes(text, queryId,
                      [&](std::string const& envelope) { envelopes.push_back(envelope); });
  return envelopes;
}

std::string repeat(std::string const& unit, std::size_t length) {
  std::string text;
  text.reserve(length + unit.size());
  while (text.size() < length) text += unit;
  text.resize(length);
  return text;
}

// A reply text as the object runtime writes one, dense in escapes: quotes and backslashes of
// adapter names, and control characters written as \u0001.
std::string escapedReply(std::size_t atLeast) {
  Json::Value reply(Json::objectValue);
  reply["type"] = 3;
  Json::Value& list = reply["retVal"];
  std::string const name = "\"quoted\" \\ back\\slash \x01\x02 tab\t";
  std::size_t const perName = compactJson(Json::Value(name)).size() + 1;
  for (std::size_t length = 0; length < atLeast; length += perName) list.append(name);
  return compactJson(reply);
}

// Checks every envelope of one reply; gives the length of each piece.
std::vector<std::size_t> checkEnvelopes(std::string const& text,
                                        std::vector<std::string> const& envelopes,
                                        std::uint32_t queryId) {
  std::vector<std::size_t> pieces;
  std::string joined;
  for (std::size_t i = 0; i < envelopes.size(); ++i) {
    std::string const& envelopeText = envelopes[i];
    EXPECT_LE(envelopeText.size(), kMaxLenMessage) << "envelope " << i + 1;
    Json::Value envelope = parseJson(envelopeText);
    EXPECT_EQ(compactJson(envelope), envelopeText) << "envelope " << i + 1 << " is not compact";
    EXPECT_EQ(envelope.getMemberNames(),
              (std::vector<std::string>{"chunk", "count", "num", "query_id", "type"}));
    EXPECT_EQ(compactJson(envelope["type"]), "17");
    EXPECT_EQ(compactJson(envelope["count"]), std::to_string(envelopes.size()));
    EXPECT_EQ(compactJson(envelope["num"]), std::to_string(i + 1));
    EXPECT_EQ(compactJson(envelope["query_id"]), std::to_string(queryId));
    pieces.push_back(envelope["chunk"].asString().size());
    joined += envelope["chunk"].asString();
  }
  EXPECT_EQ(joined.size(), text.size());
  EXPECT_TRUE(joined == text) << "the joined pieces differ from the reply";
  return pieces;
}

struct PlainCase {
  char const* name;
  std::size_t length;
  std::vector<std::size_t> pieces;
};

void PrintTo(PlainCase const& c, std::ostream* out) { *out << c.name; }

class PlainReplyTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainReplyTest, CutIntoPiecesOfTheChunkLength) {
  PlainCase const& c = GetParam();
  std::string const text = repeat("[0,1,2,3]", c.length);
  std::vector<std::string> envelopes = envelopesOf(text, 9);
  EXPECT_EQ(checkEnvelopes(text, envelopes, 9), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, PlainReplyTest,
    ::testing::Values(PlainCase{"OneByteOverTheLimit", 1048567, {946176, 102391}},
                      PlainCase{"TwoWholePieces", 2 * 946176, {946176, 946176}},
                      PlainCase{"ThreeWholePieces", 3 * 946176, {946176, 946176, 946176}},
                      PlainCase{
                          "OneByteIntoAFourthPiece", 3 * 946176 + 1, {946176, 946176, 946176, 1}}),
    [](::testing::TestParamInfo<PlainCase> const& info) { return info.param.name; });

struct DenseCase {
  char const* name;
  std::string text;
};

void PrintTo(DenseCase const& c, std::ostream* out) { *out << c.name; }

class DenseReplyTest : public ::testing::TestWithParam<DenseCase> {};

// Escaping makes an envelope longer than its piece; no envelope may pass the limit all the same.
// Reply texts are the JSON writer's output, all ASCII, so a quote or a backslash is the densest
// they get: each byte of it takes two in the envelope.
TEST_P(DenseReplyTest, EnvelopesStayWithinTheLimitAndJoinBackToTheText) {
  DenseCase const& c = GetParam();
  ASSERT_GT(c.text.size(), kMaxLenMessage);
  std::vector<std::string> envelopes = envelopesOf(c.text, 4294967295u);
  ASSERT_FALSE(envelopes.empty());
  checkEnvelopes(c.text, envelopes, 4294967295u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DenseReplyTest,
    ::testing::Values(DenseCase{"EscapedQuotes", repeat("\\\"", 2 * 946176 + 7)},
                      DenseCase{"Backslashes", repeat("\\", 1048567)},
                      DenseCase{"EscapedControlCharacters", repeat("\\u0001", 3 * 946176)},
                      DenseCase{"ReplyWithEscapedNames", escapedReply(2 * 946176 + 100)},
                      // Not what the JSON writer produces, but the cutting must still end in
                      // reasonable time and keep every byte.
                      DenseCase{"RawControlCharacters", repeat("\x01\x1f", 1048600)},
                      DenseCase{"RawMultiByteText", repeat("\xc3\xa9\xe2\x82\xac", 1048600)}),
    [](::testing::TestParamInfo<DenseCase> const& info) { return info.param.name; });

// write_message is the way out of every object: it trims line breaks at the end and cuts only
// what is longer than the limit.
TEST(WriteMessageTest, TrimsTrailingLineBreaksAndCutsOnlyPastTheLimit) {
  std::vector<std::pair<std::string, std::string>> const trims = {
      {"abc\r\n", "abc"},   {"abc\n\n", "abc"}, {"abc\n\r", "abc"}, {"a\nb\r\n", "a\nb"},
      {"\nabc", "\nabc"},   {"\r\n\n", ""},     {"", ""},           {"abc", "abc"},
      {"a\r\nb", "a\r\nb"},
  };
  std::string const atLimit = repeat("x", kMaxLenMessage);
  std::string const overLimit = repeat("x", kMaxLenMessage + 1);
  auto run = runInChild([&] {
    auto* object = new RootScriptableObject;
    for (auto const& [text, written] : trims) {
      mark("trim " + text);
      object->write_message(text);
    }
    ScriptableClassBase::my_query_count = 77;
    mark("at the limit");
    object->write_message(atLimit + "\r\n");
    mark("over the limit");
    object->write_message(overLimit + "\n");
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  ASSERT_EQ(run.wireError, "");
  for (auto const& [text, written] : trims) {
    EXPECT_EQ(run.after("trim " + text), std::vector<std::string>{written}) << text;
  }
  std::vector<std::string> whole = run.after("at the limit");
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_TRUE(whole[0] == atLimit) << "length " << whole[0].size();

  std::vector<std::string> cut = run.after("over the limit");
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(checkEnvelopes(overLimit, cut, 77),
            (std::vector<std::size_t>{946176, kMaxLenMessage + 1 - 946176}));
}

}  // namespace
