// Value rules shared by every data structure (maps, lists, grids, stacks,
// queues, priority queues): how a value is stored in a slot and released from
// it, how two values compare with the data-structure precision, the collector
// proxy that keeps arrays and objects held only by a structure alive, and the
// destruction of structures named by marked entries.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Code/ZkObjectBase.h"

#include <cstdint>

class CDS_Map;
class CDS_List;

// Marks in the top bits of a stored value's kind word.
constexpr uint32_t kDsMarkMap = 0x80000000u;  // handle of an owned ds_map
constexpr uint32_t kDsMarkList = 0x40000000u; // handle of an owned ds_list

// Structure kinds a proxy records.
enum DsStructureKind : int32_t
{
    kDsStructureDetached = -1,
    kDsStructureMap = 1,
    kDsStructureList = 2,
    kDsStructureStack = 3,
    kDsStructureQueue = 4,
    kDsStructureGrid = 5,
    kDsStructurePriority = 6,
};

// Object kind of a proxy in the collector's object-slot table.
constexpr int32_t kDsProxyObjectKind = 7;
constexpr double kDsPrecisionDefault = 1e-08;

// ---- Precision --------------------------------------------------------------

// The epsilon of every comparison inside a structure.
double Ds_GetPrecision();
// Stores the absolute value.
void Ds_SetPrecision(double precision);

// ---- Values -----------------------------------------------------------------

// True for array, object (struct or method) and accessor values.
bool DsValue_NeedsProxy(const RValue* value);
// Reference half of a store: the caller has released the slot and copied the
// flags and kind words. Strings and arrays gain a reference (arrays get an
// owner stamp), arrays and objects run the write barrier against the top of
// the collector's root stack; other kinds copy the payload.
void DsValue_Copy(RValue* destination, const RValue* source);
// Releases what a slot holds (strings and arrays lose the structure's
// reference; objects belong to the collector) and leaves it undefined.
void DsValue_Release(RValue* slot);
// Releases the slot's old content and copies `source` in (kind word with its
// marks). The caller has pushed the structure's proxy (see DsRootScope).
void DsValue_Assign(RValue* slot, const RValue* source);
// -1, 0 or 1; kCompareIncomparable for undefined against a number, object or
// bool. Never reports conversion or array errors.
int DsValue_Compare(const RValue* a, const RValue* b, double epsilon);

// ---- Collector proxy ----------------------------------------------------------

// Hands every value a structure holds to `visit` (the ranges the collector
// marks: the whole storage of queues and priority queues, count entries of
// lists and stacks, every key and value of maps, every cell of grids).
using DsValueVisitor = void (*)(const RValue* value, void* context);
using DsStructureVisit = void (*)(const void* owner, DsValueVisitor visit, void* context);

// Keeps the values of one structure visible to the collector. A registered
// permanent root (object kind 7) until the structure detaches it; then an
// ordinary unreachable object the collector frees.
class DS_GCProxy : public ZkObjectBase
{
  public:
    DS_GCProxy(int32_t structureKind, const void* owner, DsStructureVisit visit);
    ~DS_GCProxy() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Release(bool keepSmallMap) override;
    void ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap) override;

    int32_t structureKind;
    const void* owner;
    DsStructureVisit visit;
};

// The proxy of a structure, made (and kept in *proxy) when there is none and
// `a` or `b` (either may be null) needs one. Returns *proxy.
DS_GCProxy* DsProxy_Need(DS_GCProxy** proxy, int32_t structureKind, const void* owner, DsStructureVisit visit,
                         const RValue* a, const RValue* b);
// Structure kind -1, out of the root set; *proxy becomes null.
void DsProxy_Detach(DS_GCProxy** proxy);

// Collector visits of a structure's values.
void DsProxy_MarkValues(const void* owner, DsStructureVisit visit);
void DsProxy_MarkValueObjects(const void* owner, DsStructureVisit visit, uint32_t* bitmap, int32_t bitCount);

// Pushes a structure's proxy on the collector's root stack for a store
// (nothing when there is no proxy).
class DsRootScope
{
  public:
    explicit DsRootScope(DS_GCProxy* proxy);
    ~DsRootScope();
    DsRootScope(const DsRootScope&) = delete;
    DsRootScope& operator=(const DsRootScope&) = delete;

  private:
    bool m_pushed;
};

// Full store: proxy made when needed, pushed, slot released, value copied.
void DsValue_Store(DS_GCProxy** proxy, int32_t structureKind, const void* owner, DsStructureVisit visit,
                   RValue* slot, const RValue* value);

// ---- Nested destruction ---------------------------------------------------------

// How nested destruction finds the structures that marked handles name: the
// address of the table slot of a handle, or null when the handle lies outside
// the table; and whom it tells that it emptied a slot (null: nobody), so the
// table can count that slot free again. Installed by the handle tables; with
// none installed, marked entries are only released.
struct DsNestedTables
{
    CDS_Map** (*mapSlot)(int32_t handle);
    CDS_List** (*listSlot)(int32_t handle);
    void (*mapEmptied)(int32_t handle);
    void (*listEmptied)(int32_t handle);
};
void Ds_SetNestedTables(const DsNestedTables* tables);
const DsNestedTables* Ds_GetNestedTables();

// Lock of the shared tables ("DsMutex", recursive), taken by Clear of maps
// and lists around the whole nested destruction. Filled by Wire_DsLockHooks
// (Files/Run/Wiring.h); with none set, nothing is locked.
struct DsLockHooks
{
    void (*lock)();
    void (*unlock)();
};
// Keeps the pointer: the record must outlive its use.
void Ds_SetLockHooks(const DsLockHooks* hooks);
// Null until the wiring sets them.
const DsLockHooks* Ds_LockHooks();

class DsTablesLock
{
  public:
    DsTablesLock();
    ~DsTablesLock();
    DsTablesLock(const DsTablesLock&) = delete;
    DsTablesLock& operator=(const DsTablesLock&) = delete;
};

// Stamps of a structure's destruction (maps and lists carry one).
// Begins the destruction of a structure: the counter goes up and the stamp
// takes its value. Call at the top of every Clear of a map or list.
void DsDestruction_Begin(int32_t* stamp, int32_t structureKind);
// True when the structure with this stamp is being destroyed in the pass
// under way.
bool DsDestruction_Begun(int32_t stamp);
// Pass bracket: the outermost Enter records where this pass's stamps start.
void DsDestruction_Enter();
void DsDestruction_Leave();

// Handles one entry of a list or one value of a map being cleared: a map or
// list mark destroys the named structure (when it exists and is not already
// being destroyed), then the entry is released and left undefined.
void DsValue_ReleaseNested(RValue* entry);

// interface settled
