// An instance element whose object has a Draw event is drawn by that event,
// with the instance named as the one being drawn for its duration only.
#include "Files/Room/LayerDraw.h"

#include "tests/Files/Run/EventTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using eventtest::Obj;
using eventtest::On;

class LayerDrawEventTest : public eventtest::EventTest
{
};

TEST_F(LayerDrawEventTest, TheDrawEventRunsWithTheInstanceBeingDrawnSet)
{
    GameDataObject drawn = Obj("obj_drawn");
    drawn.events[kLayerDrawEventType] = {On(kLayerDrawEventNumber, 0)};
    GameDataObject other = Obj("obj_other");
    other.events[kLayerDrawEventType] = {On(64, 1)}; // Draw GUI only
    LoadObjects({drawn, other});
    CInstance* withDraw = AddInstance(0);
    CInstance* withoutDraw = AddInstance(1);
    CInstance* seen = nullptr;
    SetBody(0, [&](CInstance*, CInstance*) { seen = g_InstanceBeingDrawn; });

    const GfxRect bounds = {0, 0, 100, 100};
    for (CInstance* instance : {withDraw, withoutDraw})
    {
        instance->instanceFlags |= kInstanceFlagVisible;
        InstanceElement element{};
        element.kind = kLayerElementInstance;
        element.instance = instance;
        EXPECT_TRUE(LayerElement_Draw(bounds, nullptr, &element));
    }
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].self, withDraw);
    EXPECT_EQ(Runs()[0].other, withDraw);
    EXPECT_EQ(Runs()[0].context.type, kLayerDrawEventType);
    EXPECT_EQ(Runs()[0].context.number, kLayerDrawEventNumber);
    EXPECT_EQ(seen, withDraw);
    EXPECT_EQ(g_InstanceBeingDrawn, nullptr);
}

} // namespace
