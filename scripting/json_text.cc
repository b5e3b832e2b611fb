#include "scripting/json_text.h"

std::string compactJson(Json::Value const& value) {
  Json::FastWriter writer;
  writer.omitEndingLineFeed();
  return writer.write(value);
}
