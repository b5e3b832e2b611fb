/*
 * Checks how a scriptable object describes itself, reads and sets properties, runs methods and
 * answers messages, using Probe, whose methods and getters misbehave on request. Tests of calls
 * that write no reply run directly and take their objects out of the ObjectHolder at the end,
 * since it is shared by the whole process. Tests that cause replies go through runOnProbe, which
 * runs the steps in a child; the test then compares the replies under each mark and the notes in
 * order. The current query id, the permission flags and an object's error number persist between
 * messages, so tests set them explicitly where the result depends on them.
 */
#include "scripting/scriptable_class.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "scripting/exceptions.h"
#include "scripting/json_text.h"
#include "scripting/object_holder.h"
#include "scripting/utils.h"
#include "tests/unit/child_run.h"

namespace {

using vantrel::unit::ChildRun;
using vantrel::unit::mark;
using vantrel::unit::note;
using vantrel::unit::noteOutcome;
using vantrel::unit::parseJson;
using vantrel::unit::runInChild;

// A scriptable class with three methods and five properties: "Beta" (read and write), "alpha",
// "broken" (its getter writes, then throws), "errorCode" (its getter stores 9 as the error
// number) and "silent" (its getter writes nothing).
//
// "echo" returns its parameters, "mutate" adds "seen" to them, and "fail" throws what its first
// parameter names: "oom", "lib" (with the second parameter as text), "invalid", "runtime",
// "json" (an error of the JSON library), anything else an int.
class Probe : public ScriptableClass<Probe> {
 public:
  // Registration fills m_methods and m_properties, so it has to happen before the first query.
  // Within this constructor the virtual calls resolve to Probe's own overrides. The other
  // arguments are placeholders that registration does not read.
  Probe() {
    m_className = "Probe";
    Json::Value params;
    CNPVariant result;
    methodsProc(kProcRegister, "", params, result);
    CNPVariant value;
    propsProc(kProcRegister, "", value);
  }

  // One entry point serves three operations. Registration fills the name set and a query looks up
  // the name argument, but a call goes by m_method, so the caller has to store the name there
  // first. The return value tells whether the method exists; for registration it is false.
  bool methodsProc(int operation, std::string name, Json::Value& params,
                   CNPVariant& result) override {
    switch (operation) {
      case kProcRegister:
        m_methods.insert({"echo", "fail", "mutate"});
        return false;
      case kProcHas:
        return m_methods.count(name) != 0;
      case kProcCall:
        if (!m_methods.count(m_method)) return false;
        // Counted after the name check and before the body, so an unknown name leaves the count
        // alone while a method that throws still counts as one run.
        ++m_runs;
        if (m_method == "echo") {
          result = params;
        } else if (m_method == "mutate") {
          // The parameters are the caller's own value, so this change is visible in the reply's
          // "params".
          params.append("seen");
          result = CNPVariant(true);
        } else {
          // This call does not return, as each path through fail throws; the return below serves
          // the other two methods.
          fail(params);
        }
        return true;
      default:
        return false;
    }
  }

  // The same value argument carries the result out of a getter and the new value into a setter. As
  // with methods, a query uses the name argument, whereas a get or set uses m_property.
  bool propsProc(int operation, std::string name, CNPVariant& value) override {
    switch (operation) {
      case kProcRegister:
        // Each property maps an operation to a member function. "Beta" is the one property with a
        // kProcSet entry, and it is the one expected in the list of writable properties.
        m_properties.insert({"Beta", {{kProcCall, &Probe::getBeta}, {kProcSet, &Probe::setBeta}}});
        m_properties.insert({"alpha", {{kProcCall, &Probe::getAlpha}}});
        m_properties.insert({"broken", {{kProcCall, &Probe::getBroken}}});
        m_properties.insert({"errorCode", {{kProcCall, &Probe::getErrorCode}}});
        m_properties.insert({"silent", {{kProcCall, &Probe::getSilent}}});
        return false;
      case kProcHas:
        return m_properties.count(name) != 0;
      case kProcCall:
      case kProcSet: {
        auto property = m_properties.find(m_property);
        if (property == m_properties.end()) return false;
        auto accessor = property->second.find(operation);
        // The property exists but lacks this kind of access, for example a set on "alpha". The
        // value is left untouched and the caller sees the same false as for an unknown name.
        if (accessor == property->second.end()) return false;
        (this->*(accessor->second))(value);
        return true;
      }
      default:
        return false;
    }
  }

  void getBeta(CNPVariant& value) { value = m_beta; }
  void setBeta(CNPVariant& value) { m_beta = value.m_value; }
  void getAlpha(CNPVariant& value) {
    ++m_alphaReads;
    value = CNPVariant("a");
  }
  // The value is stored before the throw, so the tests can tell what happens to a half-finished
  // read: a full property listing shows "partial", while a single get lets the exception out and
  // sends nothing.
  void getBroken(CNPVariant& value) {
    value = CNPVariant("partial");
    throw std::runtime_error("getter failed");
  }
  // The stored number stays on the object after the read. Listing all properties runs this getter
  // too, so a description or a method reply also leaves 9 behind.
  void getErrorCode(CNPVariant& value) {
    m_errorNum = 9;
    value = CNPVariant(9);
  }
  void getSilent(CNPVariant&) {}

  // Does not return: whatever matches none of the names ends at the throw of 42, which is not
  // derived from std::exception and so tests the handling of foreign types.
  static void fail(Json::Value const& params) {
    std::string const kind = params[0].asString();
    if (kind == "oom") throw std::bad_alloc();
    if (kind == "lib") throw lib_exception(params[1].asCString(), false);
    if (kind == "invalid") throw invalid_args();
    if (kind == "runtime") throw std::runtime_error("boom");
    // Converting a text value to int makes the JSON library throw; the cast to void merely
    // discards the unused result.
    if (kind == "json") (void)Json::Value("text").asInt();
    throw 42;
  }

  Json::Value m_beta = 1;
  int m_runs = 0;
  int m_alphaReads = 0;
};

// No methods, no properties, no class name.
class Bare : public ScriptableClass<Bare> {};

std::string withId(std::string text, std::uint32_t id) {
  // Replaces every "@" in turn. It ends because the inserted digits never contain one.
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
    text.replace(at, 1, std::to_string(id));
  }
  return text;
}

// Names are in byte order, in which upper case comes before lower case, so "Beta" precedes
// "alpha". The value "partial" shows that a throwing getter does not stop the listing, and a
// getter that writes nothing yields null.
char const kProbeDescription[] =
    R"({"cls_id":@,"cls_name":"Probe","methods":["echo","fail","mutate"],)"
    R"("properties":{"Beta":1,"alpha":"a","broken":"partial","errorCode":9,"silent":null},)"
    R"("writable_properties":["Beta"]})";

TEST(ScriptableClassTest, DescriptionListsEverythingInByteOrder) {
  Probe* probe = new Probe;
  EXPECT_EQ(compactJson(probe->toJson()), withId(kProbeDescription, probe->m_id));
  // The object is given up through the holder by its id, not with delete, because the holder knows
  // it from its construction on.
  ObjectHolder::get()->remove(probe->m_id);
}

TEST(ScriptableClassTest, DescriptionOfAnObjectWithoutMethodsOrProperties) {
  Bare* bare = new Bare;
  EXPECT_EQ(compactJson(bare->toJson()),
            withId(R"({"cls_id":@,"cls_name":"","methods":[],"properties":{},)"
                   R"("writable_properties":[]})",
                   bare->m_id));
  ObjectHolder::get()->remove(bare->m_id);
}

TEST(ScriptableClassTest, GetAllPropsRunsEachGetterOnceAndNamesTheWritableOnes) {
  Probe* probe = new Probe;
  Json::Value writable(Json::arrayValue);
  Json::Value values = probe->getAllProps(writable);
  EXPECT_EQ(compactJson(values),
            R"({"Beta":1,"alpha":"a","broken":"partial","errorCode":9,"silent":null})");
  EXPECT_EQ(compactJson(writable), R"(["Beta"])");
  EXPECT_EQ(probe->m_alphaReads, 1);
  // The listing stores each name in m_property before the read, so the last name in byte order
  // remains there afterwards.
  EXPECT_EQ(probe->m_property, "silent");

  Bare* bare = new Bare;
  // The array passed in is filled, not reset: an object without properties leaves its earlier
  // content in place.
  Json::Value untouched = parseJson(R"(["keep"])");
  EXPECT_EQ(compactJson(bare->getAllProps(untouched)), "{}");
  EXPECT_EQ(compactJson(untouched), R"(["keep"])");

  ObjectHolder::get()->remove(probe->m_id);
  ObjectHolder::get()->remove(bare->m_id);
}

TEST(ScriptableClassTest, SetAllPropsSetsOnlyPropertiesTheObjectHas) {
  Probe* probe = new Probe;
  // The three members stand for a writable property, a read-only one and an unknown one. The last
  // two are skipped without an error, and "Beta" is set all the same.
  probe->setAllProps(parseJson(R"({"Beta":3,"alpha":"x","nope":1})"));
  CNPVariant beta;
  CNPVariant alpha;
  probe->GetProperty("Beta", beta);
  probe->GetProperty("alpha", alpha);
  EXPECT_EQ(beta.m_value, Json::Value(3));
  EXPECT_EQ(alpha.m_value, Json::Value("a"));

  // Anything but an object is ignored, even a text equal to a property name, so "Beta" keeps the 3
  // set above.
  for (char const* notAnObject : {"null", "[4]", "4", "\"Beta\""}) {
    probe->setAllProps(parseJson(notAnObject));
    probe->GetProperty("Beta", beta);
    EXPECT_EQ(beta.m_value, Json::Value(3)) << notAnObject;
  }
  ObjectHolder::get()->remove(probe->m_id);
}

TEST(ScriptableClassTest, PropertyAndMethodQueriesCompareNamesExactly) {
  Probe* probe = new Probe;
  EXPECT_TRUE(probe->HasProperty("alpha"));
  EXPECT_FALSE(probe->HasProperty("Alpha"));
  EXPECT_FALSE(probe->HasProperty(""));
  EXPECT_TRUE(probe->HasMethod("echo"));
  EXPECT_FALSE(probe->HasMethod("Echo"));
  EXPECT_EQ(probe->m_method, "") << "HasMethod must not store the name";

  // Starts with a recognizable value to show that a failed read does not write to its output
  // argument.
  CNPVariant value("untouched");
  EXPECT_FALSE(probe->GetProperty("nope", value));
  EXPECT_EQ(value.m_value, Json::Value("untouched"));
  // "alpha" is known but has no setter, so the set is refused just as for an unknown name.
  EXPECT_FALSE(probe->SetProperty("alpha", CNPVariant("x")));
  EXPECT_TRUE(probe->SetProperty("Beta", CNPVariant(4)));
  EXPECT_TRUE(probe->GetProperty("Beta", value));
  EXPECT_EQ(value.m_value, Json::Value(4));

  Json::Value result;
  EXPECT_FALSE(probe->Construct(Json::Value(), result));
  ObjectHolder::get()->remove(probe->m_id);
}

// permRequest is the value given to g_perm_request, and confirmDisabled is the value
// Utils::s_confirmDisabled must have once the request's context has been examined.
struct PermissionCase {
  char const* name;
  bool permRequest;
  char const* request;
  bool confirmDisabled;
};

void PrintTo(PermissionCase const& c, std::ostream* out) { *out << c.name; }

class PermissionContextTest : public ::testing::TestWithParam<PermissionCase> {
 protected:
  // Both flags are global to the process and would otherwise carry over into later tests, also
  // when a test ends early.
  void TearDown() override {
    g_perm_request = false;
    Utils::s_confirmDisabled = false;
  }
};

TEST_P(PermissionContextTest, FlagFollowsTheRequestsContextOnlyWhenPermissionsWereRequested) {
  PermissionCase const& c = GetParam();
  Probe* probe = new Probe;
  g_perm_request = c.permRequest;
  // The flag starts as the opposite of the expected result, so the check passes only if
  // detectPermissionContext really writes it. "NotRequested", for instance, starts at true and
  // must end at false, although permissions were not requested.
  Utils::s_confirmDisabled = !c.confirmDisabled;
  probe->detectPermissionContext(parseJson(c.request));
  EXPECT_EQ(Utils::s_confirmDisabled, c.confirmDisabled);
  probe->clearPermissionContext();
  EXPECT_FALSE(Utils::s_confirmDisabled);
  ObjectHolder::get()->remove(probe->m_id);
}

// The member is read by its truth value, so the number 1 counts as true. A context that is an
// array, lacks the member or is absent gives false and raises no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, PermissionContextTest,
    ::testing::Values(PermissionCase{"NotRequested", false,
                                     R"({"context":{"methodPermissionRequests":true}})", false},
                      PermissionCase{"RequestedTrue", true,
                                     R"({"context":{"methodPermissionRequests":true}})", true},
                      PermissionCase{"RequestedFalse", true,
                                     R"({"context":{"methodPermissionRequests":false}})", false},
                      PermissionCase{"RequestedNumber", true,
                                     R"({"context":{"methodPermissionRequests":1}})", true},
                      PermissionCase{"ContextNotObject", true, R"({"context":[true]})", false},
                      PermissionCase{"ContextWithoutMember", true, R"({"context":{"other":true}})",
                                     false},
                      PermissionCase{"NoContext", true, R"({"type":6})", false}),
    [](::testing::TestParamInfo<PermissionCase> const& info) { return info.param.name; });

// Shares the fixture for its TearDown. There is no parameter here, so GetParam must not be called.
TEST_F(PermissionContextTest, HandledRequestClearsTheFlag) {
  Probe* probe = new Probe;
  g_perm_request = true;
  Json::Value request = parseJson(
      R"({"type":6,"property":"Beta","value":2,"context":{"methodPermissionRequests":true}})");
  // Setting a property writes no reply, which is why this message can be handled here and not in a
  // child.
  probe->translateMsg(request);
  EXPECT_FALSE(Utils::s_confirmDisabled);
  CNPVariant beta;
  probe->GetProperty("Beta", beta);
  EXPECT_EQ(beta.m_value, Json::Value(2));
  ObjectHolder::get()->remove(probe->m_id);
}

// From here on the object writes replies, so it runs in a child. The first note is its id.

ChildRun runOnProbe(std::function<void(Probe&)> const& steps) {
  return runInChild([&] {
    Probe* probe = new Probe;
    // Must come before the steps, since probeId takes the first note as the id.
    note(std::to_string(probe->m_id));
    steps(*probe);
  });
}

std::uint32_t probeId(ChildRun const& run) {
  // Falls back to the largest 32-bit number when the child noted nothing, so a failed run shows up
  // as a mismatch and not as an exception from the test.
  return run.notes.empty() ? 0xFFFFFFFFu : static_cast<std::uint32_t>(std::stoul(run.notes[0]));
}

// In the child: translateMsg with a request given as JSON text.
void send(ScriptableClassBase& object, std::string const& request) {
  Json::Value message;
  // A request that does not parse becomes a note, which then stands out when the test compares the
  // notes.
  if (!Json::Reader().parse(request, message)) {
    note("unparsable request " + request);
    return;
  }
  object.translateMsg(message);
}

// params is JSON text pasted into the request; its first element selects what Probe::fail throws.
struct InvokeCase {
  char const* name;
  char const* params;
  char const* errorText;  // null when no reply at all is due
};

void PrintTo(InvokeCase const& c, std::ostream* out) { *out << c.name; }

class InvokeFailureTest : public ::testing::TestWithParam<InvokeCase> {};

// What a method throws is caught while the message is handled and answered once, so the outcome is
// "ok" for all cases. This differs from unusable arguments, whose exception leaves translateMsg.
TEST_P(InvokeFailureTest, FailingMethodGetsOneErrorReplyAndNoMethodReply) {
  InvokeCase const& c = GetParam();
  auto run = runOnProbe([&](Probe& probe) {
    // The expected reply has error number 0, so the 4 left from before must be cleared by the
    // call.
    probe.m_errorNum = 4;
    mark("call");
    noteOutcome([&] {
      // The "extra" member is there to show that an error reply is built afresh: it takes over the
      // query id 41 but not the rest of the request.
      send(probe, std::string(R"({"type":2,"method":"fail","query_id":41,"extra":1,"params":)") +
                      c.params + "}");
    });
    note("runs " + std::to_string(probe.m_runs));
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  std::vector<std::string> expected;
  if (c.errorText) {
    expected.push_back(withId(std::string(R"({"cls_id":@,"error_descr":")") + c.errorText +
                                  R"(","error_num":0,"query_id":41,"type":11})",
                              probeId(run)));
  }
  EXPECT_EQ(run.after("call"), expected) << run;
  EXPECT_EQ(run.notes, (std::vector<std::string>{run.notes.at(0), "ok", "runs 1"})) << run;
}

// Only the text of a lib_exception and the fixed texts for memory and arguments get through;
// "boom" is replaced by "Unknown error". A lib_exception with an empty text suppresses the reply
// altogether.
INSTANTIATE_TEST_SUITE_P(
    Failures, InvokeFailureTest,
    ::testing::Values(InvokeCase{"OutOfMemory", R"(["oom"])", "Out of memory"},
                      InvokeCase{"LibException", R"(["lib","disk on fire"])", "disk on fire"},
                      InvokeCase{"InvalidArgs", R"(["invalid"])", "Invalid arguments"},
                      InvokeCase{"RuntimeError", R"(["runtime"])", "Unknown error"},
                      InvokeCase{"JsonLibraryError", R"(["json"])", "Unknown error"},
                      InvokeCase{"NotAnException", R"(["int"])", "Unknown error"},
                      InvokeCase{"LibExceptionWithoutText", R"(["lib",""])", nullptr}),
    [](::testing::TestParamInfo<InvokeCase> const& info) { return info.param.name; });

TEST(TranslateMsgTest, TypesAnObjectDoesNotHandleGetInvalidOperationAndDestroyNothing) {
  // The last request is the exception in the list: a destroy message gets no reply, and the object
  // has to remain usable. The one without a type is treated like an unknown type.
  std::vector<std::string> const requests = {R"({"type":0})",
                                             R"({"type":1})",
                                             R"({"type":3})",
                                             R"({"type":5})",
                                             R"({"type":7})",
                                             R"({"type":9})",
                                             R"({"type":11})",
                                             R"({"type":12})",
                                             R"({"type":13})",
                                             R"({"type":17})",
                                             R"({"type":-1})",
                                             R"({"query_id":5})",
                                             R"({"type":10,"destroy":0})"};
  auto run = runOnProbe([&](Probe& probe) {
    // Error replies carry the current query id, and most of these requests bring none, so it is
    // fixed at 5 to match the expected text.
    ScriptableClassBase::my_query_count = 5;
    for (std::string const& request : requests) {
      mark(request);
      noteOutcome([&] { send(probe, request); });
    }
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  std::string const invalid = withId(
      R"({"cls_id":@,"error_descr":"Invalid operation","error_num":0,"query_id":5,"type":11})",
      probeId(run));
  for (std::string const& request : requests) {
    std::vector<std::string> expected;
    if (request.find("destroy") == std::string::npos) expected.push_back(invalid);
    EXPECT_EQ(run.after(request), expected) << request;
  }
  // One note for the id and one outcome per request. The loop below starts at 1 to skip the id.
  EXPECT_EQ(run.notes.size(), requests.size() + 1) << run;
  for (std::size_t i = 1; i < run.notes.size(); ++i) EXPECT_EQ(run.notes[i], "ok");
}

struct QueryIdCase {
  char const* name;
  char const* member;   // the request's "query_id" as JSON text; null for none
  char const* current;  // the current query id afterwards, starting from 42
};

TEST(TranslateMsgTest, OnlyNumericQueryIdsThatFitUnsigned32BitsBecomeCurrent) {
  std::vector<QueryIdCase> const cases = {
      {"Integer", "7", "7"},
      {"Real", "7.9", "7"},
      {"True", "true", "1"},
      {"False", "false", "0"},
      {"Zero", "0", "0"},
      {"Largest", "4294967295", "4294967295"},
      {"Negative", "-1", "42"},
      {"NegativeReal", "-0.5", "42"},
      {"AboveRange", "4294967296", "42"},
      {"RealAboveRange", "4294967295.5", "42"},
      {"Huge", "1e300", "42"},
      {"String", R"("12")", "42"},
      {"Null", "null", "42"},
      {"Array", "[5]", "42"},
      {"Object", R"({"id":5})", "42"},
      {"Absent", nullptr, "42"},
  };
  auto run = runOnProbe([&](Probe& probe) {
    for (QueryIdCase const& c : cases) {
      // Reset for each case, since an accepted id stays current for the messages that follow.
      ScriptableClassBase::my_query_count = 42;
      mark(c.name);
      // Type 3 is not handled by an object, so it draws an error reply, and that reply exposes the
      // current query id.
      send(probe, c.member ? std::string(R"({"type":3,"query_id":)") + c.member + "}"
                           : std::string(R"({"type":3})"));
    }
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  for (QueryIdCase const& c : cases) {
    std::vector<std::string> replies = run.after(c.name);
    ASSERT_EQ(replies.size(), 1u) << c.name;
    EXPECT_EQ(compactJson(parseJson(replies[0])["query_id"]), c.current) << c.name;
  }
}

TEST(TranslateMsgTest, MethodReplyIsTheRequestWithTheResultsSetIn) {
  auto run = runOnProbe([](Probe& probe) {
    mark("echo");
    // The id 12345 must give way to the object's own, while members the runtime does not know,
    // such as "extra" and "Zeta", come back unchanged. The text query id "q7" is returned too,
    // although it could not become the current one.
    send(probe, R"({"type":2,"cls_id":12345,"method":"echo","params":[1,"two"],"query_id":"q7",)"
                R"("extra":{"k":[true]},"context":{"a":1},"Zeta":0})");
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  EXPECT_EQ(run.after("echo"),
            std::vector<std::string>{withId(
                R"({"Zeta":0,"cls_id":@,"context":{"a":1},"extra":{"k":[true]},"method":"echo",)"
                R"("params":[1,"two"],"properties":{"Beta":1,"alpha":"a","broken":"partial",)"
                R"("errorCode":9,"silent":null},"query_id":"q7","retVal":[1,"two"],"type":3,)"
                R"("writable_properties":["Beta"]})",
                probeId(run))})
      << run;
}

TEST(TranslateMsgTest, ReplyCarriesTheParametersAsTheMethodLeftThem) {
  struct Case {
    char const* request;
    char const* params;
    char const* retVal;
  };
  // An empty array reaches the method as null, which echo makes visible in "retVal". Appending to
  // null creates an array, so mutate turns it into ["seen"].
  std::vector<Case> const cases = {
      {R"({"type":2,"method":"echo","params":[]})", "null", "null"},
      {R"({"type":2,"method":"echo","params":null})", "null", "null"},
      {R"({"type":2,"method":"mutate","params":[]})", R"(["seen"])", "true"},
      {R"({"type":2,"method":"mutate","params":[1,"a"]})", R"([1,"a","seen"])", "true"},
  };
  auto run = runOnProbe([&](Probe& probe) {
    for (Case const& c : cases) {
      mark(c.request);
      send(probe, c.request);
    }
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  for (Case const& c : cases) {
    std::vector<std::string> replies = run.after(c.request);
    ASSERT_EQ(replies.size(), 1u) << c.request;
    Json::Value reply = parseJson(replies[0]);
    EXPECT_EQ(compactJson(reply["params"]), c.params) << c.request;
    EXPECT_EQ(compactJson(reply["retVal"]), c.retVal) << c.request;
    EXPECT_EQ(reply["type"], Json::Value(3)) << c.request;
  }
}

// The name has to be a string and the parameters an array or an explicit null; otherwise invalid
// arguments leave translateMsg as an exception and no reply is written. A well-formed call to an
// unknown name, the empty one included, does nothing.
TEST(TranslateMsgTest, UnusableMethodCallsRaiseInvalidArgumentsOrStaySilent) {
  std::string const invalid = "escaped lib_exception: Invalid arguments";
  struct Case {
    char const* request;
    std::string outcome;
  };
  std::vector<Case> const cases = {
      {R"({"type":2,"params":[]})", invalid},
      {R"({"type":2,"method":null,"params":[]})", invalid},
      {R"({"type":2,"method":[],"params":[]})", invalid},
      {R"({"type":2,"method":5,"params":[]})", invalid},
      {R"({"type":2,"method":"echo"})", invalid},
      {R"({"type":2,"method":"echo","params":"x"})", invalid},
      {R"({"type":2,"method":"echo","params":{}})", invalid},
      {R"({"type":2,"method":"","params":[]})", "ok"},
      {R"({"type":2,"method":"nope","params":[]})", "ok"},
      {R"({"type":2,"method":"Echo","params":[]})", "ok"},
  };
  auto run = runOnProbe([&](Probe& probe) {
    for (Case const& c : cases) {
      mark(c.request);
      noteOutcome([&] { send(probe, c.request); });
    }
    note("runs " + std::to_string(probe.m_runs));
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  std::vector<std::string> expected = {run.notes.at(0)};
  for (Case const& c : cases) {
    expected.push_back(c.outcome);
    EXPECT_EQ(run.after(c.request), std::vector<std::string>{}) << c.request;
  }
  // None of the requests may get as far as a method body, not even those that raise no exception.
  expected.push_back("runs 0");
  EXPECT_EQ(run.notes, expected);
}

TEST(TranslateMsgTest, PropertiesOfAMethodCallAreSetFirst) {
  auto run = runOnProbe([](Probe& probe) {
    mark("set and call");
    // "alpha" and "nope" cannot be set and are skipped. The reply lists the properties after the
    // change, so "Beta" is already 5 there.
    send(probe,
         R"({"type":2,"properties":{"Beta":5,"alpha":"x","nope":1},"method":"echo","params":[]})");
    mark("set without method");
    // The call fails for want of a method name, but its properties have been applied by then:
    // "Beta" is 6 afterwards and is not rolled back.
    noteOutcome([&] { send(probe, R"({"type":2,"properties":{"Beta":6},"params":[]})"); });
    CNPVariant beta;
    probe.GetProperty("Beta", beta);
    note("Beta " + compactJson(beta.m_value));
    mark("not an object");
    // "properties" as an array is ignored and the method still runs, so the reply shows the 6 from
    // the step before.
    send(probe, R"({"type":2,"properties":[7],"method":"echo","params":[]})");
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  std::vector<std::string> replies = run.after("set and call");
  ASSERT_EQ(replies.size(), 1u) << run;
  EXPECT_EQ(compactJson(parseJson(replies[0])["properties"]),
            R"({"Beta":5,"alpha":"a","broken":"partial","errorCode":9,"silent":null})");
  EXPECT_EQ(run.after("set without method"), std::vector<std::string>{});
  replies = run.after("not an object");
  ASSERT_EQ(replies.size(), 1u) << run;
  EXPECT_EQ(parseJson(replies[0])["properties"]["Beta"], Json::Value(6));
  EXPECT_EQ(run.notes, (std::vector<std::string>{
                           run.notes.at(0), "escaped lib_exception: Invalid arguments", "Beta 6"}));
}

TEST(TranslateMsgTest, PropertySetsNeverReplyAndGetsReplyOnlyForKnownProperties) {
  std::string const invalid = "escaped lib_exception: Invalid arguments";
  struct Case {
    char const* request;
    std::string outcome;
    char const* reply;  // null when none is due
  };
  // The cases share one object and run in order: the get in the second expects the 8 stored by the
  // first. For a set, an unknown name is dropped before the value is looked at, so "nope" without
  // a value is silent, whereas "Beta" with a null or absent value raises invalid arguments.
  std::vector<Case> const cases = {
      {R"({"type":6,"property":"Beta","value":8,"query_id":3})", "ok", nullptr},
      {R"({"type":8,"property":"Beta","query_id":"g","extra":true})", "ok",
       R"({"cls_id":@,"extra":true,"property":"Beta","query_id":"g","type":9,"value":8})"},
      {R"({"type":6,"property":"nope"})", "ok", nullptr},
      {R"({"type":6,"property":"Beta","value":null})", invalid, nullptr},
      {R"({"type":6,"property":"Beta"})", invalid, nullptr},
      {R"({"type":6,"value":1})", invalid, nullptr},
      {R"({"type":6,"property":"alpha","value":"x"})", "ok", nullptr},
      {R"({"type":8,"property":"alpha"})", "ok",
       R"({"cls_id":@,"property":"alpha","type":9,"value":"a"})"},
      {R"({"type":8,"property":"silent"})", "ok",
       R"({"cls_id":@,"property":"silent","type":9,"value":null})"},
      {R"({"type":8,"property":"nope"})", "ok", nullptr},
      {R"({"type":8,"property":"ALPHA"})", "ok", nullptr},
      {R"({"type":8,"property":""})", "ok", nullptr},
      {R"({"type":8})", invalid, nullptr},
      {R"({"type":8,"property":7})", invalid, nullptr},
      {R"({"type":8,"property":"broken"})", "escaped std::exception: getter failed", nullptr},
  };
  auto run = runOnProbe([&](Probe& probe) {
    for (Case const& c : cases) {
      mark(c.request);
      noteOutcome([&] { send(probe, c.request); });
    }
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  std::vector<std::string> outcomes = {run.notes.at(0)};
  for (Case const& c : cases) {
    // The exception of the "broken" getter passes through translateMsg here, unlike one thrown by
    // a method, so it is part of the outcome and no reply with the partial value appears.
    outcomes.push_back(c.outcome);
    std::vector<std::string> expected;
    if (c.reply) expected.push_back(withId(c.reply, probeId(run)));
    EXPECT_EQ(run.after(c.request), expected) << c.request;
  }
  EXPECT_EQ(run.notes, outcomes);
}

TEST(TranslateMsgTest, CreateIsAnsweredWithTheDescriptionAndOnlyAUsableQueryId) {
  // A query id that is an array or an object is left out of the reply, while a text or a 0 is
  // kept. The 0 must stay the last numeric id in this list, because the check at the end expects
  // it as the current one.
  std::vector<std::pair<char const*, char const*>> const cases = {
      {R"({"type":4,"create":"Probe","query_id":3,"extra":1})", R"("query_id":3,)"},
      {R"({"type":4,"create":"Probe","query_id":[]})", ""},
      {R"({"type":4,"create":"Probe","query_id":{}})", ""},
      {R"({"type":4,"create":"Probe"})", ""},
      {R"({"type":4,"create":"Probe","query_id":"abc"})", R"("query_id":"abc",)"},
      {R"({"type":4,"create":"Probe","query_id":0})", R"("query_id":0,)"},
  };
  auto run = runOnProbe([&](Probe& probe) {
    for (auto const& [request, queryId] : cases) {
      mark(request);
      send(probe, request);
    }
    mark("error after a string query id");
    // The text id is returned in this reply but does not become current, so the error reply to the
    // next message falls back to the earlier 0.
    send(probe, R"({"type":4,"create":"Probe","query_id":"later"})");
    send(probe, R"({"type":3})");
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  std::string const description = withId(kProbeDescription, probeId(run));
  for (auto const& [request, queryId] : cases) {
    std::string expected = description;
    // The reply is the description with its members still in byte order, so the additions belong
    // between "properties" and "writable_properties". For the first case the inserted part is
    // "query_id":3,"type":5, and "extra" does not appear.
    expected.insert(expected.find(R"("writable_properties")"),
                    std::string(queryId) + R"("type":5,)");
    EXPECT_EQ(run.after(request), std::vector<std::string>{expected}) << request;
  }
  std::vector<std::string> last = run.after("error after a string query id");
  ASSERT_EQ(last.size(), 2u) << run;
  EXPECT_EQ(parseJson(last[1])["query_id"], Json::Value(0)) << "the last numeric query id";
}

TEST(TranslateMsgTest, ErrorNumberIsZeroForNewObjectsAndClearedAfterEachErrorReply) {
  auto run = runOnProbe([](Probe& probe) {
    mark("new");
    send(probe, R"({"type":3})");
    mark("after getter");
    // The getter leaves 9 on the object. The first error reply reports and clears it, so the
    // second reports 0.
    send(probe, R"({"type":8,"property":"errorCode"})");
    send(probe, R"({"type":3})");
    send(probe, R"({"type":3})");
    mark("method after getter");
    send(probe, R"({"type":8,"property":"errorCode"})");
    // A method call clears the number before it runs, so the 9 from the getter does not reach this
    // error.
    send(probe, R"({"type":2,"method":"fail","params":["lib","x"]})");
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  // Collects the numbers from error replies alone, passing over the property replies under the
  // same label.
  auto errorNums = [&](char const* label) {
    std::vector<std::string> found;
    for (std::string const& frame : run.after(label)) {
      Json::Value message = parseJson(frame);
      if (message["type"] == Json::Value(11)) found.push_back(compactJson(message["error_num"]));
    }
    return found;
  };
  EXPECT_EQ(errorNums("new"), std::vector<std::string>{"0"});
  EXPECT_EQ(errorNums("after getter"), (std::vector<std::string>{"9", "0"}));
  EXPECT_EQ(errorNums("method after getter"), std::vector<std::string>{"0"});
}

TEST(SendMsgTest, EventsAndPageCallsRaiseTheQueryIdFirst) {
  auto run = runOnProbe([](Probe& probe) {
    send(probe, R"({"type":2,"method":"echo","params":[],"query_id":5})");
    // The payload has a query id of its own to show that the one at the top of the message is
    // overwritten, while the nested copy under "data" or "params" keeps its 99.
    Json::Value payload = parseJson(R"({"p":1,"query_id":99})");
    mark("event");
    // Type 13 uses neither the name nor the value, so "ignored" must not appear in the output. The
    // current id goes from 5 to 6 before the message is written.
    probe.sendMsg("ignored", payload, Json::Value("ignored"), 13);
    note("after event " + std::to_string(ScriptableClassBase::my_query_count));
    mark("page call");
    // Type 15 does use the name, as "method", and raises the id once more, to 7.
    probe.sendMsg("pageMethod", payload, Json::Value(), 15);
    mark("error");
    // An error reply uses the current id without raising it, so it repeats the 7 of the page call.
    send(probe, R"({"type":3})");
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  std::uint32_t const id = probeId(run);
  EXPECT_EQ(run.after("event"),
            std::vector<std::string>{withId(
                R"({"cls_id":@,"data":{"p":1,"query_id":99},"p":1,"query_id":6,"type":13})", id)});
  EXPECT_EQ(run.after("page call"),
            std::vector<std::string>{withId(R"({"cls_id":@,"method":"pageMethod","p":1,)"
                                            R"("params":{"p":1,"query_id":99},"query_id":7,)"
                                            R"("type":15})",
                                            id)});
  std::vector<std::string> error = run.after("error");
  ASSERT_EQ(error.size(), 1u);
  EXPECT_EQ(parseJson(error[0])["query_id"], Json::Value(7));
  EXPECT_EQ(run.notes.at(1), "after event 6");
}

// The runtime's own replies hand the request and the result over instead of copying them; the
// reply must be the one the copying form makes, for every kind of message.
TEST(SendMsgTest, HandingOverMakesTheSameReplyAsCopying) {
  struct Case {
    int type;
    char const* value;
  };
  Case const cases[] = {{3, R"([1,{"a":"b"}])"},
                        {5, R"({"cls_id":4,"type":5})"},
                        {9, R"("02:00:00:00:00:01")"},
                        {13, "null"},
                        {15, "[2]"},
                        {7, "true"}};
  auto run = runOnProbe([&](Probe& probe) {
    for (Case const& c : cases) {
      // Both values are const, so passing them by name selects the copying form. The temporaries
      // made from them further down select the other form and leave these originals intact.
      Json::Value const message = parseJson(R"({"p":[1,"x"],"query_id":3,"type":8})");
      Json::Value const value = parseJson(c.value);
      mark(std::to_string(c.type) + " copied");
      ScriptableClassBase::my_query_count = 3;
      probe.sendMsg("name", message, value, c.type);
      mark(std::to_string(c.type) + " handed over");
      // Types 13 and 15 raise the id, so it has to be set again: both forms then send 4, where
      // otherwise the second would send 5.
      ScriptableClassBase::my_query_count = 3;
      probe.sendMsg("name", Json::Value(message), Json::Value(value), c.type);
    }
  });
  ASSERT_TRUE(run.exitedCleanly()) << run;
  for (Case const& c : cases) {
    std::string const type = std::to_string(c.type);
    std::vector<std::string> const copied = run.after(type + " copied");
    // Requires a real reply first, since two empty lists would also compare equal.
    ASSERT_EQ(copied.size(), 1u) << "type " << type;
    EXPECT_EQ(run.after(type + " handed over"), copied) << "type " << type;
  }
}

}  // namespace
