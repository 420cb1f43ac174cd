/*
 * Builds the event on first call; later calls share it.
 */
#include "game/records/level_outcome.h"

namespace records {

OutcomeEvent& levelOutcomes() {
    static OutcomeEvent event;
    return event;
}

}  // namespace records
