#pragma once
// What the front end shows over the game for the service stand-ins: ad
// cards and banners, Android toasts and the exit ad (the native ad the
// utility class shows on the way out; the game asks its own question). The
// cards are modal: while one shows, the game and its widgets get no pointer
// input.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/recent.h"
#include "engine/ui.h"

namespace sdk {
struct Services;
}

namespace app {

// Toasts show one after another, each for kToastSeconds, the way Android
// queues them. Feed it the bridge's full toast record every frame.
class ToastQueue {
  public:
    static constexpr double kToastSeconds = 2.5;

    // `allToasts` is the record of the toasts the game showed; `notices`,
    // when given, the device's notices for the player (saves, damaged data).
    void update(const engine::Recent<std::string>& allToasts, double now,
                const engine::Recent<std::string>* notices = nullptr);
    // The toast on screen, or null.
    const std::string* current() const;
    // 0..1, for fading in and out.
    float opacity(double now) const;
    std::size_t pending() const { return queue_.size(); }

  private:
    std::size_t seen_ = 0;
    std::size_t noticesSeen_ = 0;
    std::vector<std::string> queue_;
    double shownAt_ = 0.0;
};

// The exit ad's card, in canvas coordinates; its close button dismisses it.
struct ExitAdLayout {
    engine::RectLayout panel{460, 150, 1000, 780};
    engine::RectLayout close{1250, 170, 190, 90};
};

// True while an interstitial, a rewarded video or the exit ad is up.
bool overlayIsModal(const sdk::Services& services);

enum class DialogChoice { None, Close };
DialogChoice exitAdHit(const ExitAdLayout& layout, float canvasX, float canvasY);

}  // namespace app
