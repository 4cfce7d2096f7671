// Inside vz_text: how FontLibrary asks the system for fonts. FontconfigLookup.cpp asks
// fontconfig; PackedFontLookup.cpp (the browser) looks through the fonts packed into the page.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/text/FontLibrary.h"

namespace vz::text {

struct SystemFontMatch {
    std::filesystem::path file;
    int index = 0;
};

struct FontLibrary::Fc {
    Fc();
    ~Fc();
    /// The best font for `family`, or (with `c`) the best one that has character `c`.
    bool Best(const char* family, const char32_t* c, SystemFontMatch& out) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vz::text
