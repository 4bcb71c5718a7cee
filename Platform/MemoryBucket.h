// Size-class pools ("buckets") of equal elements, carved from large pages that
// are never returned. The allocator owns eight registered buckets whose pages
// it enters in its page table; other subsystems keep their own unregistered
// pools (CBucket<16u, 1048576u, false>, CBucket<32768u, 1048576u, false>).
//
// Page layout (one header block of kPageBlockSize bytes from the allocator):
//
//   [next page][owner bucket][0x78 ... elements ... 0x78]
//    ^ page     ^ page + 8    ^ page + kPageHeader
//
// The two header words are pointer-sized, so kPageHeader is 16 on x86_64.
// Elements start at (page + kPageHeader + ElementSize) rounded down to a
// multiple of ElementSize, so every element is aligned to its own size, and a
// page holds PageSize / ElementSize - 1 elements. The block is
// PageSize + ElementSize + kPageHeader bytes: the first element starts at most
// kPageHeader + ElementSize bytes in and the elements span PageSize -
// ElementSize bytes, so they always end inside the block.
//
// Every bucket operation runs under the allocator mutex (registered buckets
// are only reached from inside the allocator, which already holds it).
#pragma once

#include "Platform/MemoryManager.h"

#include <cstdint>
#include <cstring>

// ---- Allocator internals shared with the bucket template -----------------

// Takes / releases the allocator mutex (recursive).
void MemoryManager_Lock();
void MemoryManager_Unlock();
struct MemoryManagerLock
{
    MemoryManagerLock() { MemoryManager_Lock(); }
    ~MemoryManagerLock() { MemoryManager_Unlock(); }
    MemoryManagerLock(const MemoryManagerLock&) = delete;
    MemoryManagerLock& operator=(const MemoryManagerLock&) = delete;
};
// A header block of `size` bytes from malloc, counted; null on failure (no
// report). Called with the mutex held.
void* MemoryManager_AllocHeaderBlock(size_t size);
// Enters the page [first, last] in the page table; false when the table
// cannot grow. Called with the mutex held.
bool MemoryManager_RegisterPage(uintptr_t first, uintptr_t last);
// Logs the memory report and calls the failure callback for `size`. Must be
// called with the mutex released.
void MemoryManager_ReportFailure(size_t size);
// Defined beside the global operator new and delete. The allocator refers to
// it so that linking the allocator from the static library always brings
// those operators along; otherwise a shared library linked earlier (such as
// a sanitizer runtime) would supply its own.
void MemoryManager_LinkNewDelete();
// Adds to the global count of elements walked by Validate.
void MemoryManager_AddValidated(uint64_t count);
// Reports a free-list element outside its bucket's pages and stops the process.
[[noreturn]] void MemoryManager_StopOnCorruptBlock(void* element, uint32_t pageSize, uint32_t elementSize);

// Value every page byte after the two header words is set to.
constexpr int kBucketPageFill = 0x78;

// ---- The pools ------------------------------------------------------------

class CBucketBase
{
  public:
    // Page list, free list and used count become empty (no page is freed;
    // the free count is left alone).
    virtual void Reset() = 0;
    // Checks every free-list element against the bucket's pages; a stray
    // element stops the process.
    virtual void Validate() = 0;
    virtual uint32_t GetElementSize() = 0;
    // Puts `element` on the free list. Unregistered pools first check that
    // it lies in one of their pages and return false, changing nothing, when
    // it does not.
    virtual bool Free(void* element) = 0;

    // The bucket recorded in the second word of the page that starts at `page`.
    static CBucketBase* PageOwner(uintptr_t page) { return reinterpret_cast<const Page*>(page)->owner; }

    int32_t UsedCount() const { return m_used; }
    int32_t FreeCount() const { return m_free; }
    int32_t PageCount() const
    {
        int32_t count = 0;
        for (const Page* page = m_pages; page != nullptr; page = page->next)
            ++count;
        return count;
    }

  protected:
    // The two words at the start of every page.
    struct Page
    {
        Page* next;
        CBucketBase* owner;
    };
    // A free element holds the next free element in its first word.
    struct FreeElement
    {
        FreeElement* next;
    };

    constexpr CBucketBase() = default;
    // Buckets live for the whole process; nothing is torn down.
    ~CBucketBase() = default;

    Page* m_pages = nullptr;
    FreeElement* m_freeList = nullptr;
    int32_t m_used = 0;
    int32_t m_free = 0;
};

template <uint32_t ElementSize, uint32_t PageSize, bool Registered> class CBucket final : public CBucketBase
{
    static_assert((ElementSize & (ElementSize - 1)) == 0, "element size must be a power of two");
    static_assert(ElementSize >= sizeof(void*), "an element must hold the free-list link");
    static_assert(PageSize % ElementSize == 0 && PageSize / ElementSize >= 2, "a page holds at least one element");

  public:
    static constexpr uint32_t kElementSize = ElementSize;
    static constexpr uint32_t kPageSize = PageSize;
    static constexpr size_t kPageHeader = sizeof(Page);
    static constexpr uint32_t kElementsPerPage = PageSize / ElementSize - 1;
    static constexpr size_t kPageBlockSize = size_t(PageSize) + ElementSize + kPageHeader;

    constexpr CBucket() = default;

    void Reset() override
    {
        m_pages = nullptr;
        m_freeList = nullptr;
        m_used = 0;
    }

    void Validate() override
    {
        MemoryManagerLock lock;
        uint64_t walked = 0;
        for (FreeElement* e = m_freeList; e != nullptr; e = e->next)
        {
            ++walked;
            if (!InOwnPage(e))
            {
                MemoryManager_AddValidated(walked);
                MemoryManager_StopOnCorruptBlock(e, PageSize, ElementSize);
            }
        }
        MemoryManager_AddValidated(walked);
    }

    uint32_t GetElementSize() override { return ElementSize; }

    bool Free(void* element) override
    {
        if constexpr (!Registered)
        {
            MemoryManagerLock lock;
            if (!InOwnPage(element))
                return false;
            Push(element);
            return true;
        }
        else
        {
            Push(element);
            return true;
        }
    }

    // An element (zeroed with `clear`), or null when no page could be made.
    // An unregistered pool reports the failed page to the failure callback.
    void* Alloc(bool clear)
    {
        void* element;
        if constexpr (Registered)
        {
            element = AllocLocked();
        }
        else
        {
            {
                MemoryManagerLock lock;
                element = AllocLocked();
            }
            if (element == nullptr)
                MemoryManager_ReportFailure(kPageBlockSize);
        }
        if (element != nullptr && clear)
            std::memset(element, 0, ElementSize);
        return element;
    }

  private:
    static unsigned char* FirstElement(Page* page)
    {
        const uintptr_t start = reinterpret_cast<uintptr_t>(page) + kPageHeader + ElementSize;
        return reinterpret_cast<unsigned char*>(start & ~uintptr_t(ElementSize - 1));
    }

    // True when `p` lies in the element area of one of this bucket's pages.
    bool InOwnPage(const void* p) const
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        for (const Page* page = m_pages; page != nullptr; page = page->next)
        {
            const uintptr_t start = reinterpret_cast<uintptr_t>(page) + kPageHeader;
            if (address >= start && address < start + PageSize)
                return true;
        }
        return false;
    }

    void Push(void* element)
    {
        FreeElement* e = static_cast<FreeElement*>(element);
        e->next = m_freeList;
        m_freeList = e;
        --m_used;
        ++m_free;
    }

    void* AllocLocked()
    {
        if (m_freeList == nullptr)
            return AddPage();
        FreeElement* e = m_freeList;
        m_freeList = e->next;
        --m_free;
        ++m_used;
        return e;
    }

    // Makes a page, chains its elements onto the free list and hands out the
    // last one, so allocation proceeds from the top of a page downward.
    void* AddPage()
    {
        MemoryManager_NoteBucketPage(PageSize, ElementSize);
        Page* page = static_cast<Page*>(MemoryManager_AllocHeaderBlock(kPageBlockSize));
        if (page == nullptr)
            return nullptr;
        if constexpr (Registered)
        {
            const uintptr_t first = reinterpret_cast<uintptr_t>(page);
            if (!MemoryManager_RegisterPage(first, first + kPageBlockSize - 1))
            {
                MemoryManager_Free(page);
                return nullptr;
            }
        }
        std::memset(reinterpret_cast<unsigned char*>(page) + kPageHeader, kBucketPageFill,
                    kPageBlockSize - kPageHeader);
        page->next = m_pages;
        page->owner = this;
        m_pages = page;

        unsigned char* element = FirstElement(page);
        FreeElement* previous = m_freeList;
        for (uint32_t i = 0; i < kElementsPerPage; ++i, element += ElementSize)
        {
            FreeElement* e = reinterpret_cast<FreeElement*>(element);
            e->next = previous;
            previous = e;
        }
        // `previous` is now the last element: hand it out, its link heads the list.
        m_freeList = previous->next;
        m_free += int32_t(kElementsPerPage) - 1;
        ++m_used;
        return previous;
    }
};

// Element pointer -> the bucket that owns its page (page table lookup).
// Null when `p` lies in no registered page. Called with the mutex held.
CBucketBase* MemoryManager_FindBucket(const void* p);
