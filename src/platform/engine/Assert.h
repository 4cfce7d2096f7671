// The error model, in three parts (docs/architecture.md, "Errors", lists where each is used):
//  - a programmer error (a broken invariant, a value outside a documented limit passed by code,
//    a call made where it must not be) stops at VZ_ASSERT, in every build; the handler is
//    replaceable so a test can see it fire. Never put work the program needs inside the check's
//    condition: name the result first, then check it;
//  - an expected failure (a file, a socket, a descriptor the system will not give, a nav query,
//    bytes off the network, a name nobody registered) comes back as a result the caller must
//    look at: [[nodiscard]] on the bool / optional / null-or-object it returns, with the reason
//    in an error string or a log line. Nothing throws; a library that can is called without
//    its exceptions or caught where it is called;
//  - a limit documented as "[Limit: ...]" is enforced where the value enters: a setter refuses
//    a value outside it (VZ_VERIFY, then keeps the old value) or clamps it and says so in a
//    warning line; data files clamp or refuse it with their "file: key: what" line.
// The game's own rule sits on top: failures the design names are logged with their exact words
// and the operation is skipped; no exception crosses a frame.
#pragma once

namespace vz {

/// Called with the failed expression and where it is. The default prints them and aborts; a
/// handler that returns lets the code carry on past the check (only tests do that, to see it).
using AssertHandler = void (*)(const char* expression, const char* file, int line);

/// Installs `handler` (nullptr: the default) and returns the one it replaces.
AssertHandler SetAssertHandler(AssertHandler handler);

/// Reports a failed check to the installed handler.
void AssertFailed(const char* expression, const char* file, int line);

}  // namespace vz

/// A programmer error if `condition` is false.
#define VZ_ASSERT(condition) \
    ((condition) ? void(0) : ::vz::AssertFailed(#condition, __FILE__, __LINE__))

/// VZ_ASSERT that also gives the condition, for a caller that refuses the value when it fails
/// (reached only under a handler that returns).
#define VZ_VERIFY(condition) \
    ((condition) ? true : (::vz::AssertFailed(#condition, __FILE__, __LINE__), false))
