#include "scripting/locale_guard.h"

#include <clocale>

namespace {
char const* const kUtf8Locales[] = {"ru_RU.UTF-8", "C.UTF-8"};
}

// Only LC_CTYPE changes, so only its name is saved: a composite name of the whole locale could
// not be set back into one category.
LocaleGuard::LocaleGuard() {
  if (char const* current = std::setlocale(LC_CTYPE, nullptr)) m_savedLocale = current;
  // Without any UTF-8 locale the conversions run under the setting in force.
  for (char const* name : kUtf8Locales) {
    if (std::setlocale(LC_CTYPE, name)) break;
  }
}

LocaleGuard::~LocaleGuard() {
  if (!m_savedLocale.empty()) std::setlocale(LC_CTYPE, m_savedLocale.c_str());
}
