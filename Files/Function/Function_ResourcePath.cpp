// The path built-ins over the path table: queries, settings, the point
// editing and the geometry operations (each edit recomputes the curve).
#include "Files/Function/Function_ResourceInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Path/Path.h"

namespace
{

// Each handler turns the arguments of one script call into work on a CPathData found through the
// path table. Most are stamped out by two macros that wrap a single expression or statement in a
// lambda and pass it to PathQuery or PathEdit, which check the argument count, look the path up
// and run the lambda if it was found. The handlers written out by hand after the macros work on
// table indexes, or need a second path, and so do their own checks. Handlers with a numeric answer
// store a fallback before anything can fail; edits leave the result value untouched.
constexpr int kArgPath = 0;
constexpr int kArgSecond = 1; // point index, position, setting, other path, angle, x value
constexpr int kArgThird = 2;
constexpr int kArgFourth = 3;
constexpr int kArgFifth = 4;
// Fallback of the numeric queries, except the closed query, which falls back to 0.0. A coordinate
// can also be -1, so a script cannot tell a missing path from the x or y value alone.
constexpr double kNoPath = -1.0;

constexpr const char* kDuplicateMissing = "Trying to duplicate non-existing path.";
constexpr const char* kDeleteMissing = "Trying to delete non-existing path.";
constexpr const char* kAssignFailed = "Error assigning a path.";
constexpr const char* kAppendMissing = "Appending to non-existing path.";

// The path the first argument names, or null (the count checked first).
CPathData* PathArg(int argc, RValue* args, int needed)
{
    // The count is tested before args is read, because the slots from argc onward hold no
    // argument.
    if (!ResourceBuiltin_Need(argc, needed))
        return nullptr;
    return Path_Get(ZkGI32(args, kArgPath));
}

// needed counts the path argument as well, so it is one more than the highest argument index that
// read uses.
template <typename Read> void PathQuery(RValue& result, int argc, RValue* args, int needed, double none, Read read)
{
    // The fallback goes in first so that both ways out, too few arguments and an unknown path,
    // leave a defined number. With needed 2 and argc 1 the count error is raised and the result
    // stays at none.
    ResourceBuiltin_SetReal(result, none);
    const CPathData* path = PathArg(argc, args, needed);
    if (path != nullptr)
        ResourceBuiltin_SetReal(result, read(*path, args));
}

// Edits have no result to report. An unknown path is skipped without an error, unlike in the
// duplicate, delete and append handlers.
template <typename Edit> void PathEdit(int argc, RValue* args, int needed, Edit edit)
{
    CPathData* path = PathArg(argc, args, needed);
    if (path != nullptr)
        edit(*path, args);
}

} // namespace

// The lambda captures nothing, so the expression can use just p for the path and a for the
// arguments. Its declared double return type converts integer values such as the point count, and
// the cast to void keeps expressions that ignore a free of warnings. When adding a query, keep
// needed in step with the indexes it reads: kArgSecond is 1, so it needs 2.
#define ZK_PATH_QUERY(handler, needed, none, expression)                                                          \
    void handler(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                                  \
    {                                                                                                              \
        PathQuery(result, argc, args, needed, none,                                                                \
                  [](const CPathData& p, RValue* a) -> double                                                      \
                  {                                                                                                \
                      (void)a;                                                                                     \
                      return expression;                                                                           \
                  });                                                                                              \
    }

// The closed query answers 0.0 for a missing path, so a script that tests it as a flag sees false,
// where -1 would be a negative number.
ZK_PATH_QUERY(F_PathGetLength, 1, kNoPath, p.GetLength())
ZK_PATH_QUERY(F_PathGetKind, 1, kNoPath, p.GetKind())
ZK_PATH_QUERY(F_PathGetClosed, 1, 0.0, p.GetClosed() ? 1.0 : 0.0)
ZK_PATH_QUERY(F_PathGetPrecision, 1, kNoPath, p.GetPrecision())
ZK_PATH_QUERY(F_PathGetNumber, 1, kNoPath, p.GetPointCount())
ZK_PATH_QUERY(F_PathGetPointX, 2, kNoPath, p.GetPoint(ZkGI32(a, kArgSecond)).x)
ZK_PATH_QUERY(F_PathGetPointY, 2, kNoPath, p.GetPoint(ZkGI32(a, kArgSecond)).y)
ZK_PATH_QUERY(F_PathGetPointSpeed, 2, kNoPath, p.GetPoint(ZkGI32(a, kArgSecond)).speed)
ZK_PATH_QUERY(F_PathGetX, 2, kNoPath, p.XPosition(ZkGF(a, kArgSecond)))
ZK_PATH_QUERY(F_PathGetY, 2, kNoPath, p.YPosition(ZkGF(a, kArgSecond)))
ZK_PATH_QUERY(F_PathGetSpeed, 2, kNoPath, p.SpeedAt(ZkGF(a, kArgSecond)))

#undef ZK_PATH_QUERY

#define ZK_PATH_EDIT(handler, needed, statement)                                                                  \
    void handler(RValue&, CInstance*, CInstance*, int argc, RValue* args)                                         \
    {                                                                                                              \
        PathEdit(argc, args, needed, [](CPathData& p, RValue* a) { statement; });                                  \
    }

ZK_PATH_EDIT(F_PathSetKind, 2, p.SetKind(ZkGI32(a, kArgSecond)))
ZK_PATH_EDIT(F_PathSetClosed, 2, p.SetClosed(ZkGB(a, kArgSecond)))
ZK_PATH_EDIT(F_PathSetPrecision, 2, p.SetPrecision(ZkGI32(a, kArgSecond)))
ZK_PATH_EDIT(F_PathAddPoint, 4, p.AddPoint(ZkGF(a, kArgSecond), ZkGF(a, kArgThird), ZkGF(a, kArgFourth)))
ZK_PATH_EDIT(F_PathInsertPoint, 5,
             p.InsertPoint(ZkGI32(a, kArgSecond), ZkGF(a, kArgThird), ZkGF(a, kArgFourth), ZkGF(a, kArgFifth)))
ZK_PATH_EDIT(F_PathChangePoint, 5,
             p.ChangePoint(ZkGI32(a, kArgSecond), ZkGF(a, kArgThird), ZkGF(a, kArgFourth), ZkGF(a, kArgFifth)))
ZK_PATH_EDIT(F_PathDeletePoint, 2, p.DeletePoint(ZkGI32(a, kArgSecond)))
ZK_PATH_EDIT(F_PathClearPoints, 1, (void)a; p.Clear())
ZK_PATH_EDIT(F_PathReverse, 1, (void)a; p.Reverse())
ZK_PATH_EDIT(F_PathMirror, 1, (void)a; p.Mirror())
ZK_PATH_EDIT(F_PathFlip, 1, (void)a; p.Flip())
ZK_PATH_EDIT(F_PathRotate, 2, p.Rotate(ZkGF(a, kArgSecond)))
ZK_PATH_EDIT(F_PathRescale, 3, p.Scale(ZkGF(a, kArgSecond), ZkGF(a, kArgThird)))
ZK_PATH_EDIT(F_PathShift, 3, p.Shift(ZkGF(a, kArgSecond), ZkGF(a, kArgThird)))

#undef ZK_PATH_EDIT

void F_PathExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Too few arguments also leave 0, the same answer as for an index that is not in the table.
    ResourceBuiltin_SetReal(result, 0.0);
    if (ResourceBuiltin_Need(argc, kArgPath + 1))
        ResourceBuiltin_SetReal(result, Path_Exists(ZkGI32(args, kArgPath)) ? 1.0 : 0.0);
}

void F_PathGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // No fallback is stored here: after a count error the result keeps the value it came in with.
    if (ResourceBuiltin_Need(argc, kArgPath + 1))
        ResourceBuiltin_SetString(result, Path_Name(ZkGI32(args, kArgPath)));
}

void F_PathAdd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ResourceBuiltin_SetReal(result, Path_Add());
}

void F_PathDuplicate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // This 0 remains after either error below and is replaced once Path_Duplicate has returned.
    ResourceBuiltin_SetReal(result, 0.0);
    if (!ResourceBuiltin_Need(argc, kArgPath + 1))
        return;
    const int32_t index = ZkGI32(args, kArgPath);
    // The same index value is tested and then copied, so Path_Duplicate is called just for an
    // index that Path_Exists accepted.
    if (!Path_Exists(index))
    {
        RaiseRuntimeError("%s", kDuplicateMissing);
        // The explicit return keeps the copy from running in case the raise comes back to this
        // function.
        return;
    }
    ResourceBuiltin_SetReal(result, Path_Duplicate(index));
}

void F_PathDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, 0.0);
    if (!ResourceBuiltin_Need(argc, kArgPath + 1))
        return;
    const int32_t index = ZkGI32(args, kArgPath);
    if (!Path_Exists(index))
    {
        // The text is passed as data for a "%s" format, so a percent sign added to the message
        // later would not be read as a conversion.
        RaiseRuntimeError("%s", kDeleteMissing);
        return;
    }
    Path_Delete(index);
    // Success is stored after the deletion; a count error or a missing path leaves the 0 from
    // above.
    ResourceBuiltin_SetReal(result, 1.0);
}

void F_PathAssign(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ResourceBuiltin_Need(argc, kArgSecond + 1))
        return;
    const int32_t target = ZkGI32(args, kArgPath);
    // Neither index is tested here, since a return of 0 from Path_Assign stands for failure. For
    // target 3 and source 9 a 0 raises the error below; for target 3 and source 3 a 0 adds no
    // second error.
    const int32_t source = ZkGI32(args, kArgSecond);
    // Assigning a path to itself reports its own error inside Path_Assign.
    if (Path_Assign(target, source) == 0 && target != source)
        RaiseRuntimeError("%s", kAssignFailed);
}

void F_PathAppend(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ResourceBuiltin_Need(argc, kArgSecond + 1))
        return;
    // The target is looked up first and its absence is an error, because there would be nothing to
    // append to.
    CPathData* path = Path_Get(ZkGI32(args, kArgPath));
    if (path == nullptr)
    {
        RaiseRuntimeError("%s", kAppendMissing);
        return;
    }
    // A missing source is treated as nothing to append: the target stays unchanged and no error is
    // raised.
    const CPathData* source = Path_Get(ZkGI32(args, kArgSecond));
    if (source != nullptr)
        path->Append(source);
}
