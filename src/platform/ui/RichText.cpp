/*
 * Turns colour markup into coloured runs, in two passes. Tokenize cuts the source into literals
 * and tags and then pairs the tags; ParseRichText walks the tokens with a stack of colours and
 * shows every unpaired tag as text. Tokens are views into the source, which must outlive them,
 * while the finished runs own their characters. EscapeRichText writes markup that this same parser
 * reads back as the plain text.
 */
#include "platform/ui/RichText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace vz::ui {

namespace {

struct NamedColor {
    std::string_view name;
    uint32_t rgb;
};

// The array size must match the list: a larger one would leave entries with an empty name, which
// an empty colour value would then match.
constexpr std::array<NamedColor, 23> kNamed{{
    {"aqua", 0x00ffff},    {"black", 0x000000},    {"blue", 0x0000ff},      {"brown", 0xa52a2a},
    {"cyan", 0x00ffff},    {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff},   {"green", 0x008000},
    {"grey", 0x808080},    {"gray", 0x808080},     {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
    {"magenta", 0xff00ff}, {"maroon", 0x800000},   {"navy", 0x000080},      {"olive", 0x808000},
    {"orange", 0xffa500},  {"purple", 0x800080},   {"red", 0xff0000},       {"silver", 0xc0c0c0},
    {"teal", 0x008080},    {"white", 0xffffff},    {"yellow", 0xffff00},
}};

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: std::tolower is undefined for a negative char, which a UTF-8 byte can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One piece of the source: literal text, or a colour tag that may turn out to be unmatched.
struct Token {
    enum Kind { Literal, Open, Close } kind;
    std::string_view text;  // the source characters (shown as they are when unmatched)
    Color color{};
    // Set by Tokenize when the tag has found its partner; stays false for literals.
    bool matched = false;
};

// Reads "<color=VALUE>" or "</color>" at `at`; returns the tag's length, 0 when it is none.
size_t ReadTag(std::string_view s, size_t at, Token& out) {
    const std::string_view rest = s.substr(at);
    const size_t end = rest.find('>');
    if (end == std::string_view::npos) return 0;
    const std::string_view inner = rest.substr(1, end - 1);
    if (EqualsNoCase(inner, "/color")) {
        out = {Token::Close, rest.substr(0, end + 1)};
        return end + 1;
    }
    constexpr std::string_view kOpen = "color=";
    // "<color=>" has no value and is turned away here, so it stays text.
    if (inner.size() <= kOpen.size() || !EqualsNoCase(inner.substr(0, kOpen.size()), kOpen))
        return 0;
    std::string_view value = inner.substr(kOpen.size());
    // Quotes come off only as an equal pair; the size check keeps a lone quote from counting as
    // both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    const std::optional<Color> c = ParseColorValue(value);
    if (!c) return 0;
    out = {Token::Open, rest.substr(0, end + 1), *c};
    return end + 1;
}

// Compared byte for byte, so these work in lower case only, unlike the colour tags.
constexpr std::string_view kNoParseOpen = "<noparse>";
constexpr std::string_view kNoParseClose = "</noparse>";

std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> tokens;
    size_t literalStart = 0;
    for (size_t i = 0; i < s.size();) {
        // A <noparse> section is shown exactly as written, tags and all (up to </noparse> or the
        // end).
        if (s.compare(i, kNoParseOpen.size(), kNoParseOpen) == 0) {
            if (i > literalStart)
                tokens.push_back({Token::Literal, s.substr(literalStart, i - literalStart)});
            const size_t from = i + kNoParseOpen.size();
            // A missing closing tag gives npos, which becomes the end of the text; the min two
            // lines down likewise keeps `i` from passing the end.
            const size_t close = std::min(s.find(kNoParseClose, from), s.size());
            if (close > from) tokens.push_back({Token::Literal, s.substr(from, close - from)});
            i = std::min(s.size(), close + kNoParseClose.size());
            literalStart = i;
            continue;
        }
        Token tag{Token::Literal, {}};
        const size_t n = s[i] == '<' ? ReadTag(s, i, tag) : 0;
        // Not a tag: step one byte and leave it in the pending literal. In "<<color=red>" the
        // first '<' fails this way and the second still starts a tag.
        if (n == 0) {
            ++i;
            continue;
        }
        if (i > literalStart)
            tokens.push_back({Token::Literal, s.substr(literalStart, i - literalStart)});
        tokens.push_back(tag);
        i += n;
        literalStart = i;
    }
    if (literalStart < s.size()) tokens.push_back({Token::Literal, s.substr(literalStart)});

    // Each closing tag takes the latest opening tag still free. In
    // "<color=red>a<color=blue>b</color>" it pairs with blue, so the red tag stays unmatched and
    // is shown.
    std::vector<size_t> open;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == Token::Open) {
            open.push_back(i);
        } else if (tokens[i].kind == Token::Close && !open.empty()) {
            tokens[open.back()].matched = true;
            tokens[i].matched = true;
            open.pop_back();
        }
    }
    return tokens;
}

}  // namespace

std::optional<Color> ParseColorValue(std::string_view v) {
    if (!v.empty() && v.front() == '#') {
        const std::string_view hex = v.substr(1);
        if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
        // Alpha starts at 1, so six digits give an opaque colour; "#ff8000" gives 1, 128/255, 0,
        // 1.
        float ch[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < hex.size(); i += 2) {
            const int hi = HexDigit(hex[i]);
            const int lo = HexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            ch[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return Color(ch[0], ch[1], ch[2], ch[3]);
    }
    for (const NamedColor& n : kNamed) {
        if (EqualsNoCase(v, n.name)) {
            return Color(static_cast<float>((n.rgb >> 16) & 0xff) / 255.0f,
                         static_cast<float>((n.rgb >> 8) & 0xff) / 255.0f,
                         static_cast<float>(n.rgb & 0xff) / 255.0f, 1.0f);
        }
    }
    return std::nullopt;
}

std::vector<TextRun> ParseRichText(std::string_view source, const Color& baseColor) {
    std::vector<TextRun> runs;
    std::vector<Color> stack;
    auto append = [&](std::string_view text) {
        if (text.empty()) return;
        const Color c = stack.empty() ? baseColor : stack.back();
        // Merging joins what tags and sections had split: "a<color=red></color>b" ends as the
        // single run "ab".
        if (!runs.empty() && runs.back().color == c)
            runs.back().text.append(text);
        else
            runs.push_back({std::string(text), c});
    };
    // Only matched tags touch the stack, and a matched closing tag comes after its opening one, so
    // pop_back never meets an empty stack and removes its partner's colour.
    for (const Token& t : Tokenize(source)) {
        if (t.kind == Token::Open && t.matched)
            stack.push_back(t.color);
        else if (t.kind == Token::Close && t.matched)
            stack.pop_back();
        else
            append(t.text);
    }
    return runs;
}

// "a</noparse>b" becomes "<noparse>a</noparse></noparse><noparse>b</noparse>": the second closing
// tag stands outside any section and is read as plain characters.
std::string EscapeRichText(std::string_view text) {
    // Inside the section only its own closing tag means something: close, show that tag as the
    // stray characters it then is, and open a new section.
    std::string out(kNoParseOpen);
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, kNoParseClose.size(), kNoParseClose) == 0) {
            out += "</noparse></noparse><noparse>";
            i += kNoParseClose.size();
        } else {
            out += text[i++];
        }
    }
    out += kNoParseClose;
    return out;
}

std::string StripRichText(std::string_view source) {
    std::string out;
    // The base colour is arbitrary, as only the characters are kept.
    for (const TextRun& r : ParseRichText(source, colors::white)) out += r.text;
    return out;
}

}  // namespace vz::ui
