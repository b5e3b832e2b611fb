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
    throw lib_exception(e.what(), false);
  }

  CJSArray list;
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    auto* adapter = new NetworkAdapter;
    adapter->init(adapters[i]);
    list.set(static_cast<int>(i), CNPVariant(adapter->toJson()));
  }
  result = list.m_array;
}
