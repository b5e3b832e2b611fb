// The registry and the id counter share this unit with the construction of ScriptableClassBase,
// which takes each object's id and registers it.
#include "scripting/object_holder.h"

#include "scripting/scriptable_class_base.h"

namespace {

std::int32_t cls_count = 0;

}  // namespace

// Deletes an object only while the registry owns it: during registration and while an object's
// construction is undone, the registry's pointer must not free it.
struct ObjectHolder::RegistryDeleter {
  void operator()(ScriptableClassBase* object) const {
    if (!object->m_ownedByRegistry) return;
    object->m_ownedByRegistry = false;
    delete object;
  }
};

std::unique_ptr<ObjectHolder> ObjectHolder::m_holder;

ObjectHolder::ObjectHolder() = default;

ObjectHolder::~ObjectHolder() { clear(); }

ObjectHolder* ObjectHolder::get() {
  if (!m_holder) m_holder.reset(new ObjectHolder);
  return m_holder.get();
}

void ObjectHolder::append(ScriptableClassBase* object) {
  auto [entry, inserted] = m_objects.emplace(object->m_id, nullptr);
  if (!inserted) return;  // the object registered first keeps the id
  try {
    entry->second.reset(object, RegistryDeleter());
  } catch (...) {
    m_objects.erase(entry);
    throw;
  }
  object->m_ownedByRegistry = true;
}

void ObjectHolder::remove(std::uint32_t id) {
  auto entry = m_objects.find(id);
  if (entry == m_objects.end()) return;
  // Take the pointer out before the object dies, so the map never holds a dying object.
  boost::shared_ptr<ScriptableClassBase> owner;
  owner.swap(entry->second);
  m_objects.erase(entry);
}

bool ObjectHolder::has(std::uint32_t id) const { return m_objects.count(id) != 0; }

ScriptableClassBase* ObjectHolder::get_object(std::uint32_t id) const {
  auto entry = m_objects.find(id);
  return entry == m_objects.end() ? nullptr : entry->second.get();
}

void ObjectHolder::clear() {
  std::map<std::uint32_t, boost::shared_ptr<ScriptableClassBase>> objects;
  objects.swap(m_objects);
}

void ObjectHolder::abandon(ScriptableClassBase* object) {
  auto entry = m_objects.find(object->m_id);
  if (entry == m_objects.end() || entry->second.get() != object) return;
  object->m_ownedByRegistry = false;
  m_objects.erase(entry);
}

ScriptableClassBase* get_object(std::uint32_t id) { return ObjectHolder::get()->get_object(id); }

int register_object(ScriptableClassBase* object) {
  ObjectHolder::get()->append(object);
  return cls_count;
}

void remove_object(std::uint32_t id) { ObjectHolder::get()->remove(id); }

ScriptableClassBase::ScriptableClassBase() : m_id(static_cast<std::uint32_t>(cls_count)) {
  // Ids wrap around after 4294967295 rather than overflow the signed counter.
  cls_count = static_cast<std::int32_t>(static_cast<std::uint32_t>(cls_count) + 1u);
  if (m_refCount++ == 0) createMutex();
  try {
    ObjectHolder::get()->append(this);
  } catch (...) {
    if (--m_refCount == 0) destroyMutex();
    throw;
  }
}

ScriptableClassBase::~ScriptableClassBase() {
  // Still owned here only when a derived constructor failed after registration.
  if (m_ownedByRegistry) ObjectHolder::get()->abandon(this);
  if (--m_refCount == 0) destroyMutex();
}
