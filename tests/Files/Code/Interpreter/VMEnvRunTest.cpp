// Branches, with-blocks and dup inside whole runs of VM_Execute: the checked
// unit, the real position map, stack growth and the end of a run.
#include "Files/Code/CodeRecord.h"
#include "tests/Files/Code/Interpreter/VMEnvFixture.h"

#include <gtest/gtest.h>

namespace
{

using vmtest::BranchWord;
using vmtest::ErrorOf;
using vmtest::Word;

// The 0xFF family carries type 15 in its first type field: no operand.
const uint32_t kIsStaticOk = Word(kVMOpSpecial, kVMTypeImmediate, 0, kVMSpecialIsStaticOk);
const uint32_t kExit = Word(kVMOpExit, kVMTypeInt);

class VMEnvRunTest : public vmtest::VMEnvTest
{
  protected:
    void SetUp() override
    {
        VMEnvTest::SetUp();
        m_savedServices = VM_Services();
        VM_Services() = VMServices{};
        m_self = NewInstance(200001, 90, false);
    }
    void TearDown() override
    {
        VM_SetDebugLoopForced(false);
        DropCode();
        VM_Services() = m_savedServices;
        VMEnvTest::TearDown();
    }

    // The unit's record and its byte-code buffer, which the record leaves to
    // the code services' delete (not installed here).
    void DropCode()
    {
        if (m_code != nullptr)
            delete m_code->byteCode;
        m_code.reset();
    }

    // Runs `words` as a unit with self m_self.
    void Run(const std::vector<uint32_t>& words)
    {
        DropCode();
        m_code = std::make_unique<CCode>(0);
        m_code->name = "gml_Script_env";
        auto* bytes = new uint8_t[words.size() * 4];
        std::memcpy(bytes, words.data(), words.size() * 4);
        m_code->byteCode = new VMBuffer(int32_t(words.size() * 4), 0, 0, bytes);
        m_code->scriptFlagOrStart = 0;
        VM_Execute(m_code.get(), m_self, m_self, nullptr, nullptr, 0, nullptr);
    }

    // A with-block over object 0 (the isstaticok flag of a fresh unit is 0)
    // whose body is `body`.
    static std::vector<uint32_t> WithBlock(const std::vector<uint32_t>& body)
    {
        const int32_t bodyWords = int32_t(body.size());
        std::vector<uint32_t> words = {kIsStaticOk, BranchWord(kVMOpPushEnv, bodyWords + 2)};
        words.insert(words.end(), body.begin(), body.end());
        words.push_back(BranchWord(kVMOpPopEnv, -bodyWords));
        words.push_back(kExit);
        return words;
    }

    std::unique_ptr<CCode> m_code;
    CInstance* m_self = nullptr;
    VMServices m_savedServices = {};
};

// Both loops: the plain one through the prepared handlers, the debug one
// through the fixed table.
TEST_F(VMEnvRunTest, WithBlocksRunToTheirEnd)
{
    int32_t nextId = 100000;
    for (bool debugLoop : {false, true})
    {
        VM_SetDebugLoopForced(debugLoop);
        for (int32_t count : {0, 2, 5})
        {
            SCOPED_TRACE(testing::Message() << count << (debugLoop ? " debug loop" : " plain loop"));
            m_world.objectLists[0].clear();
            for (int32_t i = 0; i < count; ++i)
                NewInstance(nextId++, 0);
            const uint32_t dup = Word(kVMOpDup, kVMTypeBool);
            const uint32_t drop = Word(kVMOpPopz, kVMTypeBool);
            EXPECT_EQ(ErrorOf([&] { Run(WithBlock({kIsStaticOk, dup, drop, drop})); }), "<none>");
            EXPECT_EQ(VM_WithListCount(), 0);
        }
    }
}

// An error inside a block over five instances ends the run; the run's end
// frees the block's list.
TEST_F(VMEnvRunTest, AnErrorInsideABlockFreesItsList)
{
    for (int32_t i = 0; i < 5; ++i)
        NewInstance(100100 + i, 0);
    const std::string message = ErrorOf([&] { Run(WithBlock({Word(kVMOpDup, kVMTypeVariable, 0, 0x7FFF)})); });
    EXPECT_NE(message.find("Stack underflow"), std::string::npos) << message;
    EXPECT_EQ(VM_WithListCount(), 0);
}

// dup must make room before it writes: a runaway dup grows the stack until
// the limit and stops there, never writing below the block.
TEST_F(VMEnvRunTest, RunawayDupIsAStackOverflow)
{
    const struct
    {
        const char* name;
        std::vector<uint32_t> words;
    } cases[] = {
        {"one slot a pass", {kIsStaticOk, Word(kVMOpDup, kVMTypeInt), BranchWord(kVMOpB, -1), kExit}},
        {"many slots a pass",
         {kIsStaticOk, Word(kVMOpDup, kVMTypeInt), Word(kVMOpDup, kVMTypeInt, 0, 1), Word(kVMOpDup, kVMTypeInt, 0, 3),
          Word(kVMOpDup, kVMTypeInt, 0, 7), Word(kVMOpDup, kVMTypeInt, 0, 15), Word(kVMOpDup, kVMTypeInt, 0, 31),
          Word(kVMOpDup, kVMTypeInt, 0, 63), BranchWord(kVMOpB, -1), kExit}},
    };
    for (const auto& c : cases)
    {
        const std::string message = ErrorOf([&] { Run(c.words); });
        EXPECT_NE(message.find("Stack overflow"), std::string::npos) << c.name << ": " << message;
    }
}

// Each pass of a block over five instances stores into self the tag of the
// instance before it, passed on through a global: the passes see their own
// instance as self, from the last collected back to the first.
TEST_F(VMEnvRunTest, EachPassRunsWithItsInstanceAsSelf)
{
    constexpr int32_t kTag = kUserVariableIdBase;
    constexpr int32_t kPrevious = kUserVariableIdBase + 1;
    constexpr int32_t kLast = kUserVariableIdBase + 2;
    constexpr int32_t kGlobalScope = -5;
    constexpr int32_t kSelfScope = -1;
    Variable_FreeTables();
    Variable_InitTables(0, 3);
    ZkObjectBase* global = ZkObjectBase_Alloc(4, kRValueUnset, kObjectKindStruct, false);
    GC_AddRoot(global);
    g_pGlobalObject = global;
    RValue none = RValue_MakeReal(-1);
    Variable_SetGlobal(kLast, kArrayWholeValueIndex, &none);
    std::vector<CInstance*> made;
    for (int32_t i = 0; i < 5; ++i)
    {
        made.push_back(NewInstance(100200 + i, 0));
        RValue tag = RValue_MakeReal(i);
        Variable_SetValue(made.back(), kTag, kArrayWholeValueIndex, &tag);
    }
    auto push = [](int32_t scope, int32_t id) {
        return std::vector<uint32_t>{Word(kVMOpPush, kVMTypeVariable, 0, scope), vmtest::VarRef(id)};
    };
    auto pop = [](int32_t scope, int32_t id) {
        return std::vector<uint32_t>{Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, scope), vmtest::VarRef(id)};
    };
    std::vector<uint32_t> body;
    for (const auto& part :
         {push(kGlobalScope, kLast), pop(kSelfScope, kPrevious), push(kSelfScope, kTag), pop(kGlobalScope, kLast)})
        body.insert(body.end(), part.begin(), part.end());

    EXPECT_EQ(ErrorOf([&] { Run(WithBlock(body)); }), "<none>");
    const double previous[] = {1, 2, 3, 4, -1};
    for (int32_t i = 0; i < 5; ++i)
    {
        RValue value = RValue_MakeUndefined();
        ASSERT_TRUE(Variable_GetValue(made[size_t(i)], kPrevious, kArrayWholeValueIndex, &value, false, false)) << i;
        EXPECT_EQ(value.val, previous[i]) << i;
    }
    RValue last = RValue_MakeUndefined();
    Variable_GetGlobalOrFunction(kLast, kArrayWholeValueIndex, &last, false, false);
    EXPECT_EQ(last.val, 0);
    g_pGlobalObject = nullptr;
    GC_RemoveRoot(global);
    Variable_FreeTables();
}

} // namespace
