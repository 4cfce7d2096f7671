// Reads a screenshot of the client and checks that a frame was really drawn: more than one
// colour, and a line of light letters on a dark ground inside the given box (the menu title).
// Usage: vz_screenshot_check shot.png x0 y0 x1 y1 min_strokes   (box in pixels from the top-left;
// a stroke is a run of columns holding light pixels, so each letter gives one or more)
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

int Fail(const std::string& why) {
    std::fprintf(stderr, "screenshot check: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) return Fail("usage: vz_screenshot_check shot.png x0 y0 x1 y1 min_strokes");
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(argv[1], &w, &h, &n, 3);
    if (!px) return Fail(std::string("cannot read ") + argv[1] + ": " + stbi_failure_reason());
    const int x0 = std::max(0, std::atoi(argv[2])), y0 = std::max(0, std::atoi(argv[3]));
    const int x1 = std::min(w, std::atoi(argv[4])), y1 = std::min(h, std::atoi(argv[5]));
    const int minStrokes = std::atoi(argv[6]);
    const auto at = [&](int x, int y) { return px + (static_cast<size_t>(y) * w + x) * 3; };
    const auto light = [&](int x, int y) {
        const unsigned char* p = at(x, y);
        return std::min({p[0], p[1], p[2]}) > 180;
    };
    const auto dark = [&](int x, int y) {
        const unsigned char* p = at(x, y);
        return std::max({p[0], p[1], p[2]}) < 60;
    };

    std::set<unsigned> colours;
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
            const unsigned char* p = at(x, y);
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    int status = 0;
    if (colours.size() < 3)
        status = Fail("the frame has " + std::to_string(colours.size()) + " colour(s)");
    if (x1 - x0 < 10 || y1 - y0 < 10) {
        stbi_image_free(px);
        return Fail("the box lies outside the " + std::to_string(w) + "x" + std::to_string(h) +
                    " image");
    }

    // Strokes: runs of columns holding light pixels, with columns of none between them.
    int lightPixels = 0, darkPixels = 0, strokes = 0, first = -1, last = -1;
    bool inStroke = false;
    for (int x = x0; x < x1; ++x) {
        bool any = false;
        for (int y = y0; y < y1; ++y) {
            if (light(x, y))
                ++lightPixels, any = true;
            else if (dark(x, y))
                ++darkPixels;
        }
        if (any && !inStroke) ++strokes;
        if (any) last = x, first = first < 0 ? x : first;
        inStroke = any;
    }
    stbi_image_free(px);
    const int area = (x1 - x0) * (y1 - y0);
    std::printf("%dx%d, %zu colours; box: %d stroke(s) across %d px, %.1f%% light, %.1f%% dark\n",
                w, h, colours.size(), strokes, last - first + 1, 100.0 * lightPixels / area,
                100.0 * darkPixels / area);
    if (strokes < minStrokes)
        status = Fail("found " + std::to_string(strokes) + " stroke(s) in the box, want " +
                      std::to_string(minStrokes));
    if ((last - first + 1) * 5 < x1 - x0)
        status = Fail("the light part is too narrow for a line of text");
    if (lightPixels * 50 < area) status = Fail("hardly anything light in the box");
    if (darkPixels * 2 < area) status = Fail("the box is not mostly dark ground");
    return status;
}
