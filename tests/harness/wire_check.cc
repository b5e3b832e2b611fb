/*
 * Checks raw output as a run of frames, each a four-byte little-endian length and one JSON text in
 * a strict, compact form. checkWire cuts the frames and passes each text to StrictJson, a
 * recursive-descent reader that moves one position forward through the text. Objects need strictly
 * ascending member names, white space between tokens is refused, and the outermost object needs an
 * integer "type". The first fault ends the check and is returned as text; an empty text means that
 * none was found.
 */
#include "harness/wire_check.h"

#include <cstdint>

namespace vantrel::harness {

namespace {

// A strict reader of one JSON text that records the first fault and stops there.
class StrictJson {
 public:
  explicit StrictJson(std::string_view text) : text_(text) {}

  // Single use: the position and the error carry over from the reading. Offsets in messages count
  // from the start of this text, not of the whole output.
  std::string check() {
    if (!peekIs('{')) return "not a JSON object";
    bool hasType = false;
    if (!object(&hasType)) return error_;
    if (pos_ != text_.size()) return at("text after the object");
    if (!hasType) return "no integer member \"type\" at the top level";
    return {};
  }

 private:
  bool peekIs(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  // Keeps the first message and returns false, so that callers can report and leave in one
  // statement.
  bool failAt(const std::string& what) {
    if (error_.empty()) error_ = at(what);
    return false;
  }

  std::string at(const std::string& what) const {
    return what + " at offset " + std::to_string(pos_);
  }

  bool expect(char c) {
    if (!peekIs(c)) return failAt(std::string("expected '") + c + "'");
    ++pos_;
    return true;
  }

  bool value() {
    if (pos_ >= text_.size()) return failAt("text ends where a value should be");
    char c = text_[pos_];
    // The null pointer marks a nested object, whose "type" may be any value or absent.
    if (c == '{') return object(nullptr);
    if (c == '[') return array();
    if (c == '"') {
      std::string ignored;
      return string(ignored);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number(nullptr);
    for (std::string_view word : {"true", "false", "null"}) {
      // Only the word itself is matched. In "truex" the x is left over and fails in the caller,
      // which wants a comma or a closing bracket.
      if (text_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        return true;
      }
    }
    return failAt("not a JSON value (or white space)");
  }

  // With hasType set, the object is the top level and its "type" must be an integer.
  bool object(bool* hasType) {
    // Objects and arrays share this count, which bounds the recursion and so the stack used. A
    // depth of 10000 still passes.
    if (++depth_ > 10000) return failAt("nesting too deep to check");
    expect('{');
    if (peekIs('}')) {
      ++pos_;
      --depth_;
      return true;
    }
    std::string previous;
    bool first = true;
    for (;;) {
      std::string name;
      // Also catches a trailing comma, since a closing brace is not a member name.
      if (!peekIs('"')) return failAt("expected a member name");
      if (!string(name)) return false;
      // Strictly smaller, so a repeated name fails like a misplaced one. Names are compared by the
      // bytes of their decoded form: "B" sorts before "a".
      if (!first && !(previous < name)) {
        return failAt("member \"" + name + "\" does not sort after \"" + previous + "\"");
      }
      if (!expect(':')) return false;
      if (hasType != nullptr && name == "type") {
        bool integer = false;
        // Looks ahead so that a string or an object gets this message and not "malformed number".
        if (!peekIs('-') && !(pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')) {
          return failAt("\"type\" is not a number");
        }
        if (!number(&integer)) return false;
        if (!integer) return failAt("\"type\" is not an integer");
        *hasType = true;
      } else if (!value()) {
        return false;
      }
      previous = name;
      first = false;
      if (peekIs(',')) {
        ++pos_;
        continue;
      }
      if (!expect('}')) return false;
      --depth_;
      return true;
    }
  }

  bool array() {
    if (++depth_ > 10000) return failAt("nesting too deep to check");
    expect('[');
    if (peekIs(']')) {
      ++pos_;
      --depth_;
      return true;
    }
    for (;;) {
      if (!value()) return false;
      if (peekIs(',')) {
        ++pos_;
        continue;
      }
      if (!expect(']')) return false;
      --depth_;
      return true;
    }
  }

  bool digits() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

  // Judges by spelling, not by value: 1.0 and 1e3 are valid numbers but not integers, while -0 is
  // one.
  bool number(bool* integer) {
    if (peekIs('-')) ++pos_;
    // A leading zero stands alone. In "01" the reading stops after the 0, and the caller then
    // fails on the 1.
    if (peekIs('0')) {
      ++pos_;
    } else if (!digits()) {
      return failAt("malformed number");
    }
    bool isInteger = true;
    if (peekIs('.')) {
      ++pos_;
      isInteger = false;
      if (!digits()) return failAt("malformed fraction");
    }
    if (peekIs('e') || peekIs('E')) {
      ++pos_;
      isInteger = false;
      if (peekIs('+') || peekIs('-')) ++pos_;
      if (!digits()) return failAt("malformed exponent");
    }
    if (integer != nullptr) *integer = isInteger;
    return true;
  }

  // Encodes the code point of an escape in one to four bytes. U+20AC takes the three-byte branch
  // and gives E2 82 AC.
  static void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool hex4(std::uint32_t& unit) {
    if (text_.size() - pos_ < 4) return failAt("short \\u escape");
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      // Each digit shifts the earlier ones up by four bits, so "00e9" gives 0xE9.
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        unit |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        unit |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return failAt("bad hex digit in \\u escape");
      }
    }
    return true;
  }

  // One UTF-8 sequence starting at pos_, which must be well formed (no overlong form, no
  // surrogate, nothing above U+10FFFF).
  bool utf8(std::string& out) {
    auto lead = static_cast<unsigned char>(text_[pos_]);
    int extra;
    std::uint32_t cp;
    // C0 and C1 could only start overlong forms of ASCII, so leaving them out settles the two-byte
    // case without a later check.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      return failAt("invalid UTF-8");
    }
    // The remaining size counts the lead byte, so it must be greater than the number of bytes that
    // follow.
    if (text_.size() - pos_ <= static_cast<std::size_t>(extra)) return failAt("invalid UTF-8");
    for (int i = 1; i <= extra; ++i) {
      auto next = static_cast<unsigned char>(text_[pos_ + i]);
      if ((next & 0xC0) != 0x80) return failAt("invalid UTF-8");
      cp = (cp << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, ED A0 80 to the
    // surrogate 0xD800, and F4 90 80 80 to 0x110000.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return failAt("invalid UTF-8");
    }
    out.append(text_.substr(pos_, static_cast<std::size_t>(extra) + 1));
    pos_ += static_cast<std::size_t>(extra) + 1;
    return true;
  }

  bool string(std::string& out) {
    expect('"');
    for (;;) {
      if (pos_ >= text_.size()) return failAt("unterminated string");
      auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return failAt("unescaped control character in a string");
      if (c >= 0x80) {
        if (!utf8(out)) return false;
        continue;
      }
      if (c != '\\') {
        out += static_cast<char>(c);
        ++pos_;
        continue;
      }
      if (++pos_ >= text_.size()) return failAt("unterminated escape");
      char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t unit;
          if (!hex4(unit)) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low;
            // A high surrogate is only half a character, so the other half must follow at once as
            // a second escape.
            if (text_.substr(pos_, 2) != "\\u") return failAt("lone high surrogate");
            pos_ += 2;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return failAt("lone high surrogate");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is
            // 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return failAt("lone low surrogate");
          }
          appendUtf8(out, unit);
          break;
        }
        default:
          return failAt("unknown escape");
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::string error_;
};

}  // namespace

std::string checkMessageText(std::string_view text) { return StrictJson(text).check(); }

// On a fault, frames holds the texts that passed before it and error names the failing frame,
// counted from 1. Empty input gives no frames and no error.
WireCheck checkWire(std::string_view bytes) {
  WireCheck result;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::string where = "frame " + std::to_string(result.frames.size() + 1) + " (at byte " +
                        std::to_string(pos) + "): ";
    if (bytes.size() - pos < 4) {
      result.error = where + "output ends inside a length";
      return result;
    }
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i)
      length = (length << 8) | static_cast<unsigned char>(bytes[pos + i]);
    // Compares against the bytes left, a subtraction the check above keeps from wrapping. With 05
    // 00 00 00 and "abc" the message says that 5 bytes are announced and 3 follow.
    if (bytes.size() - pos - 4 < length) {
      result.error = where + "announces " + std::to_string(length) + " bytes, " +
                     std::to_string(bytes.size() - pos - 4) + " follow";
      return result;
    }
    std::string text(bytes.substr(pos + 4, length));
    std::string fault = checkMessageText(text);
    if (!fault.empty()) {
      // At most 200 bytes of the text are quoted, which keeps the message readable for a large
      // frame.
      result.error = where + fault + "; text begins: " + text.substr(0, 200);
      return result;
    }
    result.frames.push_back(std::move(text));
    pos += 4 + length;
  }
  return result;
}

}  // namespace vantrel::harness
