#pragma once

#include <cstdint>
#include <string>

#include "scripting/cnp_variant.h"
#include "scripting/short_wchar.h"

// Each argument class takes one member of a request (by name) or one element of an array (by
// index), records in m_valid whether a usable value is there, and throws invalid_args for a value
// of the wrong kind. A missing member, null, an empty array or an empty object is not valid.

class BoolArg {
 public:
  void init(CNPVariant const& container, int index);
  void init(CNPVariant const& container, char const* name);

  bool m_valid = false;
  bool m_value = false;
};

class IntArg {
 public:
  void init(CNPVariant const& container, int index);
  void init(CNPVariant const& container, char const* name);

  bool m_valid = false;
  std::int32_t m_value = 0;
};

class DoubleArg {
 public:
  void init(CNPVariant const& container, int index);
  void init(CNPVariant const& container, char const* name);

  bool m_valid = false;
  double m_value = 0.0;
};

class StringArg {
 public:
  void init(CNPVariant const& container, int index);
  void init(CNPVariant const& container, char const* name);

  bool m_valid = false;
  ShortWString m_wide;
  std::string m_utf8;
};

class VariantArg {
 public:
  void init(CNPVariant const& container, int index);
  void init(CNPVariant const& container, char const* name);

  bool m_valid = false;
  CNPVariant m_value;
};

// Valid as soon as the member exists; an array or null.
class ArrayArg {
 public:
  void init(CNPVariant const& container, int index);
  void init(CNPVariant const& container, char const* name);

  bool m_valid = false;
  CNPVariant m_value;
};
