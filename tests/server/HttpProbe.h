// A few lines of HTTP/1.1 client for the service's operator side on 127.0.0.1: a request sent as
// it is, the answer read until the server closes, and the samples of a metrics page.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace vz::testing {

struct HttpAnswer {
    int status = 0;  ///< 0: no HTTP answer (closed, or nothing listens)
    std::string headers;
    std::string body;
};

/// Sends `request` as it is to 127.0.0.1:port and reads the answer until the server closes (at
/// most 5 s).
HttpAnswer Http(std::uint16_t port, const std::string& request);
HttpAnswer Get(std::uint16_t port, const std::string& path, const char* method = "GET");

/// Samples of a Prometheus text page by name with labels ("vedivoz_refusals_total{reason=...}").
std::map<std::string, double> Samples(const std::string& page);
/// The metrics page's samples once `done` holds for them (each shard reports every 100 ms), or
/// after 3 s.
std::map<std::string, double> ScrapeUntil(
    std::uint16_t port, const std::function<bool(std::map<std::string, double>&)>& done);

}  // namespace vz::testing
