// Helpers shared by the sequence built-in files.
#include "Files/Function/Function_SequenceInternal.h"

#include "Files/Code/RuntimeError.h"
#include "Files/TimeLine/SequenceProperties.h"

// These two helpers serve the sequence built-ins: one fills a new array completely before storing
// it in the result, the other turns a wrong argument count into a runtime error.
void SeqBuiltin_SetRealArray(RValue& result, const double* values, int32_t count)
{
    RValue list = SeqProp_NewArray();
    for (int32_t i = 0; i < count; ++i)
        SeqProp_Push(&list, RValue_MakeReal(values[i]));
    SeqProp_Set(&result, list);
}

bool SeqBuiltin_Count(int argc, int needed, const char* message)
{
    if (argc == needed)
        return true;
    RaiseRuntimeError("%s", message);
    return false;
}
