#include "HttpProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

namespace vz::testing {

using Clock = std::chrono::steady_clock;

HttpAnswer Http(std::uint16_t port, const std::string& request) {
    HttpAnswer answer;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return answer;
    }
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may close on an oversized request before reading it all
        sent += static_cast<std::size_t>(n);
    }
    std::string text;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    if (text.rfind("HTTP/1.", 0) != 0 || text.size() < 12) return answer;
    answer.status = std::stoi(text.substr(9, 3));
    const auto split = text.find("\r\n\r\n");
    answer.headers = text.substr(0, split);
    if (split != std::string::npos) answer.body = text.substr(split + 4);
    return answer;
}

HttpAnswer Get(std::uint16_t port, const std::string& path, const char* method) {
    return Http(port, std::string(method) + " " + path +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

std::map<std::string, double> Samples(const std::string& page) {
    std::map<std::string, double> out;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto space = line.rfind(' ');
        out[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return out;
}

std::map<std::string, double> ScrapeUntil(
    std::uint16_t port, const std::function<bool(std::map<std::string, double>&)>& done) {
    std::map<std::string, double> s;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    do {
        s = Samples(Get(port, "/metrics").body);
    } while (!done(s) && Clock::now() < deadline);
    return s;
}

}  // namespace vz::testing
