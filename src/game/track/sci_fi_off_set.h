#pragma once
// A surface whose texture scrolls along its vertical axis.

#include "engine/reflect.h"
#include "game/track/scrolling_surface.h"

class SciFiOffSet : public ScrollingSurface {
    STUNT_BEHAVIOUR(SciFiOffSet)

    SciFiOffSet() : ScrollingSurface({0.0f, 1.0f}) {}
};
