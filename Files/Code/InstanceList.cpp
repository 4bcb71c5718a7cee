// The interpreter's instance list: a circular list through the third list
// node of every instance in it.
#include "Files/Code/Instance.h"

// Links instances through nodes embedded in them, so joining the list allocates nothing. The head
// is a sentinel that points at itself while the list is empty, which spares the functions null
// checks on neighbours; a node's owner tells which list holds it.
InstanceListNode g_InterpreterInstanceList = {&g_InterpreterInstanceList, &g_InterpreterInstanceList, nullptr};

bool InstanceList_MoveToTail(CInstance* instance)
{
    InstanceListNode* head = &g_InterpreterInstanceList;
    InstanceListNode* node = &instance->listNodes[kInstanceInterpreterListNode];
    const bool wasInList = node->owner == head;
    if (node->owner != nullptr)
    {
        // The node leaves whichever list owns it, so one already here simply moves to the tail.
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }
    node->prev = head->prev;
    node->next = head;
    head->prev->next = node;
    head->prev = node;
    node->owner = head;
    return wasInList;
}

void InstanceList_Clear()
{
    InstanceListNode* head = &g_InterpreterInstanceList;
    for (InstanceListNode* node = head->next; node != head;)
    {
        // The successor is read before the reset touches the node's links.
        InstanceListNode* next = node->next;
        InstanceListNode_Reset(node);
        node = next;
    }
    InstanceListNode_Reset(head);
}
