#pragma once
// The services' no-argument notifications (video watched, initialisation
// done): an engine event, so a subscriber keeps a Subscription that ends
// with it.

#include "engine/event.h"

namespace sdk {

using Notification = engine::Event<>;

}  // namespace sdk
