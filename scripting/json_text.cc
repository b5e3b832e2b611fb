#include "scripting/json_text.h"

namespace {

// The writer keeps its text buffer between calls, so a reply grows it only when it is longer
// than every reply before it.
Json::FastWriter& compactWriter() {
  thread_local Json::FastWriter writer = [] {
    Json::FastWriter made;
    made.omitEndingLineFeed();
    return made;
  }();
  return writer;
}

}  // namespace

std::string compactJson(Json::Value const& value) { return compactWriter().write(value); }
