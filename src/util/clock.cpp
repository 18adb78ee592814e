#include "util/clock.h"

#include <chrono>
#include <thread>

namespace util {

double SystemClock::monotonic() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double FakeClock::monotonic() {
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

}  // namespace util
