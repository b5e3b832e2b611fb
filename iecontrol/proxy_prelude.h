/* Included ahead of widl's proxy/stub code. mingw-w64's unknwnbase.h declares the IUnknown
 * proxies (exported by rpcrt4) for C++ only, and the C proxy's vtables refer to them. */
#ifndef VANTREL_PROXY_PRELUDE_H
#define VANTREL_PROXY_PRELUDE_H

#include <objbase.h>

HRESULT STDMETHODCALLTYPE IUnknown_QueryInterface_Proxy(IUnknown* This, REFIID riid,
                                                        void** ppvObject);
ULONG STDMETHODCALLTYPE IUnknown_AddRef_Proxy(IUnknown* This);
ULONG STDMETHODCALLTYPE IUnknown_Release_Proxy(IUnknown* This);

#endif
