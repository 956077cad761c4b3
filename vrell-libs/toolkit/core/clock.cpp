/*
 * Implements the default frame clock by reading the steady clock as seconds since the object was
 * built, so time starts near zero.
 */
#include "vrell-libs/toolkit/core/clock.hpp"

#include <chrono>

namespace vrell::tk {
namespace {

class SystemClock final : public FrameClock {
 public:
  double now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

std::unique_ptr<FrameClock> make_system_clock() { return std::make_unique<SystemClock>(); }

}  // namespace vrell::tk
