// Script functions over stacks, queues and priority queues. Handles are
// resolved through the data-structure tables (main thread only, no lock); a
// bad handle reports "Data structure with index does not exist." and changes
// nothing. The remove and look forms give undefined on an empty structure.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

// Only pointers to it appear in the signatures, so the class itself is not needed here.
class CInstance;

// Gives each handler the one signature the binding expects. It has to match the defining macro in
// the source file, and it is undefined after the declarations so that the name does not spread to
// files that include this header.
#define ZK_STACKQUEUE_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Returns the new handle as a real; the script passes it first in the other stack calls.
ZK_STACKQUEUE_HANDLER(F_DsStackCreate);
// Frees the structure and its slot. The next create may hand out the same number again, so a
// script should drop its old handle.
ZK_STACKQUEUE_HANDLER(F_DsStackDestroy);
ZK_STACKQUEUE_HANDLER(F_DsStackClear);
// The destination comes first and the source second, and both must be live stacks.
ZK_STACKQUEUE_HANDLER(F_DsStackCopy);
ZK_STACKQUEUE_HANDLER(F_DsStackSize);
// Answers 1.0 or 0.0, not a separate boolean kind.
ZK_STACKQUEUE_HANDLER(F_DsStackEmpty);
// Takes a handle and one or more values, hence the open argument count of -1 in the list below. It
// is an error to pass the handle with no value.
ZK_STACKQUEUE_HANDLER(F_DsStackPush);
// Removes the value it returns, whereas ds_stack_top leaves it in place.
ZK_STACKQUEUE_HANDLER(F_DsStackPop);
ZK_STACKQUEUE_HANDLER(F_DsStackTop);
// The result is a string of its own; the buffer it was made from is freed before the handler
// returns.
ZK_STACKQUEUE_HANDLER(F_DsStackWrite);
// Changes an existing stack from text and does not make one, so the script must create the stack
// first.
ZK_STACKQUEUE_HANDLER(F_DsStackRead);
// Queues are numbered apart from stacks, so the first of each may well share a number.
ZK_STACKQUEUE_HANDLER(F_DsQueueCreate);
ZK_STACKQUEUE_HANDLER(F_DsQueueDestroy);
ZK_STACKQUEUE_HANDLER(F_DsQueueClear);
// Same argument order as the stack form: destination, then source.
ZK_STACKQUEUE_HANDLER(F_DsQueueCopy);
ZK_STACKQUEUE_HANDLER(F_DsQueueSize);
ZK_STACKQUEUE_HANDLER(F_DsQueueEmpty);
// Also open in its argument count, but here a call with no values is allowed and changes nothing.
ZK_STACKQUEUE_HANDLER(F_DsQueueEnqueue);
// Takes the value out of the queue, while the head and tail forms below leave it there.
ZK_STACKQUEUE_HANDLER(F_DsQueueDequeue);
ZK_STACKQUEUE_HANDLER(F_DsQueueHead);
// Looks at the other end from ds_queue_head. There is no matching function that removes from this
// end.
ZK_STACKQUEUE_HANDLER(F_DsQueueTail);
ZK_STACKQUEUE_HANDLER(F_DsQueueWrite);
// Like the stack form, reads its text from the second argument into a queue that already exists.
ZK_STACKQUEUE_HANDLER(F_DsQueueRead);
// These handles are valid only for the ds_priority functions; the stack and queue functions look
// in other tables.
ZK_STACKQUEUE_HANDLER(F_DsPriorityCreate);
ZK_STACKQUEUE_HANDLER(F_DsPriorityDestroy);
ZK_STACKQUEUE_HANDLER(F_DsPriorityClear);
ZK_STACKQUEUE_HANDLER(F_DsPriorityCopy);
ZK_STACKQUEUE_HANDLER(F_DsPrioritySize);
ZK_STACKQUEUE_HANDLER(F_DsPriorityEmpty);
// Argument order is handle, value, priority. Swapping the last two raises no error in the handler,
// which passes both on as they are.
ZK_STACKQUEUE_HANDLER(F_DsPriorityAdd);
// Same order as ds_priority_add, with the value naming the entry and the last argument giving its
// new priority.
ZK_STACKQUEUE_HANDLER(F_DsPriorityChangePriority);
// The second argument is the value to look for, and the answer is a copy of what is stored for it.
ZK_STACKQUEUE_HANDLER(F_DsPriorityFindPriority);
// Returns nothing to the script, so a caller cannot tell from the result whether a value was
// removed.
ZK_STACKQUEUE_HANDLER(F_DsPriorityDeleteValue);
// Both removes an entry and returns through the result; ds_priority_find_min is the form that only
// looks.
ZK_STACKQUEUE_HANDLER(F_DsPriorityDeleteMin);
ZK_STACKQUEUE_HANDLER(F_DsPriorityFindMin);
ZK_STACKQUEUE_HANDLER(F_DsPriorityDeleteMax);
// Gives a copy, so whatever the script does with the result leaves the stored entry as it was.
ZK_STACKQUEUE_HANDLER(F_DsPriorityFindMax);
ZK_STACKQUEUE_HANDLER(F_DsPriorityWrite);
// Takes its text in the second position like the other read forms, but converts its legacy flag as
// a truth value, not as an integer compared with 0.
ZK_STACKQUEUE_HANDLER(F_DsPriorityRead);

#undef ZK_STACKQUEUE_HANDLER

// The family's names in binding order: X(name, handler, argument count);
// -1 takes any number of arguments. The data-structure family's registration
// expands it at its places in the ds_* binding order; this family has no
// registration of its own.
#define ZK_STACKQUEUE_BUILTINS(X)                                                                                      \
    X(ds_stack_create, F_DsStackCreate, 0)                                                                             \
    X(ds_stack_destroy, F_DsStackDestroy, 1)                                                                           \
    X(ds_stack_clear, F_DsStackClear, 1)                                                                               \
    X(ds_stack_copy, F_DsStackCopy, 2)                                                                                 \
    X(ds_stack_size, F_DsStackSize, 1)                                                                                 \
    X(ds_stack_empty, F_DsStackEmpty, 1)                                                                               \
    X(ds_stack_push, F_DsStackPush, -1)                                                                                \
    X(ds_stack_pop, F_DsStackPop, 1)                                                                                   \
    X(ds_stack_top, F_DsStackTop, 1)                                                                                   \
    X(ds_stack_write, F_DsStackWrite, 1)                                                                               \
    X(ds_stack_read, F_DsStackRead, 2)                                                                                 \
    X(ds_queue_create, F_DsQueueCreate, 0)                                                                             \
    X(ds_queue_destroy, F_DsQueueDestroy, 1)                                                                           \
    X(ds_queue_clear, F_DsQueueClear, 1)                                                                               \
    X(ds_queue_copy, F_DsQueueCopy, 2)                                                                                 \
    X(ds_queue_size, F_DsQueueSize, 1)                                                                                 \
    X(ds_queue_empty, F_DsQueueEmpty, 1)                                                                               \
    X(ds_queue_enqueue, F_DsQueueEnqueue, -1)                                                                          \
    X(ds_queue_dequeue, F_DsQueueDequeue, 1)                                                                           \
    X(ds_queue_head, F_DsQueueHead, 1)                                                                                 \
    X(ds_queue_tail, F_DsQueueTail, 1)                                                                                 \
    X(ds_queue_write, F_DsQueueWrite, 1)                                                                               \
    X(ds_queue_read, F_DsQueueRead, 2)                                                                                 \
    X(ds_priority_create, F_DsPriorityCreate, 0)                                                                       \
    X(ds_priority_destroy, F_DsPriorityDestroy, 1)                                                                     \
    X(ds_priority_clear, F_DsPriorityClear, 1)                                                                         \
    X(ds_priority_copy, F_DsPriorityCopy, 2)                                                                           \
    X(ds_priority_size, F_DsPrioritySize, 1)                                                                           \
    X(ds_priority_empty, F_DsPriorityEmpty, 1)                                                                         \
    X(ds_priority_add, F_DsPriorityAdd, 3)                                                                             \
    X(ds_priority_change_priority, F_DsPriorityChangePriority, 3)                                                      \
    X(ds_priority_find_priority, F_DsPriorityFindPriority, 2)                                                          \
    X(ds_priority_delete_value, F_DsPriorityDeleteValue, 2)                                                            \
    X(ds_priority_delete_min, F_DsPriorityDeleteMin, 1)                                                                \
    X(ds_priority_find_min, F_DsPriorityFindMin, 1)                                                                    \
    X(ds_priority_delete_max, F_DsPriorityDeleteMax, 1)                                                                \
    X(ds_priority_find_max, F_DsPriorityFindMax, 1)                                                                    \
    X(ds_priority_write, F_DsPriorityWrite, 1)                                                                         \
    X(ds_priority_read, F_DsPriorityRead, 2)

// interface settled
