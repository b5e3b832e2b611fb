/*
 * Gives the page one method, which turns the machine's adapters into a list of object
 * descriptions. The constructor registers the method's name; a call operation checks m_method
 * against it and passes on to getNetworkAdapters. That method takes records from the global
 * collector, wraps each in a NetworkAdapter and gathers their JSON.
 */
#include "adapters/root_scriptable_object.h"

#include <stdexcept>

#include "adapters/i_network_adapter_collector.h"
#include "adapters/network_adapter.h"

namespace {
char const kGetNetworkAdapters[] = "getNetworkAdapters";
}

RootScriptableObject::RootScriptableObject() {
  Json::Value params;
  CNPVariant result;
  methodsProc(kProcRegister, "", params, result);
  m_className = "RootScriptableObject";
}

RootScriptableObject::~RootScriptableObject() = default;

bool RootScriptableObject::methodsProc(int operation, std::string name, Json::Value& params,
                                       CNPVariant& result) {
  switch (operation) {
    case kProcRegister:
      m_methods.insert(kGetNetworkAdapters);
      return false;
    case kProcHas:
      return name == kGetNetworkAdapters && m_methods.count(kGetNetworkAdapters);
    case kProcCall:
      // A call is matched by m_method; the name argument plays no part here.
      if (m_method != kGetNetworkAdapters || !m_methods.count(kGetNetworkAdapters)) return false;
      getNetworkAdapters(params, result);
      return true;
    default:
      return false;
  }
}

void RootScriptableObject::getNetworkAdapters(Json::Value& /*params*/, CNPVariant& result) {
  AdapterList adapters;
  try {
    g_adapterCollector->getAdapters(adapters);
  } catch (std::runtime_error const& e) {
    // Carries the collector's message over into the scripting layer's own exception type. The
    // result has not been touched yet.
    throw lib_exception(e.what(), false);
  }

  // Each description moves into the list and the list into the result: at a thousand
  // adapters, copies of them would cost more than making them.
  Json::Value list(Json::arrayValue);
  for (boost::shared_ptr<IStlAdapterInfo> const& record : adapters) {
    auto* adapter = new NetworkAdapter;
    adapter->init(record);
    list.append(adapter->toJson());
  }
  // With no adapters the result is an empty array, not null.
  result.m_value.swap(list);
}
