#pragma once

// Marks the interface of our shared libraries; everything else is hidden.
#define TQ_EXPORT __attribute__((visibility("default")))

// Marks what the program gives the modules it loads (the in-app browser's,
// which holds the page engine): the program links with ENABLE_EXPORTS, and
// of its own code only what carries this mark leaves it.
#define TQ_PROGRAM_EXPORT __attribute__((visibility("default")))
