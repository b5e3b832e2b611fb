#pragma once

#include <windows.h>

namespace atl {

// Owns one open registry key.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey() {
    if (m_key) RegCloseKey(m_key);
  }
  RegKey(RegKey const&) = delete;
  RegKey& operator=(RegKey const&) = delete;
  HKEY* Out() { return &m_key; }
  HKEY get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

}  // namespace atl
