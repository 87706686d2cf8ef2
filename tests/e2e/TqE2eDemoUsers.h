#pragma once

// The users of the demo fixtures (devserver/fixtures/demo.json) that the
// end-to-end tests sign in as, all with the one demo password.
inline constexpr const char* kDemoAlphaDomain = "alpha.tuqora.test";
inline constexpr const char* kZhang = "13800000001";  // u20001@alpha.tuqora.test, alpha and beta
// The member of both organisations, where a test needs no one in particular.
inline constexpr const char* kMobile = kZhang;
inline constexpr const char* kPassword = "demo1234";
inline constexpr const char* kLi = "13800000002";    // u20002@alpha.tuqora.test
inline constexpr const char* kWang = "13800000003";  // u20003@alpha.tuqora.test
