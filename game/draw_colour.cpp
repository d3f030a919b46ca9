// The colour the kit's next drawing writes in, for every part of the game that draws.
#include "game.h"
#include "kit/kit.h"

// Read-modify-write through the graphic charger, its four tiles from the colour's four bits.
void set_draw_colour(int colour) { gfx_set_colour(0xC0, colour); }
