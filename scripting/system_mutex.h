#pragma once

#if defined(_WIN32)
#include <windows.h>
using SystemMutex = CRITICAL_SECTION;
#else
#include <pthread.h>
using SystemMutex = pthread_mutex_t;
#endif
