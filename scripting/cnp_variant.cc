/*
 * Wraps one JSON value, converts it to and from C++ types, and builds arrays and pairs out of such
 * values. 16-bit text comes in through Utils::initVariant and goes out through Utils::UTF8ToWide,
 * so the JSON itself holds UTF-8. The conversions to C++ types test the stored kind first and
 * throw conversion_error, where JsonCpp would quietly turn a number into text or null into 0.
 */
#include "scripting/cnp_variant.h"

#include <cmath>

#include "scripting/exceptions.h"
#include "scripting/json_kinds.h"
#include "scripting/utils.h"

CNPVariant::CNPVariant() = default;
CNPVariant::CNPVariant(bool value) : m_value(value) {}
CNPVariant::CNPVariant(int value) : m_value(static_cast<Json::Int>(value)) {}
CNPVariant::CNPVariant(double value) : m_value(value) {}
CNPVariant::CNPVariant(char const* text) : m_value(text) {}
// The length has no effect: the text ends at its terminating NUL, as for the one-argument form.
CNPVariant::CNPVariant(char const* text, int /*length*/) : m_value(text) {}

CNPVariant::CNPVariant(ShortWchar const* text) {
  static ShortWchar const kEmpty[] = {0};
  // A string cannot be built from a null pointer, so null is replaced by a text of no units.
  ShortWString units(text ? text : kEmpty);
  Utils::initVariant(units, *this);
}

CNPVariant::CNPVariant(ShortWString const& text) { Utils::initVariant(text, *this); }
// Copies the value, so the two objects share nothing afterwards; the pointer must not be null.
CNPVariant::CNPVariant(CNPVariant* other) : m_value(other->m_value) {}
CNPVariant::CNPVariant(CNPVariant const& other) = default;
CNPVariant::CNPVariant(Json::Value const& value) : m_value(value) {}
CNPVariant::~CNPVariant() = default;

CNPVariant& CNPVariant::operator=(CNPVariant const& other) = default;

CNPVariant& CNPVariant::operator=(Json::Value const& value) {
  m_value = value;
  return *this;
}

void CNPVariant::init(Json::Value const& value) { m_value = value; }
void CNPVariant::init(Json::Value const* value) { m_value = *value; }
void CNPVariant::copy(Json::Value& out) const { out = m_value; }
void CNPVariant::copy(Json::Value* out) const { *out = m_value; }
void CNPVariant::copy(Json::Value& out, Json::Value const& value) { out = value; }

bool CNPVariant::toBool() const {
  if (m_value.type() == Json::booleanValue) return m_value.asBool();
  // isSignedInteger has no lower bound, so -5000000000 gets this far and needs the 64-bit read.
  // Reals are refused, even 0.0.
  if (json_kinds::isSignedInteger(m_value)) return m_value.asInt64() != 0;
  throw conversion_error();
}

int CNPVariant::toInt() const {
  // The lower bound is tested here because isSignedInteger checks only the upper one; asInt would
  // answer -3000000000 with JsonCpp's own error instead of conversion_error.
  if (json_kinds::isSignedInteger(m_value) && m_value.asInt64() >= -2147483648LL) {
    return m_value.asInt();
  }
  if (m_value.type() == Json::realValue) {
    // Out of the signed 32-bit range a real is no int.
    double truncated = std::trunc(m_value.asDouble());
    // The test follows the truncation, so 2147483647.9 still gives 2147483647. NaN fails both
    // comparisons and ends in the throw.
    if (truncated >= -2147483648.0 && truncated <= 2147483647.0) return static_cast<int>(truncated);
  }
  throw conversion_error();
}

double CNPVariant::toDouble() const {
  // Integers above 2147483647 are refused here although a double could hold them: 3000000000
  // throws, 3000000000.0 converts.
  if (json_kinds::isSignedInteger(m_value) || m_value.type() == Json::realValue) {
    return m_value.asDouble();
  }
  throw conversion_error();
}

std::string CNPVariant::toString() const {
  if (!json_kinds::isString(m_value)) throw conversion_error();
  return m_value.asString();
}

ShortWString CNPVariant::toUnicodeString() const {
  if (!json_kinds::isString(m_value)) throw conversion_error();
  ShortWString text;
  Utils::UTF8ToWide(m_value.asString(), text, false);
  return text;
}

CJSArray::CJSArray() : m_array(Json::arrayValue) {}

void CJSArray::set(int index, CNPVariant const& value) {
  // The runtime only appends; any other index also lands at the end rather than leaving holes.
  (void)index;
  m_array.append(value.m_value);
}

void CJSArray::get(int index, CNPVariant& value) const {
  auto i = static_cast<Json::ArrayIndex>(static_cast<unsigned>(index));
  // An index past the end, or a negative one after the cast above, yields null and no error.
  value = i < m_array.size() ? m_array[i] : Json::Value();
}

unsigned CJSArray::length() const { return m_array.size(); }

ScriptableObjectBase::~ScriptableObjectBase() = default;

Map::Map() = default;

void Map::init(CNPVariant const& first, CNPVariant const& second) {
  m_first = first;
  m_second = second;
}

// With 1 and "a" as the two values the result is {"map":{"first":1,"second":"a"}}.
Json::Value Map::toJson() {
  Json::Value pair(Json::objectValue);
  pair["first"] = m_first.m_value;
  pair["second"] = m_second.m_value;
  Json::Value result(Json::objectValue);
  result["map"] = pair;
  return result;
}

Map::~Map() = default;
