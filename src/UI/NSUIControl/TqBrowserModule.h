#pragma once

// The entry point of the browser module (libtq_browser.so: the in-app
// browser with the page engine), which TqBrowserModuleLoader resolves by
// this name when it loads the module.
inline constexpr const char* kTqBrowserModuleName = "libtq_browser.so";
inline constexpr const char* kTqBrowserModuleEntry = "tqBrowserModuleInstall";

extern "C" {
// Prepares the process for the page engine and installs the module's
// browser as the shared TqInAppBrowser; true when it did. Main thread,
// once the application object exists. Exported from the module whatever
// the build's default visibility.
__attribute__((visibility("default"))) bool tqBrowserModuleInstall();
}
