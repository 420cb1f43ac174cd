/*
 * Decides which outside addresses may be opened, hands them to a replaceable opener and gathers
 * notices for the player. openURL asks isSafeUrl before it records or passes on anything. Notices
 * from other threads wait in a mutex-guarded list shared with the posters until
 * collectPostedNotices moves them through showNotice, so a poster itself touches neither the log
 * nor notices_.
 */
#include "engine/device.h"

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/log.h"

extern char** environ;

namespace engine {

bool isSafeUrl(std::string_view url) {
    if (url.empty() || url.front() == '-')
        return false;
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon + 1 == url.size())
        return false;
    // Lowered in a copy, ASCII letters only, so "MAILTO:x" gives "mailto" and matches whatever the
    // locale.
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    static constexpr std::array<std::string_view, 3> kSchemes = {"https", "http", "mailto"};
    for (std::string_view allowed : kSchemes)
        if (scheme == allowed)
            return true;
    return false;
}

bool Device::openURL(const std::string& url) {
    if (!isSafeUrl(url)) {
        // Shown quoted and cut short: the address came from outside.
        std::string shown = url.substr(0, 200);
        // Without the cast, a signed char makes bytes from 0x80 up negative, and UTF-8 text would
        // turn into '?'.
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < ' ' || c == 0x7f)
                c = '?';
        logger().warning("Not opening \"" + shown +
                         "\": only https:, http: and mailto: addresses are opened");
        notices_.push_back(std::string(kLinkNotOpenedNotice));  // logged just above
        return false;
    }
    urls_.push_back(url);
    if (opener_)
        opener_(url);
    return true;
}

void Device::showNotice(std::string text) {
    logger().warning(text);
    notices_.push_back(std::move(text));
}

std::function<void(std::string)> Device::noticePoster() const {
    // Captures the shared list, not `this`, which is what lets a poster be called after the device
    // is gone.
    return [posted = posted_](std::string text) {
        const std::lock_guard lock(posted->mutex);
        posted->pending.push_back(std::move(text));
    };
}

void Device::collectPostedNotices() {
    std::vector<std::string> pending;
    {
        const std::lock_guard lock(posted_->mutex);
        // The swap keeps the lock short: logging happens after its release, and a text posted
        // meanwhile waits for the next call.
        pending.swap(posted_->pending);
    }
    for (std::string& text : pending)
        showNotice(std::move(text));
}

std::function<void(const std::string&)> spawnUrlOpener(std::string program, bool endOfOptions,
                                                       std::function<void()> failed) {
    return [program = std::move(program), endOfOptions, failed](const std::string& url) {
        std::string prog = program;
        std::string dashes = "--";
        std::string arg = url;
        // argv ends at its first null: {prog, "--", url, null} with endOfOptions, else {prog, url,
        // null, null}.
        char* argv[] = {prog.data(), endOfOptions ? dashes.data() : arg.data(),
                        endOfOptions ? arg.data() : nullptr, nullptr};
        pid_t pid = 0;
        // Returns the error number itself instead of setting errno, hence strerror(rc) below.
        int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
        if (rc != 0) {
            logger().error("Could not start " + prog + " to open " + url + ": " +
                           std::strerror(rc));
            if (failed)
                failed();
            return;
        }
        // The game must not freeze while the opener runs (it may wait for a
        // browser); the child is reaped off the main thread so no zombie is
        // left behind.
        std::thread([pid, failed] {
            int status = 0;
            pid_t done = 0;
            // Retried when a signal interrupts it. On another failure done is -1 and status says
            // nothing, so `failed` is not called.
            while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
            }
            // The log is the main thread's; only `failed` hears of it here.
            if (done == pid && failed && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
                failed();
        }).detach();
    };
}

}  // namespace engine
