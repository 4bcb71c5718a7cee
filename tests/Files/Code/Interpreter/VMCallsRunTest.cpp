// The call instructions inside whole runs: scripts called by id and by
// function value, and a built-in's error caught by a try block, in both
// execution loops.
#include "Files/Code/ObjectTestSupport.h"

#include "Files/Base/Console.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VM.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Debug/Profiler.h"
#include "Files/Debug/ProfilerInternal.h"
#include "Files/Run/Wiring.h"
#include "tools/bytecode/BytecodeAssembler.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

using namespace objtest;

namespace
{

std::vector<double> g_Recorded;
constexpr double kRecordedResult = 100.0;

// Records its arguments and gives 100 + their count.
void RecordArguments(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    for (int i = 0; i < argc; ++i)
        g_Recorded.push_back(RValue_Kind(&args[i]) == kRValueReal ? args[i].val : -1.0);
    result = RValue_MakeReal(kRecordedResult + argc);
}

void Fails(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RaiseRuntimeError("failed on purpose");
}

constexpr int32_t kScriptCount = 3;

class VMCallsRunTest : public ObjectTest, public ::testing::WithParamInterface<bool>
{
  protected:
    void SetUp() override
    {
        RValue warm = RValue_MakeUndefined();
        RValue_NewStruct(&warm);
        ObjectTest::SetUp();
        m_calls = Call_Services();
        m_tries = Interpreter_TryServices();
        m_vm = VM_Services();
        Wire_CallServices();
        Wire_InterpreterTryServices();
        Wire_VMServices();
        Wire_VariableInterpreterServices();
        Call_Services().localSlotCount = nullptr;
        Builtin_FreeAll();
        Special_RegisterBuiltins();
        m_recordId = Builtin_Register("record_arguments", RecordArguments, kBuiltinAnyArgCount, 0);
        m_failsId = Builtin_Register("fails", Fails, 0, 0);
        Exception_ResetState();
        g_Recorded.clear();
        LoadScripts();
        VM_SetDebugLoopForced(GetParam());
    }

    void TearDown() override
    {
        VM_SetDebugLoopForced(false);
        TErrStreamConsole quiet;
        tagIConsole* saved = g_pConsole;
        g_pConsole = &quiet;
        Script_Free();
        g_pConsole = saved;
        Exception_ResetState();
        Builtin_FreeAll();
        Call_Services() = m_calls;
        Interpreter_TryServices() = m_tries;
        VM_Services() = m_vm;
        ObjectTest::TearDown();
    }

    // Scripts s0 .. s2 with no code yet.
    void LoadScripts()
    {
        m_image.assign(8, 0); // offset 0 means "none"
        std::vector<uint32_t> records;
        for (int32_t i = 0; i < kScriptCount; ++i)
        {
            const std::string name = "s" + std::to_string(i);
            const auto nameAt = uint32_t(m_image.size());
            m_image.insert(m_image.end(), name.begin(), name.end());
            m_image.push_back(0);
            records.push_back(Word(nameAt));
            Word(uint32_t(i));
        }
        const uint32_t chunk = Word(uint32_t(records.size()));
        for (uint32_t record : records)
            Word(record);
        ASSERT_TRUE(Script_Load(m_image.data() + chunk, int32_t(m_image.size() - chunk), m_image.data(),
                                int64_t(m_image.size())));
    }

    // Gives script `index` the assembled `text` as its byte code.
    void Install(int32_t index, const std::string& text)
    {
        BytecodeResolver resolver;
        resolver.variable = [](const std::string& name)
        {
            // argumentN follows the instance built-ins, "argument_relative"
            // and "argument".
            return BuiltinVariable_InstanceCount() + 2 + std::stoi(name.substr(std::strlen("argument")));
        };
        resolver.function = [](const std::string& name)
        {
            // sN is script N; the rest are built-ins.
            if (name.size() > 1 && name[0] == 's' && std::isdigit(static_cast<unsigned char>(name[1])))
                return kFunctionIdScriptBase + std::stoi(name.substr(1));
            int32_t id = -1;
            return Function_FindByName(name.c_str(), &id) ? id : -1;
        };
        resolver.string = [](const std::string&) { return -1; };
        BytecodeUnit unit;
        std::string error;
        ASSERT_TRUE(Bytecode_Assemble(text, &unit, &error, &resolver)) << error;
        CScript* script = Script_Get(index);
        ASSERT_NE(script, nullptr);
        auto* code = new CCode(index);
        auto* bytes = new uint8_t[unit.bytes.size()];
        std::memcpy(bytes, unit.bytes.data(), unit.bytes.size());
        code->byteCode = new VMBuffer(int32_t(unit.bytes.size()), unit.localCount, unit.argumentCount, bytes);
        code->name = script->name;
        code->arguments = unit.argumentCount;
        code->locals = unit.localCount;
        code->flags = unit.argumentFlags;
        script->code = code;
    }

    RValue Run(int32_t index, std::vector<RValue> args)
    {
        RValue result = RValue_MakeUndefined();
        try
        {
            VM_Execute(Script_Get(index)->code, nullptr, nullptr, &result, nullptr, int32_t(args.size()), args.data());
        }
        catch (const ZkVLSException& exception)
        {
            ADD_FAILURE() << "the run failed: " << exception.Message();
        }
        return result;
    }

    uint32_t Word(uint32_t word)
    {
        const auto at = uint32_t(m_image.size());
        for (int i = 0; i < 4; ++i)
            m_image.push_back(uint8_t(word >> (8 * i)));
        return at;
    }

    int32_t m_recordId = -1;
    int32_t m_failsId = -1;
    std::vector<uint8_t> m_image;
    CallServices m_calls{};
    InterpreterTryServices m_tries{};
    VMServices m_vm{};
};

// A profiled frame with the caller's code-unit node open, as a code unit's
// run opens it; the interpreter's own calls are found under it.
class ProfiledCaller
{
  public:
    explicit ProfiledCaller(int32_t callerIndex) : m_saved(Code_Services())
    {
        Profiler_Shutdown();
        Profiler_SetClock(Clock);
        Code_Services().profilerIsOn = Profiler_Active;
        Code_Services().profilerPush = Profiler_PushCode;
        Code_Services().profilerPop = Profiler_Pop;
        Profiler_Init(nullptr, 0);
        Profiler_SetEnabled(true);
        Profiler_BeginFrame();
        Profiler_PushCode(callerIndex);
    }
    ~ProfiledCaller()
    {
        Profiler_Shutdown();
        Profiler_SetClock(nullptr);
        Code_Services() = m_saved;
    }
    ProfiledCaller(const ProfiledCaller&) = delete;
    ProfiledCaller& operator=(const ProfiledCaller&) = delete;

    // The child of `node` with that kind and id, or -1.
    static int32_t Child(int32_t node, int32_t kind, int32_t id)
    {
        const ProfilerState& p = Profiler_State();
        for (int32_t child = p.nodes.at(size_t(node)).firstChild; child > 0;
             child = p.nodes.at(size_t(child)).nextSibling)
            if (Profiler_NodeKind(p.nodes[size_t(child)]) == kind && Profiler_NodeId(p.nodes[size_t(child)]) == id)
                return child;
        return -1;
    }

  private:
    static int64_t Clock() { return 1000; }
    CodeServices m_saved;
};

// A 4-byte slot pushed first leaves every later value off a 16-byte boundary.
const char* const kMisalign[] = {"", "push.i.i 7\n"};

TEST_P(VMCallsRunTest, TheScriptIdOfACallThroughAnIndexIsTheFirstArgument)
{
    Install(2, ".args 2\n"
               "push.v argument.argument1\n"
               "push.v argument.argument0\n"
               "call.i record_arguments 2\n"
               "ret.v\n");
    for (const char* prefix : kMisalign)
    {
        SCOPED_TRACE(prefix);
        g_Recorded.clear();
        Install(0, std::string(prefix) + "push.v argument.argument2\n"
                                         "push.v argument.argument1\n"
                                         "push.v argument.argument0\n"
                                         "call.i 499999 3\n"
                                         "ret.v\n");
        const RValue result = Run(0, {RValue_MakeReal(100002), RValue_MakeReal(8), RValue_MakeReal(9)});
        EXPECT_EQ(g_Recorded, (std::vector<double>{8.0, 9.0}));
        EXPECT_EQ(RValue_Kind(&result), kRValueReal);
        EXPECT_EQ(result.val, kRecordedResult + 2);
    }
}

TEST_P(VMCallsRunTest, AFunctionValueWithBoundArgumentsPassesThemFirst)
{
    Install(1, ".args 3\n.flags 4\n"
               "push.v argument.argument2\n"
               "push.v argument.argument1\n"
               "push.v argument.argument0\n"
               "call.i record_arguments 3\n"
               "ret.v\n");
    for (const char* prefix : kMisalign)
    {
        SCOPED_TRACE(prefix);
        g_Recorded.clear();
        Install(0, std::string(prefix) + "push.v argument.argument2\n"
                                         "push.v argument.argument1\n"
                                         "push.v argument.argument0\n"
                                         "call.v 1\n"
                                         "ret.v\n");
        auto* function = static_cast<CScriptRef*>(NewFunction());
        function->script = Script_Get(1);
        function->boundSelf = ObjectValue(NewStruct());
        RValue boundArgs = RValue_MakeUndefined();
        RValue_MakeRealArray(&boundArgs, 2, 1.0, 2.0);
        function->SetMemberValue("[[BoundArgs]]", &boundArgs, 0);
        RValue_DropRef(&boundArgs);

        const RValue result = Run(0, {ObjectValue(function), ObjectValue(NewStruct()), RValue_MakeReal(3)});
        EXPECT_EQ(g_Recorded, (std::vector<double>{1.0, 2.0, 3.0}));
        EXPECT_EQ(RValue_Kind(&result), kRValueReal);
        EXPECT_EQ(result.val, kRecordedResult + 3);
    }
}

TEST_P(VMCallsRunTest, ABuiltinsErrorInsideATryResumesAtTheCatchWithTheException)
{
    for (const char* prefix : kMisalign)
    {
        SCOPED_TRACE(prefix);
        // The hook's two arguments: the catch position (the unhook, after 36
        // bytes of code and the prefix) and no finally.
        Install(0, std::string(prefix) + "push.v argument.argument1\n"
                                         "push.v argument.argument0\n"
                                         "call.i @@try_hook@@ 2\n"
                                         "call.i fails 0\n"
                                         "ret.v\n"
                                         "call.i @@try_unhook@@ 0\n"
                                         "popz.v\n"
                                         "ret.v\n");
        const double catchAt = 36 + (prefix[0] != '\0' ? 4 : 0);
        RValue result = Run(0, {RValue_MakeReal(catchAt), RValue_MakeReal(-1)});
        ASSERT_EQ(RValue_Kind(&result), kRValueObject);
        auto* exception = static_cast<ZkObjectBase*>(result.ptr);
        const RValue* message = exception->FindMemberByName("message");
        ASSERT_NE(message, nullptr);
        EXPECT_NE(std::string(RValue_StringText(message)).find("failed on purpose"), std::string::npos);
        Exception_ResetState();
    }
}

TEST_P(VMCallsRunTest, EndlessRecursionThroughTheDirectScriptCallIsAStackOverflow)
{
    Install(0, ".flags 4\n"
               "call.i s0 0\n"
               "ret.v\n");
    std::string message;
    RValue result = RValue_MakeUndefined();
    try
    {
        VM_Execute(Script_Get(0)->code, nullptr, nullptr, &result, nullptr, 0, nullptr);
    }
    catch (const ZkVLSException& exception)
    {
        message = exception.Message();
    }
    EXPECT_NE(message.find("Stack overflow"), std::string::npos) << message;
}

TEST_P(VMCallsRunTest, AProfiledScriptCallIsACodeNodeUnderItsCaller)
{
    Install(1, "call.i record_arguments 0\n"
               "ret.v\n");
    Install(0, "call.i s1 0\n"
               "popz.v\n"
               "call.i s1 0\n"
               "ret.v\n");
    ProfiledCaller profile(0);
    const RValue result = Run(0, {});
    EXPECT_EQ(result.val, kRecordedResult);

    const ProfilerState& p = Profiler_State();
    ASSERT_EQ(p.stack.size(), 1u) << "a script call left its node open";
    const int32_t caller = ProfiledCaller::Child(kProfilerRootNode, kProfilerKindCode, 0);
    ASSERT_GT(caller, 0);
    const int32_t callee = ProfiledCaller::Child(caller, kProfilerKindCode, Script_Get(1)->code->index);
    ASSERT_GT(callee, 0) << "the call opened no node under its caller";
    EXPECT_EQ(p.nodes[size_t(callee)].calls, 2u);
    EXPECT_EQ(ProfiledCaller::Child(kProfilerRootNode, kProfilerKindCode, 1), -1);
}

TEST_P(VMCallsRunTest, AProfiledCallLeftByAnExceptionClosesItsNode)
{
    Install(1, "call.i fails 0\n"
               "ret.v\n");
    // Caught in the caller: the callee's frame is unwound to the catch.
    Install(0, "push.v argument.argument1\n"
               "push.v argument.argument0\n"
               "call.i @@try_hook@@ 2\n"
               "call.i s1 0\n"
               "ret.v\n"
               "call.i @@try_unhook@@ 0\n"
               "popz.v\n"
               "ret.v\n");
    // Not caught: the error leaves the whole run.
    Install(2, "call.i s1 0\n"
               "ret.v\n");
    ProfiledCaller profile(0);
    const ProfilerState& p = Profiler_State();

    RValue caught = Run(0, {RValue_MakeReal(36), RValue_MakeReal(-1)});
    EXPECT_EQ(RValue_Kind(&caught), kRValueObject);
    Exception_ResetState();
    EXPECT_EQ(p.stack.size(), 1u) << "the unwound call left its node open";

    bool raised = false;
    try
    {
        VM_Execute(Script_Get(2)->code, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    }
    catch (const ZkVLSException&)
    {
        raised = true;
    }
    Exception_ResetState();
    EXPECT_TRUE(raised);
    EXPECT_EQ(p.stack.size(), 1u) << "the run's end left the call's node open";

    const int32_t callee = ProfiledCaller::Child(ProfiledCaller::Child(kProfilerRootNode, kProfilerKindCode, 0),
                                                 kProfilerKindCode, Script_Get(1)->code->index);
    ASSERT_GT(callee, 0);
    EXPECT_EQ(p.nodes[size_t(callee)].calls, 2u);
}

INSTANTIATE_TEST_SUITE_P(Loops, VMCallsRunTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Debug" : "Plain"; });

} // namespace
