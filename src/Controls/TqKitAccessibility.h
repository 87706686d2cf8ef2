#pragma once

// Screen readers see a kit button as a button and a pop-up button as a menu
// button, each with its title as name and one press action (a button's
// press clicks it, a pop-up button's shows its menu). Installed once, by the
// first kit button made.
namespace tq {

void installKitAccessibility();

}  // namespace tq
