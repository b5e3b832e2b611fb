/*
 * Implements the shared object mutex with a critical section.
 */
#include <windows.h>

#include "scripting/scriptable_class_base.h"

SystemMutex ScriptableClassBase::m_mutex;

void ScriptableClassBase::createMutex() { InitializeCriticalSection(&m_mutex); }
void ScriptableClassBase::destroyMutex() { DeleteCriticalSection(&m_mutex); }
// The thread that holds it may enter again; each entry needs its own unlock.
void ScriptableClassBase::lock() { EnterCriticalSection(&m_mutex); }
void ScriptableClassBase::unlock() { LeaveCriticalSection(&m_mutex); }
