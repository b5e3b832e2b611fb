/*
 * Runs the real collector twice and compares the results. The first list already holds a record of
 * the caller's, so it must end up exactly one longer than the second, with the new records
 * following in the same order.
 */
#include "enumeration/network_adapter_collector.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "adapters/stl_adapter_info.h"
#include "tests/unit/fake_adapter_record.h"

namespace {

using vantrel::unit::FakeAdapterRecord;

// The machine's own interfaces, whatever they are: the test checks how they are appended.
TEST(NetworkAdapterCollectorTest, AppendsNewRecordsAfterTheCallersOwn) {
  ASSERT_EQ(g_adapterCollector, &g_networkAdapterCollector);
  auto sentinel = boost::make_shared<FakeAdapterRecord>(u"mine", "", "");
  AdapterList first = {sentinel};
  g_adapterCollector->getAdapters(first);
  ASSERT_GE(first.size(), 1u);
  EXPECT_EQ(first[0], sentinel);

  AdapterList second;
  g_adapterCollector->getAdapters(second);
  // With n interfaces the sizes are n + 1 and n, which holds as long as the set of interfaces does
  // not change between the two calls.
  ASSERT_EQ(second.size(), first.size() - 1);
  for (std::size_t i = 0; i < second.size(); ++i) {
    // The offset of 1 skips the sentinel, so both pointers describe the same interface.
    IStlAdapterInfo* older = first[i + 1].get();
    IStlAdapterInfo* newer = second[i].get();
    EXPECT_NE(dynamic_cast<StlAdapterInfo*>(newer), nullptr);
    EXPECT_NE(older, newer) << "every call makes new records";
    EXPECT_EQ(second[i].use_count(), 1) << "the caller's list is the only owner";
    ShortWString olderName;
    ShortWString newerName;
    std::string olderMac;
    std::string newerMac;
    older->getName(olderName);
    newer->getName(newerName);
    older->getMACAddress(olderMac);
    newer->getMACAddress(newerMac);
    EXPECT_EQ(olderName, newerName);
    EXPECT_EQ(olderMac, newerMac);
  }
}

}  // namespace
