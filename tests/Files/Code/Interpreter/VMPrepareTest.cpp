// Preparation of byte-code buffers: handler arrays, position maps, the fast
// handlers chosen for frequent shapes and the shared prepared-code map.
#include "VMTestSupport.h"

#include "Files/Code/VM.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

using namespace vmtest;

namespace
{

// Fixture for the prepare tests. The prepared-code map is state shared by the whole process and
// its slots name buffers, so it is emptied before and after each test. Otherwise the slot counts
// would depend on which tests ran earlier. BufferOf makes buffers that own their bytes and can
// simply be destroyed, while those from BufferOver must end in Release.
class VMPrepareTest : public ::testing::Test
{
  protected:
    void SetUp() override { VM_PreparedCodeMap_Free(); }
    void TearDown() override { VM_PreparedCodeMap_Free(); }

    // A buffer over a copy of the words.
    static std::unique_ptr<VMBuffer> BufferOf(const std::vector<uint32_t>& words)
    {
        const int32_t length = int32_t(words.size() * 4);
        // An empty program still gets a one-byte block while its length stays 0, so the buffer has
        // an address of its own.
        auto* bytes = new uint8_t[words.empty() ? 1 : words.size() * 4];
        if (!words.empty())
            std::memcpy(bytes, words.data(), words.size() * 4);
        return std::make_unique<VMBuffer>(length, 0, 0, bytes);
    }
    // A buffer over bytes someone else owns.
    static std::unique_ptr<VMBuffer> BufferOver(uint8_t* bytes, int32_t length)
    {
        // The borrowed bytes are attached after construction, and `code` must be cleared again
        // before the buffer is destroyed.
        auto buffer = std::make_unique<VMBuffer>(length, 0, 0, nullptr);
        buffer->code = bytes;
        return buffer;
    }
    // Destroys a buffer over borrowed bytes (its arrays go as usual).
    static void Release(std::unique_ptr<VMBuffer>& borrowed)
    {
        // The order matters. The arrays and the map slot go while `code` still names the block,
        // because the block's address is the map's key. Then `code` is cleared so that the
        // destructor does not free bytes owned elsewhere.
        borrowed->FreePrepared();
        borrowed->code = nullptr;
        borrowed.reset();
    }
};

constexpr uint32_t kOperand = kVMOperandBit;

// Four words hold two instructions. The push at word 0 is instruction 0, its two operand words map
// to -1 and the popz at word 3 is instruction 1. The fifth entry covers the position just past the
// end and holds 0. The handler array is ended by a null after the two handlers.
TEST_F(VMPrepareTest, PushOfARealThenPopzGivesThePositionMapAndHandlers)
{
    uint64_t bits;
    const double value = 2.5;
    std::memcpy(&bits, &value, sizeof(bits));
    // Word does not set the operand bit, so it is added here; without it the two halves of 2.5
    // would be taken for instructions. The low half comes first.
    auto buffer = BufferOf({Word(kVMOpPush, kVMTypeDouble) | kOperand, uint32_t(bits), uint32_t(bits >> 32),
                            Word(kVMOpPopz, kVMTypeVariable)});
    buffer->Prepare();
    ASSERT_NE(buffer->positions, nullptr);
    EXPECT_EQ(std::vector<int32_t>(buffer->positions, buffer->positions + 5), (std::vector<int32_t>{0, -1, -1, 1, 0}));
    EXPECT_EQ(buffer->handlers[0], VM_HandlerTable[kVMOpPush & kVMHandlerMask]);
    EXPECT_EQ(buffer->handlers[1], VM_HandlerTable[kVMOpPopz & kVMHandlerMask]);
    EXPECT_EQ(buffer->handlers[2], nullptr);
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 1);
}

// Each row is one instruction and the handler expected for it. The rows sit on both sides of each
// limit: 99999 is the last id treated as a built-in, 100000 and 499998 get the script handler, and
// 499999 and 500000 fall back to the general call. The fallback rows matter most, since a fast
// handler chosen for the wrong shape would run without the checks it leaves out.
TEST_F(VMPrepareTest, FastHandlersAreChosenOnlyForTheirShapes)
{
    const VMOpHandler conv = VM_HandlerTable[kVMOpConv & kVMHandlerMask];
    const VMOpHandler pop = VM_HandlerTable[kVMOpPop & kVMHandlerMask];
    const VMOpHandler call = VM_HandlerTable[kVMOpCall & kVMHandlerMask];
    struct Case
    {
        const char* what;
        std::vector<uint32_t> words;
        VMOpHandler expected;
    };
    const std::vector<Case> cases = {
        {"conv.i.v mode 0", {ModeWord(kVMOpConv, kVMTypeInt, kVMTypeVariable, 0)}, VM_OpWidenIntToReal},
        {"conv.i.v mode 1", {ModeWord(kVMOpConv, kVMTypeInt, kVMTypeVariable, 1)}, conv},
        {"conv.v.i", {ModeWord(kVMOpConv, kVMTypeVariable, kVMTypeInt, 0)}, conv},
        {"pop.v.v local", {Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, -7), VarRef(3)}, VM_OpPopToLocal},
        {"pop.v.v self", {Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, -1), VarRef(3)}, pop},
        {"pop.v.i local", {Word(kVMOpPop, kVMTypeVariable, kVMTypeInt, -7), VarRef(3)}, pop},
        {"popv without operand", {Word(kVMOpPopv, kVMTypeVariable, kVMTypeVariable, -7)}, pop},
        {"call built-in 0", {Word(kVMOpCall, kVMTypeInt, 0, 0), 0}, VM_OpCallBuiltinFast},
        {"call built-in 99999", {Word(kVMOpCall, kVMTypeInt, 0, 1), 99999}, VM_OpCallBuiltinFast},
        {"call script 100000", {Word(kVMOpCall, kVMTypeInt, 0, 0), 100000}, VM_OpCallScriptFast},
        {"call script 499998", {Word(kVMOpCall, kVMTypeInt, 0, 0), 499998}, VM_OpCallScriptFast},
        {"call script by argument", {Word(kVMOpCall, kVMTypeInt, 0, 1), 499999}, call},
        {"call extension", {Word(kVMOpCall, kVMTypeInt, 0, 0), 500000}, call},
        {"call.v", {Word(kVMOpCallv, kVMTypeVariable, 0, 0)}, call},
    };
    for (const Case& c : cases)
    {
        // The words are copied because the operand bit is added here. A row of one word keeps the
        // bit clear, which is how the "popv without operand" row gets its shape.
        std::vector<uint32_t> words = c.words;
        if (words.size() > 1)
            words[0] |= kOperand;
        auto buffer = BufferOf(words);
        buffer->Prepare();
        EXPECT_EQ(buffer->handlers[0], c.expected) << c.what;
    }
}

// The map lets a second buffer over the same address use the arrays of the first. Only the buffer
// that built them may free them and give up the slot, so releasing the sharer has to leave both in
// place.
TEST_F(VMPrepareTest, SecondBufferOverABlockSharesItsArraysAndFreesNothing)
{
    auto owner = BufferOf({Word(kVMOpPopz, kVMTypeVariable), Word(kVMOpRet, kVMTypeVariable)});
    owner->Prepare();
    VMOpHandler* handlers = owner->handlers;
    int32_t* positions = owner->positions;

    auto sharer = BufferOver(owner->code, owner->length);
    sharer->Prepare();
    EXPECT_EQ(sharer->handlers, handlers);
    EXPECT_EQ(sharer->positions, positions);
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 1) << "sharing adds no slot";

    Release(sharer);
    // The owner's arrays are still whole (a free would show under the sanitizer).
    EXPECT_EQ(owner->positions[1], 1);
    EXPECT_EQ(owner->handlers[1], VM_HandlerTable[kVMOpRet & kVMHandlerMask]);
    // A plain reset is right here, unlike for the sharer: this buffer came from BufferOf and owns
    // its bytes.
    owner.reset();
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 0) << "the owner's slot leaves with its arrays";
}

// A repeated Prepare must be harmless. Building new arrays would leak the old ones and break
// buffers that share them.
TEST_F(VMPrepareTest, PreparingTwiceKeepsTheArrays)
{
    auto buffer = BufferOf({Word(kVMOpPopz, kVMTypeVariable)});
    buffer->Prepare();
    VMOpHandler* handlers = buffer->handlers;
    buffer->Prepare();
    EXPECT_EQ(buffer->handlers, handlers);
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 1);
}

// With no words the position map still has its one entry past the end, and the handler array is
// just its closing null, so execution starting at instruction 0 stops at once.
TEST_F(VMPrepareTest, EmptyBufferGetsOneEntryArrays)
{
    auto buffer = BufferOf({});
    buffer->Prepare();
    ASSERT_NE(buffer->handlers, nullptr);
    EXPECT_EQ(buffer->handlers[0], nullptr);
    EXPECT_EQ(buffer->positions[0], 0);
}

// The call word promises an operand that the length of 8 bytes does not contain. It still counts
// as instruction 1, but choosing a fast call handler depends on the id, so the general handler
// stays.
TEST_F(VMPrepareTest, TruncatedLastOperandIsCutOffWithoutReadingPastTheEnd)
{
    // A call whose id word is missing: counted, but no fast handler reads it.
    auto buffer = BufferOf({Word(kVMOpPopz, kVMTypeVariable), Word(kVMOpCall, kVMTypeInt, 0, 0) | kOperand});
    buffer->Prepare();
    EXPECT_EQ(buffer->handlers[1], VM_HandlerTable[kVMOpCall & kVMHandlerMask]);
    EXPECT_EQ(buffer->handlers[2], nullptr);
}

// An empty map already reports 8 slots. Five keys fit, and the sixth, at offset 20, doubles the
// capacity to 16 while all six entries are kept.
TEST_F(VMPrepareTest, SixthInsertGrowsTheMapToSixteenSlots)
{
    std::vector<uint8_t> blocks(64);
    // One buffer serves as the value of every slot, as only the keys matter in this test.
    VMBuffer value;
    EXPECT_EQ(VM_PreparedCodeMap_Capacity(), 8);
    for (int i = 0; i < 5; ++i)
        VM_PreparedCodeMap_Insert(&blocks[size_t(i) * 4], &value);
    EXPECT_EQ(VM_PreparedCodeMap_Capacity(), 8);
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 5);
    VM_PreparedCodeMap_Insert(&blocks[20], &value);
    EXPECT_EQ(VM_PreparedCodeMap_Capacity(), 16);
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 6);
    // A key inserted again replaces its slot.
    VM_PreparedCodeMap_Insert(&blocks[0], &value);
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 6);
    // The map has to be emptied while `value` still exists. It is a local of this test, so by the
    // time TearDown runs the slots would point at a destroyed buffer.
    VM_PreparedCodeMap_Free(); // the slots name `value`
}

// The blocks are overlapping tails of one word array. Block i starts at word i and has 40 - i
// words, so block 0 is 160 bytes long and block 39 is 4. Only the start address tells them apart,
// and each needs a slot of its own.
TEST_F(VMPrepareTest, ManyBlocksEachFindTheirOwnArrays)
{
    // Neighbouring keys collide on their ideal slots; every one must still
    // be found (and freed by its own buffer).
    std::vector<uint32_t> words(40, Word(kVMOpPopz, kVMTypeVariable));
    std::vector<std::unique_ptr<VMBuffer>> owners;
    for (int i = 0; i < 40; ++i)
    {
        auto owner = std::make_unique<VMBuffer>(4 * (40 - i), 0, 0, nullptr);
        owner->code = reinterpret_cast<uint8_t*>(&words[size_t(i)]);
        owner->Prepare();
        owners.push_back(std::move(owner));
    }
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 40);
    // Each sharer must get exactly the arrays of the owner at its address; a lookup that stopped
    // at a neighbour's slot would return another pointer.
    for (int i = 0; i < 40; i += 3)
    {
        auto sharer = BufferOver(owners[size_t(i)]->code, owners[size_t(i)]->length);
        sharer->Prepare();
        EXPECT_EQ(sharer->handlers, owners[size_t(i)]->handlers) << i;
        Release(sharer);
    }
    // Slots are removed one by one from a crowded map. A removal that cut off the search path to
    // another key would leave that key behind, and the final count would not be 0.
    for (auto& owner : owners)
        Release(owner);
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 0);
}

// Freeing the map also takes the arrays away from the buffers that own them, so the owner's
// pointer is null and not dangling. The later buffer then becomes an owner itself, and its release
// brings the count back to 0.
TEST_F(VMPrepareTest, UnloadEmptiesTheMapAndANewBufferIsPreparedAfresh)
{
    auto owner = BufferOf({Word(kVMOpPopz, kVMTypeVariable)});
    owner->Prepare();
    VM_PreparedCodeMap_Free();
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 0);
    EXPECT_EQ(owner->handlers, nullptr) << "the owner gave its arrays up";

    // A buffer made later over the same address builds its own arrays.
    auto later = BufferOver(owner->code, owner->length);
    later->Prepare();
    ASSERT_NE(later->handlers, nullptr);
    EXPECT_EQ(later->handlers[0], VM_HandlerTable[kVMOpPopz & kVMHandlerMask]);
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 1);
    Release(later);
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 0);
}

// Two writable pages 2 GiB apart, the distance at which block addresses
// share a hash, in one reservation of address space.
class PagesSharingAHash
{
  public:
    // The cast comes before the shift, because 1 << 31 does not fit a signed int.
    static constexpr size_t kApart = size_t(1) << 31;

    // The reservation is one page longer than the distance, so that the high page lies inside it.
    // It is made without access rights, and only the two end pages are opened afterwards; touching
    // anything between them faults.
    PagesSharingAHash()
        : m_page(size_t(sysconf(_SC_PAGESIZE))),
          m_reserved(mmap(nullptr, kApart + m_page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
        if (m_reserved == MAP_FAILED)
        {
            m_error = std::strerror(errno);
            return;
        }
        if (mprotect(Low(), m_page, PROT_READ | PROT_WRITE) != 0 ||
            mprotect(High(), m_page, PROT_READ | PROT_WRITE) != 0)
            m_error = std::strerror(errno);
    }
    ~PagesSharingAHash()
    {
        // A failed mmap returns MAP_FAILED, not null, and there is then nothing to unmap.
        if (m_reserved != MAP_FAILED)
            munmap(m_reserved, kApart + m_page);
    }
    // A copy would unmap the same range a second time.
    PagesSharingAHash(const PagesSharingAHash&) = delete;
    PagesSharingAHash& operator=(const PagesSharingAHash&) = delete;

    bool Ready() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    uint8_t* Low() const { return static_cast<uint8_t*>(m_reserved); }
    uint8_t* High() const { return Low() + kApart; }

  private:
    // Must stay declared before `m_reserved`: members are initialized in this order, and the size
    // of the mapping uses the page size.
    size_t m_page;
    void* m_reserved;
    std::string m_error;
};

// The lengths differ on purpose: one instruction in the low block, two in the high one. If the map
// compared hashes alone, the second buffer would receive the first one's arrays, where entry 1 is
// the 0 past the end instead of instruction 1.
TEST_F(VMPrepareTest, BlocksWhoseAddressesShareAHashKeepTheirOwnSlots)
{
    const PagesSharingAHash pages;
    // Stops the test before Low() or High() is used, since neither gives a usable address when the
    // mapping failed.
    ASSERT_TRUE(pages.Ready()) << "no address space for the two pages: " << pages.Error();
    const uint32_t words[] = {Word(kVMOpPopz, kVMTypeVariable), Word(kVMOpRet, kVMTypeVariable)};
    std::memcpy(pages.Low(), words, sizeof(words));
    std::memcpy(pages.High(), words, sizeof(words));

    auto first = BufferOver(pages.Low(), 4);
    first->Prepare();
    auto second = BufferOver(pages.High(), 8);
    second->Prepare();
    ASSERT_NE(second->handlers, nullptr);
    EXPECT_NE(second->handlers, first->handlers) << "another block builds its own arrays";
    EXPECT_EQ(second->positions[1], 1);
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 2);

    // Each buffer finds its own slot and gives it up with its arrays; a slot
    // left behind would name a destroyed buffer.
    Release(second);
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 1);
    EXPECT_NE(first->handlers, nullptr);
    Release(first);
    EXPECT_EQ(VM_PreparedCodeMap_Count(), 0);
}

// An address can be reused by a longer block. The first buffer covers one word and the second
// covers two, so entry 1 of the position map is 1 only if the arrays were built anew.
TEST_F(VMPrepareTest, FreedOwnerLeavesNoSlotForTheNextBlockAtItsAddress)
{
    std::vector<uint32_t> words = {Word(kVMOpPopz, kVMTypeVariable), Word(kVMOpRet, kVMTypeVariable)};
    auto* bytes = reinterpret_cast<uint8_t*>(words.data());
    auto first = BufferOver(bytes, 4);
    first->Prepare();
    Release(first);
    auto second = BufferOver(bytes, 8);
    second->Prepare();
    EXPECT_EQ(second->positions[1], 1) << "arrays of the new length, not the freed ones";
    Release(second);
}

} // namespace
