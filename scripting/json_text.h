#pragma once

#include <json/json.h>

#include <string>

// Compact JSON text: no white space, members in ascending byte order, no trailing line feed.
std::string compactJson(Json::Value const& value);
