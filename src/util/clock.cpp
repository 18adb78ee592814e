/*
 * Gives the process one replaceable clock, with the system clock as the fallback while none is
 * installed. Time stamps go through it too, so an installed test clock also moves local_time_text.
 */
#include "util/clock.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace util {

double SystemClock::monotonic() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double SystemClock::wall() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double FakeClock::monotonic() {
    // Returns the time before the step, so the first read gives the start value.
    double t = now_;
    now_ += step_;
    return t;
}

namespace {
std::shared_ptr<Clock>& installed() {
    static std::shared_ptr<Clock> c;
    return c;
}
}  // namespace

Clock& clock() {
    static SystemClock system;
    auto& c = installed();
    return c ? *c : static_cast<Clock&>(system);
}

void set_clock(std::shared_ptr<Clock> c) { installed() = std::move(c); }

std::string local_time_text(const char* strftime_format) {
    const double w = clock().wall();
    // Casting a non-finite double to an integer is undefined, so such a time becomes the epoch.
    const std::time_t t = std::isfinite(w) ? static_cast<std::time_t>(std::floor(w)) : 0;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[128];
    const std::size_t n = std::strftime(buf, sizeof buf, strftime_format, &tm);
    // strftime returns 0 when the text does not fit, which gives an empty string.
    return std::string(buf, n);
}

}  // namespace util
