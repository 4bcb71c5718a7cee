// The call instructions inside whole runs: scripts called by id and by
// function value, a built-in's error caught by a try block, and the
// "Arguments" object of a script function called from byte code and from
// compiled code, and script calls by id in the shapes the plain loop enters
// and leaves itself, in both execution loops.
#include "Files/Code/ObjectTestSupport.h"

#include "Files/Base/Console.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VM.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variables.h"
#include "Files/Debug/Profiler.h"
#include "Files/Debug/ProfilerInternal.h"
#include "Files/Run/Wiring.h"
#include "tools/bytecode/BytecodeAssembler.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace objtest;

namespace
{

// Filled by "record_arguments" in the order the arguments arrive and compared whole by the tests.
// It keeps growing across calls, so SetUp clears it, and so does each test that installs its
// scripts more than once.
std::vector<double> g_Recorded;
constexpr double kRecordedResult = 100.0;

// Records its arguments and gives 100 + their count.
void RecordArguments(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // An argument that is not a real is recorded as -1 and not skipped, so the positions of the
    // later ones still match the call.
    for (int i = 0; i < argc; ++i)
        g_Recorded.push_back(RValue_Kind(&args[i]) == kRValueReal ? args[i].val : -1.0);
    // The count is part of the result, so a test can check how many arguments arrived from the
    // return value alone: two arguments give 102, none gives 100.
    result = RValue_MakeReal(kRecordedResult + argc);
}

// Leaves by an error and never writes its result. The text "failed on purpose" is what the tests
// search for, so it has to stay in step with them.
void Fails(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RaiseRuntimeError("failed on purpose");
}

// What a callee's code saw of its arguments, recorded by "seen_arguments"
// (called with argument_count): the arguments the argument variables read,
// and the "Arguments" object its locals hold.
struct ArgumentsSeen
{
    int32_t calls = 0;
    // The defaults here and in the fields around it describe a callee that never ran. Tests assign
    // a fresh ArgumentsSeen before each case, so nothing an earlier case saw can satisfy a later
    // check.
    double argumentCount = -1;
    std::vector<double> arguments;
    ZkObjectBase* locals = nullptr;
    ZkObjectBase* object = nullptr; // null when the locals hold none
};
ArgumentsSeen g_Seen;

// Both markers are negative while the scripts here are called with arguments of 1 and above, so a
// marker in a list of seen values cannot be mistaken for an argument.
constexpr double kSeenUndefined = -1.0;
constexpr double kSeenOther = -2.0;

// Folds a value to one double so that whole argument lists compare with a single EXPECT_EQ. The
// kind is tested before val is read.
double Seen(const RValue& value)
{
    if (RValue_Kind(&value) == kRValueReal)
        return value.val;
    return RValue_Kind(&value) == kRValueUndefined ? kSeenUndefined : kSeenOther;
}

// A built-in's call leaves the calling script's frame current, so VM_CurrentArguments and
// VM_CurrentState describe the script that called this, not the built-in. Its own args hold only
// the argument_count value that the script passed along.
void SeenArguments(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ++g_Seen.calls;
    g_Seen.argumentCount = argc > 0 ? Seen(args[0]) : kSeenOther;
    // The argument list is replaced on each call while the counter above adds up. ExpectSeen
    // therefore checks for exactly one call before it relies on the rest.
    g_Seen.arguments.clear();
    const RValue* current = VM_CurrentArguments();
    for (int32_t i = 0; i < VM_CurrentArgumentCount(); ++i)
        g_Seen.arguments.push_back(Seen(current[i]));
    g_Seen.locals = VM_CurrentState()->locals;
    // Three things can be absent here: the frame's locals, the member in them, and an object
    // inside that member. Each of them ends in a null object, which is how a test sees that no
    // "Arguments" object was made.
    const RValue* record =
        g_Seen.locals != nullptr ? Object_MemberAt(g_Seen.locals, kLocalsArgumentsMember, false) : nullptr;
    g_Seen.object =
        record != nullptr && RValue_Kind(record) == kRValueObject ? static_cast<ZkObjectBase*>(record->ptr) : nullptr;
    result = RValue_MakeUndefined();
}

// LoadScripts makes this many script records. Install and Run take an index below it, and the byte
// code names the same scripts as s0, s1 and s2.
constexpr int32_t kScriptCount = 3;

// Each test runs once per loop, with the parameter choosing the debug loop. A test gives scripts
// their code with Install, starts one with Run or VM_Execute, and reads what the recording
// built-ins left in the globals. The service tables are process-wide, so the fixture copies them
// before changing them and puts the copies back afterwards.
class VMCallsRunTest : public ObjectTest, public ::testing::WithParamInterface<bool>
{
  protected:
    void SetUp() override
    {
        MakePlainStructPrototype();
        ObjectTest::SetUp();
        // The four copies must be taken before the Wire_ calls and the deleteBuffer hook below
        // change the live tables, or TearDown would put back the test's own wiring.
        m_calls = Call_Services();
        m_tries = Interpreter_TryServices();
        m_vm = VM_Services();
        m_code = Code_Services();
        // A code record takes its byte code with it, as a loaded game's does.
        Code_Services().deleteBuffer = [](VMBuffer* buffer) { delete buffer; };
        Wire_CallServices();
        Wire_InterpreterTryServices();
        Wire_VMServices();
        Wire_VariableInterpreterServices();
        // Has to follow Wire_CallServices, which fills in the table this entry belongs to.
        Call_Services().localSlotCount = nullptr;
        // Starts from an empty function table, so the names registered below do not meet rows left
        // by an earlier test. The special built-ins come next because the try tests call
        // @@try_hook@@ and @@try_unhook@@ by name.
        Builtin_FreeAll();
        Special_RegisterBuiltins();
        // Registered with any argument count because the tests call it with zero, two and three
        // arguments.
        m_recordId = Builtin_Register("record_arguments", RecordArguments, kBuiltinAnyArgCount, 0);
        m_failsId = Builtin_Register("fails", Fails, 0, 0);
        Builtin_Register("seen_arguments", SeenArguments, 1, 0);
        g_Seen = ArgumentsSeen{};
        Exception_ResetState();
        g_Recorded.clear();
        LoadScripts();
        // Process-wide, so TearDown turns it off again. Otherwise tests that run later would stay
        // in the debug loop.
        VM_SetDebugLoopForced(GetParam());
    }

    void TearDown() override
    {
        // The order below matters: the scripts go first, while Code_Services still has the
        // deleteBuffer hook that frees their byte code, and the saved service tables go back only
        // after that.
        VM_SetDebugLoopForced(false);
        TErrStreamConsole quiet;
        tagIConsole* saved = g_pConsole;
        // The local console stands in only while Script_Free runs. The old pointer must be back
        // before this function ends, since the local dies with it.
        g_pConsole = &quiet;
        Script_Free();
        g_pConsole = saved;
        Exception_ResetState();
        Builtin_FreeAll();
        Call_Services() = m_calls;
        Interpreter_TryServices() = m_tries;
        VM_Services() = m_vm;
        Code_Services() = m_code;
        ObjectTest::TearDown();
    }

    // Scripts s0 .. s2 with no code yet.
    void LoadScripts()
    {
        m_image.assign(8, 0); // offset 0 means "none"
        std::vector<uint32_t> records;
        for (int32_t i = 0; i < kScriptCount; ++i)
        {
            // Each script adds its zero-ended name followed by a two-word record: the offset of
            // the name, then the script's number. Word returns where it wrote, so the list
            // collects the offsets of the records and not those of the names.
            const std::string name = "s" + std::to_string(i);
            const auto nameAt = uint32_t(m_image.size());
            m_image.insert(m_image.end(), name.begin(), name.end());
            m_image.push_back(0);
            records.push_back(Word(nameAt));
            Word(uint32_t(i));
        }
        // The chunk is a count followed by the record offsets. With the 8 leading zeros and names
        // of 3 bytes, the records start at 11, 22 and 33, the chunk starts at 41 and the image
        // ends at 57. Nothing is padded, so the words lie on odd offsets too.
        const uint32_t chunk = Word(uint32_t(records.size()));
        for (uint32_t record : records)
            Word(record);
        // The chunk is passed with its own size, and the whole image beside it, because the
        // offsets in the chunk count from the start of the image.
        ASSERT_TRUE(Script_Load(m_image.data() + chunk, int32_t(m_image.size() - chunk), m_image.data(),
                                int64_t(m_image.size())));
    }

    // Gives script `index` the assembled `text` as its byte code.
    void Install(int32_t index, const std::string& text)
    {
        // Names become numbers while the text is assembled, so a built-in must be registered, and
        // a built-in variable's row must exist, before the script that uses it is installed. A
        // script may be named before it has code, because its number comes from the name alone.
        BytecodeResolver resolver;
        resolver.variable = [](const std::string& name)
        {
            // argumentN follows the instance built-ins, "argument_relative"
            // and "argument"; other names are built-in rows, when registered.
            const size_t digits = std::strlen("argument");
            // The digit test separates argument2, which gives the instance count + 2 + 2, from
            // argument_count, which has an underscore in that place and is looked up as a row.
            if (name.size() > digits && name.compare(0, digits, "argument") == 0 &&
                std::isdigit(static_cast<unsigned char>(name[digits])))
                return BuiltinVariable_InstanceCount() + 2 + std::stoi(name.substr(digits));
            return BuiltinVariable_Find(name.c_str());
        };
        resolver.function = [](const std::string& name)
        {
            // sN is script N; the rest are built-ins.
            if (name.size() > 1 && name[0] == 's' && std::isdigit(static_cast<unsigned char>(name[1])))
                return kFunctionIdScriptBase + std::stoi(name.substr(1));
            // The digit after the s matters for names such as "seen_arguments": they also begin
            // with s but must be looked up as built-ins. A name that is not found resolves to -1.
            int32_t id = -1;
            return Function_FindByName(name.c_str(), &id) ? id : -1;
        };
        // String constants have no table here, so the scripts use none. A test that needs a string
        // passes it in as a run argument.
        resolver.string = [](const std::string&) { return -1; };
        BytecodeUnit unit;
        std::string error;
        // An ASSERT leaves only this function, not the test that called it. After a failure here
        // the script keeps the code it had, and the test goes on with that.
        ASSERT_TRUE(Bytecode_Assemble(text, &unit, &error, &resolver)) << error;
        CScript* script = Script_Get(index);
        ASSERT_NE(script, nullptr);
        auto* code = new CCode(index);
        // The unit is a local, so its bytes are copied into a heap block that the buffer can go on
        // using after this function returns.
        auto* bytes = new uint8_t[unit.bytes.size()];
        std::memcpy(bytes, unit.bytes.data(), unit.bytes.size());
        code->byteCode = new VMBuffer(int32_t(unit.bytes.size()), unit.localCount, unit.argumentCount, bytes);
        code->name = script->name;
        code->arguments = unit.argumentCount;
        code->locals = unit.localCount;
        code->flags = unit.argumentFlags;
        // A script given new code drops its old record (and its byte code),
        // which would stay on the process's code list otherwise.
        delete script->code;
        // From here on, pointers to the script's earlier CCode or its buffer are dead. Tests fetch
        // the record again through Script_Get after each Install.
        script->code = code;
    }

    // For runs that are expected to finish: an error that escapes is turned into a test failure,
    // and the result is returned as it stands. Tests that expect an error to leave the run, or
    // that need a self and other, call VM_Execute directly.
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

    // Appends the word lowest byte first, whatever the byte order of the machine, and returns the
    // offset of its first byte. For example 0x0102 is stored as 02 01 00 00.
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
    // The tables as they were before SetUp, held only so that TearDown can assign them back.
    CallServices m_calls{};
    InterpreterTryServices m_tries{};
    VMServices m_vm{};
    CodeServices m_code{};
};

// A profiled frame with the caller's code-unit node open, as a code unit's
// run opens it; the interpreter's own calls are found under it.
class ProfiledCaller
{
  public:
    // The copy in the initializer list is made before the hooks are changed, so it holds the
    // fixture's table, deleteBuffer included. That is why the destructor can hand it back and
    // TearDown still frees byte code.
    explicit ProfiledCaller(int32_t callerIndex) : m_saved(Code_Services())
    {
        // Drops the nodes and the stack of an earlier profile first, so the node numbers and call
        // counts that a test reads start afresh.
        Profiler_Shutdown();
        Profiler_SetClock(Clock);
        Code_Services().profilerIsOn = Profiler_Active;
        Code_Services().profilerPush = Profiler_PushCode;
        Code_Services().profilerPop = Profiler_Pop;
        Profiler_Init(nullptr, 0);
        Profiler_SetEnabled(true);
        Profiler_BeginFrame();
        // This node is opened by hand because the test enters the run through VM_Execute. It stays
        // open for the whole test, so a balanced run leaves a stack of exactly one.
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
        // Walks the sibling list, in which a link of 0 or less is the end. A node of -1, from an
        // outer Child that found nothing, makes at() throw instead of reading outside the list.
        const ProfilerState& p = Profiler_State();
        for (int32_t child = p.nodes.at(size_t(node)).firstChild; child > 0;
             child = p.nodes.at(size_t(child)).nextSibling)
            if (Profiler_NodeKind(p.nodes[size_t(child)]) == kind && Profiler_NodeId(p.nodes[size_t(child)]) == id)
                return child;
        return -1;
    }

  private:
    // Time stands still, so the profile does not vary from run to run. The tests look only at the
    // shape of the tree and the call counts.
    static int64_t Clock() { return 1000; }
    CodeServices m_saved;
};

// A 4-byte slot pushed first leaves every later value off a 16-byte boundary.
const char* const kMisalign[] = {"", "push.i.i 7\n"};

TEST_P(VMCallsRunTest, TheScriptIdOfACallThroughAnIndexIsTheFirstArgument)
{
    // Byte code pushes arguments last one first, so argument0 is pushed last and ends on top of
    // the stack. This callee passes its two arguments on in their own order.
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
        // The first of the three arguments, 100002, picks s2 and is taken off the list: s2 sees 8
        // and 9 as argument0 and argument1. Its result of 102 shows that it passed on two
        // arguments and not three.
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
        // From the top of the stack down, call.v finds the function value, the self value and then
        // the arguments. Its operand counts only the arguments, hence 1 for three pushes.
        Install(0, std::string(prefix) + "push.v argument.argument2\n"
                                         "push.v argument.argument1\n"
                                         "push.v argument.argument0\n"
                                         "call.v 1\n"
                                         "ret.v\n");
        auto* function = static_cast<CScriptRef*>(NewFunction());
        function->script = Script_Get(1);
        function->boundSelf = ObjectValue(NewStruct());
        RValue boundArgs = RValue_MakeUndefined();
        // The bound 1 and 2 go ahead of the call's own 3, so the callee's argument0 to argument2
        // read 1, 2, 3 and the result is 103.
        RValue_MakeRealArray(&boundArgs, 2, 1.0, 2.0);
        function->SetMemberValue("[[BoundArgs]]", &boundArgs, 0);
        // The function's member has its own hold on the array by now. Dropping the local one
        // leaves the function as the array's owner for the run below.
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
        // The two pushes and two calls take 8 bytes each and ret.v takes 4, which makes 36. The
        // prefix is one 4-byte instruction, so the same catch then lies at 40. Any change to the
        // code before the unhook has to change this number as well.
        const double catchAt = 36 + (prefix[0] != '\0' ? 4 : 0);
        RValue result = Run(0, {RValue_MakeReal(catchAt), RValue_MakeReal(-1)});
        // At the catch, the unhook's own result is popped, so ret.v returns the value beneath it,
        // which is the exception object. Had the error not been caught, Run would have reported a
        // failure.
        ASSERT_EQ(RValue_Kind(&result), kRValueObject);
        auto* exception = static_cast<ZkObjectBase*>(result.ptr);
        const RValue* message = exception->FindMemberByName("message");
        ASSERT_NE(message, nullptr);
        EXPECT_NE(std::string(RValue_StringText(message)).find("failed on purpose"), std::string::npos);
        // Puts the exception state back to what SetUp left, so the second prefix does not start
        // with traces of the first catch.
        Exception_ResetState();
    }
}

TEST_P(VMCallsRunTest, EndlessRecursionThroughTheDirectScriptCallIsAStackOverflow)
{
    // The script calls itself with nothing to stop it, so the run can end only through the depth
    // check. An unguarded loop would exhaust memory or the native stack instead of giving a
    // message.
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
    // If no exception came, the message is still empty and the search fails, so this one check
    // also covers a run that returned normally.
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
    // The one open node is the caller's, pushed by ProfiledCaller. ASSERT is used because the tree
    // below means little when the nesting is off.
    ASSERT_EQ(p.stack.size(), 1u) << "a script call left its node open";
    const int32_t caller = ProfiledCaller::Child(kProfilerRootNode, kProfilerKindCode, 0);
    ASSERT_GT(caller, 0);
    const int32_t callee = ProfiledCaller::Child(caller, kProfilerKindCode, Script_Get(1)->code->index);
    ASSERT_GT(callee, 0) << "the call opened no node under its caller";
    // Both calls of s1 come from the same caller, so they share one node with a count of 2 instead
    // of making two siblings.
    EXPECT_EQ(p.nodes[size_t(callee)].calls, 2u);
    // A node for s1 directly under the root would mean the call was pushed after the caller's node
    // had been closed.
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

    // The code of s0 has the same layout as in the try test without a prefix, so the catch again
    // lies at byte 36. The -1 stands for no finally.
    RValue caught = Run(0, {RValue_MakeReal(36), RValue_MakeReal(-1)});
    EXPECT_EQ(RValue_Kind(&caught), kRValueObject);
    Exception_ResetState();
    // The error skips the ret.v of s1, so the node has to be closed by the unwinding. The check
    // comes before the second run, so a leak is pinned to the right case.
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

    // The second run starts in s2 but still happens under the node opened for caller 0, because
    // entering through VM_Execute adds no node. Both failed calls of s1 are therefore counted on
    // the same child.
    const int32_t callee = ProfiledCaller::Child(ProfiledCaller::Child(kProfilerRootNode, kProfilerKindCode, 0),
                                                 kProfilerKindCode, Script_Get(1)->code->index);
    ASSERT_GT(callee, 0);
    EXPECT_EQ(p.nodes[size_t(callee)].calls, 2u);
}

// ---- Script calls by id -------------------------------------------------------------------

// The plain loop enters and leaves the frame of a "call" of a script by id
// itself when the frame needs nothing more than the plain state; the debug
// loop always goes through the call handler and the frame code. Both must
// give the callee and the caller the same frames.

// What "note_frame" saw of the running frame.
struct FrameNote
{
    // Copied as a string because the frame state ends with the call, and a later Install deletes
    // the code record the name came from.
    std::string codeName;
    std::vector<double> arguments;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    ZkObjectBase* locals = nullptr;
    int32_t depth = -1;
    int64_t ownerToken = 0;
};
// One note per "note_frame" call, in the order of execution: the caller before its call, s1, s2
// when it is called, then the caller again.
std::vector<FrameNote> g_Notes;

void NoteFrame(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The state belongs to the script that called "note_frame", so the same built-in can report on
    // the caller and on the callee.
    const VMExecState* state = VM_CurrentState();
    FrameNote note;
    note.codeName = state->codeName != nullptr ? state->codeName : "";
    for (int32_t i = 0; i < VM_CurrentArgumentCount(); ++i)
        note.arguments.push_back(Seen(VM_CurrentArguments()[i]));
    note.self = state->self;
    note.other = state->other;
    note.locals = state->locals;
    note.depth = state->depth;
    // The owner token is a global and not part of the frame state. It needs its own check, because
    // restoring the state alone would not bring it back.
    note.ownerToken = g_ArrayOwnerToken;
    g_Notes.push_back(note);
    result = RValue_MakeUndefined();
}

// The popz.v drops the built-in's result, so a note can be put between other instructions without
// changing what they find on the stack.
constexpr const char* kNote = "call.i note_frame 0\n"
                              "popz.v\n";

// A script's code checked and prepared, as a first call leaves it: a later
// call finds nothing left to do before entering it.
void MakeReady(int32_t index)
{
    CCode* code = Script_Get(index)->code;
    ASSERT_TRUE(VM_IsCodeSound(code));
    code->byteCode->Prepare();
}

struct CallShape
{
    // One row describes the code of s1, how s0 calls it, and what s1 must see and give back. The
    // same runArguments go to s0, so after the call they are also what the caller must read again.
    const char* name;
    std::string callee;     // s1
    std::string nested;     // s2, when the callee calls it
    std::string callerCall; // the caller's pushes and call of s1
    std::vector<double> runArguments;
    double result; // kSeenUndefined: undefined
    std::vector<double> calleeArguments;
    bool calleeLocals; // the callee has its own locals struct
};

TEST_P(VMCallsRunTest, AScriptCallByIdGivesTheCalleeAndTheCallerTheirFrames)
{
    // Must come before the first Install below, because the resolver looks the name up while it
    // assembles.
    Builtin_Register("note_frame", NoteFrame, 0, 0);
    // Subtraction is used because it depends on order: 10 - 4 gives 6, while swapped arguments
    // would give -6.
    const std::string returnsDifference = "push.v argument.argument0\n"
                                          "push.v argument.argument1\n"
                                          "sub.v.v\n"
                                          "ret.v\n";
    // The 10 is pushed last, lies on top and so becomes argument0 of s1.
    const std::string passesTwo = "push.v argument.argument1\n"
                                  "push.v argument.argument0\n"
                                  "call.i s1 2\n";
    // Missing arguments are filled up with undefined to the declared count: one passed to a script
    // declaring three is seen as 10, undefined, undefined. Extra ones stay readable past the
    // declared count, so argument2 gives 10 in a script declaring one. Leaving by exit gives
    // undefined, but running off the end of the code gives 0, even after a 5 was pushed and
    // popped. The nested case computes 10 * 10 in s2 and adds 4, giving 104.
    const CallShape shapes[] = {
        {"as many arguments as declared",
         ".args 2\n.flags 4\n" + std::string(kNote) + returnsDifference,
         "",
         passesTwo,
         {10, 4},
         6,
         {10, 4},
         false},
        {"fewer arguments than declared",
         ".args 3\n.flags 4\n" + std::string(kNote) + "push.v argument.argument2\nret.v\n",
         "",
         "push.v argument.argument0\ncall.i s1 1\n",
         {10, 4},
         kSeenUndefined,
         {10, kSeenUndefined, kSeenUndefined},
         false},
        {"more arguments than declared",
         ".args 1\n.flags 4\n" + std::string(kNote) + "push.v argument.argument2\nret.v\n",
         "",
         "push.v argument.argument0\npush.v argument.argument1\npush.v argument.argument0\ncall.i s1 3\n",
         {10, 4},
         10,
         {10, 4, 10},
         false},
        {"no arguments",
         ".flags 4\n" + std::string(kNote) + "push.d 5\nconv.d.v\nret.v\n",
         "",
         "call.i s1 0\n",
         {10, 4},
         5,
         {},
         false},
        {"with its own locals",
         ".args 2\n" + std::string(kNote) + returnsDifference,
         "",
         passesTwo,
         {10, 4},
         6,
         {10, 4},
         true},
        {"left by exit",
         ".args 2\n.flags 4\n" + std::string(kNote) + "exit.i\n",
         "",
         passesTwo,
         {10, 4},
         kSeenUndefined,
         {10, 4},
         false},
        {"left at the end of its code",
         ".args 2\n.flags 4\n" + std::string(kNote) + "push.d 5\nconv.d.v\npopz.v\n",
         "",
         passesTwo,
         {10, 4},
         0,
         {10, 4},
         false},
        {"calling another script",
         ".args 2\n" + std::string(kNote) +
             "push.v argument.argument0\ncall.i s2 1\n"
             "push.v argument.argument1\nadd.v.v\nret.v\n",
         ".args 1\n.flags 4\n" + std::string(kNote) +
             "push.v argument.argument0\npush.v argument.argument0\nmul.v.v\nret.v\n",
         passesTwo,
         {10, 4},
         104,
         {10, 4},
         true},
    };
    // Self and other are two different structs, so a callee that got them swapped, or got one of
    // them twice, fails the pointer checks.
    RValue selfValue = ObjectValue(NewStruct());
    RValue otherValue = ObjectValue(NewStruct());
    auto* self = reinterpret_cast<CInstance*>(selfValue.ptr);
    auto* other = reinterpret_cast<CInstance*>(otherValue.ptr);
    for (const CallShape& shape : shapes)
    {
        for (const char* prefix : kMisalign)
        {
            SCOPED_TRACE(std::string(shape.name) + (prefix[0] != '\0' ? ", misaligned" : ""));
            g_Notes.clear();
            Install(1, shape.callee);
            MakeReady(1);
            if (!shape.nested.empty())
            {
                Install(2, shape.nested);
                MakeReady(2);
            }
            // The result of s1 lies on the stack while the second note runs. The note pops only
            // its own result, so ret.v still returns the value from s1. That also checks that the
            // caller's stack is intact after the call.
            Install(0, std::string(prefix) + kNote + shape.callerCall + kNote + "ret.v\n");
            std::vector<RValue> args;
            for (double value : shape.runArguments)
                args.push_back(RValue_MakeReal(value));
            RValue result = RValue_MakeUndefined();
            // Called directly and not through Run, because Run passes null for self and other.
            VM_Execute(Script_Get(0)->code, self, other, &result, nullptr, int32_t(args.size()), args.data());
            EXPECT_EQ(Seen(result), shape.result);

            const size_t calleeNotes = shape.nested.empty() ? 1 : 2;
            // Two notes come from s0 and one from each callee, so 3 or 4 in all. It is an ASSERT
            // because the references below index into the list.
            ASSERT_EQ(g_Notes.size(), 2 + calleeNotes);
            const FrameNote& before = g_Notes.front();
            const FrameNote& callee = g_Notes[1];
            const FrameNote& after = g_Notes.back();
            EXPECT_EQ(callee.codeName, "s1");
            EXPECT_EQ(callee.arguments, shape.calleeArguments);
            EXPECT_EQ(callee.self, self);
            EXPECT_EQ(callee.other, other);
            EXPECT_EQ(callee.ownerToken, before.ownerToken);
            // Depth counts nested script frames from 0 for the run's own script, so s1 is at 1 and
            // s2, called from s1, is at 2.
            EXPECT_EQ(callee.depth, 1);
            if (shape.calleeLocals)
            {
                EXPECT_NE(callee.locals, nullptr);
                EXPECT_NE(callee.locals, before.locals);
            }
            else
            {
                // The rows with ".flags 4" ask for no locals. Such a callee must see null and not
                // the caller's locals struct left in the state.
                EXPECT_EQ(callee.locals, nullptr);
            }
            if (calleeNotes == 2)
            {
                const FrameNote& inner = g_Notes[2];
                EXPECT_EQ(inner.codeName, "s2");
                EXPECT_EQ(inner.arguments, std::vector<double>{10});
                EXPECT_EQ(inner.self, self);
                EXPECT_EQ(inner.depth, 2);
                EXPECT_EQ(inner.locals, nullptr);
            }
            // The caller has its own frame back.
            EXPECT_EQ(after.codeName, "s0");
            EXPECT_EQ(after.arguments, shape.runArguments);
            EXPECT_EQ(after.self, self);
            EXPECT_EQ(after.other, other);
            // The same pointer as before the call: the caller gets back the very struct it had,
            // not a new one with its values lost.
            EXPECT_EQ(after.locals, before.locals);
            EXPECT_NE(after.locals, nullptr);
            EXPECT_EQ(after.ownerToken, before.ownerToken);
            EXPECT_EQ(after.depth, 0);
            // With the run over no frame may remain current, or a later caller would read a state
            // that no longer exists.
            EXPECT_EQ(VM_CurrentState(), nullptr);
        }
    }
}

// A string argument handed to the callee is the callee's to let go when its
// frame is popped: the caller's copy keeps the only other reference.
TEST_P(VMCallsRunTest, AScriptCallByIdReleasesTheArgumentsItsCalleeHeld)
{
    // The callee returns a number and ignores its argument, so the result cannot hold a reference
    // to the string and blur the count.
    Install(1, ".args 1\n.flags 4\n"
               "push.d 1\nconv.d.v\n"
               "ret.v\n");
    MakeReady(1);
    Install(0, "push.v argument.argument0\n"
               "call.i s1 1\n"
               "ret.v\n");
    RValue text = RValue_MakeUndefined();
    RValue_InitString(&text, "held");
    const SharedString* record = text.pString;
    const RValue result = Run(0, {text});
    EXPECT_EQ(Seen(result), 1.0);
    // Exactly 1 shows both directions: a higher count means that a reference was left behind, a
    // lower one that the string was let go too often. The record can still be read here because
    // `text` is dropped only afterwards.
    EXPECT_EQ(record->m_RefCount.load(), 1);
    RValue_DropRef(&text);
}

struct CallFailure
{
    const char* name;
    std::string call; // the caller's call of s1
    // Damages the prepared callee just before the run. It is empty for the row in which the callee
    // itself raises the error.
    std::function<void(CCode* callee)> spoil;
    std::string message; // empty: no error, and the call gives undefined
};

// What the call handler reports, or does in place of a call, it does in both
// loops: a call the plain loop cannot enter itself goes to the handler.
TEST_P(VMCallsRunTest, AScriptCallByIdTheHandlerTurnsDownEndsAlikeInBothLoops)
{
    const std::string callOne = "push.d 3\nconv.d.v\ncall.i s1 1\n";
    // Position 4096 is past the end of the short callee. Position 4 is inside its first
    // instruction, push.d, whose 8-byte number follows a 4-byte instruction word, so no
    // instruction starts there.
    const CallFailure failures[] = {
        {"a script without code", callOne, [](CCode* callee) { callee->byteCode = nullptr; }, ""},
        {"a start outside the code", callOne, [](CCode* callee) { callee->scriptFlagOrStart = 4096; },
         "Malformed byte code in s1 at 4096"},
        {"a start inside an instruction", callOne, [](CCode* callee) { callee->scriptFlagOrStart = 4; },
         "Malformed byte code in s1 at 4"},
        {"an error inside the callee", callOne, nullptr, "failed on purpose"},
    };
    for (const CallFailure& failure : failures)
    {
        SCOPED_TRACE(failure.name);
        Install(1, ".args 1\n.flags 4\n"
                   "push.d 2\n"
                   "conv.d.v\n"
                   "push.v argument.argument0\n"
                   "call.i fails 0\n"
                   "ret.v\n");
        // Checked and prepared while still whole, so the damage done next is first met by the call
        // itself and not by this check.
        MakeReady(1);
        CCode* callee = Script_Get(1)->code;
        // Kept because one row sets the record's pointer to null. Without the copy the buffer
        // would be lost and never freed with its record.
        VMBuffer* buffer = callee->byteCode;
        if (failure.spoil)
            failure.spoil(callee);
        Install(0, failure.call + "ret.v\n");
        std::string message;
        // A starting value that is neither undefined nor a plausible result, so the undefined
        // expected below must have been written by the run.
        RValue result = RValue_MakeReal(-5);
        try
        {
            VM_Execute(Script_Get(0)->code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        }
        catch (const ZkVLSException& exception)
        {
            message = exception.Message();
        }
        Exception_ResetState();
        // Installing s0 left the record of s1 alone, so the pointer is still good. Only the byte
        // code is put back; the altered start position goes away when the next round installs a
        // new record.
        callee->byteCode = buffer;
        if (failure.message.empty())
        {
            EXPECT_EQ(message, "");
            EXPECT_EQ(Seen(result), kSeenUndefined);
        }
        else
        {
            EXPECT_NE(message.find(failure.message), std::string::npos) << message;
        }
        EXPECT_EQ(VM_CurrentState(), nullptr);
    }
}

// ---- "Arguments" objects of script functions ---------------------------------------------

// The most arguments one "call" carries: its count is a signed 16-bit field.
constexpr int32_t kCallMaxArguments = std::numeric_limits<int16_t>::max();

// The services and built-in rows a call of a script function needs beyond
// the fixture's: function objects through the interpreter, the property
// model behind "Arguments" objects, and argument_count. Undone at the end.
class ScriptFunctionRig
{
  public:
    ScriptFunctionRig()
        : m_functions(FunctionObjects_CallServices()), m_globals(GlobalVariables_Services()),
          m_ownRows(BuiltinVariable_Find("argument_count") < 0)
    {
        // The rig has to exist before a test installs its scripts, because the code that reads
        // argument_count finds its row while being assembled.
        Properties_InstallServices();
        UsePropertyModel();
        FunctionObjects_InstallServices();
        Wire_FunctionCallServices();
        Wire_GlobalVariableServices();
        if (m_ownRows)
            BuiltinVariables_Init();
    }
    ~ScriptFunctionRig()
    {
        // The rows are freed only if this rig added them. When argument_count was already
        // registered, its rows belong to someone else and have to outlive the rig.
        if (m_ownRows)
            BuiltinVariable_FreeAll();
        GlobalVariables_SetServices(&m_globals);
        FunctionObjects_CallServices() = m_functions;
    }
    ScriptFunctionRig(const ScriptFunctionRig&) = delete;
    ScriptFunctionRig& operator=(const ScriptFunctionRig&) = delete;

  private:
    FunctionCallServices m_functions;
    GlobalVariableServices m_globals;
    bool m_ownRows;
};

// A function value of script `index`, with a "length" when it is above 0.
RValue ScriptFunction(int32_t index, double length)
{
    auto* function = static_cast<CScriptRef*>(NewFunction());
    function->script = Script_Get(index);
    if (length > 0)
        function->SetMemberReal("length", length, 0);
    return ObjectValue(function);
}

// A callee that hands argument_count to "seen_arguments", which looks at
// the rest.
std::string SeeingCallee(uint32_t flags)
{
    // No .args line is given, so what the callee sees is set by the call and by the function's
    // "length". The flags go in as a decimal number and choose whether an "Arguments" object is
    // wanted and whether there are locals to hold it.
    return ".flags " + std::to_string(flags) +
           "\n"
           "push.b.v builtin.argument_count\n"
           "call.i seen_arguments 1\n"
           "ret.v\n";
}

// Calls argument0 (a function value) with the run's self and `argc`
// arguments 1, 2, ...
std::string ValueCallOf(int32_t argc)
{
    std::string text;
    // Counts down so that 1 is pushed last and becomes the first argument. For argc 3 the stack
    // receives 3, 2, 1, the self value and then the function.
    for (int32_t i = argc; i >= 1; --i)
        text += "push.d " + std::to_string(i) + "\nconv.d.v\n";
    return text +
           "push.v argument.argument1\n"
           "push.v argument.argument0\n"
           "call.v " +
           std::to_string(argc) +
           "\n"
           "ret.v\n";
}

// Calls argument0 (a function value) with the run's self and argument2.
const char* const kValueCallOfOne = "push.v argument.argument2\n"
                                    "push.v argument.argument1\n"
                                    "push.v argument.argument0\n"
                                    "call.v 1\n"
                                    "ret.v\n";

// The arguments 1 .. argc as the callee sees them, padded with undefined up
// to `length`.
std::vector<double> Expected(int32_t argc, double length)
{
    std::vector<double> values;
    for (int32_t i = 1; i <= argc; ++i)
        values.push_back(i);
    // With argc 2 and length 4 this gives 1, 2, -1, -1. A length at or below argc adds nothing,
    // and it never cuts arguments off.
    while (double(values.size()) < length)
        values.push_back(kSeenUndefined);
    return values;
}

std::vector<double> ElementsOf(ZkObjectBase* arguments)
{
    std::vector<double> elements;
    const ZkObjectBase* store = ElementStore_Of(arguments);
    // An object without an element store, or a store without slots, gives an empty list. That
    // equals what Expected gives for a call with no arguments.
    for (int32_t i = 0; store != nullptr && store->slots != nullptr && i < store->slotCount; ++i)
        elements.push_back(Seen(store->slots[i]));
    return elements;
}

struct ArgumentsCase
{
    const char* name;
    uint32_t flags;
    // The number of arguments the call passes. The callee may see more, since `length` pads the
    // list; a length of 0 means the function gets no "length" member at all.
    int32_t argc;
    double length;
};

bool GetsArgumentsObject(const ArgumentsCase& c)
{
    // Both conditions count: the code must ask for the object, and there must be a locals struct
    // to store it in.
    return (c.flags & kCodeFlagReadsArguments) != 0 && (c.flags & kCallCodeFlagNoLocals) == 0;
}

// What the callee of a case saw: the argument variables always read the
// call's arguments; an "Arguments" object holds the same values, its length
// and its callee when the code reads one.
void ExpectSeen(const ArgumentsCase& c, const RValue& function)
{
    const std::vector<double> expected = Expected(c.argc, c.length);
    // ASSERT, because after no call the other fields hold only their defaults, and after two calls
    // they describe just the last one.
    ASSERT_EQ(g_Seen.calls, 1);
    EXPECT_EQ(g_Seen.argumentCount, double(expected.size()));
    EXPECT_EQ(g_Seen.arguments, expected);
    if (!GetsArgumentsObject(c))
    {
        EXPECT_EQ(g_Seen.object, nullptr);
        return;
    }
    ASSERT_NE(g_Seen.object, nullptr) << "the locals hold no Arguments object";
    EXPECT_STREQ(g_Seen.object->className, "Arguments");
    const RValue* length = g_Seen.object->FindMemberByName("length");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(Seen(*length), double(expected.size()));
    EXPECT_EQ(ElementsOf(g_Seen.object), expected);
    const RValue* callee = g_Seen.object->FindMemberByName("callee");
    ASSERT_NE(callee, nullptr);
    // Compared by pointer: the "callee" member must be the very function value that was called,
    // not another function for the same script.
    EXPECT_EQ(callee->ptr, function.ptr);
}

TEST_P(VMCallsRunTest, AValueCallGivesAFunctionThatReadsItsArgumentsTheArgumentsObject)
{
    ScriptFunctionRig rig;
    const ArgumentsCase cases[] = {
        {"no arguments", kCodeFlagReadsArguments, 0, 0},
        {"three arguments", kCodeFlagReadsArguments, 3, 0},
        {"two arguments padded to a length of four", kCodeFlagReadsArguments, 2, 4},
        {"as many arguments as a call carries", kCodeFlagReadsArguments, kCallMaxArguments, 0},
        {"code that reads no Arguments object", 0, 3, 0},
        {"code without locals has nowhere to hold one", kCodeFlagReadsArguments | kCallCodeFlagNoLocals, 3, 0},
    };
    for (const ArgumentsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared in each round. The rows without an "Arguments" object expect null, and a pointer
        // left by the row before would fail them.
        g_Seen = ArgumentsSeen{};
        Install(1, SeeingCallee(c.flags));
        Install(0, ValueCallOf(c.argc));
        const RValue function = ScriptFunction(1, c.length);
        // The function is s0's argument0 and the undefined its argument1, which the code pushes as
        // the self of the value call.
        Run(0, {function, RValue_MakeUndefined()});
        ExpectSeen(c, function);
    }
}

TEST_P(VMCallsRunTest, ACompiledCallHandsTheArgumentsObjectToTheRun)
{
    ScriptFunctionRig rig;
    const ArgumentsCase cases[] = {
        {"no arguments", kCodeFlagReadsArguments, 0, 0},
        {"three arguments", kCodeFlagReadsArguments, 3, 0},
        {"as many arguments as a run lays out", kCodeFlagReadsArguments, kVMRunMaxArguments, 0},
        {"code that reads no Arguments object", 0, 3, 0},
    };
    for (const ArgumentsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Seen = ArgumentsSeen{};
        Install(1, SeeingCallee(c.flags));
        RValue function = ScriptFunction(1, c.length);
        std::vector<RValue> values;
        for (double value : Expected(c.argc, 0))
            values.push_back(RValue_MakeReal(value));
        // The pointers are collected only when `values` is complete, because growing the vector
        // could move its elements and leave earlier pointers dangling.
        std::vector<RValue*> pointers;
        for (RValue& value : values)
            pointers.push_back(&value);
        RValue result = RValue_MakeUndefined();
        // As compiled game code calls a function value.
        Code_CallMethod(nullptr, nullptr, &result, c.argc, &function, pointers.data());
        // There is no s0 and no outer run here, yet the callee has to see the same things as after
        // a call.v, so the same check serves both tests.
        ExpectSeen(c, function);
    }
}

TEST_P(VMCallsRunTest, TheCalleesCodeReadsAnElementThroughItsArgumentsObject)
{
    ScriptFunctionRig rig;
    // arguments[1]: the key, then the "Arguments" object (the first local).
    Install(1, ".flags 1\n"
               "push.i 1\n"
               "conv.i.v\n"
               "push.l.v local.#0\n"
               "push.v [stackkey].#0\n"
               "ret.v\n");
    Install(0, ValueCallOf(3));
    // Keys count from 0, so key 1 of the arguments 1, 2, 3 reads 2.
    const RValue result = Run(0, {ScriptFunction(1, 0), RValue_MakeUndefined()});
    EXPECT_EQ(Seen(result), 2.0);
}

TEST_P(VMCallsRunTest, KeptLocalsHoldTheArgumentsObjectForTheCollectorAndNoLonger)
{
    ScriptFunctionRig rig;
    // The flag for kept locals is what lets the test go on using g_Seen.locals after the run has
    // ended.
    Install(1, SeeingCallee(kCodeFlagReadsArguments | kCallCodeFlagKeepsLocals));
    Install(0, kValueCallOfOne);
    RValue text = RValue_MakeUndefined();
    RValue_InitString(&text, "kept");
    const SharedString* record = text.pString;
    Run(0, {ScriptFunction(1, 0), RValue_MakeUndefined(), text});
    ASSERT_NE(g_Seen.object, nullptr);
    ZkObjectBase* arguments = g_Seen.object;
    ZkObjectBase* store = ElementStore_Of(arguments);
    ASSERT_NE(store, nullptr);
    // Both indexes are read while the objects exist. After the second collection their memory may
    // not be touched, so IsLive is given the pointer together with the index saved here.
    const int32_t argumentsIndex = arguments->slotIndex;
    const int32_t storeIndex = store->slotIndex;

    // The locals outlive the call, as a closure over them would keep them.
    for (int32_t g = 0; g < kGCGenerationCount; ++g)
        GCGeneration_AddRoot(GC_Generation(g), g_Seen.locals);
    // Collects up to the oldest generation. The locals are the only thing rooted here, so the
    // object and its element store must be reached through them.
    Collect(kGCGenerationCount - 1);
    EXPECT_TRUE(IsLive(arguments, argumentsIndex));
    EXPECT_TRUE(IsLive(store, storeIndex));
    EXPECT_STREQ(RValue_StringText(&store->slots[0]), "kept");
    // The run's own references are gone, but the element store still holds the string that was
    // passed as argument0 of the callee.
    EXPECT_EQ(record->m_RefCount.load(), 2) << "the test's value and the element";

    for (int32_t g = 0; g < kGCGenerationCount; ++g)
        GCGeneration_RemoveRoot(GC_Generation(g), g_Seen.locals);
    // With the roots removed nothing leads to the locals any more, so the object and its store go,
    // and freeing the store releases its string. The count falls from 2 to 1.
    Collect(kGCGenerationCount - 1);
    EXPECT_FALSE(IsLive(arguments, argumentsIndex));
    EXPECT_FALSE(IsLive(store, storeIndex));
    EXPECT_EQ(record->m_RefCount.load(), 1);
    RValue_DropRef(&text);
}

TEST_P(VMCallsRunTest, AnExceptionThroughTheCallLeavesTheArgumentsObjectToTheCollector)
{
    ScriptFunctionRig rig;
    // The arguments are looked at first and the error raised after that, so g_Seen holds the
    // object of a call that never returned.
    Install(1, ".flags 1\n"
               "push.b.v builtin.argument_count\n"
               "call.i seen_arguments 1\n"
               "popz.v\n"
               "call.i fails 0\n"
               "ret.v\n");
    // No finally block, and the catch after the call.
    const std::string tryHook = "push.i -1\n"
                                "conv.i.v\n"
                                "push.i @catch\n"
                                "conv.i.v\n"
                                "call.i @@try_hook@@ 2\n"
                                "popz.v\n";
    // The value call's code ends with its own ret.v, so control gets here only through the error.
    // The label lets the assembler work out the position, unlike the tests above that count bytes
    // by hand.
    const std::string catchPart = "@catch:\n"
                                  "call.i @@try_unhook@@ 0\n"
                                  "popz.v\n"
                                  "ret.v\n";
    struct Case
    {
        const char* name;
        std::string code;
        bool caught;
    } cases[] = {
        {"caught by the caller", tryHook + kValueCallOfOne + catchPart, true},
        {"leaving the run", kValueCallOfOne, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Seen = ArgumentsSeen{};
        Install(0, c.code);
        RValue text = RValue_MakeUndefined();
        RValue_InitString(&text, "thrown past");
        const SharedString* record = text.pString;
        // Taken before the call so that it can be compared afterwards: whatever the call rooted
        // while it ran has to be unrooted on the way out by an exception too.
        const int32_t roots = GCRoot_Count();
        std::vector<RValue> args = {ScriptFunction(1, 0), RValue_MakeUndefined(), text};
        RValue result = RValue_MakeUndefined();
        bool left = false;
        try
        {
            VM_Execute(Script_Get(0)->code, nullptr, nullptr, &result, nullptr, int32_t(args.size()), args.data());
        }
        catch (const ZkVLSException&)
        {
            left = true;
        }
        Exception_ResetState();
        // When the caller catches the error, VM_Execute returns normally; otherwise the error has
        // to reach the test. Without this check, a catch that never took effect would go
        // unnoticed.
        EXPECT_EQ(left, !c.caught);
        EXPECT_EQ(GCRoot_Count(), roots);
        ASSERT_NE(g_Seen.object, nullptr);
        ZkObjectBase* arguments = g_Seen.object;
        // Read before the collection, because the object is expected to be gone after it.
        const int32_t argumentsIndex = arguments->slotIndex;
        Collect(kGCGenerationCount - 1);
        EXPECT_FALSE(IsLive(arguments, argumentsIndex));
        EXPECT_EQ(record->m_RefCount.load(), 1) << "the element's copy was released";
        RValue_DropRef(&text);
    }
}

// Makes two runs of each test, with names ending in Plain and Debug, so a failure shows at once
// which loop it belongs to.
INSTANTIATE_TEST_SUITE_P(Loops, VMCallsRunTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Debug" : "Plain"; });

} // namespace
