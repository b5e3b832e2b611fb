#pragma once

#include "scripting/scriptable_class.h"

// The object a page creates first ("ComputerInfoCollector"); its one method lists the adapters.
class RootScriptableObject : public ScriptableClass<RootScriptableObject> {
 public:
  RootScriptableObject();
  ~RootScriptableObject() override;

  bool methodsProc(int operation, std::string name, Json::Value& params,
                   CNPVariant& result) override;

  void getNetworkAdapters(Json::Value& params, CNPVariant& result);
};
