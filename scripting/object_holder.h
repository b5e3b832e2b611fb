#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <memory>

class ScriptableClassBase;

// The process-wide table from object id to scriptable object. It is each object's only owner.
class ObjectHolder {
 public:
  ObjectHolder();
  ~ObjectHolder();
  ObjectHolder(ObjectHolder const&) = delete;
  ObjectHolder& operator=(ObjectHolder const&) = delete;

  static ObjectHolder* get();

  // Takes ownership of the object under its id, unless the id is registered already.
  void append(ScriptableClassBase* object);
  void remove(std::uint32_t id);
  bool has(std::uint32_t id) const;
  ScriptableClassBase* get_object(std::uint32_t id) const;
  void clear();

 private:
  friend class ScriptableClassBase;
  struct RegistryDeleter;
  // Drops the entry of an object whose construction is being undone, without deleting it.
  void abandon(ScriptableClassBase* object);

  std::map<std::uint32_t, boost::shared_ptr<ScriptableClassBase>> m_objects;
  static std::unique_ptr<ObjectHolder> m_holder;
};

ScriptableClassBase* get_object(std::uint32_t id);
// Registers the object and returns the id that the next object will receive.
int register_object(ScriptableClassBase* object);
void remove_object(std::uint32_t id);
