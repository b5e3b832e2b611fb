#pragma once

#include <string>

// Switches the character-type category to a UTF-8 locale for the lifetime of the guard, around
// one call of the system's multibyte converter, and restores the previous setting afterwards.
class LocaleGuard {
 public:
  LocaleGuard();
  ~LocaleGuard();
  LocaleGuard(LocaleGuard const&) = delete;
  LocaleGuard& operator=(LocaleGuard const&) = delete;

 private:
  std::string m_savedLocale;
};
