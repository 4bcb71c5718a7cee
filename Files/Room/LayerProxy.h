// The collector proxy of a layer: keeps the script and effect values a layer
// holds alive while the layer exists. A permanent root from its creation
// until the layer goes (Layer_GCProxy_Release); then an ordinary unreachable
// object the collector frees.
#pragma once

#include "Files/Code/ZkObjectBase.h"

struct CLayerRecord;

class Layer_GCProxy : public ZkObjectBase
{
  public:
    explicit Layer_GCProxy(CLayerRecord* layer);
    ~Layer_GCProxy() override;

    // Marks the layer's begin script, end script and effect once the proxy
    // is newly marked and still has its layer.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Release(bool keepSmallMap) override;
    void ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap) override;

    CLayerRecord* layer; // null once the layer is gone
};

// The proxy's layer cleared and the proxy taken out of the roots; null is
// ignored.
void Layer_GCProxy_Release(Layer_GCProxy* proxy);
