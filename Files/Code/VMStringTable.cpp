// The string table the interpreter's string operands index: the game's, or
// a debugger expression's own while one is being evaluated.
#include "Files/Code/VM.h"

namespace
{
const VMStringTable* s_expressionStrings = nullptr;
} // namespace

void VM_SetExpressionStrings(const VMStringTable* table)
{
    s_expressionStrings = table;
}

const VMStringTable* VM_ExpressionStrings()
{
    return s_expressionStrings;
}

int32_t VM_StringCount()
{
    if (s_expressionStrings != nullptr)
        return s_expressionStrings->count;
    const VMServices& services = VM_Services();
    return services.stringCount != nullptr ? services.stringCount() : 0;
}

const char* VM_StringText(int32_t index)
{
    if (s_expressionStrings != nullptr)
    {
        if (index < 0 || index >= s_expressionStrings->count)
            return nullptr;
        return s_expressionStrings->texts[index];
    }
    const VMServices& services = VM_Services();
    uint32_t length = 0;
    return services.stringText != nullptr ? services.stringText(index, &length) : nullptr;
}
