// The camera's matrix helpers: inversion by cofactors and the buffer form.
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Camera.h"

namespace
{

// Cofactors of the transposed matrix, one row of the adjugate at a time.
void Adjugate(const float* m, float* inv)
{
    // Each entry is a signed 3 x 3 determinant. The entries with index 0, 4, 8 and 12 leave out
    // the input's first row, which is why Matrix_Invert can pair them with that row to get the
    // determinant.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    // These four leave out the second row, m[4] to m[7], and the next two groups leave out the
    // third and fourth. The output must not overlap the input, because later entries still read
    // the original values.
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
}

} // namespace

// Works in place and returns 1, or returns 0 with the matrix unchanged when it has no inverse.
int Matrix_Invert(Matrix* matrix)
{
    // The results are gathered here first, since the determinant still needs the original first
    // row.
    float inv[kMatrixElements];
    const float* m = matrix->m;
    Adjugate(m, inv);
    // Expansion along the first row. For a diagonal of 2, 4, 5, 1, inv[0] is 4 * 5 * 1 = 20 and
    // the determinant is 2 * 20 = 40.
    const float determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero is refused, to avoid dividing by it; a very small determinant still goes
    // through.
    if (determinant == 0.0f)
        return 0;
    // One division serves all the entries: in the example inv[0] becomes 20 / 40 = 0.5, the
    // inverse of 2.
    const float scale = 1.0f / determinant;
    for (int i = 0; i < kMatrixElements; ++i)
        matrix->m[i] = inv[i] * scale;
    return 1;
}

// Writes the entries in storage order as 32-bit floats, 64 bytes in all. Matrix_ReadFromBuffer
// relies on the same order and type.
void Matrix_WriteToBuffer(const Matrix* matrix, IBuffer* buffer)
{
    for (float entry : matrix->m)
    {
        const RValue value = RValue_MakeReal(entry);
        buffer->Write(kBufferF32, &value);
    }
}

bool Matrix_ReadFromBuffer(Matrix* matrix, IBuffer* buffer)
{
    for (float& entry : matrix->m)
    {
        RValue value = RValue_MakeUndefined();
        // A failed read stops at once, but the entries before it have already been overwritten, so
        // after false the matrix is a mix of new and old values.
        if (buffer->Read(kBufferF32, &value) != kBufferOk)
            return false;
        // Starting from zero gives the entry a defined value even if no number is stored here.
        double number = 0.0;
        RValue_NumberOf(&value, &number);
        // The entry was a float before it was widened, so narrowing it again gives back the value
        // written.
        entry = static_cast<float>(number);
    }
    return true;
}
