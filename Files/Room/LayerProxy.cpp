/*
 * Ties a layer record to the garbage collector. Construction registers the proxy and makes it a
 * root, and Mark then reaches through the layer pointer to the three values held there.
 * Layer_GCProxy_Release cuts both ties, after which the object is deleted at once or left to the
 * collector.
 */
#include "Files/Room/LayerProxy.h"

#include "Files/Code/GC.h"
#include "Files/Room/LayerTypes.h"

namespace
{
// The object kind of engine proxies.
constexpr int32_t kLayerProxyObjectKind = kObjectKindContainer;
} // namespace

Layer_GCProxy::Layer_GCProxy(CLayerRecord* layer_) : ZkObjectBase(0, kRValueUnset), layer(layer_)
{
    kind = kLayerProxyObjectKind;
    ZkObjectBase_Register(this);
    GC_AddRoot(this);
}

Layer_GCProxy::~Layer_GCProxy() = default;

bool Layer_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    if (layer != nullptr)
    {
        GC_MarkRValue(&layer->beginScript);
        GC_MarkRValue(&layer->endScript);
        GC_MarkRValue(&layer->effect);
    }
    return true;
}

void Layer_GCProxy::Release(bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, nullptr);
    delete this;
}

void Layer_GCProxy::ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, collector);
    delete this;
}

void Layer_GCProxy_Release(Layer_GCProxy* proxy)
{
    if (proxy == nullptr)
        return;
    // A Mark that comes before the proxy is freed then skips the layer's values instead of
    // following a stale pointer.
    proxy->layer = nullptr;
    GC_RemoveRoot(proxy);
    // With the collector off nothing else would ever free it.
    if (!GC_IsEnabled())
        delete proxy;
}
