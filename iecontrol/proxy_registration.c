/* The proxy/stub's registration, in C beside widl's code: its types (rpcproxy.h) are C ones. */
#include <objbase.h>
#include <rpcproxy.h>

#include "iecontrol/proxy_registration.h"
#include "vantrel_ie.h"

/* From widl's dlldata.c. */
extern const ProxyFileInfo* aProxyFileList[];
extern HINSTANCE hProxyDll;

/* The proxy/stub's class id is its first interface's (in IID order). */
HRESULT VantrelProxyRegister(void) {
  return NdrDllRegisterProxy(hProxyDll, aProxyFileList, &IID_IDateIE);
}

HRESULT VantrelProxyUnregister(void) {
  return NdrDllUnregisterProxy(hProxyDll, aProxyFileList, &IID_IDateIE);
}
