#pragma once

// Parses what a host wrote as strict JSON; a text that is not JSON fails the running test.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <string_view>

inline Json::Value parseJson(std::string_view text) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
    ADD_FAILURE() << "not JSON: " << errors << "\n" << text.substr(0, 300);
  }
  return value;
}
