#pragma once
// What the X11 tests need around the program: an Xvfb of their own, the program as a child
// process, windows made and read through a connection of the test's own, and polling with a
// generous deadline (the machine is shared and slow; nothing here waits a fixed time).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool, ...) last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11test {

inline constexpr auto kDeadline = std::chrono::seconds(60);

// Polls f every 20 ms until it holds or the deadline passes; returns whether it held.
inline bool PollUntil(const std::function<bool()>& f, std::chrono::milliseconds deadline = kDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (f()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Runs a program; its standard output and error go to files. Killed if still running when
// the object goes.
class Child {
public:
    Child(const std::vector<std::string>& argv,
          const std::map<std::string, std::optional<std::string>>& env) {
        static int counter = 0;
        const auto base = std::filesystem::temp_directory_path() /
                          ("mareto-x11-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        out_ = base.string() + ".out";
        err_ = base.string() + ".err";
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            for (const auto& [name, value] : env) {
                if (value) {
                    ::setenv(name.c_str(), value->c_str(), 1);
                } else {
                    ::unsetenv(name.c_str());
                }
            }
            const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Child() {
        if (running_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove(out_);
        std::filesystem::remove(err_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] pid_t Pid() const { return pid_; }
    // Whether it has ended (reaping it); its exit status is then in Status().
    bool Ended() {
        if (!running_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            running_ = false;
            status_ = status;
        }
        return !running_;
    }
    bool WaitEnded() {
        return PollUntil([&] { return Ended(); });
    }
    [[nodiscard]] int ExitStatus() const { return status_; }
    [[nodiscard]] std::string Out() const { return Read(out_); }
    [[nodiscard]] std::string Err() const { return Read(err_); }

private:
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    pid_t pid_ = -1;
    bool running_ = true;
    int status_ = -1;
    std::string out_;
    std::string err_;
};

// An Xvfb on a free display, black root window, no TCP, no reset when its last client goes
// (a client connecting during a reset is turned away); extra arguments such as
// {"-extension", "MIT-SHM"} turn things off, {"-listen", "tcp"} on. inChild runs in the
// server's process before it starts (to give it namespaces of its own, say).
class Xvfb {
public:
    explicit Xvfb(const std::string& screen = "1280x1024x24", const std::vector<std::string>& extra = {},
                  const std::function<void()>& inChild = {}) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(fds[0]);
            const int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 1);
            if (std::getenv("MARETO_XVFB_LOG") == nullptr) ::dup2(devnull, 2);
            if (inChild) inChild();
            std::vector<std::string> argv{
                "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                "-br",  "-noreset"};
            argv.insert(argv.end(), extra.begin(), extra.end());
            std::vector<char*> args;
            for (std::string& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            ::execvp("Xvfb", args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            if (::poll(&p, 1, 100) > 0) {
                char buffer[32];
                const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
                if (n <= 0) break;
                number.append(buffer, static_cast<std::size_t>(n));
            }
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            Kill();
            throw std::runtime_error("Xvfb did not start");
        }
        display_ = ':' + number.substr(0, number.find('\n'));
    }
    ~Xvfb() { Kill(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    [[nodiscard]] const std::string& Name() const { return display_; }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A mapped window with a black background.
inline Window MakeWindow(Display* dpy, int x, int y, unsigned w, unsigned h) {
    const int screen = DefaultScreen(dpy);
    const Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), x, y, w, h, 0,
                                           BlackPixel(dpy, screen), BlackPixel(dpy, screen));
    XMapWindow(dpy, win);
    XSync(dpy, False);
    return win;
}

// Whether any pixel of the window's rectangle (x, y, w, h) is not black.
inline bool HasContent(Display* dpy, Window win, int x, int y, unsigned w, unsigned h) {
    XImage* image = XGetImage(dpy, win, x, y, w, h, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool found = false;
    for (unsigned yy = 0; yy < h && !found; ++yy) {
        for (unsigned xx = 0; xx < w && !found; ++xx) {
            found = (XGetPixel(image, static_cast<int>(xx), static_cast<int>(yy)) & 0xFFFFFF) != 0;
        }
    }
    XDestroyImage(image);
    return found;
}

// A top-level window (child of the root) called name, or 0.
inline Window FindNamed(Display* dpy, const char* name) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* title = nullptr;
        if (XFetchName(dpy, children[i], &title) != 0 && title != nullptr) {
            if (std::strcmp(title, name) == 0) found = children[i];
            XFree(title);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

inline std::string Hex(unsigned long id) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%lx", id);
    return buffer;
}

}  // namespace x11test
