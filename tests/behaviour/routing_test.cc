/*
 * Checks which object a request reaches and what the host does with it: creating, calling methods,
 * reading and setting properties, and destroying. The helpers build requests and expected replies
 * as exact JSON text, with the members of the replies in sorted order so that whole strings can be
 * compared. Each test starts its own host, where ids begin at 0 and go up by one for each object
 * made. Where a request must go unanswered, a later request shows what it did to the objects.
 */
#include <string>

#include "host_test.h"

namespace vantrel::behaviour {
namespace {

// The type 5 reply to a create. queryId is raw JSON, so a string id must bring its own quotes; an
// empty text leaves the member out.
std::string rootDescription(unsigned id, const std::string& queryId) {
  return R"({"cls_id":)" + std::to_string(id) +
         R"(,"cls_name":"RootScriptableObject","methods":["getNetworkAdapters"],"properties":{},)" +
         (queryId.empty() ? "" : R"("query_id":)" + queryId + ",") +
         R"("type":5,"writable_properties":[]})";
}

// The type 11 reply to a request that fails its argument checks. It names the object and the query
// id but not the member at fault.
std::string invalidArguments(unsigned id, unsigned queryId) {
  return R"({"cls_id":)" + std::to_string(id) +
         R"(,"error_descr":"Invalid arguments","error_num":0,"query_id":)" +
         std::to_string(queryId) + R"(,"type":11})";
}

// A well-formed call (type 2) that a live root object answers with type 3. Several tests use it as
// a probe for whether the object with this id still exists.
std::string listCall(unsigned id, unsigned queryId) {
  return R"({"cls_id":)" + std::to_string(id) +
         R"(,"method":"getNetworkAdapters","params":[],"query_id":)" + std::to_string(queryId) +
         R"(,"type":2})";
}

// The unnamed namespace keeps this type and the functions below apart from those of the same name
// in the read loop tests.
struct RequestCase {
  const char* name;
  std::string request;
};

void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }

std::string caseName(const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; }

// The second create must neither replace the first object nor share its id, so both ids are called
// afterwards and each reply has to name the object that was asked.
TEST_F(HostTest, EachCreateMakesTheNextRootObject) {
  HostProcess& host = start();
  EXPECT_EQ(ask(host, kCreateRoot), rootDescription(0, "1"));
  EXPECT_EQ(ask(host, R"({"create":"ComputerInfoCollector","query_id":2,"type":4})"),
            rootDescription(1, "2"));
  EXPECT_EQ(parseJson(ask(host, listCall(0, 3)))["cls_id"], 0) << "the first root object stays";
  EXPECT_EQ(parseJson(ask(host, listCall(1, 4)))["cls_id"], 1);
}

// A create that names no class, or another one, makes nothing: the next real create still
// gets the id 0.
class CreateNothingTest : public HostTest, public ::testing::WithParamInterface<RequestCase> {};

// An id used up by the rejected create would show here, as the root object would then be described
// with id 1.
TEST_P(CreateNothingTest, MakesNothingAndSendsNothing) {
  HostProcess& host = start();
  expectSilence(host, GetParam().request);
  EXPECT_EQ(ask(host, kCreateRoot), rootDescription(0, "1"));
}

// The name is matched exactly, case and trailing space included. The "cls_name" values that
// replies show, RootScriptableObject and NetworkAdapter, are not accepted as names to create, and
// the right name inside a list or as a member's name does not count either.
INSTANTIATE_TEST_SUITE_P(
    Routing, CreateNothingTest,
    ::testing::Values(
        RequestCase{"NoCreateMember", R"({"type":4})"},
        RequestCase{"LowerCase", R"({"create":"computerinfocollector","type":4})"},
        RequestCase{"UpperCase", R"({"create":"COMPUTERINFOCOLLECTOR","type":4})"},
        RequestCase{"TrailingSpace", R"({"create":"ComputerInfoCollector ","type":4})"},
        RequestCase{"ClassNameOfTheObject", R"({"create":"RootScriptableObject","type":4})"},
        RequestCase{"AdapterClass", R"({"create":"NetworkAdapter","type":4})"},
        RequestCase{"EmptyString", R"({"create":"","type":4})"},
        RequestCase{"Null", R"({"create":null,"type":4})"},
        RequestCase{"True", R"({"create":true,"type":4})"},
        RequestCase{"False", R"({"create":false,"type":4})"},
        RequestCase{"Number", R"({"create":5,"type":4})"},
        RequestCase{"Array", R"({"create":["ComputerInfoCollector"],"type":4})"},
        RequestCase{"Object", R"({"create":{"ComputerInfoCollector":1},"type":4})"}),
    caseName);

// What the description carries as "query_id" for each form of the create's member.
struct QueryIdEchoCase {
  const char* name;
  std::string queryId;  // empty: no member in the request
  std::string echoed;   // empty: no member in the description
};

void PrintTo(const QueryIdEchoCase& c, std::ostream* out) { *out << c.name; }

class CreateQueryIdTest : public HostTest, public ::testing::WithParamInterface<QueryIdEchoCase> {};

// Unlike the numeric current id of error replies, this id is handed back as a JSON value of
// whatever kind it was.
TEST_P(CreateQueryIdTest, DescriptionCarriesNonEmptyQueryIdUnchanged) {
  const QueryIdEchoCase& c = GetParam();
  HostProcess& host = start();
  std::string request = R"({"create":"ComputerInfoCollector",)" +
                        (c.queryId.empty() ? "" : R"("query_id":)" + c.queryId + ",") +
                        R"("type":4})";
  EXPECT_EQ(ask(host, request), rootDescription(0, c.echoed));
}

// Only null, [] and {} vanish, the three that Json::Value::empty() reports as empty; 0, false and
// "" are values and come back. The object returns as {"a":2,"b":1} because JsonCpp keeps members
// sorted by name.
INSTANTIATE_TEST_SUITE_P(
    Routing, CreateQueryIdTest,
    ::testing::Values(QueryIdEchoCase{"Absent", "", ""}, QueryIdEchoCase{"Zero", "0", "0"},
                      QueryIdEchoCase{"Negative", "-3", "-3"},
                      QueryIdEchoCase{"String", R"("q-1")", R"("q-1")"},
                      QueryIdEchoCase{"EmptyString", R"("")", R"("")"},
                      QueryIdEchoCase{"False", "false", "false"},
                      QueryIdEchoCase{"NonEmptyArray", "[1]", "[1]"},
                      QueryIdEchoCase{"Object", R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
                      QueryIdEchoCase{"Null", "null", ""}, QueryIdEchoCase{"EmptyArray", "[]", ""},
                      QueryIdEchoCase{"EmptyObject", "{}", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class UnknownObjectTest : public HostTest, public ::testing::WithParamInterface<RequestCase> {};

// The root object exists on purpose: silence then means that the id was not found, not that the
// host had no objects at all. The call at the end shows that object 0 was left alone.
TEST_P(UnknownObjectTest, RequestIsDropped) {
  HostProcess& host = start();
  ask(host, kCreateRoot);
  expectSilence(host, GetParam().request);
  EXPECT_EQ(parseJson(ask(host, listCall(0, 9)))["type"], 3);
}

// BadRequestToUnknownObject lacks a "method", which object 0 would answer with an error. Here it
// stays silent, so the object is looked up before the arguments are checked.
INSTANTIATE_TEST_SUITE_P(
    Routing, UnknownObjectTest,
    ::testing::Values(
        RequestCase{"MethodCall",
                    R"({"cls_id":99,"method":"getNetworkAdapters","params":[],"type":2})"},
        RequestCase{"PropertyGet", R"({"cls_id":99,"property":"MACAddress","type":8})"},
        RequestCase{"PropertySet", R"({"cls_id":99,"property":"MACAddress","type":6,"value":1})"},
        RequestCase{"BadRequestToUnknownObject", R"({"cls_id":99,"params":[],"type":2})"},
        RequestCase{"LargestId",
                    R"({"cls_id":4294967295,"method":"getNetworkAdapters","params":[],"type":2})"}),
    caseName);

TEST_F(HostTest, RequestWithoutClsIdGoesToObjectZero) {
  HostProcess& host = start();
  // With no object yet, the call is dropped like one to any unknown id; the same call succeeds
  // once object 0 exists.
  expectSilence(host, R"({"method":"getNetworkAdapters","params":[],"type":2})");
  ask(host, kCreateRoot);
  Json::Value reply =
      parseJson(ask(host, R"({"method":"getNetworkAdapters","params":[],"query_id":2,"type":2})"));
  EXPECT_EQ(reply["type"], 3);
  // The request had no "cls_id", so the host itself put the 0 into the reply.
  EXPECT_EQ(reply["cls_id"], 0);
}

// Requests to the root object that its argument checks reject: one error reply each.
class RequestErrorTest : public HostTest, public ::testing::WithParamInterface<RequestCase> {};

// The expected reply is fixed to object 0 and query id 9, so every case must send both.
TEST_P(RequestErrorTest, GetsOneInvalidArgumentsReply) {
  HostProcess& host = start();
  ask(host, kCreateRoot);
  EXPECT_EQ(ask(host, GetParam().request), invalidArguments(0, 9));
  // A second error reply would be read here in place of the handshake's.
  EXPECT_EQ(ask(host, kHandshake), kHandshakeReply) << "exactly one reply";
}

// A method call needs a string "method" and a list as "params"; a missing, null or otherwise typed
// member is an error. Property requests need a string "property". The type 8.5 truncates to 8 and
// then fails for lack of a property.
INSTANTIATE_TEST_SUITE_P(
    Routing, RequestErrorTest,
    ::testing::Values(
        RequestCase{"NoMethod", R"({"cls_id":0,"params":[],"query_id":9,"type":2})"},
        RequestCase{"NumberMethod", R"({"cls_id":0,"method":5,"params":[],"query_id":9,"type":2})"},
        RequestCase{"NullMethod",
                    R"({"cls_id":0,"method":null,"params":[],"query_id":9,"type":2})"},
        RequestCase{"EmptyArrayMethod",
                    R"({"cls_id":0,"method":[],"params":[],"query_id":9,"type":2})"},
        RequestCase{
            "ArrayMethod",
            R"({"cls_id":0,"method":["getNetworkAdapters"],"params":[],"query_id":9,"type":2})"},
        RequestCase{"NoParams",
                    R"({"cls_id":0,"method":"getNetworkAdapters","query_id":9,"type":2})"},
        RequestCase{
            "StringParams",
            R"({"cls_id":0,"method":"getNetworkAdapters","params":"x","query_id":9,"type":2})"},
        RequestCase{
            "NumberParams",
            R"({"cls_id":0,"method":"getNetworkAdapters","params":0,"query_id":9,"type":2})"},
        RequestCase{
            "ObjectParams",
            R"({"cls_id":0,"method":"getNetworkAdapters","params":{"a":1},"query_id":9,"type":2})"},
        RequestCase{"PropertyGetWithoutProperty", R"({"cls_id":0,"query_id":9,"type":8})"},
        RequestCase{"PropertyGetNumberProperty",
                    R"({"cls_id":0,"property":1,"query_id":9,"type":8})"},
        RequestCase{"PropertyGetNullProperty",
                    R"({"cls_id":0,"property":null,"query_id":9,"type":8})"},
        RequestCase{"PropertySetWithoutProperty",
                    R"({"cls_id":0,"query_id":9,"type":6,"value":1})"},
        RequestCase{"RealTypeOfPropertyGet", R"({"cls_id":0,"query_id":9,"type":8.5})"}),
    caseName);

// Requests the root object takes without answering.
class NoReplyTest : public HostTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(NoReplyTest, GetsNoReply) {
  HostProcess& host = start();
  ask(host, kCreateRoot);
  expectSilence(host, GetParam().request);
}

// These pass the argument checks, which look at the kind of value and not at its content: an empty
// or unknown name is still a string, so it gives silence and not an error. A set without "value"
// is no error either. The "cls_id" in a create does not turn it into a request to that object.
INSTANTIATE_TEST_SUITE_P(
    Routing, NoReplyTest,
    ::testing::Values(
        RequestCase{"EmptyMethodName", R"({"cls_id":0,"method":"","params":[],"type":2})"},
        RequestCase{"MethodInOtherCase",
                    R"({"cls_id":0,"method":"getnetworkadapters","params":[],"type":2})"},
        RequestCase{"UnknownMethod", R"({"cls_id":0,"method":"toString","params":[],"type":2})"},
        RequestCase{"PropertyGetOnRoot", R"({"cls_id":0,"property":"MACAddress","type":8})"},
        RequestCase{"PropertyGetEmptyName", R"({"cls_id":0,"property":"","type":8})"},
        RequestCase{"PropertySetWithoutValue", R"({"cls_id":0,"property":"x","type":6})"},
        RequestCase{"PropertySet", R"({"cls_id":0,"property":"x","type":6,"value":1})"},
        RequestCase{"CreateWithClsId",
                    R"({"cls_id":0,"create":"NetworkAdapter","query_id":3,"type":4})"}),
    caseName);

// The "destroy" member names the object to drop, converted as "cls_id" is; the root object 0
// is the only object, so a method call afterwards shows whether it is gone.
struct DestroyCase {
  const char* name;
  std::string request;
  // Whether "destroy" converts to 0, the id of the root object.
  bool destroysRoot;
};

void PrintTo(const DestroyCase& c, std::ostream* out) { *out << c.name; }

class DestroyTest : public HostTest, public ::testing::WithParamInterface<DestroyCase> {};

// The call and the handshake are sent together, so the first frame decides: the handshake's reply
// means that the call found no object, a type 3 reply means that the root is alive.
TEST_P(DestroyTest, DropsOnlyTheNamedObjectAndSendsNothing) {
  HostProcess& host = start();
  ask(host, kCreateRoot);
  expectSilence(host, GetParam().request);
  ASSERT_TRUE(host.writeFrame(listCall(0, 2)));
  ASSERT_TRUE(host.writeFrame(kHandshake));
  std::string first = nextFrame(host);
  if (GetParam().destroysRoot) {
    EXPECT_EQ(first, kHandshakeReply) << "the root object must be gone";
  } else {
    EXPECT_EQ(parseJson(first)["type"], 3) << "the root object must still answer";
    // If the root was wrongly gone, the handshake's reply has been read already and no second
    // frame is due, so none is waited for.
    if (first != kHandshakeReply) {
      EXPECT_EQ(nextFrame(host), kHandshakeReply);
    }
  }
}

// 0.9, false and null all convert to 0 and drop the root, while true converts to 1, which names
// nothing. A missing "destroy" differs from a null one: ClsIdOnly leaves the root in place.
// Strings, lists, objects and numbers outside the range, -0.5 among them, are ignored, and
// "cls_id" plays no part.
INSTANTIATE_TEST_SUITE_P(
    Routing, DestroyTest,
    ::testing::Values(DestroyCase{"Zero", R"({"destroy":0,"type":10})", true},
                      DestroyCase{"RealBelowOne", R"({"destroy":0.9,"type":10})", true},
                      DestroyCase{"False", R"({"destroy":false,"type":10})", true},
                      DestroyCase{"Null", R"({"destroy":null,"type":10})", true},
                      DestroyCase{"WithOtherClsId", R"({"cls_id":5,"destroy":0,"type":10})", true},
                      DestroyCase{"ClsIdOnly", R"({"cls_id":0,"type":10})", false},
                      DestroyCase{"True", R"({"destroy":true,"type":10})", false},
                      DestroyCase{"UnknownId", R"({"destroy":99,"type":10})", false},
                      DestroyCase{"String", R"({"destroy":"0","type":10})", false},
                      DestroyCase{"Negative", R"({"destroy":-1,"type":10})", false},
                      DestroyCase{"NegativeReal", R"({"destroy":-0.5,"type":10})", false},
                      DestroyCase{"Array", R"({"destroy":[0],"type":10})", false},
                      DestroyCase{"Object", R"({"destroy":{},"type":10})", false},
                      DestroyCase{"AboveUint32", R"({"destroy":4294967296,"type":10})", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The repeated destroy finds nothing and is ignored. Although no object is left, the next one gets
// id 1, so ids come from a running count and not from the number of live objects.
TEST_F(HostTest, DestroyedIdsAreNotReused) {
  HostProcess& host = start();
  ask(host, kCreateRoot);
  expectSilence(host, R"({"destroy":0,"type":10})");
  expectSilence(host, R"({"destroy":0,"type":10})");
  EXPECT_EQ(ask(host, R"({"create":"ComputerInfoCollector","query_id":2,"type":4})"),
            rootDescription(1, "2"));
}

// A property read (type 8), used below to see whether an adapter object is still alive.
std::string currentAdapterGet(unsigned id, unsigned queryId) {
  return R"({"cls_id":)" + std::to_string(id) + R"(,"property":"CurrentAdapter","query_id":)" +
         std::to_string(queryId) + R"(,"type":8})";
}

// The type 9 answer to currentAdapterGet. The value is null for a live adapter object; a destroyed
// one sends no reply at all, which is how the two are told apart.
std::string currentAdapterReply(unsigned id, unsigned queryId) {
  return R"({"cls_id":)" + std::to_string(id) + R"(,"property":"CurrentAdapter","query_id":)" +
         std::to_string(queryId) + R"(,"type":9,"value":null})";
}

TEST_F(HostTest, AdapterObjectsOutliveTheirRootAndDieAlone) {
  HostProcess& host = start();
  ask(host, kCreateRoot);
  Json::Value first = parseJson(ask(host, listCall(0, 2)))["retVal"];
  if (first.empty()) GTEST_SKIP() << "the machine lists no adapter";
  Json::Value second = parseJson(ask(host, listCall(0, 3)))["retVal"];
  // The ids below are worked out from the first list's length, so both calls must list equally
  // many adapters.
  ASSERT_EQ(second.size(), first.size());
  // The first list holds the ids 1 to k and the second k + 1 to 2k. With two adapters that is 1
  // and 2, then 3 and 4.
  const unsigned k = first.size();
  EXPECT_EQ(first[0]["cls_id"], 1);
  EXPECT_EQ(unsignedOf(second[0]["cls_id"]), k + 1) << "every call makes new objects";

  expectSilence(host, R"({"destroy":0,"type":10})");
  // The root that made the adapter is gone by now, yet the adapter still answers.
  EXPECT_EQ(ask(host, currentAdapterGet(1, 4)), currentAdapterReply(1, 4));
  expectSilence(host, R"({"destroy":1,"type":10})");
  expectSilence(host, currentAdapterGet(1, 5));
  expectSilence(host, R"({"destroy":1,"type":10})");
  // The first entry of the second list must not suffer from the loss of object 1, the first entry
  // of the earlier list.
  EXPECT_EQ(ask(host, currentAdapterGet(k + 1, 6)), currentAdapterReply(k + 1, 6));
}

}  // namespace
}  // namespace vantrel::behaviour
