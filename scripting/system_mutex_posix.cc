/*
 * Implements the shared object mutex with a pthread mutex.
 */
#include <pthread.h>

#include "scripting/scriptable_class_base.h"

SystemMutex ScriptableClassBase::m_mutex;

// Null attributes give a default mutex, so the thread holding it must not lock it again.
void ScriptableClassBase::createMutex() { pthread_mutex_init(&m_mutex, nullptr); }
void ScriptableClassBase::destroyMutex() { pthread_mutex_destroy(&m_mutex); }
void ScriptableClassBase::lock() { pthread_mutex_lock(&m_mutex); }
void ScriptableClassBase::unlock() { pthread_mutex_unlock(&m_mutex); }
