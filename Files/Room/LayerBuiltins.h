// The layer built-in family: layers, background and sprite elements,
// tilemaps and tiles, tile elements, instances on layers and the element
// side of sequence elements. The family registers last of all.
#pragma once

// Enters the family in its fixed order.
void Layer_RegisterBuiltins();
