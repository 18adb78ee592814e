// Time through one interface, so that tests can move it. Never the wall clock
// for a time limit.
#pragma once

#include <memory>
#include <string>

namespace util {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds from an arbitrary origin.
    virtual double monotonic() = 0;
    virtual void sleep(double seconds) = 0;
    // Seconds since the Unix epoch, for time stamps in names and logs only
    // (never for a time limit: that is monotonic()).
    virtual double wall() = 0;
};

// The steady clock of the machine.
class SystemClock : public Clock {
public:
    double monotonic() override;
    void sleep(double seconds) override;
    double wall() override;
};

// A clock for tests: sleep advances time at once; tick() moves it by hand;
// `step` is added on every monotonic() read (0 by default). The wall time is
// set by hand and moves with sleep() and tick() too (by default
// 2025-01-01 09:30:00 UTC).
class FakeClock : public Clock {
public:
    explicit FakeClock(double start = 1000.0, double step = 0.0) : now_(start), step_(step) {}
    double monotonic() override;
    void sleep(double seconds) override {
        now_ += seconds > 0 ? seconds : 0;
        wall_ += seconds > 0 ? seconds : 0;
    }
    void tick(double seconds) { now_ += seconds; wall_ += seconds; }
    double wall() override { return wall_; }
    void set_wall(double epoch_seconds) { wall_ = epoch_seconds; }
    void set_step(double step) { step_ = step; }
    double now() const { return now_; }

private:
    double now_;
    double step_;
    double wall_ = 1735723800.0;
};

// The process's clock (a SystemClock unless a test installed another).
Clock& clock();
// Installs a clock for the process; nullptr restores the system clock.
void set_clock(std::shared_ptr<Clock> c);

// The process clock's wall time in the machine's local time zone, formatted
// by strftime (for example "%Y%m%d_%H%M%S"). Whole seconds, truncated.
std::string local_time_text(const char* strftime_format);

// Installs a clock for one scope.
class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> c) { set_clock(std::move(c)); }
    ~ScopedClock() { set_clock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace util
