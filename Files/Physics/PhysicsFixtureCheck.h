// The validator of the table of fixture definitions (see Platform/Assert.h):
// making and deleting a definition run it in builds with assertions; tests
// run it on broken tables.
#pragma once

// Null when the table keeps its rules, else the text of the first rule found
// broken. The rules:
// - each bucket's chain ends at the bucket's last entry, and a bucket has a
//   first entry exactly when it has a last one;
// - every entry holds a definition whose id lies within 1..the last id given
//   and whose bucket is the one it is chained in;
// - the chains hold as many entries as the table counts.
// Walks every bucket and entry.
const char* PhysicsFixture_CheckTable();
