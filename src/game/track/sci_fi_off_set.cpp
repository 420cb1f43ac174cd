/*
 * Lists no fields for reflection; the scrolling comes from the base class.
 */
#include "game/track/sci_fi_off_set.h"

void SciFiOffSet::describe(engine::ClassBuilder<SciFiOffSet>&) {}
