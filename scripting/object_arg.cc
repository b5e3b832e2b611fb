/*
 * Resolves a JSON description to a registered object through its cls_id and turns such an object
 * back into a description. The init overloads hand the selected member, or null, to take, which
 * sets m_valid and m_object; the conversion operators need both. toObject looks up the same id but
 * also applies the properties that came with it.
 */
#include "scripting/object_arg.h"

#include "scripting/exceptions.h"
#include "scripting/json_kinds.h"
#include "scripting/message_protocol.h"
#include "scripting/object_holder.h"
#include "scripting/scriptable_class_base.h"

namespace {

ScriptableClassBase* objectNamedBy(Json::Value const& clsId) {
  return ObjectHolder::get()->get_object(static_cast<std::uint32_t>(clsId.asInt()));
}

}  // namespace

ScriptableClassBase* CNPVariant::toObject() const {
  if (!json_kinds::isObjectOrNull(m_value)) throw conversion_error();
  Json::Value const* clsId = json_kinds::findMember(m_value, kNameClsId);
  if (!clsId) return nullptr;
  // A missing id gives nullptr above, but an id that is not registered is an error.
  ScriptableClassBase* object = objectNamedBy(*clsId);
  if (!object) throw invalid_args();
  Json::Value const* properties = json_kinds::findMember(m_value, kNameProperties);
  if (properties && json_kinds::isObject(*properties)) object->setAllProps(*properties);
  return object;
}

ObjectArg::~ObjectArg() = default;

void ObjectArg::init(CNPVariant const& container, int index) {
  Json::Value const& value = container.m_value;
  // A negative index wraps to a huge one, -1 to 4294967295, and so fails the size check.
  auto i = static_cast<Json::ArrayIndex>(static_cast<unsigned>(index));
  take(json_kinds::isArrayOrNull(value) && i < value.size() ? &value[i] : nullptr);
}

void ObjectArg::init(CNPVariant const& container, char const* name) {
  take(json_kinds::findMember(container.m_value, name));
}

void ObjectArg::take(Json::Value const* member) {
  m_valid = member && !json_kinds::isEmpty(*member);
  if (!m_valid) return;
  if (!json_kinds::isObject(*member)) throw invalid_args();
  // An unregistered id leaves m_object null while m_valid stays true; the conversions then throw.
  if (Json::Value const* clsId = json_kinds::findMember(*member, kNameClsId)) {
    m_object = objectNamedBy(*clsId);
  }
}

ObjectArg::operator Json::Value&() {
  if (!m_valid || !m_object) throw invalid_args();
  // The returned reference points into m_description, so the next conversion overwrites it.
  m_description = m_object->toJson();
  return m_description.m_value;
}

ObjectArg::operator CNPVariant&() {
  if (!m_valid || !m_object) throw invalid_args();
  m_description = m_object->toJson();
  return m_description;
}
