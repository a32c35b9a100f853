#pragma once

// Where the time from a press to the overlay on the screen goes, for bench/annotate: with
// PICTARO_OVERLAY_STEPS set in the environment, each step writes a line "overlay-step
// <what> <ms>" to standard error, the time on the system's monotonic clock (the clock
// Python's time.monotonic() reads). Without it a step costs one test of a flag.
void OverlayStep(const char* What);
