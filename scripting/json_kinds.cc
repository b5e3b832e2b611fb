/*
 * Sorts JSON values by their stored kind and converts numbers to 32-bit integers under a range
 * check. The conversions share numericToRange, which leaves the output untouched when it returns
 * false; toObjectId puts only the null case in front of it.
 */
#include "scripting/json_kinds.h"

#include <cmath>
#include <limits>
#include <string>

namespace json_kinds {
namespace {

template <typename Int>
bool numericToRange(Json::Value const& v, Int& out) {
  // A double holds both limits of a 32-bit type exactly, which keeps the comparison for reals
  // exact at the edges. The largest 64-bit values would be rounded.
  constexpr auto lowest = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr auto highest = static_cast<double>(std::numeric_limits<Int>::max());
  switch (v.type()) {
    case Json::booleanValue:
      out = v.asBool() ? 1 : 0;
      return true;
    case Json::intValue: {
      Json::Int64 i = v.asInt64();
      // Compared in 64 bits, so -1 is refused for an unsigned target instead of wrapping to
      // 4294967295.
      if (i < static_cast<Json::Int64>(std::numeric_limits<Int>::min()) ||
          i > static_cast<Json::Int64>(std::numeric_limits<Int>::max())) {
        return false;
      }
      out = static_cast<Int>(i);
      return true;
    }
    case Json::uintValue: {
      Json::UInt64 u = v.asUInt64();
      if (u > static_cast<Json::UInt64>(std::numeric_limits<Int>::max())) return false;
      out = static_cast<Int>(u);
      return true;
    }
    case Json::realValue: {
      // The range holds for the number as given, before truncation: -0.5 is no unsigned number.
      double d = v.asDouble();
      // The negated form also refuses NaN, for which both comparisons are false. For an unsigned
      // target 0.9 gives 0, while 4294967295.5 is refused although truncation would bring it into
      // range.
      if (!(d >= lowest && d <= highest)) return false;
      out = static_cast<Int>(std::trunc(d));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

bool isSignedInteger(Json::Value const& v) {
  // Only the upper end is tested, so a caller that needs 32 bits checks the lower one itself. A
  // value stored as unsigned is refused even when it is as small as 5.
  return v.type() == Json::intValue && v.asInt64() <= std::numeric_limits<std::int32_t>::max();
}

Json::Value const* findMember(Json::Value const& v, char const* name) {
  // JsonCpp's find accepts only an object or null, so other kinds must be turned away first. The
  // pointer returned leads into v and lasts no longer than that member.
  if (!isObject(v)) return nullptr;
  return v.find(name, name + std::char_traits<char>::length(name));
}

bool isNumeric(Json::Value const& v) {
  switch (v.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue:
      return true;
    default:
      return false;
  }
}

bool isEmpty(Json::Value const& v) {
  // The empty string, 0 and false are not empty here, though isTruthy counts them as false.
  return isNull(v) || ((isArray(v) || isObject(v)) && v.empty());
}

bool isTruthy(Json::Value const& v) {
  switch (v.type()) {
    case Json::nullValue:
      return false;
    case Json::booleanValue:
      return v.asBool();
    case Json::intValue:
      return v.asInt64() != 0;
    case Json::uintValue:
      return v.asUInt64() != 0;
    case Json::realValue:
      return v.asDouble() != 0.0;
    case Json::stringValue:
      return !v.asString().empty();
    default:
      return !v.empty();
  }
}

bool numericToUInt32(Json::Value const& v, std::uint32_t& out) { return numericToRange(v, out); }

bool toObjectId(Json::Value const& v, std::uint32_t& out) {
  if (isNull(v)) {
    out = 0;
    return true;
  }
  return numericToRange(v, out);
}

bool numericToInt32(Json::Value const& v, std::int32_t& out) { return numericToRange(v, out); }

}  // namespace json_kinds
