#pragma once
// A surface whose texture scrolls along its horizontal axis (belts, screens).

#include "engine/reflect.h"
#include "game/track/scrolling_surface.h"

class TextureOffSet : public ScrollingSurface {
    STUNT_BEHAVIOUR(TextureOffSet)

    TextureOffSet() : ScrollingSurface({1.0f, 0.0f}) {}
};
