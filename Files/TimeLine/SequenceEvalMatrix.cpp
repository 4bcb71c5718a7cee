// The local matrix of an evaluation node from its position, scale, rotation
// and origin.
#include "Files/Support/Matrix.h"
#include "Files/TimeLine/SequenceEvalNode.h"

#include <cstring>

namespace
{

void BuildTranslation(Matrix* out, float x, float y)
{
    Matrix_BuildIdentity(out);
    out->m[12] = x;
    out->m[13] = y;
}

void BuildScale(Matrix* out, float x, float y)
{
    Matrix_BuildIdentity(out);
    out->m[0] = x;
    out->m[5] = y;
}

} // namespace

void TrackEvalNode::BuildMatrix(float* m, float posx, float posy, float scalex, float scaley, float rotation,
                                float xorigin, float yorigin)
{
    Matrix local;
    Matrix step;
    Matrix_BuildIdentity(&local);
    // The origin is moved to (0, 0) first so that scaling and rotation turn about it. With xorigin
    // 10, scalex 2, posx 100 and no rotation, a point at x = 15 goes to 5, then 10, then 110.
    if (xorigin != 0.0f || yorigin != 0.0f)
        BuildTranslation(&local, -xorigin, -yorigin);
    BuildScale(&step, scalex, scaley);
    Matrix_MultiplyTo(&local, &local, &step);
    Matrix_BuildRotationZ(&step, rotation);
    Matrix_MultiplyTo(&local, &local, &step);
    BuildTranslation(&step, posx, posy);
    Matrix_MultiplyTo(&local, &local, &step);

    // `m` must hold as many floats as Matrix::m. It stands on the left of the product, so with row
    // vectors anything already in it acts before the node's own transform.
    Matrix current;
    std::memcpy(current.m, m, sizeof current.m);
    Matrix_MultiplyTo(&current, &current, &local);
    std::memcpy(m, current.m, sizeof current.m);
}
