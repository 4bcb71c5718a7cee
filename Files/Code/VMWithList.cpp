// The lists of with-blocks over three or more instances. Every list is
// linked into one process-wide chain with the run that made it, so a run
// that ends through an error frees what its blocks still hold.
#include "Files/Code/Instance.h"
#include "Files/Code/VMWithInternal.h"

#include <cstdlib>
#include <new>

namespace
{

WithList* g_WithLists = nullptr;
int32_t g_WithListCount = 0;

void Unlink(WithList* list)
{
    if (list->previous != nullptr)
        list->previous->next = list->next;
    else
        g_WithLists = list->next;
    if (list->next != nullptr)
        list->next->previous = list->previous;
    --g_WithListCount;
}

} // namespace

WithList* WithList_New(VMExecState* state, const std::vector<CInstance*>& instances, int32_t count)
{
    const size_t bytes = sizeof(WithList) + sizeof(int32_t) * static_cast<size_t>(count);
    auto* list = static_cast<WithList*>(std::malloc(bytes));
    if (list == nullptr)
        throw std::bad_alloc();
    list->state = state;
    list->previous = nullptr;
    list->next = g_WithLists;
    if (g_WithLists != nullptr)
        g_WithLists->previous = list;
    g_WithLists = list;
    ++g_WithListCount;
    list->ids = reinterpret_cast<int32_t*>(list + 1);
    list->count = count;
    list->cursor = count;
    for (int32_t i = 0; i < count; ++i)
        list->ids[i] = instances[static_cast<size_t>(i)]->id;
    return list;
}

void WithList_Free(WithList* list)
{
    if (list == nullptr)
        return;
    Unlink(list);
    std::free(list);
}

void VM_FreeWithLists(VMExecState* state)
{
    WithList* list = g_WithLists;
    while (list != nullptr)
    {
        WithList* next = list->next;
        if (list->state == state)
            WithList_Free(list);
        list = next;
    }
}

int32_t VM_WithListCount()
{
    return g_WithListCount;
}
