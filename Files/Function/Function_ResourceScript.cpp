// The script built-ins: whether a script exists, its name, and calling a
// built-in or a script by its id with the given or an array's arguments.
#include "Files/Function/Function_ResourceInternal.h"

#include "Files/Code/Array.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Conversions.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/ScriptRef.h"

#include <cstring>
#include <vector>

namespace
{

// Script ids and function values are resolved here to a name or a call. One number range serves
// both kinds of callable: ids from 0 up to kFunctionIdScriptBase are built-ins, and those from the
// base upward are scripts. Both execute handlers gather their arguments into an ArgumentCopies
// object and end in CallById, which picks the kind and delivers the result. The copies live in the
// handler's frame, so they outlast the call and are released when the handler returns.
constexpr int kArgScript = 0;
constexpr int kArgArray = 1;
constexpr int kArgOffset = 2;
constexpr int kArgCount = 3;
constexpr int kExecuteExtMinArgs = 2;
constexpr const char* kUndefinedName = "<undefined>";
constexpr const char* kUnknownName = "<unknown>";
constexpr const char* kMissingScript = "Trying to execute non-existing script.";
constexpr const char* kNotAnArray = "script_execute_ext : argument 2 is not an array";
// The first number is the offset given and the second the array length, which is itself an allowed
// offset.
constexpr const char* kOffsetRange = "array base offset %d is out of range 0..%d";

// Copies of call arguments: a script consumes the values it is given, so
// the caller's own are never handed over.
class ArgumentCopies
{
  public:
    // A negative count is treated as zero. With no elements, values is not read, so it may then be
    // null.
    ArgumentCopies(const RValue* values, int32_t count) : m_values(size_t(count > 0 ? count : 0))
    {
        for (size_t i = 0; i < m_values.size(); ++i)
            RValue_CopyFresh(&m_values[i], &values[i]);
    }
    // Releases the references taken by the constructor, on every way out of the handler that owns
    // the object.
    ~ArgumentCopies()
    {
        for (RValue& value : m_values)
            RValue_DropRef(&value);
    }
    // Copying is forbidden because two holders of the same values would each drop the same
    // references.
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;
    int32_t Count() const { return int32_t(m_values.size()); }
    // Without arguments the callee receives a null pointer together with a count of 0.
    RValue* Data() { return m_values.empty() ? nullptr : m_values.data(); }

  private:
    std::vector<RValue> m_values;
};

// The built-in an id below the script base names, or null.
const BuiltinRecord* BuiltinOf(int32_t id)
{
    BuiltinRecord* entry = nullptr;
    // The range test comes first, so Builtin_Get is asked about ids from 0 to just below the
    // script base and no others.
    if (id < 0 || id >= kFunctionIdScriptBase || !Builtin_Get(id, &entry, nullptr, nullptr))
        return nullptr;
    return entry;
}

// Calls the built-in or script `id` with the values; the script's result
// replaces `result`.
void CallById(RValue& result, CInstance* self, CInstance* other, int32_t id, ArgumentCopies& arguments)
{
    if (const BuiltinRecord* entry = BuiltinOf(id))
    {
        // A built-in writes into result directly, whereas a script's answer is collected in a
        // local value first.
        Builtin_Call(entry, result, self, other, arguments.Count(), arguments.Data());
        return;
    }
    // The base plus 5 becomes script 5. An id that is negative or matches no built-in also gets
    // here and turns into a negative index, which is then put to Script_Exists.
    const int32_t script = id - kFunctionIdScriptBase;
    if (!Script_Exists(script))
    {
        RaiseRuntimeError("%s", kMissingScript);
        return;
    }
    RValue value = RValue_MakeUndefined();
    // The list points at the same copies and owns nothing, so arguments must stay alive until
    // Script_Run returns.
    const ScriptArguments list{arguments.Count(), arguments.Data()};
    Script_Run(script, self, other, arguments.Count(), &value, &list);
    // The old result is released only after the script has finished. The assignment then hands
    // over the reference held by value, which is why value is not dropped as well.
    RValue_DropRef(&result);
    result = value;
}

// A function value's script name, or null.
const char* CallableName(const RValue* value)
{
    // The cast relies on the caller having checked JS_IsCallable; the pointer is used without a
    // further test.
    const auto* reference = static_cast<const CScriptRef*>(value->ptr);
    const CScript* script = reference->script;
    // A reference without a direct script may still carry a compiled function, through which the
    // script can be found.
    if (script == nullptr && reference->compiledFunction != nullptr)
        script = Script_FindByFunction(CompiledFunction_FromScript(reference->compiledFunction));
    if (script == nullptr || script->name == nullptr)
        return nullptr;
    // The name scripts see, without the compiled-code prefix.
    const size_t prefix = std::strlen(kScriptNamePrefix);
    // The returned pointer lies inside the script's own name, so it has to be used while that
    // script exists.
    return std::strncmp(script->name, kScriptNamePrefix, prefix) == 0 ? script->name + prefix : script->name;
}

} // namespace

void F_ScriptExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, 0.0);
    if (ResourceBuiltin_Need(argc, kArgScript + 1))
        ResourceBuiltin_SetReal(result, Script_Exists(ZkGI32(args, kArgScript)) ? 1.0 : 0.0);
}

void F_ScriptGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ResourceBuiltin_Need(argc, kArgScript + 1))
        return;
    const RValue* value = &args[kArgScript];
    if (RValue_Kind(value) == kRValueObject)
    {
        // A callable without a name leaves the result as it was. An object that is not callable
        // falls through and is read as a numeric id.
        if (JS_IsCallable(value))
        {
            if (const char* name = CallableName(value))
                ResourceBuiltin_SetString(result, name);
            return;
        }
    }
    const int32_t id = ZkGI32(args, kArgScript);
    // Negative ids are sorted out first, so the last two cases deal with ids below the script
    // base: a known built-in gives its name, the rest "<unknown>".
    if (id < 0)
        ResourceBuiltin_SetString(result, kUndefinedName);
    else if (id >= kFunctionIdScriptBase)
        ResourceBuiltin_SetString(result, Script_GetName(id));
    else if (const BuiltinRecord* entry = BuiltinOf(id))
        ResourceBuiltin_SetString(result, entry->name);
    else
        ResourceBuiltin_SetString(result, kUnknownName);
}

void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (!ResourceBuiltin_Need(argc, kArgScript + 1))
        return;
    const int32_t id = ZkGI32(args, kArgScript);
    // The id itself is left out. For the call (id, 10, 20) argc is 3, and two values are copied
    // starting at args[1].
    ArgumentCopies arguments(args + kArgScript + 1, argc - 1);
    CallById(result, self, other, id, arguments);
}

void F_ScriptExecuteExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < kExecuteExtMinArgs)
    {
        RaiseRuntimeError("%s", kNotAnArray);
        return;
    }
    RefDynamicArrayOfRValue* array = RValue_Kind(&args[kArgArray]) == kRValueArray
                                         ? RValue_GetArray(&args[kArgArray])
                                         : nullptr;
    // A value that is not an array counts as length 0, so an offset of 2 is reported as out of
    // range 0..0 before the array error can be raised.
    const int32_t length = array != nullptr ? Array_Length(array) : 0;
    int32_t offset = 0;
    int32_t count = length;
    if (argc > kArgOffset)
    {
        offset = ZkGI32(args, kArgOffset);
        // An offset equal to the length is accepted and leaves zero arguments to pass.
        if (offset < 0 || offset > length)
        {
            RaiseRuntimeError(kOffsetRange, offset, length);
            return;
        }
        count = length - offset;
        if (argc > kArgCount)
        {
            // The requested count can only lower the number. With length 5 and offset 2 there are
            // 3 elements: a wish for 10 still passes 3, for 1 passes 1, and a negative one passes
            // none.
            const int32_t wanted = ZkGI32(args, kArgCount);
            if (wanted < count)
                count = wanted;
        }
    }
    if (array == nullptr)
    {
        RaiseRuntimeError("%s", kNotAnArray);
        return;
    }
    // These are plain element values without references of their own; ArgumentCopies takes the
    // counted copies that the call receives.
    std::vector<RValue> values;
    for (int32_t i = 0; i < count; ++i)
        values.push_back(*Array_ElementAt(array, offset + i));
    const int32_t id = ZkGI32(args, kArgScript);
    ArgumentCopies arguments(values.data(), int32_t(values.size()));
    CallById(result, self, other, id, arguments);
}
