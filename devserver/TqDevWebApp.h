#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TqDevHttp.h"
#include "TqDevState.h"

// The demo web application of the organisations' own web server (the
// control API's address, plain HTTP on loopback), for the client's in-app
// browser: GET /webapp/<page> with the pages
//   demo       the application: on loading it asks the client's bridge for
//              "config" (its application "webdemo", the page's address and
//              the actions it wants), then "getDeviceInfo", and the page
//              object "tqpc" for a header image, and shows each answer in
//              its list "answers" and, as JSON after its name, in its title;
//              links to the others
//   sized      a page whose head carries a width and a height
//   alert      a page that raises an alert
//   window     a page that opens a window
//   slow       a page answered after `seconds` (1 to 30, 5 by default);
//              only its own connection waits
//   authorize  a 302 to another site ("localhost", same port) whose address
//              carries "tq-oauth=true": landing
//   landing    that other site's page
//   files/<n>  a text file offered as a download (the link names it)
// Any other page is a 404. The pages themselves fetch nothing. Every
// request is kept (GET /webapp-requests) with its query, as it arrived.
std::optional<TqDevHttpResponse> tqDevWebAppPage(TqDevState& state, const TqDevHttpRequest& request,
                                                 const std::vector<std::string>& parts);

// The control routes: GET /webapp-requests (the requests kept, oldest
// first) and DELETE /webapp-requests (forgets them).
std::optional<TqDevHttpResponse> tqDevWebAppControl(TqDevState& state,
                                                    const TqDevHttpRequest& request,
                                                    const std::vector<std::string>& parts);
