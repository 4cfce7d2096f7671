// The UI pulse: the passes it runs, what interrupts them, and which clock each part follows.
#include <gtest/gtest.h>

#include <vector>

#include "EngineTestSupport.h"
#include "hud/Scaler.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiBuild.h"

namespace vz {
namespace {

using test::TestDevice;

struct Pulse {
    TestDevice t;
    GameObject* canvas = nullptr;
    ui::RectTransform* rect = nullptr;
    Scaler* scaler = nullptr;

    explicit Pulse(std::function<void(Scaler&)> setup = {}) {
        canvas = &ui::CreateCanvas(t.scene(), "hud");
        rect = &ui::CreateRect(*canvas, "notice", {10, 20}, {50, 20});
        // Settings go in before the element is first shown, as a scene would have them.
        GameObject& o = rect->gameObject();
        o.SetActive(false);
        scaler = &o.AddComponent<Scaler>();
        if (setup) setup(*scaler);
        o.SetActive(true);
        t.Frames(1);
    }
    GameObject& object() { return rect->gameObject(); }
    /// Runs frames until the pass ends, recording the scale's x after every frame.
    std::vector<float> RunPass(int maxFrames = 500) {
        std::vector<float> xs;
        for (int i = 0; i < maxFrames && scaler->animProgress; ++i) {
            t.Frames(1);
            xs.push_back(rect->localScale().x);
        }
        return xs;
    }
};

void ScaleSettings(Scaler& s) {
    s.firstState = {1.2f, 1.2f, 1};
    s.secondState = {0.9f, 0.9f, 1};
    s.scaleSpeed = 2;
}

/// The distinct turning points of a recorded value: where it stops rising or falling.
std::vector<float> TurningPoints(const std::vector<float>& xs) {
    std::vector<float> out;
    for (size_t i = 1; i + 1 < xs.size(); ++i)
        if ((xs[i] - xs[i - 1]) * (xs[i + 1] - xs[i]) < 0) out.push_back(xs[i]);
    if (!xs.empty()) out.push_back(xs.back());
    return out;
}

TEST(Scaler, ScalePassGrowsShrinksAndComesBackToOneThenStops) {
    Pulse p(ScaleSettings);
    p.scaler->Animation();
    EXPECT_TRUE(p.scaler->animProgress);
    const std::vector<float> xs = p.RunPass();
    ASSERT_FALSE(p.scaler->animProgress);
    const std::vector<float> turns = TurningPoints(xs);
    ASSERT_EQ(turns.size(), 3u);
    EXPECT_FLOAT_EQ(turns[0], 1.2f);
    EXPECT_FLOAT_EQ(turns[1], 0.9f);
    EXPECT_FLOAT_EQ(turns[2], 1.0f);
    // Steps of 0.04 along the diagonal: 0.2√2, 0.3√2 and 0.1√2 take 8, 11 and 4 frames.
    EXPECT_EQ(xs.size(), 23u);
    EXPECT_EQ(p.rect->localScale(), Vector3(1, 1, 1));

    p.t.Frames(50);
    EXPECT_EQ(p.rect->localScale(), Vector3(1, 1, 1));  // no loop: nothing more happens
}

TEST(Scaler, ShrinkPassEndsAtZero) {
    Pulse p(ScaleSettings);
    p.scaler->AnimationToZero();
    p.RunPass();
    EXPECT_FALSE(p.scaler->animProgress);
    EXPECT_EQ(p.rect->localScale(), Vector3(0, 0, 0));
}

TEST(Scaler, CallsDuringAPassAreDroppedAndTheNextPassStartsNormally) {
    Pulse p(ScaleSettings);
    p.scaler->Animation();
    p.t.Frames(5);
    const Vector3 mid = p.rect->localScale();
    p.scaler->AnimationToZero();  // refused: the running pass goes on toward 1.2
    p.scaler->Animation(Color(1, 0, 0, 1));
    EXPECT_FALSE(p.scaler->colorProgress);
    p.t.Frames(1);
    EXPECT_GT(p.rect->localScale().x, mid.x);
    p.RunPass();
    EXPECT_EQ(p.rect->localScale(), Vector3(1, 1, 1));

    p.scaler->AnimationToZero();
    EXPECT_TRUE(p.scaler->animProgress);
    p.RunPass();
    EXPECT_EQ(p.rect->localScale(), Vector3(0, 0, 0));
}

TEST(Scaler, ShakeMovesThePositionTruncatedShakeCountTimesAndEndsExactlyAtRest) {
    Pulse p([](Scaler& s) {
        s.bzz = true;
        s.firstState = {4, 0, 0};
        s.secondState = {-4, 0, 0};
        s.scaleSpeed = 200;
        s.colorSpeed = 2.7f;
    });
    const Vector3 rest = p.rect->localPosition();
    p.scaler->Animation();  // the first step happens at once
    std::vector<float> xs{p.rect->localPosition().x - rest.x};
    for (int i = 0; i < 500 && p.scaler->animProgress; ++i) {
        p.t.Frames(1);
        xs.push_back(p.rect->localPosition().x - rest.x);
    }
    ASSERT_FALSE(p.scaler->animProgress);
    int rightPeaks = 0;
    for (float x : xs) rightPeaks += x == 4.0f;
    // Each shake touches +4 once; the pass pauses one frame on -4 before the next shake.
    EXPECT_EQ(rightPeaks, 2);
    EXPECT_EQ(p.rect->localPosition(), rest);
    EXPECT_EQ(p.rect->localScale(), Vector3(1, 1, 1));
}

TEST(Scaler, StopLetsALoopingPassFinishAndStartsNoOther) {
    Pulse p([](Scaler& s) {
        ScaleSettings(s);
        s.loop = true;
        s.loopDelay = 0.1f;
    });
    p.scaler->Animation();
    p.t.Frames(40);  // one pass (~31 frames) and into the pause or the second pass
    EXPECT_TRUE(p.scaler->animProgress);
    p.scaler->Stop();
    p.RunPass();
    EXPECT_FALSE(p.scaler->animProgress);
    EXPECT_FALSE(p.scaler->stoper);
    EXPECT_EQ(p.rect->localScale(), Vector3(1, 1, 1));
    p.t.Frames(100);
    EXPECT_FALSE(p.scaler->animProgress);

    p.scaler->Animation();  // a stopped loop starts again as usual, and loops
    p.t.Frames(100);
    EXPECT_TRUE(p.scaler->animProgress);
}

TEST(Scaler, LoopPausesInRealTimeWhileGameTimeIsStopped) {
    Pulse p([](Scaler& s) {
        ScaleSettings(s);
        s.loop = true;
        s.loopDelay = 0.2f;
    });
    p.t.device->time().timeScale = 0;
    p.scaler->Animation();
    p.t.Frames(31 + 10 + 5);  // a pass, the pause, and a few frames into the next pass
    EXPECT_GT(p.rect->localScale().x, 1.0f);
}

TEST(Scaler, ColourPulseBlendsTheTextOnlyAndComesBack) {
    Pulse p([](Scaler& s) {
        ScaleSettings(s);
        s.colorSpeed = 8;
    });
    auto& text = p.object().AddComponent<ui::Text>();
    auto& image = p.object().AddComponent<ui::Image>();
    text.color = Color(1, 1, 1, 1);
    image.color = Color(0, 0, 1, 1);
    p.scaler->Animation(Color(1, 0, 0, 1));
    EXPECT_TRUE(p.scaler->colorProgress);
    EXPECT_TRUE(p.scaler->animProgress);
    float lowestGreen = 1;
    for (int i = 0; i < 2000 && p.scaler->colorProgress; ++i) {
        p.t.Frames(1);
        lowestGreen = std::min(lowestGreen, text.color.g);
    }
    ASSERT_FALSE(p.scaler->colorProgress);
    EXPECT_LT(lowestGreen, 1e-4f);  // reached the pulse colour
    EXPECT_TRUE(math::Approximately(text.color, Color(1, 1, 1, 1)));
    EXPECT_EQ(image.color, Color(0, 0, 1, 1));
}

TEST(Scaler, SelfHidingNoticeHidesAfterItsDelayInGameTime) {
    Pulse p([](Scaler& s) {
        ScaleSettings(s);
        s.onStart = true;
        s.chik = true;
        s.loopDelay = 1.5f;
    });
    GameObject& o = p.object();
    p.t.Frames(70);  // 1.42 s since it was shown
    EXPECT_TRUE(o.activeSelf());
    p.t.Frames(5);
    EXPECT_FALSE(o.activeSelf());

    // Shown again, with the game's time stopped: it stays until time runs again.
    p.t.device->time().timeScale = 0;
    o.SetActive(true);
    p.t.Frames(200);
    EXPECT_TRUE(o.activeSelf());
    p.t.device->time().timeScale = 1;
    p.t.Frames(70);
    EXPECT_TRUE(o.activeSelf());
    p.t.Frames(6);
    EXPECT_FALSE(o.activeSelf());
}

TEST(Scaler, HidingMidShakePutsTheElementBackAtRestAndTheNextShowingShakesAgain) {
    Pulse p([](Scaler& s) {
        s.onStart = true;
        s.bzz = true;
        s.firstState = {0, 6, 0};
        s.secondState = {0, -6, 0};
        s.scaleSpeed = 30;
        s.colorSpeed = 3;
    });
    const Vector3 rest = p.scaler->st;
    EXPECT_TRUE(p.scaler->animProgress);  // it shakes by itself once shown
    p.t.Frames(5);
    EXPECT_NE(p.rect->localPosition(), rest);
    p.object().SetActive(false);
    EXPECT_EQ(p.rect->localPosition(), rest);
    EXPECT_FALSE(p.scaler->animProgress);
    p.object().SetActive(true);
    EXPECT_TRUE(p.scaler->animProgress);
    p.t.Frames(3);
    EXPECT_NE(p.rect->localPosition(), rest);
}

}  // namespace
}  // namespace vz
