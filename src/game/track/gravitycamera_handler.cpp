/*
 * Implements the reflection hook with an empty body, so neither reference is listed.
 */
#include "game/track/gravitycamera_handler.h"

void GravitycameraHandler::describe(engine::ClassBuilder<GravitycameraHandler>&) {}
