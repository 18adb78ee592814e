// Time through one interface, so that tests can move it. Never the wall clock
// for a time limit.
#pragma once

#include <memory>

namespace util {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds from an arbitrary origin.
    virtual double monotonic() = 0;
    virtual void sleep(double seconds) = 0;
};

// The steady clock of the machine.
class SystemClock : public Clock {
public:
    double monotonic() override;
    void sleep(double seconds) override;
};

// A clock for tests: sleep advances time at once; tick() moves it by hand;
// `step` is added on every monotonic() read (0 by default).
class FakeClock : public Clock {
public:
    explicit FakeClock(double start = 1000.0, double step = 0.0) : now_(start), step_(step) {}
    double monotonic() override;
    void sleep(double seconds) override { now_ += seconds > 0 ? seconds : 0; }
    void tick(double seconds) { now_ += seconds; }
    void set_step(double step) { step_ = step; }
    double now() const { return now_; }

private:
    double now_;
    double step_;
};

// The process's clock (a SystemClock unless a test installed another).
Clock& clock();
// Installs a clock for the process; nullptr restores the system clock.
void set_clock(std::shared_ptr<Clock> c);

// Installs a clock for one scope.
class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> c) { set_clock(std::move(c)); }
    ~ScopedClock() { set_clock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace util
