// json_encode, json_decode, json_stringify and json_parse.
#include "Files/Function/Function_Json.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Platform/MemoryManager.h"

#include <json-c/json.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <string>

namespace
{

constexpr int kJsonDecodeDecimals = 2;
// Room for "%.2f" of any double.
constexpr int kJsonDecodeNumberSize = 400;
constexpr const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";
// sizeof counts the terminating NUL, so 1 is taken off to leave the 3 bytes of the mark.
constexpr size_t kUtf8ByteOrderMarkLength = sizeof(kUtf8ByteOrderMark) - 1;

// Wrappers json_decode tries around text that is not an object on its own.
constexpr const char kWrapQuotedHead[] = "{ \"default\" : \"";
constexpr const char kWrapQuotedTail[] = "\" }";
constexpr const char kWrapBareHead[] = "{ \"default\" : ";
constexpr const char kWrapBareTail[] = " }";

// Owns a parsed node.
class Node
{
  public:
    Node() = default;
    // json_object_put accepts null, so a node that never parsed needs no check.
    ~Node() { json_object_put(m_node); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // True when the text parsed (a JSON null parses to a null node).
    bool Parse(const char* text)
    {
        // Drops the tree of an earlier Parse. F_JsonDecode may parse twice with one Node, and the
        // first tree would leak otherwise.
        json_object_put(m_node);
        json_tokener_error error = json_tokener_success;
        m_node = json_tokener_parse_verbose(text, &error);
        return error == json_tokener_success;
    }
    json_object* Get() const { return m_node; }

  private:
    json_object* m_node = nullptr;
};

// Owns a text of the engine allocator.
class Text
{
  public:
    // Takes over the pointer, which must come from the engine allocator because ZK_FREE releases
    // it.
    explicit Text(char* text) : m_text(text) {}
    ~Text() { ZK_FREE(m_text); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    const char* Get() const { return m_text; }

  private:
    char* m_text;
};

// A string without text: no record, no text, or the empty text.
bool StringHasText(const RValue* value)
{
    return value->pString != nullptr && value->pString->m_pText != nullptr && value->pString->m_pText[0] != '\0';
}

std::string Wrapped(const std::string& text, const char* head, const char* tail)
{
    return head + text + tail;
}

// The text as json_decode parses it, and a second form tried when the
// first does not parse.
void DecodeForms(const std::string& text, std::string* first, std::string* second)
{
    // begin and end only locate the first and last characters that are not whitespace. The forms
    // keep the untrimmed text, so blanks around plain text stay in the decoded string. The casts
    // matter for bytes of 0x80 and up, which isspace must not receive as negative values.
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isspace(static_cast<unsigned char>(text[begin])) != 0)
        ++begin;
    while (end > begin && isspace(static_cast<unsigned char>(text[end - 1])) != 0)
        --end;
    const char firstChar = begin < end ? text[begin] : '\0';
    const char lastChar = begin < end ? text[end - 1] : '\0';
    // [1,2] becomes { "default" : [1,2] } and plain hello becomes { "default" : "hello" }. {a} has
    // the braces but is not JSON, so its second form { "default" : "{a}" } is the one that parses.
    if (firstChar == '{' && lastChar == '}')
    {
        *first = text;
        *second = Wrapped(text, kWrapQuotedHead, kWrapQuotedTail);
    }
    else if (firstChar == '[' && lastChar == ']')
    {
        *first = Wrapped(text, kWrapBareHead, kWrapBareTail);
        *second = Wrapped(*first, kWrapQuotedHead, kWrapQuotedTail);
    }
    else
    {
        *first = Wrapped(text, kWrapQuotedHead, kWrapQuotedTail);
        *second = Wrapped(*first, kWrapQuotedHead, kWrapQuotedTail);
    }
}

// The text json_decode starts from; false for a string without text.
bool DecodeSource(const RValue* argument, std::string* text)
{
    if (RValue_Kind(argument) == kRValueString)
    {
        if (!StringHasText(argument))
            return false;
        *text = RValue_StringText(argument);
        // A text made of the mark alone ends up empty here but still counts as text, so true is
        // returned.
        if (text->size() > 2 && text->compare(0, kUtf8ByteOrderMarkLength, kUtf8ByteOrderMark) == 0)
            text->erase(0, kUtf8ByteOrderMarkLength);
        return true;
    }
    // A number arrives as its text with two decimals, in quotes.
    char number[kJsonDecodeNumberSize];
    // The largest double has 309 digits before the point; with sign, point and two decimals that
    // is 313 bytes, so the conversion cannot run out of room. One byte is held back for the NUL.
    // The number 5 becomes { "default" : "5.00" }, so the map member is a string.
    std::to_chars_result written = std::to_chars(number, number + sizeof(number) - 1, ZkGR(argument, 0),
                                                 std::chars_format::fixed, kJsonDecodeDecimals);
    *written.ptr = '\0';
    *text = Wrapped(number, kWrapQuotedHead, kWrapQuotedTail);
    return true;
}

} // namespace

void F_JsonEncode(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int argc, RValue* args)
{
    BuiltinArgs<1> given(argc, args);
    // Set first, so an index that names no map gives the empty text.
    RValue_SetString(&result, "");
    const int32_t mapIndex = ZkGI32(given, 0);
    char* text = nullptr;
    Json_EncodeDsMap(mapIndex, &text);
    if (text == nullptr)
        return;
    Text owned(text);
    RValue_SetString(&result, owned.Get());
}

void F_JsonDecode(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int argc, RValue* args)
{
    BuiltinArgs<1> given(argc, args);
    result = RValue_MakeReal(kDsNoHandle);
    std::string text;
    if (!DecodeSource(given, &text))
        return;
    std::string first;
    std::string second;
    DecodeForms(text, &first, &second);
    Node node;
    // The second form is parsed only when the first fails or gives something other than an object.
    // Parse has to run before Get in each pair, since it replaces the node.
    if (!(node.Parse(first.c_str()) && json_object_is_type(node.Get(), json_type_object)) &&
        !(node.Parse(second.c_str()) && json_object_is_type(node.Get(), json_type_object)))
        return;
    result = RValue_MakeReal(Json_NewDsMap(node.Get()));
}

void F_JsonStringify(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int argc, RValue* args)
{
    if (argc < 1 || args == nullptr)
    {
        RaiseRuntimeError("%s", kJsonStringifyNoArgument);
        return;
    }
    // A null node is a valid result here: Json_ToText writes it as "null" and json_object_put
    // ignores it. The text is a copy, so the node can be released before the text is used.
    json_object* node = Json_FromValue(&args[0]);
    Text text(Json_ToText(node));
    json_object_put(node);
    RValue_SetString(&result, text.Get());
}

void F_JsonParse(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int argc, RValue* args)
{
    BuiltinArgs<1> given(argc, args);
    const RValue* argument = given;
    if (RValue_Kind(argument) != kRValueString)
    {
        RaiseRuntimeError("%s", kJsonParseNotString);
        return;
    }
    // Json_ToValue overwrites result without releasing it, so a reference held there is dropped
    // first. The undefined value set next is also the answer for an empty string.
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
    result = RValue_MakeUndefined();
    if (!StringHasText(argument))
        return;
    Node node;
    // The text null parses to a null node, so success is judged by the error code and not by the
    // pointer.
    if (!node.Parse(RValue_StringText(argument)))
    {
        RaiseRuntimeError("%s", kJsonParseError);
        return;
    }
    Json_ToValue(&result, node.Get());
}
