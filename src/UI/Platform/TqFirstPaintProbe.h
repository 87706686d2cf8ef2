#pragma once

// The moment the first window paints, for the start-up benchmark: with
// TQ_FIRST_PAINT_FD naming an open descriptor, one byte is written to it
// when the first paint event reaches a top-level widget, and the watch
// goes away. Without the variable nothing is installed and nothing runs.
namespace tq {

inline constexpr const char* kFirstPaintFdVariable = "TQ_FIRST_PAINT_FD";

// Call once, after the application object exists.
void installFirstPaintProbe();

}  // namespace tq
