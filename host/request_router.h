#pragma once

#include <json/json.h>

#include <cstdint>

// Hands a request of type 2, 4, 6, 8 or 10 to its object, creates root objects and destroys
// objects. Every failure of an object's handling becomes one error reply from that object.
void routeRequest(Json::Value& request, int type, std::uint32_t id);
