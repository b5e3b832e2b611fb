#pragma once

// What registration does besides running scripts: the per-user mode, the type library and the
// component categories.
#include <windows.h>

#include <comcat.h>
#include <ole2.h>

namespace atl {

// In per-user mode everything goes to the current user's part of the registry; it stays on once
// switched on, for every later registration in the process.
void AtlSetPerUserRegistration(bool perUser);
bool AtlGetPerUserRegistration();

// While it lives, in per-user mode, HKEY_CLASSES_ROOT is HKEY_CURRENT_USER\Software\Classes for
// every registry call of the process (the registrar's, the type library's and the proxy/stub's).
class ClassesRootRedirect {
 public:
  ClassesRootRedirect();
  ~ClassesRootRedirect();
  ClassesRootRedirect(ClassesRootRedirect const&) = delete;
  ClassesRootRedirect& operator=(ClassesRootRedirect const&) = delete;
  HRESULT Result() const { return m_result; }

 private:
  HKEY m_userClasses = nullptr;
  HRESULT m_result = S_OK;
};

// The module's type library (its TYPELIB 1), for the machine or, in per-user mode, the user.
HRESULT AtlRegisterTypeLib(HINSTANCE module);
HRESULT AtlUnRegisterTypeLib(HINSTANCE module);

// Writes or removes CLSID\{clsid}\Implemented Categories\{catid} for each of the null-terminated
// categories.
HRESULT AtlRegisterClassCategories(CLSID const& clsid, CATID const* const* categories,
                                   bool registering);

}  // namespace atl
