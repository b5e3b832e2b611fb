#pragma once

#include <json/json.h>

#include <string>

// Takes the permission-request flag from the handshake's environment and returns the reply text.
std::string handshakeReply(Json::Value const& request);
