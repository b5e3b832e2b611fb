#pragma once

// The texts that registration and the registry scripts are made of: a GUID in registry form and
// the path of the module's file.
#include <windows.h>

#include <string>

namespace atl {

// The full path of the module's file, or empty on failure.
std::wstring ModuleFileName(HINSTANCE module);

// The registry form of a GUID: braces, upper case.
std::wstring GuidText(GUID const& guid);

}  // namespace atl
