// Figures of bot matches (vz_bench_bots): a device's frame while two bots play on the full
// forest (mean, p99, max), the bytes each player sends and receives per second of match, the
// time from "random partner" to the first frame of "Game", and the wall time of whole headless
// matches. Run it on one core with `taskset -c 0`. Every figure over repeats: min / median / max.
#include <sched.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSpread.h"
#include "bot/BotPlayer.h"
#include "hud/CanvasController.h"
#include "match/GameController.h"
#include "match/SceneNames.h"
#include "platform/engine/Assert.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "platform/ui/CanvasGroup.h"
#include "player/PlayerController.h"
#include "scenes/GameContent.h"
#include "scenes/HeadlessServices.h"
#include "server/RoomServer.h"

namespace {

using namespace vz;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Picks the nearest rank from a sorted copy, without interpolating: with 100 values, p 0.99 gives
// 98.01 + 0.5, cut to index 98, the second largest. For an even count p 0.5 takes the upper of the
// two middle values, where SpreadOf would average them. An empty list gives 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1,
                      static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// What one side of a match leaves for main to read. The bot is built on *device, so it is declared
// after it and destroyed before it.
struct Player {
    std::unique_ptr<Device> device;
    std::unique_ptr<bot::BotPlayer> bot;
    // Negative means it has not happened; pressedWall and gameWall hold a real time only once
    // their match-time twin is 0 or more.
    double pressedAt = -1;  // match seconds of the "random partner" tap
    double gameAt = -1;     // match seconds of the first frame of "Game"
    Clock::time_point pressedWall{}, gameWall{};
    std::vector<double> frameMs;  // each frame in "Game", the bot's look and touch included
    // The session's byte counters as they stood on entering "Game"; main subtracts them so that
    // menu and joining traffic stays out of the rates.
    uint64_t sentAtGame = 0, receivedAtGame = 0;
    bool dead = false, won = false;
};

/// Two bots, one room service on 127.0.0.1, stepped in lock step.
struct Match {
    // Keeps a reference to the service, which must outlive the match. Process id and seed name the
    // preference folder, so benches running side by side do not share one.
    Match(const Content& content, server::RoomServer& service, uint64_t seed, double maxSeconds,
          float dt = 0.02f)
        : service_(service), dt_(dt) {
        prefs_ = std::filesystem::temp_directory_path() /
                 ("vedivoz-bench-bots-" + std::to_string(::getpid()) + "-" + std::to_string(seed));
        const char* tempers[] = {"cautious", "reckless"};
        for (int i = 0; i < 2; ++i) {
            Player& p = players[i];
            DeviceConfig c;
            c.name = i == 0 ? "A" : "B";
            // Gives the two devices different seeds that repeat from run to run: match seed 100
            // makes 3100 and 3101.
            c.seed = seed * 31 + static_cast<uint64_t>(i);
            c.preferenceFolder = prefs_ / c.name;
            p.device = scenes::MakeHeadlessDevice(content, c, service.Port());
            p.device->settings().SetString("Nick", "Bot" + c.name);
            bot::BotConfig b;
            b.seed = seed * 1000 + static_cast<uint64_t>(i);
            b.temper = *bot::TemperNamed(tempers[i]);
            p.bot = std::make_unique<bot::BotPlayer>(*p.device, b);
            const bool loaded = p.device->LoadSceneNow(std::string(scene::kMenu));
            VZ_ASSERT(loaded);
        }
        // Adding 0.5 rounds to the nearest whole frame, since 0.02f is not exactly 0.02: 300 s
        // makes 15000 frames.
        maxFrames_ = static_cast<long>(maxSeconds / dt + 0.5);
    }
    // The service goes on to the next match, so both clients disconnect, step once more and the
    // service is polled before the devices go. The error code keeps a failed folder removal from
    // throwing out of the destructor.
    ~Match() {
        for (Player& p : players) {
            if (auto* n = net::NetClient::Of(*p.device)) n->Disconnect();
            p.device->Step(dt_);
        }
        service_.Poll(0);
        std::error_code ec;
        std::filesystem::remove_all(prefs_, ec);
    }

    /// Plays until `until` says stop, the match ends, or the time runs out.
    template <class Until>
    void Play(Until until) {
        for (; frame_ < maxFrames_; ++frame_) {
            // Match time at the end of this frame, counted from the frame number so that rounding
            // does not pile up.
            const double t = static_cast<double>(frame_ + 1) * dt_;
            for (int i = 0; i < 2; ++i) {
                // The head start lets A be first in, which main's "master" and "partner" labels
                // count on. B's device is not stepped at all until then, though Settle already
                // pumps its session.
                if (i > 0 && t < 1.0) continue;  // the second player a second later
                Player& p = players[i];
                // Read before the step, so the frame that brings "Game" up sets gameAt but is not
                // added to frameMs; loading would otherwise swamp the maximum.
                const bool inGame = InGame(p);
                const auto t0 = Clock::now();
                p.bot->Tick();
                p.device->Step(dt_);
                if (inGame) p.frameMs.push_back(Ms(Clock::now() - t0));
                for (const bot::BotDeed& d : p.bot->TakeDeeds())
                    if (d.event == "menu" && p.pressedAt < 0) {
                        p.pressedAt = t;
                        p.pressedWall = Clock::now();
                    }
                // Compared with the state before the step, this catches the change into "Game";
                // the check on gameAt keeps the first entry if there is another.
                if (!inGame && InGame(p) && p.gameAt < 0) {
                    p.gameAt = t;
                    p.gameWall = Clock::now();
                    auto& s = net::NetClient::Of(*p.device)->session();
                    p.sentAtGame = s.BytesSent();
                    p.receivedAtGame = s.BytesReceived();
                }
            }
            // Outside the timed stretch, so frameMs leaves out the service's work and the waiting
            // done here.
            Settle();
            seconds = t;
            bool over = true;
            for (Player& p : players) {
                GameController* g =
                    p.device->scene() ? FindGameController(*p.device->scene()) : nullptr;
                // Dead and won are latched: they stay set even if the controller is gone in a
                // later frame.
                if (g && g->myPlayer && g->myPlayer->currHp <= 0) p.dead = true;
                if (g && g->cController && g->cController->winLayer &&
                    g->cController->winLayer->gameObject().activeInHierarchy())
                    p.won = true;
                over = over && p.dead;
            }
            // One death does not end the match, but one win does. The condition passed in comes
            // last, so it sees this frame's gameAt.
            if (over || players[0].won || players[1].won || until()) {
                // The break skips the loop's own increment, so the played frame is counted here.
                ++frame_;
                break;
            }
        }
    }

    static bool InGame(Player& p) {
        Scene* s = p.device->scene();
        return s && s->name() == scene::kGame && s->started() && !p.device->loadingScene();
    }

    // Carries messages between service and clients until neither client has any in flight. Frames
    // run faster than real time, so without this wait a message could arrive many frames late.
    // After 4000 passes, at least 0.2 s of sleeping, it gives up and the match goes on.
    void Settle() {
        for (int pass = 0; pass < 4000; ++pass) {
            service_.Poll(0);
            bool busy = false;
            for (Player& p : players) {
                net::RoomClient& c = net::NetClient::Of(*p.device)->session();
                // Pumped in its own statement, so the second client gets its turn even when the
                // first is already busy.
                c.Pump();
                busy = busy || c.InFlight();
            }
            if (!busy) break;
            // The first 11 passes spin, as loopback traffic is often done by then; later ones
            // yield the core.
            if (pass > 10) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        service_.Poll(0);
    }

    Player players[2];
    double seconds = 0;

  private:
    server::RoomServer& service_;
    float dt_;
    long frame_ = 0, maxFrames_ = 0;
    std::filesystem::path prefs_;
};

void Print(const char* what, const bench::Spread& s, const char* unit) {
    std::printf("%-58s min %9.3f  median %9.3f  max %9.3f %s (%d runs)\n", what, s.min, s.median,
                s.max, unit, s.runs);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Figures of bot matches"};
    int repeats = bench::kRepeats;
    double seconds = 300;
    int joins = 100;
    int whole = 5;
    app.add_option("--repeats", repeats, "Matches measured frame by frame")
        ->check(CLI::Range(1, 100));
    app.add_option("--seconds", seconds, "Match seconds each of those plays at most")
        ->check(CLI::Range(10.0, 7200.0));
    app.add_option("--joins", joins, "Matches timed from \"random partner\" to \"Game\"")
        ->check(CLI::Range(1, 10000));
    app.add_option("--whole", whole, "Whole matches timed to their end")
        ->check(CLI::Range(0, 1000));
    CLI11_PARSE(app, argc, argv);
    spdlog::set_level(spdlog::level::err);
    // The last argument 0 leaves a level already set in the environment as it is.
    setenv("VEDIVOZ_LOG_LEVEL", "err", 0);

    server::ServerConfig sc;
    sc.bindAddress = "127.0.0.1";
    // Port 0 lets the system choose a free one; the devices get the real number from Port().
    sc.port = 0;
    sc.messagesPerSecond = 1e7;  // faster than real time: the real world's limit does not apply
    sc.messageBurst = 1e7;
    std::string error;
    auto service = server::RoomServer::Create(sc, &error);
    if (!service) {
        std::fprintf(stderr, "room service did not start: %s\n", error.c_str());
        return 1;
    }
    Content content;
    scenes::RegisterGameContent(content);  // the full forest of data/game.json
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cores = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::printf("cores this process may use: %d\n", cores);

    // A device's frame and each player's traffic, over `repeats` matches.
    std::vector<double> mean[2], p99[2], worst[2], up[2], down[2];
    for (int r = 0; r < repeats; ++r) {
        // The three sets start their seeds at 100, 5000 and 1, so each set replays its own series
        // on every run.
        Match m(content, *service, 100 + static_cast<uint64_t>(r), seconds);
        m.Play([] { return false; });
        for (int i = 0; i < 2; ++i) {
            Player& p = m.players[i];
            // A player who never got into "Game" adds no figure, so the run count printed in a row
            // can be below `repeats`.
            if (p.frameMs.empty() || p.gameAt < 0) continue;
            double sum = 0;
            for (double f : p.frameMs) sum += f;
            mean[i].push_back(sum / static_cast<double>(p.frameMs.size()));
            // One percentile per match; the row then shows the spread of these across matches, not
            // a percentile of all frames pooled.
            p99[i].push_back(Percentile(p.frameMs, 0.99));
            worst[i].push_back(*std::max_element(p.frameMs.begin(), p.frameMs.end()));
            auto& s = net::NetClient::Of(*p.device)->session();
            // At least one second, so a match that ends right after entering does not divide by
            // almost nothing. Entering at 12 s and ending at 300 s gives 288 s; 1,440,000 bytes
            // over that are 5 KB/s.
            const double span = std::max(1.0, m.seconds - p.gameAt);
            up[i].push_back(static_cast<double>(s.BytesSent() - p.sentAtGame) / span / 1000);
            down[i].push_back(static_cast<double>(s.BytesReceived() - p.receivedAtGame) / span /
                              1000);
        }
        std::printf("match %d: %.0f s of match, %zu / %zu frames in \"Game\"\n", r, m.seconds,
                    m.players[0].frameMs.size(), m.players[1].frameMs.size());
    }
    const char* who[] = {"master (A, cautious)", "partner (B, reckless)"};
    for (int i = 0; i < 2; ++i) {
        std::printf("-- %s\n", who[i]);
        Print("  frame, mean", bench::SpreadOf(mean[i]), "ms");
        Print("  frame, p99", bench::SpreadOf(p99[i]), "ms");
        Print("  frame, max", bench::SpreadOf(worst[i]), "ms");
        Print("  sent per second of match", bench::SpreadOf(up[i]), "KB/s");
        Print("  received per second of match", bench::SpreadOf(down[i]), "KB/s");
    }

    // "random partner" to the first frame of "Game", each device of `joins` matches.
    std::vector<double> joinSeconds, joinWall;
    for (int j = 0; j < joins; ++j) {
        Match m(content, *service, 5000 + static_cast<uint64_t>(j), 120);
        // Stops as soon as both are in "Game"; the match itself is not played.
        m.Play([&] { return m.players[0].gameAt >= 0 && m.players[1].gameAt >= 0; });
        for (Player& p : m.players) {
            // Devices that did not arrive within 120 s are left out of the percentiles; the
            // printed device count, at most twice `joins`, shows how many did.
            if (p.pressedAt < 0 || p.gameAt < 0) continue;
            joinSeconds.push_back(p.gameAt - p.pressedAt);
            // Both devices take turns on this thread, so the wall time of one join also holds the
            // other's steps and the settling between frames.
            joinWall.push_back(Ms(p.gameWall - p.pressedWall));
        }
    }
    std::printf("-- \"random partner\" to the first frame of \"Game\", %zu devices of %d matches\n",
                joinSeconds.size(), joins);
    std::printf("  match time p50 %.2f s  p99 %.2f s   wall p50 %.1f ms  p99 %.1f ms\n",
                Percentile(joinSeconds, 0.5), Percentile(joinSeconds, 0.99),
                Percentile(joinWall, 0.5), Percentile(joinWall, 0.99));

    // Whole matches to their end, in wall time.
    std::vector<double> wall, length;
    for (int w = 0; w < whole; ++w) {
        // Started before the constructor, so making the devices and loading the menu count; the
        // teardown, at the end of the loop body, does not.
        const auto t0 = Clock::now();
        Match m(content, *service, 1 + static_cast<uint64_t>(w), 3600);
        m.Play([] { return false; });
        wall.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        length.push_back(m.seconds);
    }
    if (whole > 0) {
        std::printf("-- whole matches (to a win, both dead, or 3600 s)\n");
        Print("  wall time", bench::SpreadOf(wall), "s");
        Print("  match time", bench::SpreadOf(length), "s");
    }
    return 0;
}
