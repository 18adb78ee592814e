// Host-internal: the private X server the image capture draws on. OpenGL in
// OpenCASCADE's viewer needs GLX, so the host starts its own virtual frame
// buffer server (Xvfb, Mesa's software renderer) on first capture, one per
// process; the user's DISPLAY is never read. The server answers only this
// process: it listens on no network port and admits a client only with the
// random cookie the host wrote into a private folder. It is stopped when the
// process ends, and dies with its parent if the process crashes (the signal
// is tied to the thread that started it, the host's user-interface thread).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace host::fusion::detail {

struct XServerOptions {
    std::string program = "Xvfb";          // a name looked up on PATH, or a path
    std::vector<std::string> extra_args;   // added after the host's own
    double ready_timeout_s = 20.0;         // the longest wait for the server to come up
};

struct XServer {
    int display = -1;             // the display number; -1 when none was started
    pid_t pid = -1;
    std::filesystem::path dir;    // private folder: the cookie file, the server's log, caches
    std::filesystem::path auth;   // the cookie file (Xauthority format)
    std::size_t cleanup = 0;      // the run's note to remove `dir` if a signal stops it
    std::string error;            // why there is none
    explicit operator bool() const { return display >= 0; }
};

// Starts a server with a fresh private folder, or gives the reason it could
// not be started (the program is missing, stopped before it was ready, or
// took longer than the time-out). Never throws; a failed start leaves no
// process and no folder behind.
XServer start_x_server(const XServerOptions& options);
// Stops the server (SIGTERM, then SIGKILL after 5 s) and removes its folder.
void stop_x_server(XServer& server);

// An Xauthority file holding one MIT-MAGIC-COOKIE-1 entry for any display of
// any host (the cookie is 16 bytes).
std::string xauthority_bytes(const std::string& cookie);

}  // namespace host::fusion::detail
