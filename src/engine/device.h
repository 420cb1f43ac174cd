#pragma once
// The device the game runs on: memory, screen, vibration, outside links and
// quitting. Headless runs record what was asked; the desktop front end
// installs an opener that starts the system's browser.

#include <functional>
#include <string>
#include <vector>

namespace engine {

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

    // Records the address and hands it to the opener, if one is installed.
    void openURL(const std::string& url);
    const std::vector<std::string>& openedUrls() const { return urls_; }
    // The opener gets the address as one argument, never through a shell.
    void setUrlOpener(std::function<void(const std::string&)> opener) {
        opener_ = std::move(opener);
    }

    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

  private:
    int vibrations_ = 0;
    std::vector<std::string> urls_;
    std::function<void(const std::string&)> opener_;
    bool quitRequested_ = false;
};

// An opener that runs `program url` with posix_spawnp (no shell), e.g.
// xdg-open. Failures are written to the log.
std::function<void(const std::string&)> spawnUrlOpener(std::string program);

}  // namespace engine
