#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::harness {

struct WireCheck {
  std::vector<std::string> frames;
  // Empty when the whole stream is well formed; otherwise what is wrong first.
  std::string error;
};

// Splits a host's output into frames (4-byte little-endian length, then the text) and checks
// that nothing is left over and that every text is a message as the host must write it
// (checkMessageText).
WireCheck checkWire(std::string_view bytes);

// Empty when the text is one compact JSON object as the host writes it: well-formed UTF-8 JSON
// with no white space outside strings, every object's member names in strictly ascending byte
// order, and a top-level integer member "type". Otherwise a description of the first fault.
std::string checkMessageText(std::string_view text);

}  // namespace vantrel::harness
