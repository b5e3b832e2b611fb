#include "iecontrol/atl/atl_strings.h"

#include <objbase.h>

namespace atl {

std::wstring ModuleFileName(HINSTANCE module) {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring GuidText(GUID const& guid) {
  wchar_t text[40];
  int length = StringFromGUID2(guid, text, 40);
  return length > 0 ? std::wstring(text, static_cast<std::size_t>(length - 1)) : std::wstring();
}

}  // namespace atl
