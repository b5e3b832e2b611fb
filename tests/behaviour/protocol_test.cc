/*
 * Sends JSON requests to a running host and checks which members its replies carry: the query id
 * in error replies, and the members a method reply takes over from its request. Each test first
 * creates the root object, which answers as id 0, and then talks to it. The host keeps a current
 * query id between requests, so the order of the ask calls matters: a request without a usable id
 * reveals what the earlier ones left behind.
 */
#include <string>

#include "host_test.h"

namespace vantrel::behaviour {
namespace {

// A method call (type 2) to object 0 without a "method", which draws an error reply. queryId is
// pasted in as raw JSON, so the text "9" with its quotes gives a string and null gives a JSON
// null.
std::string errorRequest(const std::string& queryId) {
  return R"({"cls_id":0,"params":[],)" + (queryId.empty() ? "" : R"("query_id":)" + queryId + ",") +
         R"("type":2})";
}

// An empty result compares unequal to every number, 0 included, so it fails the checks below
// instead of passing as id 0.
std::optional<std::uint64_t> errorQueryId(const std::string& reply) {
  return unsignedOf(parseJson(reply)["query_id"]);
}

// The current query id is taken from a request's "query_id" only when it is numeric and fits an
// unsigned 32-bit number; error replies carry it.
struct QueryIdCase {
  const char* name;
  std::string queryId;  // empty: no member
  // Expected id in the error reply; 5 means that the case's own value was not taken over.
  Json::UInt current;
};

void PrintTo(const QueryIdCase& c, std::ostream* out) { *out << c.name; }

class CurrentQueryIdTest : public HostTest, public ::testing::WithParamInterface<QueryIdCase> {};

TEST_P(CurrentQueryIdTest, ErrorReplyCarriesTheCurrentQueryId) {
  HostProcess& host = start();
  ask(host, kCreateRoot);
  // Sets a known id first. None of the usable values below converts to 5, so a 5 in the next reply
  // can only be this one, kept.
  ASSERT_EQ(errorQueryId(ask(host, errorRequest("5"))), 5u);
  EXPECT_EQ(errorQueryId(ask(host, errorRequest(GetParam().queryId))), GetParam().current);
}

// The range is checked before the fraction is cut off: -0.5 and 4294967295.5 would truncate to 0
// and 4294967295, yet both leave the 5 in place, while 7.9 becomes 7.
INSTANTIATE_TEST_SUITE_P(
    Protocol, CurrentQueryIdTest,
    ::testing::Values(
        QueryIdCase{"Integer", "8", 8}, QueryIdCase{"Zero", "0", 0},
        QueryIdCase{"RealIsTruncated", "7.9", 7}, QueryIdCase{"RealBelowOne", "0.5", 0},
        QueryIdCase{"True", "true", 1}, QueryIdCase{"False", "false", 0},
        QueryIdCase{"Largest", "4294967295", 4294967295u}, QueryIdCase{"Absent", "", 5},
        QueryIdCase{"Negative", "-1", 5}, QueryIdCase{"NegativeReal", "-0.5", 5},
        QueryIdCase{"AboveUint32", "4294967296", 5},
        QueryIdCase{"RealAboveUint32", "4294967295.5", 5}, QueryIdCase{"HugeReal", "1e300", 5},
        QueryIdCase{"NumericString", R"("9")", 5}, QueryIdCase{"Null", "null", 5},
        QueryIdCase{"Array", "[9]", 5}, QueryIdCase{"Object", R"({"q":9})", 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostTest, RepliesThatCopyTheRequestKeepItsQueryIdAsSent) {
  HostProcess& host = start();
  ask(host, kCreateRoot);
  Json::Value reply = parseJson(ask(
      host, R"({"cls_id":0,"method":"getNetworkAdapters","params":[],"query_id":7.9,"type":2})"));
  EXPECT_EQ(reply["type"], 3);
  EXPECT_TRUE(reply["query_id"].isDouble());
  EXPECT_DOUBLE_EQ(reply["query_id"].asDouble(), 7.9);
  // The method reply returned 7.9 as sent, but the host stored it as 7, which this request without
  // an id brings out.
  EXPECT_EQ(errorQueryId(ask(host, errorRequest(""))), 7u);

  EXPECT_EQ(
      parseJson(
          ask(host, R"({"create":"ComputerInfoCollector","query_id":"abc","type":4})"))["query_id"],
      "abc");
  reply = parseJson(ask(
      host, R"({"cls_id":0,"method":"getNetworkAdapters","params":[],"query_id":"xyz","type":2})"));
  EXPECT_EQ(reply["query_id"], "xyz");
  EXPECT_EQ(errorQueryId(ask(host, errorRequest(""))), 7u) << "a string leaves the current id";
}

// The ids 8 and 9 are both usable numbers, so the final 5 shows that requests of types 0 and 10 do
// not set the current id.
TEST_F(HostTest, HandshakeAndDestroyLeaveTheCurrentQueryId) {
  HostProcess& host = start();
  ask(host, kCreateRoot);
  ask(host, errorRequest("5"));
  EXPECT_EQ(ask(host, R"({"query_id":8,"type":0})"), kHandshakeReply);
  expectSilence(host, R"({"destroy":99,"query_id":9,"type":10})");
  EXPECT_EQ(errorQueryId(ask(host, errorRequest(""))), 5u);
}

TEST_F(HostTest, MethodReplyEchoesRequestMembersAndErrorReplyDoesNot) {
  HostProcess& host = start();
  ask(host, kCreateRoot);
  Json::Value reply = parseJson(ask(host,
                                    R"({"type":2,"cls_id":0,"method":"getNetworkAdapters",
          "params":[],"query_id":4,"properties":{"x":1},"writable_properties":["x"],
          "extra":{"nested":[1,"two"]},"Alpha":1,"context":{"methodPermissionRequests":true},
          "retVal":"replaced"})"));
  // These are the request's own eleven member names in sorted order, with none added. The host
  // puts its own values over type, retVal, properties and writable_properties.
  EXPECT_EQ(reply.getMemberNames(),
            (std::vector<std::string>{"Alpha", "cls_id", "context", "extra", "method", "params",
                                      "properties", "query_id", "retVal", "type",
                                      "writable_properties"}));
  EXPECT_EQ(reply["type"], 3);
  EXPECT_EQ(reply["cls_id"], 0);
  EXPECT_EQ(reply["method"], "getNetworkAdapters");
  EXPECT_EQ(compactJson(reply["extra"]), R"({"nested":[1,"two"]})");
  EXPECT_EQ(reply["Alpha"], 1);
  EXPECT_EQ(compactJson(reply["context"]), R"({"methodPermissionRequests":true})");
  EXPECT_EQ(reply["query_id"], 4);
  EXPECT_TRUE(reply["params"].isNull()) << "an empty list comes back as null";
  EXPECT_EQ(compactJson(reply["properties"]), "{}") << "the object's own properties";
  EXPECT_EQ(compactJson(reply["writable_properties"]), "[]");
  EXPECT_TRUE(reply["retVal"].isArray());

  EXPECT_EQ(
      ask(host,
          R"({"Alpha":1,"cls_id":0,"extra":{"nested":[1]},"params":[],"query_id":4,"type":2})"),
      R"({"cls_id":0,"error_descr":"Invalid arguments","error_num":0,"query_id":4,"type":11})");
}

TEST_F(HostTest, MethodReplyKeepsNonEmptyParams) {
  HostProcess& host = start();
  ask(host, kCreateRoot);
  Json::Value reply = parseJson(ask(
      host,
      R"({"cls_id":0,"method":"getNetworkAdapters","params":[1,"a",null],"query_id":2,"type":2})"));
  EXPECT_EQ(compactJson(reply["params"]), R"([1,"a",null])");
}

TEST_F(HostTest, AdapterListDescribesNewAdapterObjects) {
  HostProcess& host = start();
  ask(host, kCreateRoot);
  Json::Value list = parseJson(ask(
      host,
      R"({"cls_id":0,"method":"getNetworkAdapters","params":[],"query_id":2,"type":2})"))["retVal"];
  ASSERT_TRUE(list.isArray());
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value& adapter = list[i];
    EXPECT_EQ(unsignedOf(adapter["cls_id"]), i + 1) << "ids follow the root object's in list order";
    EXPECT_EQ(adapter["cls_name"], "NetworkAdapter");
    EXPECT_EQ(compactJson(adapter["methods"]), "[]");
    EXPECT_EQ(compactJson(adapter["writable_properties"]), "[]");
    EXPECT_EQ(
        adapter["properties"].getMemberNames(),
        (std::vector<std::string>{"AdapterName", "CurrentAdapter", "IPAddress", "MACAddress"}));
    // A missing member also reads as null here, so it is the name list above that proves
    // CurrentAdapter is present.
    EXPECT_TRUE(adapter["properties"]["CurrentAdapter"].isNull());
    for (const char* name : {"AdapterName", "IPAddress", "MACAddress"}) {
      EXPECT_TRUE(adapter["properties"][name].isString()) << name;
    }
  }
}

}  // namespace
}  // namespace vantrel::behaviour
