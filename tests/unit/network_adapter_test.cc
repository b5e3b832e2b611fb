/*
 * Checks the scriptable object that presents one adapter record, using a fake record whose texts
 * and result codes the tests choose. Most tests call the object directly: a property read goes to
 * the record and leaves the record's result code in m_errorNum. The last test sends JSON requests
 * through translateMsg in a child process and compares the reply frames. Objects belong to the
 * registry, so a test ends by removing its adapter by id instead of deleting it.
 */
#include "adapters/network_adapter.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <new>
#include <string>
#include <vector>

#include "scripting/json_text.h"
#include "scripting/object_holder.h"
#include "tests/unit/child_run.h"
#include "tests/unit/fake_adapter_record.h"

namespace {

using vantrel::unit::FakeAdapterRecord;
using vantrel::unit::mark;
using vantrel::unit::note;
using vantrel::unit::noteOutcome;
using vantrel::unit::parseJson;
using vantrel::unit::runInChild;

boost::shared_ptr<FakeAdapterRecord> record(ShortWString name, std::string mac, std::string ip) {
  return boost::make_shared<FakeAdapterRecord>(std::move(name), std::move(mac), std::move(ip));
}

// A registered adapter object showing the record; the registry owns it.
NetworkAdapter* adapterFor(boost::shared_ptr<FakeAdapterRecord> const& shown) {
  // Constructing the adapter already registers it and gives it an id; init then attaches the
  // record that its getters read.
  auto* adapter = new NetworkAdapter;
  adapter->init(shown);
  return adapter;
}

// Puts the id in place of each '@' in an expected text, because ids depend on how many objects the
// process has made before. With id 12, "cls_id":@ becomes "cls_id":12. The loop ends because the
// inserted digits never contain an '@'.
std::string withId(std::string text, std::uint32_t id) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
    text.replace(at, 1, std::to_string(id));
  }
  return text;
}

TEST(NetworkAdapterTest, DescriptionShowsTheRecordWithFourReadOnlyProperties) {
  NetworkAdapter* adapter = adapterFor(record(u"eth0", "00:1a:2b:3c:4d:5e", "10.0.0.2"));
  // JsonCpp keeps object members sorted by key, so the expected text lists them alphabetically,
  // whatever order the properties were registered in.
  EXPECT_EQ(compactJson(adapter->toJson()),
            withId(R"({"cls_id":@,"cls_name":"NetworkAdapter","methods":[],)"
                   R"("properties":{"AdapterName":"eth0","CurrentAdapter":null,)"
                   R"("IPAddress":"10.0.0.2","MACAddress":"00:1a:2b:3c:4d:5e"},)"
                   R"("writable_properties":[]})",
                   adapter->m_id));
  ObjectHolder::get()->remove(adapter->m_id);
}

TEST(NetworkAdapterTest, ValuesAreUtf8StringsEvenWhenEmptyOrNonAscii) {
  NetworkAdapter* adapter = adapterFor(record(u"\u0421\u0435\u0442\u044c \u00e9", "", ""));
  Json::Value writable(Json::arrayValue);
  Json::Value values = adapter->getAllProps(writable);
  // Six 16-bit units become 11 bytes: four Cyrillic letters of two bytes, a space, and two bytes
  // for the accented letter.
  EXPECT_EQ(values["AdapterName"], Json::Value("\xd0\xa1\xd0\xb5\xd1\x82\xd1\x8c \xc3\xa9"));
  for (char const* empty : {"MACAddress", "IPAddress"}) {
    // The type is checked as well as the text, because asString() also gives "" for a null value.
    EXPECT_EQ(values[empty].type(), Json::stringValue) << empty;
    EXPECT_EQ(values[empty].asString(), "") << empty;
  }
  ObjectHolder::get()->remove(adapter->m_id);
}

TEST(NetworkAdapterTest, EachGetterStoresItsRecordsResultCodeButCurrentAdapterNone) {
  auto shown = record(u"eth0", "00:1a:2b:3c:4d:5e", "10.0.0.2");
  shown->m_nameCode = 3;
  shown->m_macCode = 5;
  shown->m_ipCode = -7;
  NetworkAdapter* adapter = adapterFor(shown);

  struct Read {
    char const* property;
    std::intptr_t errorNum;
  };
  // The order matters: CurrentAdapter comes last and stores no code, so it still shows the -7 left
  // by IPAddress.
  for (Read const& read : {Read{"AdapterName", 3}, Read{"MACAddress", 5}, Read{"IPAddress", -7},
                           Read{"CurrentAdapter", -7}}) {
    CNPVariant value;
    EXPECT_TRUE(adapter->GetProperty(read.property, value));
    EXPECT_EQ(adapter->m_errorNum, read.errorNum) << read.property;
  }
  int const reads = shown->m_reads;
  // 11 is none of the record's codes, so finding it afterwards proves that reading CurrentAdapter
  // left the stored code alone.
  adapter->m_errorNum = 11;
  CNPVariant current("untouched");
  adapter->GetProperty("CurrentAdapter", current);
  EXPECT_EQ(current.m_value.type(), Json::nullValue);
  EXPECT_EQ(adapter->m_errorNum, 11);
  EXPECT_EQ(shown->m_reads, reads) << "CurrentAdapter must not read the record";

  // The description reads the MAC address last.
  adapter->toJson();
  // Describing the object runs the same getters, so it replaces the 11 with the MAC address code,
  // 5.
  EXPECT_EQ(adapter->m_errorNum, 5);
  ObjectHolder::get()->remove(adapter->m_id);
}

TEST(NetworkAdapterTest, OnlyTheFourExactNamesArePropertiesAndNoneIsWritable) {
  NetworkAdapter* adapter = adapterFor(record(u"eth0", "00:1a:2b:3c:4d:5e", "10.0.0.2"));
  for (char const* name : {"AdapterName", "MACAddress", "CurrentAdapter", "IPAddress"}) {
    EXPECT_TRUE(adapter->HasProperty(name)) << name;
  }
  // Names are compared exactly: different case, a trailing space, an empty name and a method name
  // from elsewhere all miss.
  for (char const* name : {"adaptername", "MACADDRESS", "IPAddress ", "", "getNetworkAdapters"}) {
    EXPECT_FALSE(adapter->HasProperty(name)) << name;
    CNPVariant value("untouched");
    EXPECT_FALSE(adapter->GetProperty(name, value)) << name;
    // A failed get leaves the caller's value as it was, so callers have to look at the returned
    // flag.
    EXPECT_EQ(value.m_value, Json::Value("untouched")) << name;
  }
  EXPECT_FALSE(adapter->HasMethod("getNetworkAdapters"));

  EXPECT_FALSE(adapter->SetProperty("AdapterName", CNPVariant("renamed")));
  // Reads the name back to show that the refused write changed nothing in the record either.
  CNPVariant name;
  adapter->GetProperty("AdapterName", name);
  EXPECT_EQ(name.m_value, Json::Value("eth0"));
  ObjectHolder::get()->remove(adapter->m_id);
}

TEST(NetworkAdapterTest, SharesTheRecordUntilTheObjectIsRemoved) {
  bool destroyed = false;
  auto shown = record(u"eth0", "00:1a:2b:3c:4d:5e", "10.0.0.2");
  shown->m_destroyed = &destroyed;
  NetworkAdapter* adapter = adapterFor(shown);
  FakeAdapterRecord* const raw = shown.get();
  // From here the adapter holds the last reference. The raw pointer stays usable until the adapter
  // is removed, which destroys the record.
  shown.reset();

  ASSERT_FALSE(destroyed);
  CNPVariant first;
  CNPVariant second;
  adapter->GetProperty("IPAddress", first);
  raw->m_ip = "10.9.9.9";  // the object reads the one record, not a copy of it
  adapter->GetProperty("IPAddress", second);
  EXPECT_EQ(first.m_value, Json::Value("10.0.0.2"));
  EXPECT_EQ(second.m_value, Json::Value("10.9.9.9"));

  ObjectHolder::get()->remove(adapter->m_id);
  EXPECT_TRUE(destroyed);
}

TEST(NetworkAdapterTest, TextThatIsNotUtf8IsNullInTheDescriptionAndFailsAGet) {
  // The byte 0xff cannot occur in UTF-8, so this MAC address cannot become a JSON string.
  NetworkAdapter* adapter = adapterFor(record(u"eth0", "00:1a\xff", "10.0.0.2"));
  Json::Value writable(Json::arrayValue);
  Json::Value values = adapter->getAllProps(writable);
  EXPECT_EQ(values["MACAddress"].type(), Json::nullValue);
  EXPECT_EQ(values["IPAddress"], Json::Value("10.0.0.2"));
  CNPVariant mac;
  // A description replaces the bad text with null and keeps the other properties, whereas a single
  // get reports it by throwing.
  EXPECT_THROW(adapter->GetProperty("MACAddress", mac), std::bad_alloc);
  ObjectHolder::get()->remove(adapter->m_id);
}

TEST(NetworkAdapterTest, RequestsGetPropertyRepliesAndErrorRepliesCarryTheStoredCode) {
  auto run = runInChild([] {
    auto shown = record(u"eth0", "00:1a:2b:3c:4d:5e", "10.0.0.2");
    shown->m_ipCode = 7;
    NetworkAdapter* adapter = adapterFor(shown);
    // The first note carries the id given in the child, which the parent needs to fill in the
    // expected frames.
    note(std::to_string(adapter->m_id));
    auto send = [&](char const* request) {
      // The request text itself is the mark under which the parent later looks up the frames, so
      // no two requests may be identical. That is why the two type 3 requests differ in query_id.
      mark(request);
      noteOutcome([&] {
        Json::Value message = parseJson(request);
        adapter->translateMsg(message);
      });
    };
    // This read stores code 7 and the CurrentAdapter read after it leaves that in place. The first
    // type 3 request then reports 7 and the second reports 0, so a stored code is reported once.
    send(R"({"type":8,"property":"IPAddress","query_id":4})");
    send(R"({"type":8,"property":"CurrentAdapter","query_id":4})");
    send(R"({"type":3,"query_id":5})");
    send(R"({"type":3,"query_id":6})");
    send(R"({"type":8,"property":"ipaddress"})");
    send(R"({"type":6,"property":"AdapterName","value":"x"})");
    send(R"({"type":6,"property":"Nope"})");
    send(R"({"type":2,"method":"getNetworkAdapters","params":[]})");
    send(R"({"type":8,"property":"AdapterName"})");
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  std::uint32_t const id = static_cast<std::uint32_t>(std::stoul(run.notes.at(0)));
  using Frames = std::vector<std::string>;
  EXPECT_EQ(
      run.after(R"({"type":8,"property":"IPAddress","query_id":4})"),
      Frames{withId(
          R"({"cls_id":@,"property":"IPAddress","query_id":4,"type":9,"value":"10.0.0.2"})", id)});
  EXPECT_EQ(
      run.after(R"({"type":8,"property":"CurrentAdapter","query_id":4})"),
      Frames{withId(
          R"({"cls_id":@,"property":"CurrentAdapter","query_id":4,"type":9,"value":null})", id)});
  EXPECT_EQ(run.after(R"({"type":3,"query_id":5})"),
            Frames{withId(R"({"cls_id":@,"error_descr":"Invalid operation","error_num":7,)"
                          R"("query_id":5,"type":11})",
                          id)});
  EXPECT_EQ(run.after(R"({"type":3,"query_id":6})"),
            Frames{withId(R"({"cls_id":@,"error_descr":"Invalid operation","error_num":0,)"
                          R"("query_id":6,"type":11})",
                          id)});
  // Unknown properties, writes and an unknown method get no reply at all, so a sender cannot wait
  // for one.
  for (char const* silent :
       {R"({"type":8,"property":"ipaddress"})",
        R"({"type":6,"property":"AdapterName","value":"x"})", R"({"type":6,"property":"Nope"})",
        R"({"type":2,"method":"getNetworkAdapters","params":[]})"}) {
    EXPECT_EQ(run.after(silent), Frames{}) << silent;
  }
  // The request had no query_id, so the reply has none. The value is still "eth0" after the
  // attempted write.
  EXPECT_EQ(run.after(R"({"type":8,"property":"AdapterName"})"),
            Frames{withId(R"({"cls_id":@,"property":"AdapterName","type":9,"value":"eth0"})", id)});
  // One note for the id and nine outcomes, one per request; "ok" shows that even the unanswered
  // requests raised no exception.
  EXPECT_EQ(run.notes.size(), 10u) << run;
  for (std::size_t i = 1; i < run.notes.size(); ++i) EXPECT_EQ(run.notes[i], "ok") << i;
}

}  // namespace
