// Wheel acceleration: the growth of a mouse wheel's notches with the speed of scrolling, as
// desktop platforms that report wheel deltas commonly apply it. A notch on its own, or notches
// 0.3 s or more apart, count exactly 1 each; quicker notches in one direction count more, by the
// notch rate (notches per second): 1 + 1.2 x (rate - 1 / 0.3), at most 40. The counts are shaped
// for the view, whose aperture one unit of scroll changes by 1/200 of itself: a quick notch up
// multiplies the aperture by (1 - k / 200) for its rate's count k, never by less than 0.8, and
// the same notch down divides it by as much (up to the slight mismatch of two slow notches), so
// a quick run back undoes a quick run there. Touchpads and fine wheels, whose deltas are
// fractions already shaped by their drivers, are not accelerated again.
#pragma once

namespace platform {

class WheelAcceleration {
  public:
    static constexpr double kSlowInterval = 0.3;     // seconds: notches this far apart count 1
    static constexpr double kGain = 1.2;             // extra count per notch per second
    static constexpr double kUnitShare = 1 / 200.0;  // of the aperture, per unit of scroll
    static constexpr double kMaximumRatio = 1.25;    // the most one notch changes the aperture by
    // The most one notch up counts: it narrows by exactly kMaximumRatio.
    static constexpr double kMaximum = (1.0 - 1.0 / kMaximumRatio) / kUnitShare;

    // What one notch up counts at rate notches per second.
    static double factorAtRate(double rate);
    // The amount of whole notches (signed, not zero) arriving at this time, accelerated by the
    // interval since the previous notches in the same direction.
    double accelerate(double notches, double seconds);

  private:
    double lastTime_ = 0.0;
    int lastDirection_ = 0;
};

}  // namespace platform
