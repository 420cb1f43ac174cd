#pragma once
// Desktop stand-in for the large-banner SDK; requests are recorded under the
// service "bigbanner" in the shared ad CallLog.

#include "sdk/call_log.h"

namespace sdk {

class LargeBanner {
  public:
    explicit LargeBanner(CallLog& log) : log_(log) {}

    void showLargeBanner(int width, int height, int posX, int posY);
    void hideBigBanner();
    void setConsent(bool consent);

    // The geometry of the latest show request, kept after hiding.
    bool showing() const { return showing_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int posX() const { return posX_; }
    int posY() const { return posY_; }
    bool consent() const { return consent_; }

    // Off (desktop `--ads off`): requests are recorded but no banner shows.
    void setAdsEnabled(bool enabled);
    bool adsEnabled() const { return adsEnabled_; }

    // Back to a freshly constructed state; the CallLog is left alone.
    void reset();

  private:
    CallLog& log_;
    bool adsEnabled_ = true;
    bool showing_ = false;
    bool consent_ = false;
    int width_ = 0;
    int height_ = 0;
    int posX_ = 0;
    int posY_ = 0;
};

}  // namespace sdk
