/* The merged proxy/stub's entry points: widl's (under the Prx prefix) and its registration. */
#ifndef VANTREL_PROXY_REGISTRATION_H
#define VANTREL_PROXY_REGISTRATION_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

BOOL WINAPI PrxDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
HRESULT WINAPI PrxDllCanUnloadNow(void);
HRESULT WINAPI PrxDllGetClassObject(REFCLSID clsid, REFIID iid, void** object);

/* NdrDllRegisterProxy / NdrDllUnregisterProxy with the DLL's proxy file list and class id. */
HRESULT VantrelProxyRegister(void);
HRESULT VantrelProxyUnregister(void);

#ifdef __cplusplus
}
#endif

#endif
