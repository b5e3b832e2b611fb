#pragma once

#include <boost/shared_ptr.hpp>

#include <vector>

#include "adapters/i_stl_adapter_info.h"

using AdapterList = std::vector<boost::shared_ptr<IStlAdapterInfo>>;

// Asks the operating system for its adapters and appends one new record per adapter to the list.
// A failed system call is thrown as std::runtime_error before anything is appended.
class INetworkAdapterCollector {
 public:
  virtual ~INetworkAdapterCollector() {}
  virtual void getAdapters(AdapterList& adapters) = 0;
};

// The build's one collector, defined by the collector's unit.
extern INetworkAdapterCollector* g_adapterCollector;
