#pragma once
// The splash scene's only behaviour: hands over to the menu scene before
// its first frame.

#include "engine/object.h"
#include "engine/reflect.h"

class SplashVideo : public engine::Behaviour {
    STUNT_BEHAVIOUR(SplashVideo)

    static constexpr int kMenuScene = 1;

    void start() override;  // asks for the menu scene; it loads at the end of the frame
};
