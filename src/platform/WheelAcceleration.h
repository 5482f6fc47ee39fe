// Wheel acceleration: the growth of a mouse wheel's notches with the speed of scrolling, as
// desktop platforms that report wheel deltas commonly apply it. A notch on its own, or notches
// 0.3 s or more apart, count exactly 1 each; quicker notches in one direction count more, by the
// notch rate (notches per second): 1 + 1.2 x (rate - 1 / 0.3), at most 30. Ten notches within
// half a second thus count about 19 each after the first, some 170 in all instead of 10.
// Touchpads and fine wheels, whose deltas are fractions already shaped by their drivers, are not
// accelerated again.
#pragma once

namespace platform {

class WheelAcceleration {
  public:
    static constexpr double kSlowInterval = 0.3;  // seconds: notches this far apart count 1
    static constexpr double kGain = 1.2;          // extra count per notch per second
    static constexpr double kMaximum = 30.0;      // the most one notch counts

    // What one notch counts at rate notches per second.
    static double factorAtRate(double rate);
    // The amount of whole notches (signed, not zero) arriving at this time, accelerated by the
    // interval since the previous notches in the same direction.
    double accelerate(double notches, double seconds);

  private:
    double lastTime_ = 0.0;
    int lastDirection_ = 0;
};

}  // namespace platform
