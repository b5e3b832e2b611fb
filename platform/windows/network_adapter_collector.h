#pragma once

#include "adapters/i_network_adapter_collector.h"

// The collector of the Windows builds: asks IP Helper afresh on every call.
class NetworkAdapterCollector : public INetworkAdapterCollector {
 public:
  ~NetworkAdapterCollector() override;
  void getAdapters(AdapterList& adapters) override;
};

extern NetworkAdapterCollector g_networkAdapterCollector;
