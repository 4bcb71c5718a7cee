// The vertex format built-ins: begin a format, add its elements in order,
// end it for its id, delete it by id. Every refusal is a runtime error that
// changes nothing.
#include "Files/Buffer/VertexFormat.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

namespace
{

constexpr double kNoFormat = -1.0;

void SetReal(RValue& result, double x)
{
    const RValue value = RValue_MakeReal(x);
    RValue_Assign(&result, &value);
}

// Adds (type, usage) to the format under construction, or refuses in the
// words of the adder `name`.
void AddOrRefuse(const char* name, int type, int usage)
{
    // The state is looked at here, before the call, because VertexFormat_BuildElement answers both
    // refusals with the same false and the two need different messages.
    const VertexFormatBuilder& builder = VertexFormat_Builder();
    if (builder.pFormat == nullptr)
        RaiseRuntimeError("%s(): haven't started a new format.", name);
    else if (builder.nextBit == 0)
        RaiseRuntimeError("%s(): Too many elements", name);
    else
        VertexFormat_BuildElement(type, usage);
}

void vertex_format_begin(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    // The result is set before the checks, so a refused begin and a successful one both give -1;
    // the real id comes from vertex_format_end.
    SetReal(result, kNoFormat);
    if (argc != 0)
        RaiseRuntimeError("vertex_format_begin(): Illegal argument count");
    else if (!VertexFormat_Begin())
        RaiseRuntimeError("vertex_format_begin(): Can't start a new format, still creating another one.");
}

void vertex_format_end(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (VertexFormat_Builder().pFormat == nullptr)
    {
        RaiseRuntimeError("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    // The check above has ruled out the -1 that VertexFormat_End gives with nothing under
    // construction, so this is the id of a registered format.
    SetReal(result, VertexFormat_End());
}

// Searches the table without the cache; an id with no format does nothing.
void vertex_format_delete(RValue&, CInstance*, CInstance*, int argc, RValue* given)
{
    BuiltinArgs<1> args(argc, given);
    // Vertices waiting in the batch name their format by id, so they have to go out while the
    // table can still find it. This happens before the lookup, and so also for an id that turns
    // out to have no format.
    VertexBatch_Flush();
    // Read as unsigned and then viewed as the signed id the table stores, so the upper half of the
    // 32-bit range keeps its bits: 4294967295 becomes -1.
    const int32_t id = static_cast<int32_t>(ZkGU32(args, 0));
    VertexFormat* format = VertexFormat_FindUncached(id);
    if (format == nullptr)
        return;
    // VertexFormat_Delete frees the node, the elements and the record but not the GL description,
    // which has to go first, while the record still points at it.
    VertexFormat_FreeGLDescription(format);
    VertexFormat_Delete(format);
}

void vertex_format_add_position(RValue&, CInstance*, CInstance*, int, RValue*)
{
    AddOrRefuse("vertex_format_add_position", kVertexElementFloat2, kVertexUsagePosition);
}

void vertex_format_add_position_3d(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // This has the same usage as the flat position but takes 12 bytes instead of 8, so each
    // element added after it starts 4 bytes later.
    AddOrRefuse("vertex_format_add_position_3d", kVertexElementFloat3, kVertexUsagePosition);
}

void vertex_format_add_colour(RValue&, CInstance*, CInstance*, int, RValue*)
{
    AddOrRefuse("vertex_format_add_colour", kVertexElementColour, kVertexUsageColour);
}

void vertex_format_add_normal(RValue&, CInstance*, CInstance*, int, RValue*)
{
    AddOrRefuse("vertex_format_add_normal", kVertexElementFloat3, kVertexUsageNormal);
}

void vertex_format_add_textcoord(RValue&, CInstance*, CInstance*, int, RValue*)
{
    AddOrRefuse("vertex_format_add_textcoord", kVertexElementFloat2, kVertexUsageTextureCoord);
}

// Usages 5 and 6 become 4 and the rest pass unchanged. The usage mask of such a format therefore
// has bit 4 set, not bit 5 or 6.
int RecordedUsage(int usage)
{
    const bool blend = usage == kVertexUsageBlendWeight || usage == kVertexUsageBlendIndices;
    return blend ? kVertexUsageTextureCoord : usage;
}

// Type and usage are checked first; the builder's state is checked like the
// fixed adders' before anything is added.
void vertex_format_add_custom(RValue&, CInstance*, CInstance*, int argc, RValue* given)
{
    BuiltinArgs<2> args(argc, given);
    const int32_t type = ZkGI32(args, 0);
    const int32_t usage = ZkGI32(args, 1);
    // With both arguments out of range the type is the one reported. The usage is tested as given,
    // before RecordedUsage changes it.
    if (type < kVertexElementTypeFirst || type > kVertexElementTypeLast)
        RaiseRuntimeError("vertex_format_add_custom(): illegal types");
    else if (usage < kVertexUsageFirst || usage > kVertexUsageLast)
        RaiseRuntimeError("vertex_format_add_custom(): illegal usage");
    else
        AddOrRefuse("vertex_format_add_custom", type, RecordedUsage(usage));
}

// The two spellings of colour and of the texture coordinate adder share one function each, so an
// error raised through vertex_format_add_color names vertex_format_add_colour.
constexpr BuiltinRow kVertexFormatBuiltins[] = {
    {"vertex_format_begin", vertex_format_begin, 0},
    {"vertex_format_delete", vertex_format_delete, 1},
    {"vertex_format_end", vertex_format_end, 0},
    {"vertex_format_add_position", vertex_format_add_position, 0},
    {"vertex_format_add_position_3d", vertex_format_add_position_3d, 0},
    {"vertex_format_add_colour", vertex_format_add_colour, 0},
    {"vertex_format_add_color", vertex_format_add_colour, 0},
    {"vertex_format_add_normal", vertex_format_add_normal, 0},
    {"vertex_format_add_textcoord", vertex_format_add_textcoord, 0},
    {"vertex_format_add_texcoord", vertex_format_add_textcoord, 0},
    {"vertex_format_add_custom", vertex_format_add_custom, 2},
};

} // namespace

void VertexFormat_RegisterBuiltins()
{
    Builtin_RegisterRows(kVertexFormatBuiltins);
}
