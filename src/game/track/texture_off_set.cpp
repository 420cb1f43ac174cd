/*
 * Leaves the class table empty; start and fixedUpdate are inherited from ScrollingSurface.
 */
#include "game/track/texture_off_set.h"

void TextureOffSet::describe(engine::ClassBuilder<TextureOffSet>&) {}
