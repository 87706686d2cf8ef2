#pragma once

// Marks the interface of our shared libraries; everything else is hidden.
#define TQ_EXPORT __attribute__((visibility("default")))
