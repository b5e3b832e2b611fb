#pragma once

#include <json/json.h>

#include <string>

#include "scripting/short_wchar.h"

class ScriptableClassBase;

// Holds exactly one JSON value; the currency of property getters, setters and methods. The
// runtime reads and writes m_value directly.
class CNPVariant {
 public:
  CNPVariant();
  CNPVariant(bool value);
  CNPVariant(int value);
  CNPVariant(double value);
  CNPVariant(char const* text);
  CNPVariant(char const* text, int length);
  CNPVariant(ShortWchar const* text);
  CNPVariant(ShortWString const& text);
  CNPVariant(CNPVariant* other);
  CNPVariant(CNPVariant const& other);
  CNPVariant(Json::Value const& value);
  ~CNPVariant();

  CNPVariant& operator=(CNPVariant const& other);
  CNPVariant& operator=(Json::Value const& value);

  void init(Json::Value const& value);
  void init(Json::Value const* value);
  void copy(Json::Value& out) const;
  void copy(Json::Value* out) const;
  static void copy(Json::Value& out, Json::Value const& value);

  // Each throws conversion_error for a value of another kind.
  bool toBool() const;
  int toInt() const;
  double toDouble() const;
  std::string toString() const;
  ShortWString toUnicodeString() const;
  // The registered object that a description names by its "cls_id", or null without one.
  ScriptableClassBase* toObject() const;

  Json::Value m_value;
};

// Builds a JSON array element by element.
class CJSArray {
 public:
  CJSArray();

  // With the array's current length as the index, appends the value.
  void set(int index, CNPVariant const& value);
  void get(int index, CNPVariant& value) const;
  unsigned length() const;

  Json::Value m_array;
};

// A value that describes itself as JSON.
class ScriptableObjectBase {
 public:
  virtual Json::Value toJson() = 0;
  virtual ~ScriptableObjectBase();
};

class Map : public ScriptableObjectBase {
 public:
  Map();
  void init(CNPVariant const& first, CNPVariant const& second);
  Json::Value toJson() override;
  ~Map() override;

  CNPVariant m_first;
  CNPVariant m_second;
};
