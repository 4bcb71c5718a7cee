// The validator of the vertex batch's reservations (see Platform/Assert.h):
// the batch runs it after every reservation and before every flush in builds
// with assertions; tests run it on broken batches.
#pragma once

struct VertexBatch;

// Null when the batch keeps its rules, else the text of the first rule found
// broken. The rules:
// - an empty batch (kPrimitiveNone) holds no vertices and no strip join;
// - a batch with a primitive has a stride above zero;
// - the vertices reserved (the count) are never negative and fit the buffer:
//   count x stride bytes lie within bufferSize;
// - the capacity is the buffer's size in vertices of the stride, so that
//   reservations sized by it stay within the buffer;
// - a strip join is set only in a triangle-strip batch, and within it.
const char* VertexBatch_CheckReservations(const VertexBatch* batch);
