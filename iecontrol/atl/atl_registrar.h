#pragma once

// Runs registry scripts in the .rgs syntax: nested keys under a root (HKCR, HKCU, HKLM, HKU,
// HKCC or their long names), each optionally "= s|e|d 'value'", named values "val Name = ...",
// and the flags NoRemove (kept at unregistration), ForceRemove (deleted with everything below it
// before it is written) and Delete (deleted at registration). %NAME% is replaced from the given
// table (case-insensitively), %% by %.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace atl {

// Name and value pairs that replace %NAME% in a registry script.
using Replacements = std::vector<std::pair<std::wstring, std::wstring>>;

class CRegistrar {
 public:
  explicit CRegistrar(Replacements replacements) : m_replacements(std::move(replacements)) {}

  // Unregistration removes a key that the script does not mark NoRemove once nothing is left
  // below it, and the named values it lists.
  HRESULT Run(std::wstring const& script, bool registering) const;
  // The script is resource id of type REGISTRY in the given language, in ANSI text.
  HRESULT RunResource(HMODULE module, UINT id, WORD language, bool registering) const;

  // The script with every %NAME% replaced; false for an unknown name or a lone %.
  bool Expand(std::wstring const& script, std::wstring& expanded) const;

 private:
  Replacements m_replacements;
};

}  // namespace atl
