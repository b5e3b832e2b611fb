// The DLL's entry points: the merged proxy/stub (widl's, under the Prx prefix) answers for its
// own interfaces first, the module for the classes.
#include <windows.h>

#include <mutex>

#include "iecontrol/atl/atl_registration.h"
#include "iecontrol/proxy_registration.h"
#include "iecontrol/vantrel_ie_module.h"
#include "scripting/msg_writer.h"

namespace {

// create_log makes the writer once and reopens the log, through statics that nothing guards;
// class objects can be asked for from several threads at once (any apartment of the process).
std::mutex g_logLock;

void CreateLogOnce() {
  std::lock_guard<std::mutex> lock(g_logLock);
  create_log();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (!PrxDllMain(instance, reason, reserved)) return FALSE;
  return _AtlModule.DllMain(instance, reason, reserved);
}

STDAPI DllCanUnloadNow() {
  HRESULT proxy = PrxDllCanUnloadNow();
  if (proxy != S_OK) return proxy;
  return _AtlModule.DllCanUnloadNow();
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  // The proxy/stub would write through a null result pointer; the module answers E_POINTER.
  if (object && PrxDllGetClassObject(clsid, iid, object) == S_OK) return S_OK;
  try {
    CreateLogOnce();
  } catch (...) {
    // Without a log the classes still work.
  }
  return _AtlModule.DllGetClassObject(clsid, iid, object);
}

STDAPI DllRegisterServer() {
  atl::ClassesRootRedirect redirect;
  if (FAILED(redirect.Result())) return redirect.Result();
  HRESULT result = _AtlModule.DllRegisterServer();
  if (FAILED(result)) return result;
  return VantrelProxyRegister();
}

STDAPI DllUnregisterServer() {
  atl::ClassesRootRedirect redirect;
  if (FAILED(redirect.Result())) return redirect.Result();
  HRESULT result = _AtlModule.DllUnregisterServer();
  if (FAILED(result)) return result;
  // Registering first gives the unregistration every key it removes, whatever state the
  // registry was left in.
  result = VantrelProxyRegister();
  if (FAILED(result)) return result;
  return VantrelProxyUnregister();
}

STDAPI DllInstall(BOOL install, LPCWSTR commandLine) {
  // Exactly "user", in any case, switches to per-user registration for the rest of the process.
  if (commandLine && CompareStringOrdinal(commandLine, -1, L"user", -1, TRUE) == CSTR_EQUAL)
    atl::AtlSetPerUserRegistration(true);
  if (!install) return DllUnregisterServer();
  HRESULT result = DllRegisterServer();
  if (FAILED(result)) DllUnregisterServer();
  return result;
}
