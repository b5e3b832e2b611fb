#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Cuts a reply text longer than kMaxLenMessage into chunk envelopes (type 17) and hands each
// envelope's text to the sink, in order. Pieces are kLenChunk bytes long unless escaping inside
// the envelope would take it past kMaxLenMessage; then the piece is shortened, so that no
// envelope is longer than kMaxLenMessage and the pieces joined give back the text byte for byte.
void writeChunkEnvelopes(std::string const& text, std::uint32_t queryId,
                         std::function<void(std::string const&)> const& sink);
