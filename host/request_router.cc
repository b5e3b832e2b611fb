/*
 * Carries out object requests: a create builds a root object and lets it process the same request,
 * a destroy removes an object by id, and other types go to the object that the id names. What an
 * object throws while processing is caught in translate() and becomes an error sent by that
 * object. A request that names no known class or object is dropped without a reply.
 */
#include "host/request_router.h"

#include <new>
#include <string>

#include "adapters/root_scriptable_object.h"
#include "scripting/exceptions.h"
#include "scripting/json_kinds.h"
#include "scripting/message_protocol.h"
#include "scripting/object_holder.h"
#include "scripting/scriptable_class_base.h"

namespace {

char const kRootClassName[] = "ComputerInfoCollector";

void translate(ScriptableClassBase* object, Json::Value& request) {
  std::string error;
  try {
    object->translateMsg(request);
    return;
  } catch (lib_exception const& e) {
    error = e.what();
  } catch (std::bad_alloc const&) {
    error = "Out of memory";
  } catch (...) {
    error = "Unknown error";
  }
  // Reached only from the handlers. The text was copied because the exception is gone by now, and
  // anything sendError throws passes to the caller.
  object->sendError(error);
}

// The class name of a create request: a string, or absent/null as empty, or a boolean as its
// word. Any other value names no class.
bool className(Json::Value const& request, std::string& name) {
  Json::Value const* create = json_kinds::findMember(request, kNameCreate);
  if (!create || json_kinds::isNull(*create)) {
    name.clear();
    return true;
  }
  switch (create->type()) {
    case Json::stringValue:
      name = create->asString();
      return true;
    case Json::booleanValue:
      name = create->asBool() ? "true" : "false";
      return true;
    default:
      return false;
  }
}

void create(Json::Value& request) {
  std::string name;
  // An absent name arrives as empty and a boolean as "true" or "false"; neither matches, so such
  // requests create nothing.
  if (!className(request, name) || name != kRootClassName) return;
  ScriptableClassBase* root = nullptr;
  try {
    root = new RootScriptableObject;
  } catch (...) {
    return;  // a failed construction leaves no object behind and sends nothing
  }
  translate(root, request);
}

// The id comes from the request's kNameDestroy member; the one passed to routeRequest plays no
// part here.
void destroy(Json::Value const& request) {
  Json::Value const* target = json_kinds::findMember(request, kNameDestroy);
  std::uint32_t id = 0;
  if (!target || !json_kinds::toObjectId(*target, id)) return;
  ObjectHolder::get()->remove(id);
}

}  // namespace

void routeRequest(Json::Value& request, int type, std::uint32_t id) {
  switch (type) {
    case kMsgCreate:
      create(request);
      return;
    case kMsgDestroy:
      destroy(request);
      return;
    default:
      if (ScriptableClassBase* object = ObjectHolder::get()->get_object(id)) {
        translate(object, request);
      }
      return;
  }
}
