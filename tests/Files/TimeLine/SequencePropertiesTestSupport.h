// Shared fixture of the script-property tests of sequence objects: reads and
// writes go through the property cells of the class prototypes (or a store's
// own "keyframes" member) as script code reaches them, runtime errors are
// caught as the script would see them, and console lines are captured.
#pragma once

#include "KeyframeTestSupport.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/TimeLine/SequenceManager.h"
#include "support/CapturingConsole.h"

#include <functional>
#include <string>
#include <vector>

namespace seqtest
{

class PropertyTest : public KeyframeTest
{
  protected:
    void SetUp() override
    {
        KeyframeTest::SetUp();
        Sequences_FreeAll();
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
    }

    void TearDown() override
    {
        g_pConsole = m_savedConsole;
        for (RValue& text : m_texts)
            RValue_DropRef(&text);
        m_texts.clear();
        Sequences_FreeAll();
        KeyframeTest::TearDown();
    }

    // The cell script access finds for `name`: an own member (a store's
    // "keyframes"), else the prototype's.
    static RValue* Cell(ZkObjectBase* object, const char* name)
    {
        const int32_t id = objtest::FindId(name);
        EXPECT_GE(id, 0) << name;
        if (id < 0)
            return nullptr;
        if (RValue* own = object->FindMember(id))
            return own;
        EXPECT_NE(object->prototype, nullptr) << name;
        return object->prototype != nullptr ? object->prototype->FindMember(id) : nullptr;
    }

    // `object.name` or `object.name[index]` read as script code reads it.
    static RValue Read(ZkObjectBase* object, const char* name, int32_t index = kArrayWholeValueIndex)
    {
        RValue out = RValue_MakeUndefined();
        RValue* cell = Cell(object, name);
        if (cell != nullptr)
            RValue_LoadFromSlot(&out, cell, object, index);
        return out;
    }

    static void Write(ZkObjectBase* object, const char* name, RValue value, int32_t index = kArrayWholeValueIndex)
    {
        RValue* cell = Cell(object, name);
        if (cell != nullptr)
            RValue_StoreToSlot(cell, &value, object, index);
    }

    // A read that gives a string, as text ("<not a string>" otherwise).
    static std::string ReadText(ZkObjectBase* object, const char* name, int32_t index = kArrayWholeValueIndex)
    {
        RValue value = Read(object, name, index);
        const bool isText = RValue_Kind(&value) == kRValueString;
        std::string text = isText ? RValue_StringText(&value) : "<not a string>";
        if (isText)
            RValue_DropRef(&value);
        return text;
    }

    // A string value, released when the test ends.
    RValue Text(const char* text)
    {
        RValue value = RValue_MakeUndefined();
        RValue_SetString(&value, text);
        m_texts.push_back(value);
        return value;
    }

    static double ReadReal(ZkObjectBase* object, const char* name)
    {
        const RValue value = Read(object, name);
        return RValue_ToReal(&value);
    }

    // The message of the runtime error `access` raises, "" for none.
    static std::string ErrorOf(const std::function<void()>& access)
    {
        try
        {
            access();
        }
        catch (const ZkVLSException& error)
        {
            return error.Message();
        }
        return "";
    }

    static RValue Object(ZkObjectBase* object)
    {
        RValue value = RValue_MakeKind(kRValueObject);
        value.ptr = object;
        return value;
    }

    static RValue ArrayOf(const std::vector<RValue>& elements)
    {
        RefDynamicArrayOfRValue* array = Array_New();
        for (const RValue& element : elements)
            Array_PushValue(array, &element);
        RValue value = RValue_MakeKind(kRValueArray);
        value.ptr = array;
        return value;
    }

    static RValue Reals(const std::vector<double>& numbers)
    {
        std::vector<RValue> values;
        for (double number : numbers)
            values.push_back(RValue_MakeReal(number));
        return ArrayOf(values);
    }

    static std::vector<ZkObjectBase*> ObjectsOf(const RValue& value)
    {
        std::vector<ZkObjectBase*> out;
        RefDynamicArrayOfRValue* array = RValue_GetArray(&value);
        for (int32_t i = 0; array != nullptr && i < Array_Length(array); i++)
        {
            const RValue* element = Array_ElementAt(array, i);
            out.push_back(RValue_Kind(element) == kRValueObject ? static_cast<ZkObjectBase*>(element->ptr) : nullptr);
        }
        return out;
    }

    static std::vector<double> RealsOf(const RValue& value)
    {
        std::vector<double> out;
        RefDynamicArrayOfRValue* array = RValue_GetArray(&value);
        for (int32_t i = 0; array != nullptr && i < Array_Length(array); i++)
            out.push_back(RValue_ToReal(Array_ElementAt(array, i)));
        return out;
    }

    CapturingConsole m_console;
    std::vector<RValue> m_texts;
    tagIConsole* m_savedConsole = nullptr;
};

} // namespace seqtest
