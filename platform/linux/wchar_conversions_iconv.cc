// The Linux bodies of the 16-bit conversions go through the system's character-set converter and
// fall back to one element per element when it cannot do the whole job.
#include <iconv.h>

#include <algorithm>
#include <cstring>

#include "scripting/wchar_wrapper.h"

namespace {

class Converter {
 public:
  Converter(char const* to, char const* from) : m_handle(iconv_open(to, from)) {}
  ~Converter() {
    if (opened()) iconv_close(m_handle);
  }
  Converter(Converter const&) = delete;
  Converter& operator=(Converter const&) = delete;

  bool opened() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

  // The converter's count of irreversible conversions, or -1 when it stopped short.
  std::size_t convert(char const* in, std::size_t inBytes, char* out, std::size_t outBytes) {
    auto* input = const_cast<char*>(in);
    return iconv(m_handle, &input, &inBytes, &out, &outBytes);
  }

 private:
  iconv_t m_handle;
};

constexpr std::size_t kStoppedShort = static_cast<std::size_t>(-1);

}  // namespace

std::uint32_t convToShortWchar(ShortWchar** out, char const* in, std::uint32_t count) {
  if (count == 0) count = static_cast<std::uint32_t>(std::strlen(in)) + 1;
  if (!*out) *out = new ShortWchar[count];
  std::fill(*out, *out + count, ShortWchar{0});
  {
    Converter converter("UTF-16", "UTF-8");
    if (converter.opened()) {
      std::size_t result =
          converter.convert(in, count, reinterpret_cast<char*>(*out), count * sizeof(ShortWchar));
      if (result != kStoppedShort) return static_cast<std::uint32_t>(result);
    }
  }
  // The byte widens as the platform's char: signed on x86, unsigned on AArch64.
  for (std::uint32_t i = 0; i < count; ++i) {
    (*out)[i] = static_cast<ShortWchar>(static_cast<short>(in[i]));
  }
  return count;
}

std::uint32_t convFromShortWchar(char** out, ShortWchar const* in, std::uint32_t count) {
  if (count == 0) count = static_cast<std::uint32_t>(getLenShortWcharStr(in)) + 1;
  if (!*out) *out = new char[count];
  std::memset(*out, 0, count);
  {
    Converter converter("UTF-8", "UTF-16LE");
    if (converter.opened()) {
      std::size_t result = converter.convert(reinterpret_cast<char const*>(in),
                                             count * sizeof(ShortWchar), *out, count);
      if (result != kStoppedShort) return static_cast<std::uint32_t>(result);
    }
  }
  for (std::uint32_t i = 0; i < count; ++i) (*out)[i] = static_cast<char>(in[i] & 0xFF);
  return count;
}
