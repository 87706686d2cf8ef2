#pragma once

class TqKitButton;
class TqKitLineEdit;

// The looks the login panes share, so that their fields and main buttons
// match.
namespace tq {

// A borderless field without background: dark text at 14, a light grey
// placeholder (the Chinese text `placeholder`) at 14.
void styleLoginField(TqKitLineEdit* field, const char* placeholder);

// The blue main button of a pane (220 × 32, corner radius 3): the title in
// white at 14, a darker blue while pressed, both at half opacity while
// disabled.
void styleLoginButton(TqKitButton* button, const char* title);

}  // namespace tq
