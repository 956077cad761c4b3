#pragma once
// The frame clock the context reads once per frame. The window shell uses
// the monotonic system clock; tests inject a manual clock so that click and
// double-click timing is deterministic.
#include <memory>

namespace vrell::tk {

class FrameClock {
 public:
  virtual ~FrameClock() = default;
  // Seconds since an arbitrary fixed start; never decreases.
  virtual double now() = 0;
};

// The monotonic system clock, counted from its creation.
std::unique_ptr<FrameClock> make_system_clock();

// A clock that moves only when told to.
class ManualClock final : public FrameClock {
 public:
  explicit ManualClock(double start = 0.0) : t_(start) {}
  double now() override { return t_; }
  void set(double t) { if (t > t_) t_ = t; }
  void advance(double dt) { if (dt > 0) t_ += dt; }

 private:
  double t_;
};

}  // namespace vrell::tk
