/*
 * Drives a root object with JSON requests and compares the messages it writes with exact compact
 * JSON. The objects live in a child run: runOnRoot puts the fake collector in place, makes the
 * root, notes its id and then runs the test's steps. Afterwards the test reads back the replies
 * written under each mark, together with the notes. Expected texts hold "@" where an object id
 * belongs, and withId fills it in from the id in the first note, so the tests check that the child
 * exited cleanly before they use either.
 */
#include "adapters/root_scriptable_object.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "adapters/i_network_adapter_collector.h"
#include "adapters/network_adapter.h"
#include "scripting/json_text.h"
#include "scripting/object_holder.h"
#include "tests/unit/child_run.h"
#include "tests/unit/fake_adapter_record.h"

namespace {

using vantrel::unit::ChildRun;
using vantrel::unit::FakeAdapterRecord;
using vantrel::unit::mark;
using vantrel::unit::note;
using vantrel::unit::noteOutcome;
using vantrel::unit::parseJson;
using vantrel::unit::runInChild;

// Hands out its records, or runs `fail` instead when it is set.
class FakeCollector : public INetworkAdapterCollector {
 public:
  // The call is counted before m_fail runs, so a call that throws is counted too. A throwing
  // m_fail leaves the list as it was, while one that returned normally would still be followed by
  // the records.
  void getAdapters(AdapterList& adapters) override {
    ++m_calls;
    if (m_fail) m_fail();
    for (auto const& record : m_records) adapters.push_back(record);
  }

  std::vector<boost::shared_ptr<IStlAdapterInfo>> m_records;
  std::function<void()> m_fail;
  int m_calls = 0;
};

// Points g_adapterCollector at a fake for its lifetime.
class CollectorSwap {
 public:
  // The initializer saves the old pointer before the body overwrites it. The fake is not owned and
  // must outlive this object.
  explicit CollectorSwap(INetworkAdapterCollector* fake) : m_saved(g_adapterCollector) {
    g_adapterCollector = fake;
  }
  ~CollectorSwap() { g_adapterCollector = m_saved; }

 private:
  INetworkAdapterCollector* m_saved;
};

boost::shared_ptr<IStlAdapterInfo> record(ShortWString name, std::string mac, std::string ip) {
  return boost::make_shared<FakeAdapterRecord>(std::move(name), std::move(mac), std::move(ip));
}

std::string withId(std::string text, std::uint32_t id) {
  // The search restarts at the front after each replacement and ends because digits contain no
  // "@": "@,@" with 12 becomes "12,12". Every "@" is taken as a placeholder, so an expected text
  // cannot contain a literal one.
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
    text.replace(at, 1, std::to_string(id));
  }
  return text;
}

// Replies to this call are expected with query id 21 and with "params":null, because an empty
// parameter array comes back as null.
char const kListCall[] = R"({"type":2,"method":"getNetworkAdapters","params":[],"query_id":21})";

// Runs the steps on a new root object in a child with the fake as the collector; the first note
// is the root's id.
ChildRun runOnRoot(FakeCollector& collector,
                   std::function<void(RootScriptableObject&)> const& steps) {
  return runInChild([&] {
    CollectorSwap swap(&collector);
    auto* root = new RootScriptableObject;
    // Noted before the steps run, so that it stays the first note when a step adds its own; rootId
    // relies on that position.
    note(std::to_string(root->m_id));
    steps(*root);
  });
}

void send(ScriptableClassBase& object, std::string const& request) {
  Json::Value message = parseJson(request);
  object.translateMsg(message);
}

std::uint32_t rootId(ChildRun const& run) {
  return static_cast<std::uint32_t>(std::stoul(run.notes.at(0)));
}

TEST(RootScriptableObjectTest, DescriptionHasOneMethodAndNoProperties) {
  FakeCollector collector;
  auto run = runOnRoot(collector, [](RootScriptableObject& root) {
    mark("create");
    // The class name in the request is not the root's own, yet the reply describes the object that
    // received the message.
    send(root, R"({"type":4,"create":"ComputerInfoCollector","query_id":1})");
    mark("get");
    // The root has no properties, so this get draws no reply and the list under the mark stays
    // empty.
    send(root, R"({"type":8,"property":"AdapterName","query_id":2})");
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  EXPECT_EQ(run.after("create"),
            std::vector<std::string>{withId(
                R"({"cls_id":@,"cls_name":"RootScriptableObject","methods":["getNetworkAdapters"],)"
                R"("properties":{},"query_id":1,"type":5,"writable_properties":[]})",
                rootId(run))});
  EXPECT_EQ(run.after("get"), std::vector<std::string>{});
  EXPECT_EQ(collector.m_calls, 0);
}

TEST(RootScriptableObjectTest, ListsOneNewAdapterObjectPerRecordInCollectorOrder) {
  FakeCollector collector;
  // The second record has no MAC address, the third no IP address and a name outside ASCII, so
  // empty texts and the name conversion are covered as well.
  collector.m_records = {record(u"eth0", "00:1a:2b:3c:4d:5e", "10.0.0.2"),
                         record(u"wlan0", "", "192.168.1.5"),
                         record(u"\u00e9th1", "02:00:00:00:00:01", "")};
  auto run = runOnRoot(collector, [](RootScriptableObject& root) {
    mark("list");
    send(root, kListCall);
    // Adapter objects take the ids right after the root's: for a root with id 10 they would be 11,
    // 12 and 13. The lookup happens in the child, where these objects are registered.
    for (std::uint32_t id = root.m_id + 1; id <= root.m_id + 3; ++id) {
      ScriptableClassBase* adapter = get_object(id);
      note(adapter ? adapter->m_className : "nothing");
    }
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  std::uint32_t const root = rootId(run);
  std::vector<std::string> replies = run.after("list");
  ASSERT_EQ(replies.size(), 1u) << run;
  std::string const firstAdapter =
      withId(R"({"cls_id":@,"cls_name":"NetworkAdapter","methods":[],"properties":{)"
             R"("AdapterName":"eth0","CurrentAdapter":null,"IPAddress":"10.0.0.2",)"
             R"("MACAddress":"00:1a:2b:3c:4d:5e"},"writable_properties":[]})",
             root + 1);
  Json::Value reply = parseJson(replies[0]);
  // This has to be a copy, since "retVal" is removed from the reply further down so that the
  // remaining members can be compared as one text.
  Json::Value const list = reply["retVal"];
  ASSERT_EQ(list.size(), 3u) << replies[0];
  // The code point U+00E9 of the third name is the two bytes C3 A9 in UTF-8.
  std::vector<std::string> const names = {"eth0", "wlan0", "\xc3\xa9th1"};
  std::vector<std::string> const macs = {"00:1a:2b:3c:4d:5e", "", "02:00:00:00:00:01"};
  for (Json::ArrayIndex i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i]["cls_id"].asUInt(), root + 1 + i) << i;
    EXPECT_EQ(list[i]["cls_name"], Json::Value("NetworkAdapter")) << i;
    EXPECT_EQ(list[i]["properties"]["AdapterName"], Json::Value(names[i])) << i;
    EXPECT_EQ(list[i]["properties"]["MACAddress"], Json::Value(macs[i])) << i;
  }
  EXPECT_EQ(compactJson(list[0]), firstAdapter);
  reply.removeMember("retVal");
  EXPECT_EQ(compactJson(reply),
            withId(R"({"cls_id":@,"method":"getNetworkAdapters","params":null,"properties":{},)"
                   R"("query_id":21,"type":3,"writable_properties":[]})",
                   root));
  EXPECT_EQ(run.notes, (std::vector<std::string>{run.notes.at(0), "NetworkAdapter",
                                                 "NetworkAdapter", "NetworkAdapter"}));
}

TEST(RootScriptableObjectTest, EveryCallMakesFreshObjectsThatOutliveTheRoot) {
  FakeCollector collector;
  collector.m_records = {record(u"eth0", "00:1a:2b:3c:4d:5e", "10.0.0.2")};
  auto run = runOnRoot(collector, [](RootScriptableObject& root) {
    // Copied out first, because the root must not be touched once remove_object has run.
    std::uint32_t const rootId = root.m_id;
    mark("first");
    send(root, kListCall);
    mark("second");
    // The method makes no use of its parameters, and the reply hands them back as they came.
    // Without a query id in the request the call is still answered.
    send(root, R"({"type":2,"method":"getNetworkAdapters","params":[1,2]})");
    remove_object(rootId);
    mark("after the root is gone");
    // One record and two calls give two objects, the first from the first call and the second from
    // the second.
    for (std::uint32_t id : {rootId + 1, rootId + 2}) {
      ScriptableClassBase* adapter = get_object(id);
      if (!adapter) {
        note("adapter " + std::to_string(id) + " is gone");
        continue;
      }
      send(*adapter, R"({"type":8,"property":"AdapterName"})");
    }
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  std::uint32_t const root = rootId(run);
  std::vector<std::string> first = run.after("first");
  std::vector<std::string> second = run.after("second");
  ASSERT_EQ(first.size(), 1u) << run;
  ASSERT_EQ(second.size(), 1u) << run;
  EXPECT_EQ(parseJson(first[0])["retVal"][0]["cls_id"].asUInt(), root + 1);
  Json::Value secondReply = parseJson(second[0]);
  EXPECT_EQ(secondReply["retVal"][0]["cls_id"].asUInt(), root + 2);
  EXPECT_EQ(compactJson(secondReply["params"]), "[1,2]");
  EXPECT_EQ(parseJson(first[0])["retVal"][0]["properties"], secondReply["retVal"][0]["properties"]);
  EXPECT_EQ(
      run.after("after the root is gone"),
      (std::vector<std::string>{
          withId(R"({"cls_id":@,"property":"AdapterName","type":9,"value":"eth0"})", root + 1),
          withId(R"({"cls_id":@,"property":"AdapterName","type":9,"value":"eth0"})", root + 2)}));
  // The root's id is the single note; an adapter that could not be found would have added another.
  EXPECT_EQ(run.notes.size(), 1u) << run;
}

TEST(RootScriptableObjectTest, NoAdaptersIsAnEmptyList) {
  FakeCollector collector;
  auto run = runOnRoot(collector, [](RootScriptableObject& root) {
    mark("list");
    send(root, kListCall);
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  std::vector<std::string> replies = run.after("list");
  ASSERT_EQ(replies.size(), 1u) << run;
  EXPECT_EQ(compactJson(parseJson(replies[0])["retVal"]), "[]");
}

struct FailureCase {
  char const* name;
  std::function<void()> fail;
  char const* errorText;
};

void PrintTo(FailureCase const& c, std::ostream* out) { *out << c.name; }

class CollectorFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CollectorFailureTest, OneErrorReplyAndNoAdapterObjects) {
  FailureCase const& c = GetParam();
  FakeCollector collector;
  // A record is set although the collector fails, so an ignored failure would show up as a listed
  // adapter.
  collector.m_records = {record(u"eth0", "00:1a:2b:3c:4d:5e", "10.0.0.2")};
  collector.m_fail = c.fail;
  auto run = runOnRoot(collector, [](RootScriptableObject& root) {
    // A leftover error number; the expected reply carries 0, so the call has to clear it before
    // the error is reported.
    root.m_errorNum = 3;
    mark("list");
    noteOutcome([&] { send(root, kListCall); });
    // The id after the root's is the one a first adapter object would have received.
    note(std::string("adapter registered: ") + (get_object(root.m_id + 1) ? "yes" : "no"));
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  EXPECT_EQ(run.after("list"), std::vector<std::string>{withId(
                                   std::string(R"({"cls_id":@,"error_descr":")") + c.errorText +
                                       R"(","error_num":0,"query_id":21,"type":11})",
                                   rootId(run))});
  EXPECT_EQ(run.notes, (std::vector<std::string>{run.notes.at(0), "ok", "adapter registered: no"}));
}

// The text of a runtime_error, or of a type derived from it such as range_error, reaches the
// reply. Running out of memory has a fixed text, and for other exceptions the text is dropped:
// "odd" becomes "Unknown error".
INSTANTIATE_TEST_SUITE_P(
    Failures, CollectorFailureTest,
    ::testing::Values(
        FailureCase{"Getifaddrs", [] { throw std::runtime_error("getifaddrs"); }, "getifaddrs"},
        FailureCase{"DerivedRuntimeError", [] { throw std::range_error("SIOCGIFCONF"); },
                    "SIOCGIFCONF"},
        FailureCase{"OutOfMemory", [] { throw std::bad_alloc(); }, "Out of memory"},
        FailureCase{"LogicError", [] { throw std::logic_error("odd"); }, "Unknown error"}),
    [](::testing::TestParamInfo<FailureCase> const& info) { return info.param.name; });

}  // namespace
