/*
 * Supplies what scriptable objects share whatever their class: error messages, the permission flag
 * of each request and the output path. Messages leave through write_message, which gives text of
 * up to kMaxLenMessage bytes to MsgWriter whole and sends longer text as chunk envelopes. The
 * static counters belong to all objects together.
 */
#include "scripting/scriptable_class_base.h"

#include "scripting/json_kinds.h"
#include "scripting/json_text.h"
#include "scripting/message_protocol.h"
#include "scripting/msg_writer.h"
#include "scripting/reply_chunker.h"
#include "scripting/utils.h"

std::uint32_t ScriptableClassBase::my_query_count = 0;
// Counts live objects: the first one creates the shared mutex and the last one destroys it.
long ScriptableClassBase::m_refCount = 0;

namespace {

void writeToBrowser(std::string const& text) { MsgWriter::get()->write(text); }

}  // namespace

bool ScriptableClassBase::HasMethod(std::string const& name) {
  Json::Value params;
  CNPVariant result;
  return methodsProc(kProcHas, name, params, result);
}

bool ScriptableClassBase::Construct(Json::Value const&, Json::Value&) { return false; }

void ScriptableClassBase::sendError(std::string const& text) {
  Json::Value message(Json::objectValue);
  message[kNameType] = kMsgError;
  message[kNameClsId] = m_id;
  // Keeps the low 32 bits: with a 64-bit intptr_t, 4294967295 is sent as -1.
  message[kNameErrorNum] = static_cast<Json::Int>(static_cast<std::int32_t>(m_errorNum));
  message[kNameErrorDescr] = text;
  message[kNameQueryId] = my_query_count;
  write_message(compactJson(message));
  m_errorNum = 0;
}

void ScriptableClassBase::detectPermissionContext(Json::Value const& request) {
  bool confirmDisabled = false;
  if (g_perm_request) {
    Json::Value const* context = json_kinds::findMember(request, kNameContext);
    if (context && json_kinds::isObject(*context) && context->isMember(kNamePermReq)) {
      confirmDisabled = (*context)[kNamePermReq].asBool();
    }
  }
  // Assigned for each request, so one without the member does not inherit an earlier request's
  // answer.
  Utils::s_confirmDisabled = confirmDisabled;
}

void ScriptableClassBase::clearPermissionContext() { Utils::s_confirmDisabled = false; }

// A class without its own dispatcher has no methods, and HasMethod answers false.
bool ScriptableClassBase::methodsProc(int, std::string, Json::Value&, CNPVariant&) { return false; }

bool ScriptableClassBase::propsProc(int, std::string, CNPVariant&) { return false; }

void ScriptableClassBase::write_message(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() <= kMaxLenMessage) {
    writeToBrowser(text);
    return;
  }
  writeChunkEnvelopes(text, my_query_count, writeToBrowser);
}

Json::Value ScriptableClassBase::createArrayOfStrings(std::vector<ShortWString> const& list) {
  Json::Value array(Json::arrayValue);
  for (ShortWString const& text : list) {
    std::string utf8;
    Utils::wideToUTF8(text, utf8, false);
    array.append(utf8);
  }
  return array;
}
