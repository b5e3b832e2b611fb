/*
 * Checks that an adapter record gives out its three texts through reference parameters: a getter
 * overwrites what the caller's string held and returns 0. The texts come from init, which may run
 * again on the same record, and a record that has not seen init yields empty texts.
 */
#include "adapters/stl_adapter_info.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>

namespace {

TEST(StlAdapterInfoTest, GettersReplaceTheCallersTextAndSucceed) {
  auto record = boost::make_shared<StlAdapterInfo>();
  record->init(u"eth0", "00:1a:2b:3c:4d:5e", "10.0.0.2");
  IStlAdapterInfo& info = *record;

  ShortWString name = u"previous name";
  std::string mac = "previous mac";
  std::string ip = "previous ip";
  EXPECT_EQ(info.getName(name), 0);
  EXPECT_EQ(info.getMACAddress(mac), 0);
  EXPECT_EQ(info.getIPAddress(ip), 0);
  EXPECT_EQ(name, u"eth0");
  EXPECT_EQ(mac, "00:1a:2b:3c:4d:5e");
  EXPECT_EQ(ip, "10.0.0.2");

  // Reading again gives the same texts: the getters copy.
  name.clear();
  EXPECT_EQ(info.getName(name), 0);
  EXPECT_EQ(name, u"eth0");
}

TEST(StlAdapterInfoTest, EmptyTextsStayEmpty) {
  StlAdapterInfo fresh;
  ShortWString name = u"x";
  std::string mac = "x";
  std::string ip = "x";
  EXPECT_EQ(fresh.getName(name), 0);
  EXPECT_EQ(fresh.getMACAddress(mac), 0);
  EXPECT_EQ(fresh.getIPAddress(ip), 0);
  EXPECT_EQ(name, u"");
  EXPECT_EQ(mac, "");
  EXPECT_EQ(ip, "");

  fresh.init(u"lo", "", "127.0.0.1");
  EXPECT_EQ(fresh.getMACAddress(mac), 0);
  EXPECT_EQ(mac, "");
}

TEST(StlAdapterInfoTest, InitReplacesEveryText) {
  StlAdapterInfo record;
  record.init(u"a long first name", "00:00:00:00:00:01", "10.0.0.1");
  // The second call passes a shorter name and two empty texts, so anything kept from the first
  // call, such as the tail of the long name, would show in the reads below.
  record.init(u"b", "", "");
  ShortWString name;
  std::string mac = "x";
  std::string ip = "x";
  record.getName(name);
  record.getMACAddress(mac);
  record.getIPAddress(ip);
  EXPECT_EQ(name, u"b");
  EXPECT_EQ(mac, "");
  EXPECT_EQ(ip, "");
}

}  // namespace
