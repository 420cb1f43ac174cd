// Times the frames any X program draws, from outside it, so two games are
// measured the same way: it starts the command, watches the top-level
// windows it maps through the X DAMAGE extension and takes each damage
// report as one presented frame (a swap redraws the whole window).
//
//   x_frame_meter [--skip S] [--for S] [--timeout S] [--from-line TEXT] -- COMMAND [ARGS...]
//
// Prints one line of key=value figures:
//   first_frame  seconds from the start of the command to its first drawn frame
//   frames, fps  frames in the measured stretch (from `skip` seconds after the
//                first frame, for `for` seconds, or until the command ends)
//   median_ms, p99_ms  frame intervals in that stretch
// With --from-line the stretch's `skip` counts from the moment the command
// first writes a line holding TEXT to its standard output instead (e.g. the
// game's autopilot saying it drives); no such line before the timeout, no frames.
// The command's output goes nowhere else. With --for, the command is ended (SIGTERM, then SIGKILL)
// once the stretch is over. Exits 1 when no frame was seen before the timeout or the end.
//
// Build: c++ -O2 -o x_frame_meter x_frame_meter.cpp -lXdamage -lX11

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1,
                      static_cast<std::size_t>(p * static_cast<double>(v.size() - 1)))];
}

void watch(Display* dpy, Window w) {
    XDamageCreate(dpy, w, XDamageReportNonEmpty);
}

}  // namespace

int main(int argc, char** argv) {
    double skip = 0.0, span = 0.0, timeout = 300.0;
    std::string fromLine;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "x_frame_meter: %s needs a value\n", a.c_str());
            return 2;
        }
        const char* value = argv[++i];
        const double v = std::atof(value);
        if (a == "--from-line")
            fromLine = value;
        else if (a == "--skip")
            skip = v;
        else if (a == "--for")
            span = v;
        else if (a == "--timeout")
            timeout = v;
        else {
            std::fprintf(stderr, "x_frame_meter: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr,
                     "usage: x_frame_meter [--skip S] [--for S] [--timeout S] [--from-line TEXT] "
                     "-- COMMAND...\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "x_frame_meter: no X display\n");
        return 2;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
        std::fprintf(stderr, "x_frame_meter: the display has no DAMAGE extension\n");
        return 2;
    }
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    // The command's standard output comes here when a line of it starts
    // the stretch; otherwise it and its errors would mix with the figures.
    int out[2] = {-1, -1};
    if (!fromLine.empty() && pipe(out) != 0) {
        std::perror("x_frame_meter: pipe");
        return 2;
    }
    const Clock::time_point t0 = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(out[1] >= 0 ? out[1] : null, 1);
        dup2(null, 2);
        if (out[0] >= 0) {
            close(out[0]);
            close(out[1]);
        }
        execvp(argv[i], argv + i);
        std::perror("x_frame_meter: exec");
        _exit(127);
    }
    if (child < 0) {
        std::perror("x_frame_meter: fork");
        return 2;
    }

    if (out[1] >= 0) {
        close(out[1]);
        fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
    }

    double first = -1.0;
    // Where `skip` counts from: the first frame, or the command's line.
    double mark = fromLine.empty() ? -1.0 : -2.0;
    std::string pending;         // the command's output since its last full line
    std::vector<double> stamps;  // frames inside the measured stretch
    bool running = true;
    int status = 0;
    const int fd = ConnectionNumber(dpy);
    for (;;) {
        // Read on after the line too, so that the command never blocks on a full pipe.
        while (out[0] >= 0) {
            char chunk[512];
            const ssize_t n = read(out[0], chunk, sizeof chunk);
            if (n <= 0) {
                if (n == 0 || errno != EAGAIN) {
                    close(out[0]);
                    out[0] = -1;
                }
                break;
            }
            if (mark != -2.0)
                continue;
            pending.append(chunk, static_cast<std::size_t>(n));
            std::size_t end = 0;
            for (std::size_t nl; (nl = pending.find('\n', end)) != std::string::npos; end = nl + 1)
                if (mark == -2.0 &&
                    pending.substr(end, nl - end).find(fromLine) != std::string::npos)
                    mark = since(t0);
            pending.erase(0, end);
        }
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == CreateNotify && ev.xcreatewindow.parent == root) {
                watch(dpy, ev.xcreatewindow.window);
            } else if (ev.type == damageEvent + XDamageNotify) {
                const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(ev);
                XDamageSubtract(dpy, d.damage, None, None);
                const double t = since(t0);
                if (first < 0.0)
                    first = t;
                if (mark == -1.0)
                    mark = first;
                if (mark >= 0.0 && t >= mark + skip && (span <= 0.0 || t <= mark + skip + span))
                    stamps.push_back(t);
            }
        }
        const double now = since(t0);
        if (running && waitpid(child, &status, WNOHANG) == child)
            running = false;
        const bool stretchOver = span > 0.0 && mark >= 0.0 && now > mark + skip + span;
        if (!running || stretchOver || ((first < 0.0 || mark == -2.0) && now > timeout))
            break;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 5);
    }
    if (running) {
        kill(child, SIGTERM);
        for (int k = 0; k < 200 && waitpid(child, &status, WNOHANG) != child; ++k)
            usleep(10000);
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
    }
    XCloseDisplay(dpy);
    if (first < 0.0) {
        std::printf("first_frame=none frames=0\n");
        return 1;
    }
    std::vector<double> gaps;
    for (std::size_t k = 1; k < stamps.size(); ++k)
        gaps.push_back(stamps[k] - stamps[k - 1]);
    const double length = stamps.size() > 1 ? stamps.back() - stamps.front() : 0.0;
    std::printf("first_frame=%.4f frames=%zu fps=%.2f median_ms=%.3f p99_ms=%.3f\n", first,
                stamps.size(), length > 0 ? static_cast<double>(stamps.size() - 1) / length : 0.0,
                percentile(gaps, 0.5) * 1000.0, percentile(gaps, 0.99) * 1000.0);
    return 0;
}
