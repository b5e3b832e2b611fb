/*
 * Provides the process-wide collector, reached through g_adapterCollector, which wraps each
 * enumerated adapter in a shared StlAdapterInfo record.
 */
#include "platform/windows/network_adapter_collector.h"

// Starts Winsock (2.0) before main and stops it at exit: the address texts need it.
#include <boost/asio/detail/winsock_init.hpp>
#include <boost/make_shared.hpp>

#include "adapters/stl_adapter_info.h"
#include "platform/windows/local_addresses_core.h"

NetworkAdapterCollector g_networkAdapterCollector;
INetworkAdapterCollector* g_adapterCollector = &g_networkAdapterCollector;

NetworkAdapterCollector::~NetworkAdapterCollector() = default;

void NetworkAdapterCollector::getAdapters(AdapterList& adapters) {
  LocalAddressesCore core;
  // A failure here throws before adapters is touched, so the caller's list stays as it was. On
  // success records are appended and existing entries kept.
  core.fill();
  std::vector<AdapterInfo> found;
  core.getAdapters(found);
  for (AdapterInfo const& info : found) {
    auto record = boost::make_shared<StlAdapterInfo>();
    record->init(info.name, info.macAddress, info.ipAddress);
    adapters.push_back(record);
  }
}
