#pragma once

#include <json/json.h>

#include "scripting/cnp_variant.h"

class ScriptableClassBase;

// The argument class for a value that names a registered object by its "cls_id", in the shape of
// an object description. The registry keeps owning the object.
class ObjectArg {
 public:
  virtual ~ObjectArg();
  virtual void init(CNPVariant const& container, int index);
  void init(CNPVariant const& container, char const* name);

  // The description of the argument's object as it is now; invalid_args without an object.
  operator Json::Value&();
  operator CNPVariant&();

  bool m_valid = false;
  ScriptableClassBase* m_object = nullptr;

 private:
  void take(Json::Value const* member);

  CNPVariant m_description;
};
