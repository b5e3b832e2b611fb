/*
 * Declares the interface between a page's requests and the objects that serve them. A request
 * enters through translateMsg, reaches a class's own code through methodsProc or propsProc and is
 * answered through write_message. Error and query numbers pass between these steps in members and
 * statics rather than arguments, so overlapping requests would mix them up.
 */
#pragma once

#include <json/json.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "scripting/cnp_variant.h"
#include "scripting/short_wchar.h"
#include "scripting/system_mutex.h"

// Operation codes of the generated dispatchers methodsProc and propsProc.
enum ProcOperation : int {
  kProcRegister = 0,
  kProcHas = 1,
  // For propsProc this reads the property.
  kProcCall = 2,
  kProcSet = 3,
};

// Set by the host's handshake; read by the permission hook.
extern bool g_perm_request;

// The root of every object a page can address. Registers itself under its id when constructed;
// from then on the registry owns it.
class ScriptableClassBase {
 public:
  ScriptableClassBase();
  virtual ~ScriptableClassBase();
  // A copy would share an id under which only one object can be registered.
  ScriptableClassBase(ScriptableClassBase const&) = delete;
  ScriptableClassBase& operator=(ScriptableClassBase const&) = delete;

  virtual bool HasMethod(std::string const& name);
  virtual bool HasProperty(std::string const& name) = 0;
  virtual bool GetProperty(std::string const& name, CNPVariant& value) = 0;
  virtual bool SetProperty(std::string const& name, CNPVariant const& value) = 0;
  virtual Json::Value getAllProps(Json::Value& writable) = 0;
  virtual void setAllProps(Json::Value const& values) = 0;
  virtual bool Construct(Json::Value const& argument, Json::Value& result);
  virtual Json::Value toJson() = 0;
  virtual bool Invoke(std::string const& name, Json::Value& params, CNPVariant& result) = 0;
  virtual void sendError(std::string const& text);
  virtual void translateMsg(Json::Value& request) = 0;
  virtual void detectPermissionContext(Json::Value const& request);
  virtual void clearPermissionContext();
  virtual bool methodsProc(int operation, std::string name, Json::Value& params,
                           CNPVariant& result);
  virtual bool propsProc(int operation, std::string name, CNPVariant& value);
  virtual void write_message(std::string text);

  // Pair each call with unlock; code for both platforms must not lock again while holding the
  // mutex.
  void lock();
  void unlock();
  Json::Value createArrayOfStrings(std::vector<ShortWString> const& list);

  // Cleared by Invoke before a call and by sendError after reporting it.
  std::intptr_t m_errorNum = 0;
  std::uint32_t const m_id;
  std::string m_method;
  std::string m_property;
  std::string m_className;
  std::set<std::string> m_methods;

  static std::uint32_t my_query_count;
  static long m_refCount;
  static SystemMutex m_mutex;

 private:
  friend class ObjectHolder;
  static void createMutex();
  static void destroyMutex();

  // True while the registry must delete this object; cleared before that deletion, so the
  // destructor does not call abandon.
  bool m_ownedByRegistry = false;
};
