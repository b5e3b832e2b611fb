#pragma once

#include <windows.h>

#include <oleauto.h>

#include <string>

// The control's own UTF-8 to BSTR conversion: it does not link the scripting core's. The text
// ends at its first zero unit, as every BSTR the control hands out does.
HRESULT Utf8ToBstr(std::string const& utf8, BSTR* out);
