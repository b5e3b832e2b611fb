/*
 * Turns members of a request, or elements of an array, into typed arguments. Each init looks its
 * value up by name or by index, gets a null pointer when there is none, and passes it to the
 * helper for its class. Single values go through take, which decides m_valid before it checks the
 * kind, while arrays have a path of their own where null and empty arrays count. A value that is
 * not valid leaves the stored one as it was, so m_valid has to be read first.
 */
#include "scripting/args.h"

#include <cmath>

#include "scripting/exceptions.h"
#include "scripting/json_kinds.h"
#include "scripting/utils.h"

namespace {

// The member of that name, or null when the container holds no object with it.
Json::Value const* findMember(CNPVariant const& container, char const* name) {
  return json_kinds::findMember(container.m_value, name);
}

// A negative index becomes a huge unsigned one, so -1 turns into 4294967295 and fails the size
// test like any index past the end. The kind is tested first because size() also counts the
// members of an object, which cannot be fetched by number.
Json::Value const* findElement(CNPVariant const& container, int index) {
  Json::Value const& value = container.m_value;
  auto i = static_cast<Json::ArrayIndex>(static_cast<unsigned>(index));
  if (!json_kinds::isArrayOrNull(value) || i >= value.size()) return nullptr;
  return &value[i];
}

// Steps shared by the argument classes: validity from presence and emptiness, then the kind
// check, then the store.
template <typename Arg, typename Accept, typename Store>
void take(Arg& arg, Json::Value const* member, Accept accept, Store store) {
  if (!member) {
    arg.m_valid = false;
    return;
  }
  // Emptiness comes before the kind: {} given for an integer only leaves the argument not valid,
  // while "x" throws. An empty string is not empty in this sense and is stored.
  arg.m_valid = !json_kinds::isEmpty(*member);
  if (!arg.m_valid) return;
  if (!accept(*member)) throw invalid_args();
  store(*member);
}

bool isNumber(Json::Value const& v) { return json_kinds::isNumeric(v); }

// Reals are truncated toward zero; other numbers go through asInt.
std::int32_t intOf(Json::Value const& v) {
  if (v.type() == Json::realValue) return static_cast<std::int32_t>(std::trunc(v.asDouble()));
  // Booleans pass isNumber too, so true arrives here and becomes 1.
  return v.asInt();
}

void takeString(StringArg& arg, Json::Value const* member) {
  take(arg, member, json_kinds::isString, [&arg](Json::Value const& v) {
    char const* begin = nullptr;
    char const* end = nullptr;
    // The text is taken as a range, not up to a terminator, so a zero byte inside it cuts neither
    // the wide nor the UTF-8 copy short.
    v.getString(&begin, &end);
    Utils::UTF8ToWide(begin, static_cast<std::int32_t>(end - begin), arg.m_wide, false);
    arg.m_utf8.assign(begin, end);
  });
}

void takeArray(ArrayArg& arg, Json::Value const* member, bool elementwise) {
  if (!member) {
    arg.m_valid = false;
    return;
  }
  arg.m_valid = true;
  if (!json_kinds::isArrayOrNull(*member)) throw invalid_args();
  if (!elementwise) {
    arg.m_value = *member;
    return;
  }
  // A fresh m_value is null and turns into an array with the first element stored, so an empty
  // array taken by name leaves null there. The whole copy above, used for lookups by index, keeps
  // it as [].
  for (Json::ArrayIndex i = 0; i < member->size(); ++i) arg.m_value.m_value[i] = (*member)[i];
}

void takeBool(BoolArg& arg, Json::Value const* member) {
  take(
      arg, member, [](Json::Value const& v) { return v.isBool(); },
      [&arg](Json::Value const& v) { arg.m_value = v.asBool(); });
}

void takeInt(IntArg& arg, Json::Value const* member) {
  take(arg, member, isNumber, [&arg](Json::Value const& v) { arg.m_value = intOf(v); });
}

void takeDouble(DoubleArg& arg, Json::Value const* member) {
  take(arg, member, isNumber, [&arg](Json::Value const& v) {
    // Whole numbers pass through asInt and so are held to the signed 32-bit range; a boolean
    // becomes 0.0 or 1.0.
    arg.m_value = v.type() == Json::realValue ? v.asDouble() : static_cast<double>(v.asInt());
  });
}

void takeVariant(VariantArg& arg, Json::Value const* member) {
  take(
      arg, member, [](Json::Value const&) { return true; },
      [&arg](Json::Value const& v) { arg.m_value = v; });
}

}  // namespace

void BoolArg::init(CNPVariant const& c, int index) { takeBool(*this, findElement(c, index)); }
void BoolArg::init(CNPVariant const& c, char const* name) { takeBool(*this, findMember(c, name)); }

void IntArg::init(CNPVariant const& c, int index) { takeInt(*this, findElement(c, index)); }
void IntArg::init(CNPVariant const& c, char const* name) { takeInt(*this, findMember(c, name)); }

void DoubleArg::init(CNPVariant const& c, int index) { takeDouble(*this, findElement(c, index)); }
void DoubleArg::init(CNPVariant const& c, char const* name) {
  takeDouble(*this, findMember(c, name));
}

void StringArg::init(CNPVariant const& c, int index) { takeString(*this, findElement(c, index)); }
void StringArg::init(CNPVariant const& c, char const* name) {
  takeString(*this, findMember(c, name));
}

void VariantArg::init(CNPVariant const& c, int index) { takeVariant(*this, findElement(c, index)); }
void VariantArg::init(CNPVariant const& c, char const* name) {
  takeVariant(*this, findMember(c, name));
}

void ArrayArg::init(CNPVariant const& c, int index) {
  takeArray(*this, findElement(c, index), false);
}
void ArrayArg::init(CNPVariant const& c, char const* name) {
  takeArray(*this, findMember(c, name), true);
}
