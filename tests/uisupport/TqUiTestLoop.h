#pragma once

#include <chrono>
#include <functional>

// Drives the Qt event loop (and with it the main queue) of a widget test.
// Runs events until `done` holds or `timeout` passed; answers `done()`.
bool tqUiRunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs every event and main-queue task that is waiting now.
void tqUiDrain();
