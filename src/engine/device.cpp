#include "engine/device.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "engine/log.h"

extern char** environ;

namespace engine {

void Device::openURL(const std::string& url) {
    urls_.push_back(url);
    if (opener_)
        opener_(url);
}

std::function<void(const std::string&)> spawnUrlOpener(std::string program) {
    return [program = std::move(program)](const std::string& url) {
        std::string prog = program;
        std::string arg = url;
        char* argv[] = {prog.data(), arg.data(), nullptr};
        pid_t pid = 0;
        int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
        if (rc != 0) {
            logger().error("Could not start " + prog + " to open " + url + ": " +
                           std::strerror(rc));
            return;
        }
        // The opener detaches quickly (xdg-open forks the browser); reap it so
        // no zombie is left behind.
        int status = 0;
        waitpid(pid, &status, 0);
    };
}

}  // namespace engine
