#pragma once

// The HTTPS client of a build with an update host: libcurl, with OpenSSL beneath it. Only such a
// build links it, so a build without an update host does not depend on libcurl.

// Sets up libcurl and makes it the fetch function of HttpsRequests (workers/https_get.h). Call it
// once, on the user-interface thread, before the first request.
void UseLibcurlForHttps();
