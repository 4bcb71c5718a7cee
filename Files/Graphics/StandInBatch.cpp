// The vertex batch in the form it takes until it is built: a claim says once
// on the console that the batch is not available and returns null, and
// callers skip what needs it.
#include "Files/Graphics/StandInBatch.h"

#include "Files/Base/Console.h"

namespace
{
bool s_ReportedBatch = false;
} // namespace

void* VertexBatch_Claim(int, GPUTexture*, int, int)
{
    if (!s_ReportedBatch)
    {
        s_ReportedBatch = true;
        g_pConsole->Output("VertexBatch_Claim: the vertex batch is not available yet\n");
    }
    return nullptr;
}

