#include "platform/engine/Assert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vz {

namespace {

void AbortOnFailure(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, expression);
    std::fflush(stderr);
    std::abort();
}

// Process-wide, like the log sink: set once at start-up or by a test around its checks.
std::atomic<AssertHandler> handler{&AbortOnFailure};

}  // namespace

AssertHandler SetAssertHandler(AssertHandler next) {
    return handler.exchange(next ? next : &AbortOnFailure);
}

void AssertFailed(const char* expression, const char* file, int line) {
    handler.load()(expression, file, line);
}

}  // namespace vz
