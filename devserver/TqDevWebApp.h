#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TqDevHttp.h"

// The demo web application of the organisations' own web server (the
// control API's address, plain HTTP on loopback), for the client's in-app
// browser: GET /webapp/<page> with the pages
//   demo       the application: its name, a line, and links to the others
//   sized      a page whose head carries a width and a height
//   alert      a page that raises an alert
//   window     a page that opens a window
//   files/<n>  a text file offered as a download (the link names it)
// Any other page is a 404. Nothing is fetched by the pages themselves.
std::optional<TqDevHttpResponse> tqDevWebAppPage(const TqDevHttpRequest& request,
                                                 const std::vector<std::string>& parts);
