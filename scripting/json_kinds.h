#pragma once

#include <json/json.h>

#include <cstdint>

// Tests of JSON values by kind. JsonCpp's own predicates count null as an array and as an object
// and booleans as numbers; these name every accepted kind explicitly.
namespace json_kinds {

inline bool isNull(Json::Value const& v) { return v.type() == Json::nullValue; }
inline bool isString(Json::Value const& v) { return v.type() == Json::stringValue; }
inline bool isObject(Json::Value const& v) { return v.type() == Json::objectValue; }
inline bool isArray(Json::Value const& v) { return v.type() == Json::arrayValue; }
inline bool isObjectOrNull(Json::Value const& v) { return isObject(v) || isNull(v); }
inline bool isArrayOrNull(Json::Value const& v) { return isArray(v) || isNull(v); }

// A non-negative integer above 2147483647 is an unsigned integer, however the value was made.
bool isSignedInteger(Json::Value const& v);

// The member of that name of an object value, or null when there is none.
Json::Value const* findMember(Json::Value const& v, char const* name);

// An integer, a real number or a boolean.
bool isNumeric(Json::Value const& v);

// Null, an array without elements or an object without members.
bool isEmpty(Json::Value const& v);

// The truth of a value: false for false, null, 0, the empty string and empty containers.
bool isTruthy(Json::Value const& v);

// A numeric value as an unsigned 32-bit number: integers from 0 to 4294967295, reals in that
// range truncated toward zero, booleans as 0 or 1. False for anything else.
bool numericToUInt32(Json::Value const& v, std::uint32_t& out);

// Like numericToUInt32, and null counts as 0. Used for object ids.
bool toObjectId(Json::Value const& v, std::uint32_t& out);

// A numeric value as a signed 32-bit number: reals in that range truncated toward zero.
bool numericToInt32(Json::Value const& v, std::int32_t& out);

}  // namespace json_kinds
