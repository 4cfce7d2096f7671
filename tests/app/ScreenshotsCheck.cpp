// Checks the screenshots of a scripted match: each one drawn (many colours, not one flat
// field), and the night darker than the day and plainly another picture.
// Usage: vz_screenshots_check <folder>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// A Picture whose `luma` is empty was never loaded; main relies on that to tell whether both the
// day and the night were read. Values lie row by row, so two pictures of one size can be compared
// index by index.
struct Picture {
    int w = 0, h = 0;
    std::vector<float> luma;  // 0..255 per pixel
    size_t colours = 0;
};

bool Load(const std::string& path, Picture& p) {
    int n = 0;
    // Asking for 3 channels makes stb convert whatever the file holds, so the stride of 3 bytes
    // below is right for grey or transparent pictures too. `n` only receives the file's own
    // channel count.
    unsigned char* px = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
    if (!px) return false;
    std::set<unsigned> colours;
    p.luma.resize(static_cast<size_t>(p.w) * p.h);
    for (size_t i = 0; i < p.luma.size(); ++i) {
        const unsigned char* c = px + i * 3;
        // The weights add up to 1, so white stays at 255, while pure green comes to about 150.
        p.luma[i] = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
        // Every third pixel is enough to tell a drawn frame from a blank one and keeps the set
        // small; the count is therefore a lower bound.
        if (i % 3 == 0) colours.insert(static_cast<unsigned>(c[0] << 16 | c[1] << 8 | c[2]));
    }
    p.colours = colours.size();
    stbi_image_free(px);
    return true;
}

double Mean(const Picture& p) {
    double s = 0;
    for (float v : p.luma) s += v;
    return s / static_cast<double>(p.luma.size());
}

// Standard deviation of the brightness: 0 for a flat field, 127.5 for a picture half black and
// half white.
double Spread(const Picture& p) {
    const double m = Mean(p);
    double s = 0;
    for (float v : p.luma) s += (v - m) * (v - m);
    return std::sqrt(s / static_cast<double>(p.luma.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vz_screenshots_check <folder>\n");
        // 2 means wrong usage, 1 a failed check.
        return 2;
    }
    const std::string dir = argv[1];
    int status = 0;
    Picture day, night;
    for (const char* name : {"menu",
                             "day",
                             "hud",
                             "night",
                             "camera",
                             "knocked",
                             "win",
                             "partner-left",
                             "day-close",
                             "dusk",
                             "night-flashlight",
                             "night-torch-shadow",
                             "hit",
                             "partner-rifle",
                             "partner-flaregun",
                             "partner-camera",
                             "partner-trap",
                             "partner-meat",
                             "partner-rocket",
                             "contact-sheet"}) {
        Picture p;
        const std::string path = dir + "/" + name + ".png";
        if (!Load(path, p)) {
            std::fprintf(stderr, "%s: cannot read\n", path.c_str());
            status = 1;
            // The run is already marked as failed, but the rest are still looked at, so one run
            // reports every bad picture.
            continue;
        }
        const double spread = Spread(p);
        std::printf("%-16s %dx%d, %zu colours, mean %.1f, spread %.1f\n", name, p.w, p.h, p.colours,
                    Mean(p), spread);
        // A blank or single-colour frame, or one flat wash with a few specks, fails.
        if (p.colours < 64 || spread < 6) {
            std::fprintf(stderr, "%s looks blank (%zu colours, spread %.1f)\n", name, p.colours,
                         spread);
            status = 1;
        }
        if (std::string(name) == "day") day = p;
        if (std::string(name) == "night") night = p;
    }
    // If either is missing, its failed load has already set the status.
    if (!day.luma.empty() && !night.luma.empty()) {
        // The loop below uses one index for both pictures, so a smaller night would be read past
        // its end.
        if (day.w != night.w || day.h != night.h) {
            std::fprintf(stderr, "day and night differ in size\n");
            return 1;
        }
        double diff = 0;
        for (size_t i = 0; i < day.luma.size(); ++i) diff += std::fabs(day.luma[i] - night.luma[i]);
        diff /= static_cast<double>(day.luma.size());
        std::printf("day mean %.1f, night mean %.1f, mean difference %.1f\n", Mean(day),
                    Mean(night), diff);
        // With a day mean of 100, a night of 75 fails and one of 65 passes.
        if (Mean(night) > Mean(day) * 0.7) {
            std::fprintf(stderr, "the night is not darker than the day\n");
            status = 1;
        }
        // The ratio alone can pass a dim pair: means of 30 and 20 satisfy it, yet if every pixel
        // is just 10 darker the difference is 10 and fails here.
        if (diff < 12) {
            std::fprintf(stderr, "day and night are nearly the same picture\n");
            status = 1;
        }
    }
    return status;
}
