// The system's fonts on a desktop or a phone: fontconfig's list, read once per library.
#include <fontconfig/fontconfig.h>

#include "platform/text/FontLibrary.h"
#include "platform/text/SystemFontLookup.h"

namespace vz::text {

// One fontconfig configuration for the library's life: the system's font list, read once.
struct FontLibrary::Fc::State {
    // Owned here. Null when fontconfig could not load, and every Best() call then returns false.
    FcConfig* config = nullptr;
};

FontLibrary::Fc::Fc() : state_(std::make_unique<State>()) {
    state_->config = FcInitLoadConfigAndFonts();
}

FontLibrary::Fc::~Fc() {
    if (state_->config) FcConfigDestroy(state_->config);
}

// Turns the family, plus a one-character set when `c` is given, into a fontconfig pattern and
// takes the closest match. `out` is written only on success, so a false return leaves it as it
// was.
bool FontLibrary::Fc::Best(const char* family, const char32_t* c, SystemFontMatch& out) const {
    FcConfig* config = state_->config;
    if (!config) return false;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (!pattern) return false;
    FcCharSet* wanted = nullptr;
    if (c) {
        wanted = FcCharSetCreate();
        FcCharSetAddChar(wanted, static_cast<FcChar32>(*c));
        // The pattern takes its own reference to the set, so `wanted` still has to be released
        // below.
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    }
    // Both substitutions must run before FcFontMatch, which expects a pattern with the
    // configuration's rules and the defaults filled in.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    bool ok = false;
    if (match) {
        FcChar8* file = nullptr;
        int index = 0;
        FcCharSet* has = nullptr;
        // fontconfig returns its nearest font even when none has the character: check.
        const bool covers =
            !c || (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
                   FcCharSetHasChar(has, static_cast<FcChar32>(*c)));
        // For U+0416, a nearest font without that letter makes `covers` false, and
        // FontLibrary::Find then records the character as having no face.
        if (covers && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            // `file` points into `match`, so the path has to be copied out before the pattern is
            // destroyed.
            out = {reinterpret_cast<const char*>(file), index};
            ok = true;
        }
        FcPatternDestroy(match);
    }
    if (wanted) FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return ok;
}

std::unique_ptr<FontLibrary> FontLibrary::FromSystem(std::string* error) {
    auto fc = std::make_unique<Fc>();
    SystemFontMatch m;
    if (!fc->Best("sans-serif", nullptr, m)) {
        if (error) *error = "fontconfig found no font";
        return nullptr;
    }
    std::unique_ptr<FontFace> face = FontFace::Load(m.file, m.index, error);
    if (!face) return nullptr;
    std::vector<std::unique_ptr<FontFace>> faces;
    faces.push_back(std::move(face));
    // False keeps the constructor from loading a second configuration; the one already queried is
    // handed over next, which turns the fallback on.
    auto lib = std::make_unique<FontLibrary>(std::move(faces), false);
    lib->fc_ = std::move(fc);
    return lib;
}

}  // namespace vz::text
