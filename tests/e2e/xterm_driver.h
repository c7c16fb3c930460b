// Runs the real program in a real xterm on a private Xvfb display, both
// started here and ended by their process ids; the screen is read back as a
// screenshot of the display, and keys are typed through the X server.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace szamolas::e2e {

struct Pixel {
    int r = 0, g = 0, b = 0;
    bool operator==(const Pixel&) const = default;
};

// A screenshot: the whole display, as `xwd -root` takes it, in RGB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    std::string ppm;  // as convert gave it, to be kept when a test fails

    Pixel at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Parses binary PPM (P6, maximum 255). Throws std::runtime_error.
Picture parsePpm(std::string ppm);

struct XtermOptions {
    int columns = 100;
    int rows = 30;
    // Given to the program after its name.
    std::vector<std::string> arguments;
    // The program does not see the variable that xterm sets for it.
    bool hideXtermVersion = false;
    // xterm without its alternate screen: what the program leaves stays.
    bool noAlternateScreen = false;
    // Shell commands run in the xterm after the program has ended.
    std::string afterwards = {};
};

class XtermDriver {
public:
    using Clock = std::chrono::steady_clock;
    using Predicate = std::function<bool(const Picture&)>;

    // Throws std::runtime_error when Xvfb or xterm cannot be started.
    XtermDriver(const std::string& program, const XtermOptions& options);
    ~XtermDriver();
    XtermDriver(const XtermDriver&) = delete;
    XtermDriver& operator=(const XtermDriver&) = delete;

    // Typed into the xterm, as from a keyboard.
    void type(std::string_view text);
    // An X key name: "Return".
    void press(std::string_view key);
    // The window to columns x rows cells, as a window manager would.
    void resize(int columns, int rows);

    // Waits for the program to start and gives its pid.
    std::optional<pid_t> programPid(std::chrono::milliseconds timeout);

    Picture screenshot();
    // Screenshots until `ready` holds; empty when it never did in time.
    std::optional<Picture> waitFor(const Predicate& ready, std::chrono::milliseconds timeout);
    const Picture& lastScreenshot() const { return last_; }

private:
    // Runs an X tool on the display; gives its output. Throws when it fails.
    std::string runX(std::vector<std::string> argv);

    std::filesystem::path dir_;
    std::string display_;
    pid_t xvfb_ = -1;
    pid_t xterm_ = -1;
    Picture last_;
};

}  // namespace szamolas::e2e
