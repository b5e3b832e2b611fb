// The page's root object over the Windows collector and hand-built lists.
#include <gtest/gtest.h>

#include "adapters/root_scriptable_object.h"
#include "scripting/exceptions.h"
#include "tests/windows/unit/adapter_list.h"
#include "tests/windows/unit/fake_ip_helper.h"

namespace {

using vantrel::winunit::answerWith;
using vantrel::winunit::ethernet;
using vantrel::winunit::fakeIpHelper;
using vantrel::winunit::ipv4;

// The fake outlives each test, so it is reset on both sides to keep one test's list or refusal out
// of the next.
class WindowsRootObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { fakeIpHelper() = {}; }
  void TearDown() override { fakeIpHelper() = {}; }
};

// The failed system call's name is what the page is told.
TEST_F(WindowsRootObjectTest, RefusedListIsARequestErrorNamingTheCall) {
  fakeIpHelper().answer = [](IP_ADAPTER_ADDRESSES*, ULONG*) -> ULONG {
    return ERROR_INVALID_PARAMETER;
  };
  auto* root = new RootScriptableObject;
  Json::Value params(Json::arrayValue);
  // A recognisable starting value, so the last check can tell that a failed call leaves the result
  // unwritten.
  CNPVariant result("untouched");
  try {
    root->getNetworkAdapters(params, result);
    ADD_FAILURE() << "no exception";
  } catch (lib_exception const& e) {
    EXPECT_STREQ(e.what(), "GetAdaptersAddresses");
    // The refusal comes from the system, so it must not be flagged as a mistake in the page's
    // arguments.
    EXPECT_FALSE(e.m_argumentError);
  }
  EXPECT_EQ(result.m_value, Json::Value("untouched"));
}

TEST_F(WindowsRootObjectTest, AdapterObjectsCarryTheWalksTextsAsUtf8) {
  // The first adapter has a non-ASCII name and one address; the second has no address and must
  // still be listed.
  fakeIpHelper().answer =
      answerWith({ethernet(L"\u0421\u0435\u0442\u044c", {ipv4({10, 1, 2, 3})}), ethernet(L"b")});
  auto* root = new RootScriptableObject;
  Json::Value params(Json::arrayValue);
  CNPVariant result;
  root->getNetworkAdapters(params, result);
  Json::Value const& list = result.m_value;
  ASSERT_TRUE(list.isArray());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["cls_name"], Json::Value("NetworkAdapter"));
  // Each of the four letters takes two bytes in UTF-8, for example U+0421 becomes d0 a1.
  EXPECT_EQ(list[0]["properties"]["AdapterName"], Json::Value("\xd0\xa1\xd0\xb5\xd1\x82\xd1\x8c"));
  EXPECT_EQ(list[0]["properties"]["MACAddress"], Json::Value("00:1a:2b:3c:4d:5e"));
  EXPECT_EQ(list[0]["properties"]["IPAddress"], Json::Value("10.1.2.3"));
  EXPECT_EQ(list[1]["properties"]["AdapterName"], Json::Value("b"));
  // Without an address the property is an empty string, not null or absent.
  EXPECT_EQ(list[1]["properties"]["IPAddress"], Json::Value(""));
}

}  // namespace
