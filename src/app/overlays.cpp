#include "app/overlays.h"

#include <algorithm>

#include "sdk/services.h"

namespace app {

namespace {

// Queues what `record` gained since `seen`. Entries that fell out of the
// record's window before they were seen are skipped; a burst that long
// could not be read anyway.
void take(const engine::Recent<std::string>& record, std::size_t& seen,
          std::vector<std::string>& queue) {
    if (record.total() < seen)
        seen = 0;  // the record was cleared
    for (std::size_t i = std::max(seen, record.dropped()); i < record.total(); ++i)
        queue.push_back(*record.bySequence(i));
    seen = record.total();
}

}  // namespace

void ToastQueue::update(const engine::Recent<std::string>& all, double now,
                        const engine::Recent<std::string>* notices) {
    const bool wasIdle = queue_.empty();
    if (notices)
        take(*notices, noticesSeen_, queue_);
    take(all, seen_, queue_);
    if (wasIdle && !queue_.empty())
        shownAt_ = now;
    while (!queue_.empty() && now - shownAt_ >= kToastSeconds) {
        queue_.erase(queue_.begin());
        shownAt_ += kToastSeconds;
        if (shownAt_ < now - kToastSeconds)
            shownAt_ = now;  // long stall: no burst of skips
    }
}

const std::string* ToastQueue::current() const {
    return queue_.empty() ? nullptr : &queue_.front();
}

float ToastQueue::opacity(double now) const {
    if (queue_.empty())
        return 0.0f;
    const double t = now - shownAt_;
    constexpr double kFade = 0.25;
    const double a = std::min({1.0, t / kFade, (kToastSeconds - t) / kFade});
    return static_cast<float>(std::clamp(a, 0.0, 1.0));
}

bool overlayIsModal(const sdk::Services& s) {
    return s.mediation.interstitialShowing() || s.mediation.rewardedShowing() ||
           s.android.exitDialogShowing();
}

DialogChoice exitAdHit(const ExitAdLayout& l, float x, float y) {
    const engine::RectLayout& r = l.close;
    const bool in = x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
    return in ? DialogChoice::Close : DialogChoice::None;
}

}  // namespace app
