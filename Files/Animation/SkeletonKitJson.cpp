// The skeleton JSON reader: the document, its bones, slots and events.
// Skins and animations are in SkeletonKitJsonSkins.cpp and
// SkeletonKitJsonAnimations.cpp.
#include <cstring>
#include <iterator>

#include "Files/Animation/SkeletonKitJsonInternal.h"
#include "Platform/Assert.h"

namespace
{

// ReadBlend casts the index of a match straight to SkelBlend, so this order is part of that enum's
// contract: "additive" at index 1 becomes value 1. Its loop bound of 4 is the length of this
// table, so both change together.
const char* const kBlendNames[] = {"normal", "additive", "multiply", "screen"};
// In SkelTransformMode's order.
const char* const kTransformModeNames[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                           "noScaleOrReflection"};

// Gives the caller a root it must release with json_object_put. There is no return after the last
// line: each failure path relies on SkelJson_Fail leaving by exception.
json_object* Parse(const char* text, size_t length)
{
    // The tokener takes its length as an int, so a longer text would not survive the cast below.
    if (length > static_cast<size_t>(INT32_MAX))
        SkelJson_Fail("json", "text too long");
    json_tokener* tokener = json_tokener_new();
    if (tokener == nullptr)
        throw std::bad_alloc();
    json_object* root = json_tokener_parse_ex(tokener, text, static_cast<int>(length));
    // The error and the end position live in the tokener, so both are read before it is freed; the
    // root is a separate object and outlives it.
    const json_tokener_error error = json_tokener_get_error(tokener);
    size_t used = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    // Trailing white space is allowed, anything else is not: "{} x" stops at byte 3 of 4 and is
    // refused. strchr also matches the terminator of its search string, so without the last test a
    // zero byte in the text would pass for white space.
    while (used < length && strchr(" \t\r\n", text[used]) != nullptr && text[used] != '\0')
        used++;
    // The null test also refuses a document that is the bare word null, which json-c parses
    // successfully to a null pointer.
    if (root != nullptr && error == json_tokener_success && used == length)
        return root;
    // A complete root followed by more text is still held here, and the failure below leaves by
    // exception, so it is released first. json_object_put accepts null.
    json_object_put(root);
    const char* reason = error == json_tokener_success || error == json_tokener_continue
                             ? (used < length ? "text after the document" : "unexpected end of text")
                             : json_tokener_error_desc(error);
    SkelJson_Fail("json", "%s at byte %zu", reason, used);
}

// Owns the parsed document.
struct Document
{
    json_object* root;
    // Runs on a normal return and also when a reader throws halfway through the document.
    ~Document() { json_object_put(root); }
};

void ReadHeader(SkelSkeletonData* data, json_object* root)
{
    json_object* skeleton = SkelJson_Object(root, "skeleton", "");
    if (skeleton == nullptr)
        return;
    const char* hash = SkelJson_String(skeleton, "hash", "skeleton");
    const char* version = SkelJson_String(skeleton, "spine", "skeleton");
    // An absent hash or version is stored as an empty string, so the two cases look the same
    // afterwards. The version is kept without being checked here.
    data->hash = hash != nullptr ? hash : "";
    data->version = version != nullptr ? version : "";
    data->width = SkelJson_Float(skeleton, "width", 0, "skeleton");
    data->height = SkelJson_Float(skeleton, "height", 0, "skeleton");
}

SkelTransformMode ReadTransformMode(json_object* map, const SkelString& where)
{
    const char* mode = SkelJson_String(map, "transform", where);
    if (mode == nullptr)
        return SkelTransformMode::Normal;
    // The whole name must match, case included, so "noScale" gives index 3 and is not taken for
    // "noScaleOrReflection" at 4.
    for (size_t i = 0; i < std::size(kTransformModeNames); i++)
        if (strcmp(mode, kTransformModeNames[i]) == 0)
            return static_cast<SkelTransformMode>(i);
    SkelJson_Fail(SkelJson_Key(where, "transform"), "unknown transform mode \"%s\"", mode);
}

void ReadBone(SkelSkeletonData* data, json_object* map, const SkelString& where)
{
    if (!json_object_is_type(map, json_type_object))
        SkelJson_Fail(where, "not an object");
    SkelOwned<SkelBoneData> bone(SkelNew<SkelBoneData>());
    // The size before the append is the place the bone is about to take, so data->bones[i]->index
    // == i holds as long as nothing between here and the emplace_back adds a bone.
    bone->index = static_cast<int32_t>(data->bones.size());
    bone->name = SkelJson_RequiredString(map, "name", where);
    // Parents and slots refer to bones by name, so a second bone of the same name would make those
    // references ambiguous.
    if (SkelSkeletonData_FindBone(data, bone->name.c_str()) != nullptr)
        SkelJson_Fail(SkelJson_Key(where, "name"), "bone \"%s\" named twice", bone->name.c_str());
    const char* parent = SkelJson_String(map, "parent", where);
    if (parent != nullptr)
    {
        // Only bones already in the list are found, and this one is not in it yet. A parent must
        // therefore come earlier in the document, its index is smaller than its child's, and a
        // bone naming itself fails as unknown.
        bone->parent = SkelSkeletonData_FindBone(data, parent);
        if (bone->parent == nullptr)
            SkelJson_Fail(SkelJson_Key(where, "parent"), "unknown bone \"%s\"", parent);
    }
    bone->length = SkelJson_Float(map, "length", 0, where);
    bone->x = SkelJson_Float(map, "x", 0, where);
    bone->y = SkelJson_Float(map, "y", 0, where);
    bone->rotation = SkelJson_Float(map, "rotation", 0, where);
    // Scale defaults to 1 where the other values default to 0, so a bone with no transform keys
    // leaves its parent's frame unchanged.
    bone->scaleX = SkelJson_Float(map, "scaleX", 1, where);
    bone->scaleY = SkelJson_Float(map, "scaleY", 1, where);
    bone->shearX = SkelJson_Float(map, "shearX", 0, where);
    bone->shearY = SkelJson_Float(map, "shearY", 0, where);
    bone->transformMode = ReadTransformMode(map, where);
    data->bones.emplace_back(std::move(bone));
}

SkelBlend ReadBlend(json_object* map, const SkelString& where)
{
    const char* blend = SkelJson_String(map, "blend", where);
    if (blend == nullptr)
        return SkelBlend::Normal;
    for (int32_t i = 0; i < 4; i++)
        if (strcmp(blend, kBlendNames[i]) == 0)
            return static_cast<SkelBlend>(i);
    SkelJson_Fail(SkelJson_Key(where, "blend"), "unknown blend mode \"%s\"", blend);
}

void ReadSlot(SkelSkeletonData* data, json_object* map, const SkelString& where)
{
    if (!json_object_is_type(map, json_type_object))
        SkelJson_Fail(where, "not an object");
    SkelOwned<SkelSlotData> slot(SkelNew<SkelSlotData>());
    slot->index = static_cast<int32_t>(data->slots.size());
    slot->name = SkelJson_RequiredString(map, "name", where);
    if (SkelSkeletonData_FindSlot(data, slot->name.c_str()) != nullptr)
        SkelJson_Fail(SkelJson_Key(where, "name"), "slot \"%s\" named twice", slot->name.c_str());
    const char* bone = SkelJson_RequiredString(map, "bone", where);
    // Needs the bones to have been read already; ReadDocument reads them first.
    slot->bone = SkelSkeletonData_FindBone(data, bone);
    if (slot->bone == nullptr)
        SkelJson_Fail(SkelJson_Key(where, "bone"), "unknown bone \"%s\"", bone);
    if (const char* color = SkelJson_String(map, "color", where))
        slot->color = SkelJson_Color(color, true, SkelJson_Key(where, "color"));
    if (const char* dark = SkelJson_String(map, "dark", where))
    {
        slot->dark = SkelJson_Color(dark, false, SkelJson_Key(where, "dark"));
        // A flag of its own, because black is a valid dark colour and the value alone could not
        // show whether the key was there.
        slot->hasDark = true;
    }
    if (const char* attachment = SkelJson_String(map, "attachment", where))
    {
        // Just the name is kept, since the skins are read after the slots;
        // SkelJson_CheckSetupAttachments runs once they are in.
        slot->attachmentName = attachment;
        slot->hasAttachmentName = true;
    }
    slot->blend = ReadBlend(map, where);
    data->slots.emplace_back(std::move(slot));
}

// The order of the reads matters, as later sections look up earlier ones by name. Until the
// release at the end, the data has a local owner, so a throw from any reader frees what was built
// so far.
SkelSkeletonData* ReadDocument(const SkelAtlas* atlas, const char* text, size_t length)
{
    Document document{Parse(text, length)};
    if (!json_object_is_type(document.root, json_type_object))
        SkelJson_Fail("json", "the document is not an object");
    SkelOwned<SkelSkeletonData> data(SkelNew<SkelSkeletonData>());
    ReadHeader(data.get(), document.root);
    SkelJson_ReadList(data.get(), document.root, "bones", ReadBone);
    SkelJson_ReadList(data.get(), document.root, "slots", ReadSlot);
    SkelJson_ReadSkins(data.get(), atlas, document.root);
    SkelJson_CheckSetupAttachments(data.get());
    SkelJson_ReadConstraints(data.get(), document.root);
    SkelJson_ReadEvents(data.get(), document.root);
    SkelJson_ReadAnimations(data.get(), document.root);
    ZK_VALIDATE(SkelSkeletonData_Validate(data.get()));
    return data.release();
}

} // namespace

void SkelJson_ReadEvents(SkelSkeletonData* data, json_object* root)
{
    json_object* events = SkelJson_Object(root, "events", "");
    if (events == nullptr)
        return;
    // Events are keyed by name in an object, not listed in an array. json-c keeps one value per
    // key, the last, so no check for a name used twice is needed as for bones and slots.
    json_object_object_foreach(events, name, map)
    {
        const SkelString where = SkelJson_Key("events", name);
        if (map == nullptr || !json_object_is_type(map, json_type_object))
            SkelJson_Fail(where, "not an object");
        SkelOwned<SkelEventData> event(SkelNew<SkelEventData>());
        event->name = name;
        event->intValue = SkelJson_Int(map, "int", 0, where);
        event->floatValue = SkelJson_Float(map, "float", 0, where);
        if (const char* string = SkelJson_String(map, "string", where))
        {
            event->stringValue = string;
            event->hasString = true;
        }
        data->events.emplace_back(std::move(event));
    }
}

// Null when the allocation fails. The reader keeps the atlas pointer itself and passes it on at
// each read, so the atlas must stay alive for as long as the reader is used.
SkelJsonReader* SkelJson_Create(const SkelAtlas* atlas)
{
    return SkelKit_Guard(
        [&]() -> SkelJsonReader*
        {
            SkelJsonReader* reader = SkelNew<SkelJsonReader>();
            reader->atlas = atlas;
            return reader;
        });
}

void SkelJson_Dispose(SkelJsonReader* reader)
{
    SkelDelete(reader);
}

// Empty for a null reader and after a successful read. The pointer belongs to the reader: the next
// read or its disposal can invalidate it.
const char* SkelJson_Error(const SkelJsonReader* reader)
{
    return reader != nullptr ? reader->error.c_str() : "";
}

// Turns the readers' exceptions into a null result with the reason in the reader's error. On
// success the caller owns the data. A null reader gives null without reporting anything.
SkelSkeletonData* SkelJson_ReadData(SkelJsonReader* reader, const char* text, size_t length)
{
    if (reader == nullptr)
        return nullptr;
    try
    {
        reader->error.clear();
        if (text == nullptr)
            SkelJson_Fail("json", "missing text");
        return ReadDocument(reader->atlas, text, length);
    }
    catch (const SkelJsonFailure& failure)
    {
        // The text goes through "%s" because it can quote names from the document, where a percent
        // sign would otherwise be read as a format.
        SkelKit_ReportError("%s", failure.text.c_str());
    }
    catch (const std::bad_alloc&)
    {
        SkelKit_ReportError("out of memory");
    }
    try
    {
        // Both handlers above have just reported, so the last error is this read's. Copying it can
        // itself run out of memory; the error is then left empty, so a caller must judge failure
        // by the null result and not by the text.
        reader->error = SkelKit_LastError();
    }
    catch (const std::bad_alloc&)
    {
        reader->error.clear();
    }
    return nullptr;
}
