/*
 * Frees engine objects through their virtual destructor; deleting nullptr does nothing.
 */
#include "KvObject.h"

void ObjectDelete(IKvObject* Obj) { delete Obj; }
