#pragma once
// The device the game runs on: memory, screen, vibration, outside links and
// quitting. Headless runs record what was asked; the desktop front end
// installs an opener that starts the system's browser.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/recent.h"

namespace engine {

// What the player is told when a link cannot be opened: an address the
// game refuses or leaves empty, or an opener that is missing or fails.
inline constexpr std::string_view kLinkNotOpenedNotice = "This link could not be opened.";

class Device {
  public:
    int systemMemoryMB = 4096;
    int screenWidth = 1920;
    int screenHeight = 1080;
    float dpi = 160.0f;  // 0 when the platform cannot tell
    std::string packageId = "com.stuntrun.game";
    std::string productName = "Stunt Run";
    std::string platformName = "LinuxPlayer";

    void vibrate() { ++vibrations_; }
    int vibrations() const { return vibrations_; }

    // Hands a safe address to the opener, if one is installed, and records
    // it. Only https:, http: and mailto: addresses are opened, and none that
    // starts with '-' (an opener would read it as an option); anything else
    // (an empty address too) is refused with a warning in the log, not
    // recorded, and the player is told (kLinkNotOpenedNotice). Answers
    // whether the address was passed on.
    bool openURL(const std::string& url);
    const Recent<std::string>& openedUrls() const { return urls_; }
    // The opener gets the address as one argument, never through a shell.
    void setUrlOpener(std::function<void(const std::string&)> opener) {
        opener_ = std::move(opener);
    }

    // A message for the player from the system itself (a save that failed,
    // damaged saved data set aside): the window shows it like a toast and
    // the log keeps it as a warning.
    void showNotice(std::string text);
    const Recent<std::string>& notices() const { return notices_; }
    // Posts a notice from any thread (an opener that failed after it
    // started); it joins notices() at the next collectPostedNotices(), which
    // the main thread calls once a frame. The poster may outlive the device.
    std::function<void(std::string)> noticePoster() const;
    void collectPostedNotices();

    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

  private:
    int vibrations_ = 0;
    Recent<std::string> urls_;
    Recent<std::string> notices_;
    struct PostedNotices {
        std::mutex mutex;
        std::vector<std::string> pending;
    };
    std::shared_ptr<PostedNotices> posted_ = std::make_shared<PostedNotices>();
    std::function<void(const std::string&)> opener_;
    bool quitRequested_ = false;
};

// Whether openURL would pass `url` on: an https:, http: or mailto: address
// (scheme in any case) with something after the colon, not starting with '-'.
bool isSafeUrl(std::string_view url);

// An opener that runs `program [--] url` with posix_spawnp (no shell), e.g.
// xdg-open (which refuses "--", so it is only passed when
// `endOfOptions`). It never waits for the program: a detached thread reaps
// it. Failures are written to the log and reported to `failed`: at once when
// the program cannot be started, from the reaping thread when it exits with
// an error or is killed.
std::function<void(const std::string&)> spawnUrlOpener(std::string program,
                                                       bool endOfOptions = false,
                                                       std::function<void()> failed = {});

}  // namespace engine
