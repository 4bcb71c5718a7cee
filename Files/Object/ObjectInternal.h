// What the object files share among themselves: the table, the handler
// registry and the load steps after the records are read.
#pragma once

#include "Files/Object/Object.h"
#include "Platform/ChainedHash.h"

// Definitions are deleted through the table.
using ObjectTable = CChainedHash<CObjectDefinition>;
extern ObjectTable g_ObjectTable;
extern int32_t g_ObjectCount;

// Makes the table (empty, 512 buckets) when there is none; false when memory
// runs out.
bool ObjectTable_Ensure();

// Frees every node of the list; the instances stay.
void ObjectInstanceList_Clear(ObjectInstanceList* list);

// Every handler made for an event table. Inherited entries share their
// ancestor's handler, so handlers (and their code units) are freed only all
// together, when every definition is gone.
CEventHandler* EventHandler_New(int32_t owner);
void EventHandler_FreeAll();

// Calls fn(definition) for every definition in table order (bucket order,
// then chain order).
template <typename Fn> void Object_ForEach(Fn fn)
{
    g_ObjectTable.ForEach([&](ObjectTable::Node* node) { fn(node->value); });
}

// The steps after all records are read: parent links (false when the
// parents form a loop), inherited events, propagated collision events.
bool Object_LinkParents();
void Object_InheritAll();

// The internal object added at load (kept for Object_InternalIndex).
void Object_SetInternalIndex(int32_t index);
