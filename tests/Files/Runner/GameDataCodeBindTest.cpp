// The binding of a compiled game's names around the chunk walk, with a link
// record of the test's own: global variables and the global object before
// the walk, user variables, built-in variables and function ids after it.
#include "tests/Files/Runner/GameDataCodeTestSupport.h"

#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Run/Wiring.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using namespace codechunks;

constexpr const char* kBindFunction = "codechunks_bind_function";
constexpr int32_t kHpUserId = kUserVariableIdBase + 5;
constexpr int32_t kLinkGlobals = 2;
constexpr int32_t kLinkUsers = 8;

bool ReadNothing(CInstance*, int32_t, RValue*)
{
    return false;
}

void NothingBuiltin(RValue&, CInstance*, CInstance*, int, RValue*) {}

void NothingEvent(CInstance*, CInstance*) {}

int32_t BuiltinVariableIndex(const char* name)
{
    if (BuiltinVariable_Find(name) < 0)
        BuiltinVariable_Add(name, &ReadNothing, nullptr);
    return BuiltinVariable_Find(name);
}

// Registered for the test, after a filler so that the id is above 0.
int32_t BindFunctionId()
{
    int32_t id = kFunctionIdNone;
    if (!Function_FindByName(kBindFunction, &id))
    {
        Builtin_Register("codechunks_bind_filler", &NothingBuiltin, 0, 0);
        id = Builtin_Register(kBindFunction, &NothingBuiltin, 0, 0);
    }
    return id;
}

// The link record: two globals, a built-in variable, a new user variable and
// one with a pre-assigned id; a known and an unknown function; three code
// rows, two with id references pre-set to 100000 + row.
NameRef g_Score;
NameRef g_Lives;
NameRef g_X;
NameRef g_Speed;
NameRef g_Hp;
NameRef* g_VariableRefs[] = {&g_Score, &g_Lives, &g_X, &g_Speed, &g_Hp, nullptr};
constexpr int32_t kVariableRefCount = 5;

NameRef g_FnKnown;
NameRef g_FnUnknown;
NameRef* g_FunctionRefs[] = {&g_FnKnown, &g_FnUnknown, nullptr};

NameRef g_RowCreate;
NameRef g_RowScript;
CompiledCodeEntry g_CodeTable[] = {
    {"vls_Object_obj_bind_Create_0", CompiledFunction_FromEvent(&NothingEvent), &g_RowCreate},
    {kBindFunction, CompiledFunction_FromEvent(&NothingEvent), &g_RowScript},
    {"vls_Object_obj_bind_Draw_0", CompiledFunction_FromEvent(&NothingEvent), nullptr},
};

// Whether the object is still in the object-slot table (no access to it).
bool Registered(const void* object)
{
    for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i)
    {
        if (ObjectSlotTable_Get(i) == object)
            return true;
    }
    return false;
}

void ResetReferences()
{
    g_Score = {"bind_score", -1};
    g_Lives = {"bind_lives", -1};
    g_X = {"x", -1};
    g_Speed = {"bind_speed", -1};
    g_Hp = {"bind_hp", kHpUserId};
    g_FnKnown = {kBindFunction, 0};
    g_FnUnknown = {"codechunks_bind_no_such_function", 0};
    g_RowCreate = {g_CodeTable[0].name, kUserVariableIdBase + 0};
    g_RowScript = {g_CodeTable[1].name, kUserVariableIdBase + 1};
}

class BindingTest : public CodeChunkTest
{
  protected:
    void SetUp() override
    {
        Wire_VariableNameServices();
        Variable_InitTables(0, 0);
        ResetReferences();
        m_link = {nullptr, 0, kLinkGlobals, kLinkUsers, 3, g_VariableRefs, g_FunctionRefs, g_CodeTable, nullptr};
        CompiledCode_Install(&m_link);
    }

    void TearDown() override
    {
        GC_ReleaseGlobalRoots();
        GC_ThreadStop();
        CompiledCode_Install(nullptr);
        Variable_FreeTables();
        CodeChunkTest::TearDown();
    }

    // Records VARI's counts the way the first pass does.
    void LoadVariableCounts(uint32_t globals, uint32_t instances)
    {
        const uint32_t start = m_image.Words({globals, instances, 0, 0, 0, 0, 0, 0});
        const GameDataChunk chunk = ImageBuilder::Chunk("VARI", start, m_image.Here());
        Load(m_image);
        ASSERT_TRUE(VARI_LoadLayout(chunk, true));
    }

    CompiledCodeLink m_link = {};
    ImageBuilder m_image;
};

TEST_F(BindingTest, BeforeTheWalkGlobalsAreRegisteredAndTheGlobalObjectMade)
{
    ASSERT_TRUE(CompiledCode_BindBeforeWalk());
    EXPECT_EQ(Variable_GlobalCount(), kLinkGlobals);
    EXPECT_EQ(Variable_FindGlobal("bind_score"), 0);
    EXPECT_EQ(Variable_FindGlobal("bind_lives"), 1);
    // Entered before the name joins the global list: the id is a user id.
    EXPECT_EQ(g_Score.id, Variable_FindUserId("bind_score"));
    EXPECT_GE(g_Lives.id, kUserVariableIdBase);
    EXPECT_EQ(Variable_FindGlobal("x"), -1) << "only the first global-count references are globals";
    EXPECT_EQ(g_X.id, -1) << "the rest wait for the end of the walk";

    ZkObjectBase* global = g_pGlobalObject;
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->slotCount, std::max(kLinkGlobals, kLinkUsers));
    EXPECT_EQ(global->prototype, nullptr);
    EXPECT_EQ(global->kind, kObjectKindStruct);
    EXPECT_EQ(g_pScopeChainHead, global);
    EXPECT_EQ(global->generation, kGCOldestGeneration);
    ASSERT_NE(g_pRootContainer, nullptr);
    if (GC_IsEnabled())
    {
        EXPECT_TRUE(GCGeneration_FindRoot(GC_Generation(kGCOldestGeneration), global));
        EXPECT_TRUE(GC_ThreadIsRunning());
    }

    GC_ReleaseGlobalRoots();
    EXPECT_EQ(g_pScopeChainHead, nullptr) << "the scope chain does not outlive the global object";
}

// The container's name has a user id, which the dense slots of the global
// object cannot hold as a member; the container must live on all the same.
TEST_F(BindingTest, TheRootContainerAndItsRootsSurviveFullCollections)
{
    ASSERT_TRUE(CompiledCode_BindBeforeWalk());
    GCObjectContainer* container = g_pRootContainer;
    ASSERT_NE(container, nullptr);
    ZkObjectBase* kept = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
    GC_AddRoot(kept);
    ZkObjectBase* global = g_pGlobalObject;
    GC_CollectAndDispose();
    GC_CollectAndDispose();
    // Survivors may move to other slots; a freed object leaves the table.
    EXPECT_TRUE(Registered(container));
    EXPECT_TRUE(Registered(kept));
    EXPECT_TRUE(Registered(global));
    GC_RemoveRoot(kept);

    GC_ReleaseGlobalRoots();
    for (int32_t g = 0; g < kGCGenerationCount; ++g)
        EXPECT_FALSE(GCGeneration_FindRoot(GC_Generation(g), container)) << "released with the global object";
}

struct CountCase
{
    const char* what;
    bool withLink;
    int32_t linkGlobals;
    int32_t linkUsers;
    bool withVari;
    uint32_t variGlobals;
    uint32_t variInstances;
    int32_t expectedGlobals; // registered globals (bounded by the references)
    int32_t expectedSlots;
};

class BindingCountTest : public BindingTest, public ::testing::WithParamInterface<CountCase>
{
};

TEST_P(BindingCountTest, TheLinkCountsWinAndVariablesChunkCountsFillIn)
{
    const CountCase& c = GetParam();
    if (c.withVari)
        LoadVariableCounts(c.variGlobals, c.variInstances);
    m_link.globalVariableCount = c.linkGlobals;
    m_link.userVariableCount = c.linkUsers;
    if (!c.withLink)
        CompiledCode_Install(nullptr);
    ASSERT_TRUE(CompiledCode_BindBeforeWalk()) << c.what;
    EXPECT_EQ(Variable_GlobalCount(), c.expectedGlobals) << c.what;
    ASSERT_NE(g_pGlobalObject, nullptr);
    EXPECT_EQ(g_pGlobalObject->slotCount, c.expectedSlots) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BindingCountTest,
    ::testing::Values(CountCase{"link counts", true, 2, 8, true, 4, 3, 2, 8},
                      CountCase{"VARI fills in counts of 0", true, 0, 0, true, 4, 3, 4, 4},
                      CountCase{"VARI fills in negative counts", true, -1, 6, true, 1, 9, 1, 6},
                      CountCase{"an instance count of 0 in VARI is 2", true, 0, 0, true, 0, 0, 0, 2},
                      CountCase{"global count beyond the references", true, 0, 0, true, 9, 3, kVariableRefCount, 9},
                      CountCase{"no counts anywhere", true, 0, 0, false, 0, 0, 0, 0},
                      CountCase{"no link: VARI's counts size the global object", false, 0, 0, true, 3, 7, 0, 7}));

TEST_F(BindingTest, AfterTheWalkUserBuiltinAndFunctionNamesAreResolved)
{
    const int32_t xIndex = BuiltinVariableIndex("x");
    const int32_t functionId = BindFunctionId();
    ASSERT_GE(functionId, 1);
    ASSERT_TRUE(CompiledCode_BindBeforeWalk());
    ASSERT_TRUE(CompiledCode_BindAfterWalk());

    EXPECT_EQ(g_X.id, xIndex) << "a built-in variable gets its index";
    EXPECT_GE(g_Speed.id, kUserVariableIdBase) << "a new name gets a user id";
    EXPECT_EQ(g_Hp.id, kHpUserId) << "a pre-assigned user id stays";
    EXPECT_STREQ(Variable_GetLoadedName(kHpUserId), "bind_hp");
    EXPECT_EQ(Variable_FindUserId("bind_hp"), kHpUserId);

    EXPECT_EQ(g_FnKnown.id, functionId);
    EXPECT_EQ(g_FnUnknown.id, kFunctionIdNone);
    EXPECT_EQ(g_RowCreate.id, kUserVariableIdBase + 0) << "a row whose name is no function keeps its id";
    EXPECT_EQ(g_RowScript.id, functionId) << "a row whose name is a function takes that id";
}

// A byte-code game's program has a link record without a code table: the
// variables VARI entered keep their ids, VARI's counts size the global
// object, and the record's references are left alone.
TEST_F(BindingTest, ALinkWithoutACodeTableLeavesTheVariablesChunksNames)
{
    const uint32_t name = m_image.Text("bind_bytecode_var");
    m_image.Align();
    const uint32_t start = m_image.Words({3, 5, 0, name, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const GameDataChunk chunk = ImageBuilder::Chunk("VARI", start, m_image.Here());
    Load(m_image);
    ASSERT_TRUE(VARI_LoadLayout(chunk, true));
    const int32_t id = Variable_FindUserId("bind_bytecode_var");
    ASSERT_GE(id, kUserVariableIdBase);
    m_link.codeTable = nullptr;
    m_link.codeCount = 0;
    ASSERT_TRUE(CompiledCode_BindBeforeWalk());
    EXPECT_EQ(Variable_FindUserId("bind_bytecode_var"), id) << "the tables were not sized again";
    ASSERT_NE(g_pGlobalObject, nullptr);
    EXPECT_EQ(g_pGlobalObject->slotCount, 5);
    ASSERT_TRUE(CompiledCode_BindAfterWalk());
    EXPECT_EQ(g_X.id, -1);
    EXPECT_EQ(g_FnKnown.id, 0);
}

TEST_F(BindingTest, WithoutALinkRecordTheAfterStepChangesNothing)
{
    CompiledCode_Install(nullptr);
    ASSERT_TRUE(CompiledCode_BindAfterWalk());
    EXPECT_EQ(g_X.id, -1);
    EXPECT_EQ(g_FnKnown.id, 0);
    EXPECT_EQ(g_RowScript.id, kUserVariableIdBase + 1);
    EXPECT_EQ(Variable_LoadedCount(), 0);
}

} // namespace
