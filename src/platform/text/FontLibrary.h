// The faces text is drawn with: a main sans-serif face found through fontconfig and, for each
// character it lacks, a face fontconfig picks for that character (Cyrillic, Greek, CJK where a
// CJK font is installed…), each file loaded once. No system font at all is not an error here:
// the UI then draws with its built-in font.
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text/FontFace.h"

namespace vz::text {

class FontLibrary {
  public:
    /// The system's sans-serif face, with fontconfig asked for the characters it lacks; null
    /// (and `error`) when fontconfig finds no font that loads.
    static std::unique_ptr<FontLibrary> FromSystem(std::string* error = nullptr);
    /// Only these faces, in order (tests; a game shipping its own fonts). `systemFallback`
    /// lets fontconfig add faces for characters none of them has.
    FontLibrary(std::vector<std::unique_ptr<FontFace>> faces, bool systemFallback);
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    struct Found {
        const FontFace* face = nullptr;  ///< null: no face has the character
        int glyph = 0;
    };
    /// The first face with a glyph for `c`, asking fontconfig once per character none has.
    Found Find(char32_t c);
    /// The face lines are measured by (ascent): the first one. Never null.
    const FontFace& main() const { return *faces_.front(); }
    size_t faceCount() const { return faces_.size(); }

  private:
    struct Fc;
    std::unique_ptr<Fc> fc_;  // null: no system fallback
    std::vector<std::unique_ptr<FontFace>> faces_;
    std::set<std::filesystem::path> files_;      // loaded already (or refused)
    std::unordered_map<char32_t, Found> found_;  // characters resolved so far
};

}  // namespace vz::text
