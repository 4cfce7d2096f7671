// vz_fuzz_seeds <folder>: writes one packet file per sample message, the fuzzer's starting corpus.
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "SampleMessages.h"
#include "protocol/Encoder.h"

namespace {

// Encodes each sample client and server message and writes its bytes to a file of its own in the
// folder given on the command line. The folder must already exist, since opening a file does not
// create it. The first message that fails to encode or write ends the run with code 1; a wrong
// argument count gives 2.
bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    using namespace vz::protocol;
    const std::string folder = argv[1];
    // A kind without a seed is left for the fuzzer to stumble on by chance: refuse to start without
    // it.
    std::set<std::size_t> clientKinds, serverKinds;
    for (const ClientMessage& m : samples::ClientMessages()) clientKinds.insert(m.index());
    for (const ServerMessage& m : samples::ServerMessages()) serverKinds.insert(m.index());
    if (clientKinds.size() != std::variant_size_v<ClientMessage> ||
        serverKinds.size() != std::variant_size_v<ServerMessage>) {
        std::fprintf(stderr, "a message kind has no sample to seed from\n");
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    int written = 0;
    for (const ClientMessage& m : samples::ClientMessages()) {
        if (!Encode(m, bytes) || !Write(folder + "/client-" + std::to_string(written++), bytes))
            return 1;
    }
    for (const ServerMessage& m : samples::ServerMessages()) {
        if (!Encode(m, bytes) || !Write(folder + "/server-" + std::to_string(written++), bytes))
            return 1;
    }
    std::printf("wrote %d seeds to %s\n", written, folder.c_str());
    return 0;
}
