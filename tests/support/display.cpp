#include "support/display.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

TestDisplay::~TestDisplay() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        // The next test must not find a DISPLAY naming a server that is gone.
        unsetenv("DISPLAY");
    }
}

bool TestDisplay::ensure() {
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && pid_ <= 0 && !startXvfb())
        return false;
    keepMesaLoaded();
    return true;
}

bool TestDisplay::required() {
    const char* v = std::getenv("STUNTRUN_REQUIRE_DISPLAY");
    return v && std::string(v) == "1";
}

bool TestDisplay::startXvfb() {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::string fd = std::to_string(fds[1]);
    // -noreset: the server would otherwise reset when a test closes its
    // window, and refuse the next test's window while it does.
    std::vector<std::string> args = {"Xvfb",         "-displayfd", fd,    "-screen", "0",
                                     "3840x2160x24", "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // fork rather than posix_spawn: the server must die with the test
    // process, even one killed by a timeout, or it lingers for good.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        close(fds[0]);
        // Its output is not ours: a pipe read by whoever ran the tests would
        // stay open while the server lives.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    const int rc = pid_ > 0 ? 0 : -1;
    close(fds[1]);
    if (rc != 0) {
        pid_ = -1;
        close(fds[0]);
        return false;
    }
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
        return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

void keepMesaLoaded() {
    dlopen("libglapi.so.0", RTLD_NOW | RTLD_NODELETE);
    void* glx = dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
    link_map* map = nullptr;
    if (!glx || dlinfo(glx, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return;
    const std::filesystem::path driver =
        std::filesystem::path(map->l_name).parent_path() / "dri" / "swrast_dri.so";
    dlopen(driver.c_str(), RTLD_NOW | RTLD_NODELETE);
}

}  // namespace testsupport
