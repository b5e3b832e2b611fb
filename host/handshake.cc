/*
 * Builds the handshake reply, which echoes the request's environment only while g_perm_request is
 * set, and updates that global from the environment first.
 */
#include "host/handshake.h"

#include "scripting/json_kinds.h"
#include "scripting/json_text.h"
#include "scripting/message_protocol.h"
#include "scripting/scriptable_class_base.h"

std::string handshakeReply(Json::Value const& request) {
  Json::Value environment(Json::objectValue);
  if (Json::Value const* given = json_kinds::findMember(request, kNameEnviroment)) {
    environment = *given;
    if (Json::Value const* flag = json_kinds::findMember(*given, kNamePermReq)) {
      g_perm_request = json_kinds::isTruthy(*flag);
    }
    // When the environment carries no flag, the value left from before decides.
    if (!g_perm_request) environment = Json::Value(Json::objectValue);
  }
  Json::Value reply(Json::objectValue);
  reply[kNameType] = kMsgHandshakeReply;
  reply[kNameEnviroment] = environment;
  reply[kNameRetVal] = true;
  return compactJson(reply);
}
