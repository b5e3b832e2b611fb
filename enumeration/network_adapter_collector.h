#pragma once

#include "adapters/i_network_adapter_collector.h"

// The collector of the macOS and Linux builds: a fresh snapshot on every call, reduced to records
// by the platform body.
class NetworkAdapterCollector : public INetworkAdapterCollector {
 public:
  ~NetworkAdapterCollector() override;
  void getAdapters(AdapterList& adapters) override;
};

extern NetworkAdapterCollector g_networkAdapterCollector;
