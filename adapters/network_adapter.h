/*
 * Declares an adapter object whose getters share one signature, a variant to fill, so that a
 * single table can hold pointers to them.
 */
#pragma once

#include <boost/shared_ptr.hpp>

#include "adapters/i_stl_adapter_info.h"
#include "scripting/scriptable_class.h"

// Shows one adapter record to the page through four read-only properties.
class NetworkAdapter : public ScriptableClass<NetworkAdapter> {
 public:
  NetworkAdapter();
  ~NetworkAdapter() override;

  void init(boost::shared_ptr<IStlAdapterInfo> const& adapterInfo);

  bool propsProc(int operation, std::string name, CNPVariant& value) override;

  void getAdapterName(CNPVariant& value);
  void getMACAddress(CNPVariant& value);
  void getCurrentAdapter(CNPVariant& value);
  void getIPAddress(CNPVariant& value);

 private:
  // Shared with the list that the collector filled, so the record outlives that list.
  boost::shared_ptr<IStlAdapterInfo> m_adapterInfo;
};
