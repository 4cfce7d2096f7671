// vz_fuzz_seeds <folder>: writes one packet file per sample message, the fuzzer's starting corpus.
#include <cstdio>
#include <fstream>
#include <string>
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
    std::vector<std::uint8_t> bytes;
    int written = 0;
    for (const ClientMessage& m : samples::ClientMessages()) {
        if (!Encode(m, bytes) || !Write(folder + "/client-" + std::to_string(written++), bytes))
            return 1;
    }
    // The counter carries on from the client files: after client-0 to client-4 comes server-5.
    for (const ServerMessage& m : samples::ServerMessages()) {
        if (!Encode(m, bytes) || !Write(folder + "/server-" + std::to_string(written++), bytes))
            return 1;
    }
    std::printf("wrote %d seeds to %s\n", written, folder.c_str());
    return 0;
}
