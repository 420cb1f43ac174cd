// A real window: a small scene rendered for a few frames into a PNG.
// Without a display it starts its own Xvfb when there is one on the PATH;
// with neither it skips.

#include "app/window.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/dev_scene.h"
#include "app/hash.h"
#include "app/program_cache.h"
#include "engine/prefs/preferences.h"
#include "game/settings/game_settings.h"
#include "sdk/services.h"
#include "support/display.h"
#include "support/faulty_vfs.h"
#include "support/image.h"

namespace app {
namespace {

// At full scale and drawn smaller and scaled up to the window alike, the
// screenshot is the whole window with the scene in it.
TEST(WindowEndToEnd, RendersASceneIntoAScreenshot) {
    testsupport::TestDisplay display;
    if (!display.ensure()) {
        STUNTRUN_NO_DISPLAY("no display and no Xvfb");
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // the mixer runs, nothing is heard

    for (const float renderScale : {1.0f, 0.5f}) {
        SCOPED_TRACE(renderScale);
        sdk::resetServices();
        engine::Engine engine;
        settings::GameSettings chosen = settings::live();
        chosen.picture.renderScale = renderScale;
        settings::change(engine.prefs(), chosen);
        engine.setScene(0,
                        [](engine::Engine& e) { buildDevScene(e, DevSceneOptions{.crates = 40}); });
        engine.addFrameHook(
            [](engine::Engine& e) { sdk::services().advance(e.time().unscaledDeltaTime); });
        engine.loadSceneNow(0);

        const std::filesystem::path png = std::filesystem::path(testing::TempDir()) /
                                          ("stuntrun_window_" + std::to_string(getpid()) + ".png");
        std::filesystem::remove(png);
        WindowOptions options;
        options.width = 640;
        options.height = 360;
        options.vsync = false;
        options.screenshotPath = png.string();
        options.frames = 10;
        const int rc = runWindowed(engine, options);
        settings::resetLive();
        if (rc == kExitNoDisplay || rc == kExitNoOpenGL) {
            STUNTRUN_NO_DISPLAY("no usable display (" << rc << ")");
        }
        ASSERT_EQ(rc, kExitOk);
        EXPECT_EQ(engine.frameCount(), 10u);

        const auto picture = testsupport::loadPng(png.string());
        ASSERT_TRUE(picture) << "no PNG at " << png;
        EXPECT_EQ(picture->width, 640);
        EXPECT_EQ(picture->height, 360);
        // Sky above, road below, corner to corner: the top and bottom rows
        // differ, and the frame holds far more than a handful of colours.
        for (const int x : {2, 320, 637}) {
            const auto top = picture->at(x, 2), bottom = picture->at(x, 357);
            const int diff = std::abs(top[0] - bottom[0]) + std::abs(top[1] - bottom[1]) +
                             std::abs(top[2] - bottom[2]);
            EXPECT_GT(diff, 30) << "column " << x;
        }
        EXPECT_GT(picture->distinctColours(), 200u);
        std::filesystem::remove(png);
        sdk::resetServices();
    }
}

// Shadows drawn bit by bit as the view moves (the still world once, where
// the view uncovers it; moving things each frame and the still world back
// where they were) look the same as shadows drawn afresh. A camera runs past
// a row of pillars with a box keeping pace beside it; the last frame is
// drawn again by a new window that has seen nothing before.
struct ShadowRun {
    engine::GameObject* camera = nullptr;
    engine::GameObject* mover = nullptr;
};

ShadowRun buildShadowRun(engine::Engine& e) {
    ShadowRun run;
    auto& sun = e.createObject("Sun");
    sun.addComponent<engine::Light>();
    sun.transform.setEulerAngles({40, 35, 0});
    auto box = [&](const char* name, engine::MeshKind kind, glm::vec3 at, glm::vec3 size,
                   engine::Color colour) {
        auto& o = e.createObject(name);
        o.transform.setLocalPosition(at);
        auto& mr = o.addComponent<engine::MeshRenderer>();
        mr.mesh = kind;
        mr.size = size;
        mr.material.color = colour;
        return &o;
    };
    box("Ground", engine::MeshKind::Plane, {0, 0, 0}, {4000, 1, 4000}, {0.3f, 0.55f, 0.3f, 1});
    for (int i = 0; i < 40; ++i)
        box("Pillar", engine::MeshKind::Box, {i * 12.0f, 4, 9}, {2, 8, 2}, {0.5f, 0.5f, 0.55f, 1});
    run.mover = box("Mover", engine::MeshKind::Box, {0, 1.5f, 3}, {3, 3, 3}, {0.8f, 0.2f, 0.2f, 1});
    run.camera = &e.createObject("Camera");
    run.camera->addComponent<engine::Camera>();
    run.camera->transform.setEulerAngles({35, 0, 0});
    return run;
}

void placeShadowRun(const ShadowRun& run, int frame) {
    const float x = frame * 4.0f;
    run.camera->transform.setLocalPosition({x, 16, -18});
    run.mover->transform.setLocalPosition({x + 3.0f * std::sin(frame * 0.3f), 1.5f, 3});
}

// Shadows on or off, the 3D view at full scale.
void choosePicture(engine::Engine& engine, bool shadows) {
    settings::GameSettings chosen = settings::live();
    chosen.picture.shadows = shadows;
    chosen.picture.renderScale = 1.0f;
    settings::change(engine.prefs(), chosen);
}

// Frames `from`..`frames`-1 of a scene in a 480x270 window, `place(f)`
// before each frame, the last one captured; none without a usable display.
std::optional<testsupport::Picture> shootFrames(engine::Engine& engine,
                                                const std::filesystem::path& png, int from,
                                                int frames, const std::function<void(int)>& place) {
    std::filesystem::remove(png);
    WindowOptions options;
    options.width = 480;
    options.height = 270;
    options.vsync = false;
    GameWindow window(engine, options);
    std::optional<testsupport::Picture> picture;
    if (window.open() != kExitOk)
        return picture;
    for (int f = from; f < frames; ++f) {
        place(f);
        if (f + 1 == frames)
            window.captureNextFrame(png.string());
        window.frame(1.0 / 60.0);
    }
    picture = testsupport::loadPng(png.string());
    std::filesystem::remove(png);
    return picture;
}

// The colour at the middle of a picture, if there is one.
std::optional<std::array<int, 3>> centreOf(const std::optional<testsupport::Picture>& picture) {
    if (!picture)
        return std::nullopt;
    const auto p = picture->at(picture->width / 2, picture->height / 2);
    return std::array<int, 3>{p[0], p[1], p[2]};
}

// Pixels of two same-sized pictures whose colours differ by more than a
// faint shade (the odd edge texel of a shadow).
int differingPixels(const testsupport::Picture& a, const testsupport::Picture& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const auto p = a.at(x, y), q = b.at(x, y);
            n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30;
        }
    return n;
}

TEST(WindowEndToEnd, ShadowsDrawnBitByBitMatchShadowsDrawnAfresh) {
    testsupport::TestDisplay display;
    if (!display.ensure()) {
        STUNTRUN_NO_DISPLAY("no display and no Xvfb");
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    constexpr int kFrames = 70;  // 280 m: the shadow window wraps round its map twice
    const auto dir = std::filesystem::path(testing::TempDir());
    const std::string tag = std::to_string(getpid());
    // Frames 0..kFrames-1 of the run from `from` on, the last one captured.
    auto shoot = [&](int from, bool shadows, const std::string& name) {
        sdk::resetServices();
        engine::Engine engine;
        choosePicture(engine, shadows);
        ShadowRun run;
        engine.setScene(0, [&run](engine::Engine& e) { run = buildShadowRun(e); });
        engine.loadSceneNow(0);
        const auto picture =
            shootFrames(engine, dir / ("stuntrun_shadows_" + name + "_" + tag + ".png"), from,
                        kFrames, [&run](int f) { placeShadowRun(run, f); });
        settings::resetLive();
        sdk::resetServices();
        return picture;
    };
    const auto stepped = shoot(0, true, "stepped");
    if (!stepped) {
        STUNTRUN_NO_DISPLAY("no usable display");
    }
    const auto fresh = shoot(kFrames - 1, true, "fresh");
    const auto unshaded = shoot(kFrames - 1, false, "unshaded");
    ASSERT_TRUE(fresh && unshaded);
    const int pixels = fresh->width * fresh->height;
    // The frame shows shadows (pillars and the box), so the comparison means something ...
    EXPECT_GT(differingPixels(*fresh, *unshaded), pixels / 100);
    // ... and the shadows drawn bit by bit are the same, to the odd edge texel.
    EXPECT_LT(differingPixels(*stepped, *fresh), pixels / 500);
}

// A sheet (a plane, drawn without culling) is seen from either side: from
// above lit as its front, with the sun on it; from below lit as its back,
// which the sun high above does not reach. A back side left undrawn would
// show the sky there, one lit as the front the sunlit colour.
TEST(WindowEndToEnd, ASheetSeenFromBelowIsDrawnLitAsItsBack) {
    testsupport::TestDisplay display;
    if (!display.ensure()) {
        STUNTRUN_NO_DISPLAY("no display and no Xvfb");
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto dir = std::filesystem::path(testing::TempDir());
    const std::string tag = std::to_string(getpid());
    // The centre pixel of the view from `height` metres, looking up or down.
    auto centre = [&](float height, bool shadows) -> std::optional<std::array<int, 3>> {
        sdk::resetServices();
        engine::Engine engine;
        choosePicture(engine, shadows);
        engine.setScene(0, [height](engine::Engine& e) {
            auto& sun = e.createObject("Sun");
            sun.addComponent<engine::Light>();
            sun.transform.setEulerAngles({70, 20, 0});
            auto& sheet = e.createObject("Sheet");
            auto& mr = sheet.addComponent<engine::MeshRenderer>();
            mr.mesh = engine::MeshKind::Plane;
            mr.size = {400, 1, 400};
            mr.material.color = {0.9f, 0.2f, 0.1f, 1};
            auto& camera = e.createObject("Camera");
            camera.addComponent<engine::Camera>();
            camera.transform.setLocalPosition({0, height, 0});
            camera.transform.setEulerAngles({height > 0 ? 60.0f : -60.0f, 0, 0});
        });
        engine.loadSceneNow(0);
        const auto png = dir / ("stuntrun_sheet_" + std::to_string(height > 0) +
                                std::to_string(shadows) + "_" + tag + ".png");
        const auto pixel = centreOf(shootFrames(engine, png, 0, 8, [](int) {}));
        settings::resetLive();
        sdk::resetServices();
        return pixel;
    };
    for (const bool shadows : {false, true}) {
        SCOPED_TRACE(shadows ? "with shadows" : "without shadows");
        const auto above = centre(5.0f, shadows);
        if (!above) {
            STUNTRUN_NO_DISPLAY("no usable display");
        }
        const auto below = centre(-5.0f, shadows);
        ASSERT_TRUE(below);
        // The sheet's own red, not the sky, from either side ...
        EXPECT_GT((*above)[0], (*above)[2] + 30);
        EXPECT_GT((*below)[0], (*below)[2] + 10);
        // ... and darker from below, where only the ambient light reaches.
        EXPECT_LT((*below)[0] + 40, (*above)[0]);
    }
}

// Transparent sheets blend in the order they come, whichever side of each
// faces the camera: one facing it (lit from above) and one facing away (seen
// from its back) overlap, and the one drawn last shows the more. A sheet
// drawn by the side it shows, all front sides first, would give one
// picture for both orders.
TEST(WindowEndToEnd, TransparentSheetsFacingEitherWayBlendInTheirOrder) {
    testsupport::TestDisplay display;
    if (!display.ensure()) {
        STUNTRUN_NO_DISPLAY("no display and no Xvfb");
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto dir = std::filesystem::path(testing::TempDir());
    const std::string tag = std::to_string(getpid());
    // The centre pixel with the red sheet (facing up) made first or last.
    auto centre = [&](bool redLast, bool shadows) -> std::optional<std::array<int, 3>> {
        sdk::resetServices();
        engine::Engine engine;
        choosePicture(engine, shadows);
        engine.setScene(0, [redLast](engine::Engine& e) {
            auto& sun = e.createObject("Sun");
            sun.addComponent<engine::Light>();
            sun.transform.setEulerAngles({70, 20, 0});
            auto sheet = [&e](const char* name, float height, float roll, engine::Color colour) {
                auto& o = e.createObject(name);
                auto& mr = o.addComponent<engine::MeshRenderer>();
                mr.mesh = engine::MeshKind::Plane;
                mr.size = {400, 1, 400};
                mr.material.color = colour;
                o.transform.setLocalPosition({0, height, 0});
                o.transform.setEulerAngles({0, 0, roll});
            };
            const engine::Color red{0.9f, 0.1f, 0.1f, 0.5f}, blue{0.1f, 0.1f, 0.9f, 0.5f};
            if (!redLast)
                sheet("Red", 0.0f, 0.0f, red);
            sheet("Blue", 1.0f, 180.0f, blue);  // upside down: its back faces the camera
            if (redLast)
                sheet("Red", 0.0f, 0.0f, red);
            auto& camera = e.createObject("Camera");
            camera.addComponent<engine::Camera>();
            camera.transform.setLocalPosition({0, 5, 0});
            camera.transform.setEulerAngles({60, 0, 0});
        });
        engine.loadSceneNow(0);
        const auto png = dir / ("stuntrun_sheets_" + std::to_string(redLast) +
                                std::to_string(shadows) + "_" + tag + ".png");
        const auto pixel = centreOf(shootFrames(engine, png, 0, 8, [](int) {}));
        settings::resetLive();
        sdk::resetServices();
        return pixel;
    };
    for (const bool shadows : {false, true}) {
        SCOPED_TRACE(shadows ? "with shadows" : "without shadows");
        const auto redLast = centre(true, shadows);
        if (!redLast) {
            STUNTRUN_NO_DISPLAY("no usable display");
        }
        const auto blueLast = centre(false, shadows);
        ASSERT_TRUE(blueLast);
        // Each sheet shows twice as much drawn last as drawn first.
        EXPECT_GT((*redLast)[0], (*blueLast)[0] + 20);
        EXPECT_GT((*blueLast)[2], (*redLast)[2] + 10);
    }
}

// Casters that come to rest, start moving or go while the view stands
// still leave the shadow map as a window that drew the last frame afresh
// has it: one box settles, one kept still drives off, one kept still is
// switched off.
TEST(WindowEndToEnd, ShadowsOfCastersThatSettleLeaveOrGoMatchShadowsDrawnAfresh) {
    testsupport::TestDisplay display;
    if (!display.ensure()) {
        STUNTRUN_NO_DISPLAY("no display and no Xvfb");
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    constexpr int kFrames = 60;
    const auto png = std::filesystem::path(testing::TempDir()) /
                     ("stuntrun_settle_" + std::to_string(getpid()) + ".png");
    struct Boxes {
        engine::GameObject *settler = nullptr, *leaver = nullptr, *goner = nullptr;
    };
    // Where everything is at `frame`: the settler slides in until frame 5,
    // the leaver drives off from frame 40 (away from the others, faster than
    // its own size a frame), the goner goes at frame 45.
    auto place = [](const Boxes& b, int frame) {
        b.settler->transform.setLocalPosition({14.0f + 0.5f * std::min(frame, 5), 2, 4});
        b.leaver->transform.setLocalPosition({6.0f - std::max(frame - 40, 0) * 5.0f, 2, 4});
        b.goner->setActive(frame < 45);
    };
    auto shoot = [&](int from) {
        sdk::resetServices();
        engine::Engine engine;
        choosePicture(engine, true);
        ShadowRun run;
        Boxes boxes;
        engine.setScene(0, [&](engine::Engine& e) {
            run = buildShadowRun(e);
            auto box = [&](const char* name, glm::vec3 at) {
                auto& o = e.createObject(name);
                o.transform.setLocalPosition(at);
                auto& mr = o.addComponent<engine::MeshRenderer>();
                mr.size = {4, 4, 4};
                mr.material.color = {0.9f, 0.8f, 0.2f, 1};
                return &o;
            };
            boxes = {box("Settler", {}), box("Leaver", {}), box("Goner", {30, 2, 4})};
        });
        engine.loadSceneNow(0);
        placeShadowRun(run, 5);
        const auto picture =
            shootFrames(engine, png, from, kFrames, [&](int f) { place(boxes, f); });
        settings::resetLive();
        sdk::resetServices();
        return picture;
    };
    const auto stepped = shoot(0);
    if (!stepped) {
        STUNTRUN_NO_DISPLAY("no usable display");
    }
    const auto fresh = shoot(kFrames - 1);
    ASSERT_TRUE(fresh);
    EXPECT_LT(differingPixels(*stepped, *fresh), fresh->width * fresh->height / 500);
}

// A scene that shows no view yet (its camera off, behind a loading screen)
// has its first view made ready meanwhile: the loading frames show nothing
// of it, no program is made when the view comes, and that view is drawn as
// by a window that never waited.
TEST(WindowEndToEnd, AViewMadeReadyBehindALoadingScreenDrawsAsOneDrawnAtOnce) {
    testsupport::TestDisplay display;
    if (!display.ensure()) {
        STUNTRUN_NO_DISPLAY("no display and no Xvfb");
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto dir = std::filesystem::path(testing::TempDir());
    const std::string tag = std::to_string(getpid());
    struct Shot {
        std::optional<testsupport::Picture> loading, view;
        int programsBefore = 0, programsAfter = 0;
    };
    // `waiting` frames with the camera off (the last one captured), then the view.
    auto shoot = [&](int waiting) {
        sdk::resetServices();
        engine::Engine engine;
        ShadowRun run;
        engine.setScene(0, [&run](engine::Engine& e) {
            run = buildShadowRun(e);
            // Something seen through: the transparent pass has its own state.
            auto& glass = e.createObject("Glass");
            glass.transform.setLocalPosition({20, 2, 0});
            auto& mr = glass.addComponent<engine::MeshRenderer>();
            mr.mesh = engine::MeshKind::Box;
            mr.size = {4, 4, 1};
            mr.material.color = {0.4f, 0.7f, 1.0f, 0.5f};
        });
        engine.loadSceneNow(0);
        placeShadowRun(run, 5);
        WindowOptions options;
        options.width = 320;
        options.height = 180;
        options.vsync = false;
        options.programCache = std::filesystem::path();  // every program compiled: counted
        GameWindow window(engine, options);
        Shot shot;
        if (window.open() != kExitOk)
            return shot;
        const auto png = dir / ("stuntrun_ahead_" + tag + ".png");
        run.camera->setActive(false);
        for (int f = 0; f < waiting; ++f) {
            if (f + 1 == waiting)
                window.captureNextFrame(png.string());
            window.frame(1.0 / 60.0);
        }
        if (waiting > 0)
            shot.loading = testsupport::loadPng(png.string());
        shot.programsBefore = window.programs()->compiled();
        run.camera->setActive(true);
        window.captureNextFrame(png.string());
        window.frame(1.0 / 60.0);
        shot.view = testsupport::loadPng(png.string());
        shot.programsAfter = window.programs()->compiled();
        std::filesystem::remove(png);
        sdk::resetServices();
        return shot;
    };
    const Shot waited = shoot(30);
    if (!waited.view) {
        STUNTRUN_NO_DISPLAY("no usable display");
    }
    const Shot direct = shoot(0);
    ASSERT_TRUE(waited.loading && direct.view);
    EXPECT_EQ(waited.loading->distinctColours(), 1u) << "the loading frames show only the clear";
    EXPECT_EQ(waited.programsAfter, waited.programsBefore) << "a program was made for the view";
    EXPECT_GT(direct.programsAfter, direct.programsBefore) << "the view needs programs of its own";
    EXPECT_TRUE(waited.view->rgb == direct.view->rgb);
}

// The window's shader programs are kept between runs: a second window
// loads every one from its file and draws the same frame; the mesh builds
// a first window does not draw with are kept as well, so no later start
// compiles; a damaged file (cut short, a byte changed, not a program at
// all) is compiled again and written anew, and a window with no cache
// folder compiles everything.
TEST(WindowEndToEnd, ShaderProgramsAreKeptBetweenRunsAndDamagedOrRefusedOnesMadeAgain) {
    testsupport::TestDisplay display;
    if (!display.ensure()) {
        STUNTRUN_NO_DISPLAY("no display and no Xvfb");
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto dir = std::filesystem::path(testing::TempDir()) /
                     ("stuntrun_programs_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    struct Shot {
        std::optional<testsupport::Picture> picture;
        int loaded = 0, compiled = 0, storedAhead = 0;
    };
    auto shoot = [&](const std::filesystem::path& folder) {
        sdk::resetServices();
        engine::Engine engine;
        ShadowRun run;
        engine.setScene(0, [&run](engine::Engine& e) {
            run = buildShadowRun(e);
            auto& label = e.createObject("Label").addComponent<engine::Text>();
            label.rect = {600, 100, 900, 200};
            label.fontSize = 90;
            label.text = "READY";
        });
        engine.loadSceneNow(0);
        placeShadowRun(run, 5);
        WindowOptions options;
        options.width = 320;
        options.height = 180;
        options.vsync = false;
        options.programCache = folder;
        GameWindow window(engine, options);
        Shot shot;
        if (window.open() != kExitOk)
            return shot;
        const auto png =
            dir.parent_path() / ("stuntrun_programs_" + std::to_string(getpid()) + ".png");
        for (int f = 0; f < 3; ++f) {
            if (f == 2)
                window.captureNextFrame(png.string());
            window.frame(1.0 / 60.0);
        }
        shot.picture = testsupport::loadPng(png.string());
        std::filesystem::remove(png);
        shot.loaded = window.programs()->loaded();
        shot.compiled = window.programs()->compiled();
        shot.storedAhead = window.programs()->storedAhead();
        sdk::resetServices();
        return shot;
    };
    auto files = [&] {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            out.push_back(entry.path());
        std::sort(out.begin(), out.end());
        return out;
    };

    const Shot first = shoot(dir);
    if (!first.picture) {
        STUNTRUN_NO_DISPLAY("no usable display");
    }
    ASSERT_GT(first.compiled, 0);
    const auto kept = files();
    if (kept.empty())
        GTEST_SKIP() << "this driver keeps no program binaries";
    // Only builds stored ahead can be loaded on the first start.
    EXPECT_GT(first.storedAhead, 0);
    EXPECT_LE(first.loaded, first.storedAhead);
    EXPECT_EQ(static_cast<int>(kept.size()), first.compiled + first.storedAhead);
    const int used = first.compiled + first.loaded;  // the programs the frame draws with

    const Shot second = shoot(dir);
    ASSERT_TRUE(second.picture);
    EXPECT_EQ(second.loaded, used);
    EXPECT_EQ(second.compiled, 0);
    EXPECT_EQ(second.storedAhead, 0);
    EXPECT_TRUE(second.picture->rgb == first.picture->rgb);

    ASSERT_GE(kept.size(), 3u);
    std::filesystem::resize_file(kept[0], std::filesystem::file_size(kept[0]) / 2);
    {
        std::fstream f(kept[1], std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(-1, std::ios::end);
        const char last = static_cast<char>(f.get());
        f.seekp(-1, std::ios::end);
        f.put(static_cast<char>(last ^ 0x5a));
    }
    std::ofstream(kept[2], std::ios::trunc) << "not a program";
    const Shot mended = shoot(dir);
    ASSERT_TRUE(mended.picture);
    // Each damaged file is made again: for use, or ahead at the start.
    EXPECT_EQ(mended.compiled + mended.storedAhead, 3);
    EXPECT_EQ(mended.loaded + mended.compiled, used);
    EXPECT_TRUE(mended.picture->rgb == first.picture->rgb);
    const Shot again = shoot(dir);
    EXPECT_EQ(again.loaded, used);
    EXPECT_EQ(again.compiled, 0);
    EXPECT_EQ(again.storedAhead, 0);

    // Whole files the driver refuses (as it does its own binaries when its
    // set-up changes): each program drawn with is compiled and kept beside
    // its file, and from then on loaded.
    for (const std::filesystem::path& file : kept) {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        in.close();
        constexpr std::size_t kHeader = 32, kChecksumAt = 16;
        ASSERT_GT(bytes.size(), kHeader + 16);
        bytes[kHeader + (bytes.size() - kHeader) / 2] ^= 0x5a;
        const std::uint64_t sum =
            mixHash(kHashSeed, bytes.data() + kHeader, bytes.size() - kHeader);
        std::memcpy(bytes.data() + kChecksumAt, &sum, sizeof sum);
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const Shot refused = shoot(dir);
    ASSERT_TRUE(refused.picture);
    EXPECT_EQ(refused.compiled, used);
    EXPECT_EQ(refused.storedAhead, 0);
    EXPECT_TRUE(refused.picture->rgb == first.picture->rgb);
    EXPECT_EQ(static_cast<int>(files().size()), static_cast<int>(kept.size()) + used);
    const Shot besides = shoot(dir);
    EXPECT_EQ(besides.loaded, used);
    EXPECT_EQ(besides.compiled, 0);

    const Shot uncached = shoot({});
    ASSERT_TRUE(uncached.picture);
    EXPECT_EQ(uncached.compiled, used);
    EXPECT_EQ(uncached.loaded, 0);
    EXPECT_EQ(uncached.storedAhead, 0);
    EXPECT_TRUE(uncached.picture->rgb == first.picture->rgb);
    std::filesystem::remove_all(dir);
}

// A menu with no 3D view under it: a frame whose UI is as the last one's is
// copied, not drawn, yet every change shows in the very frame it happens:
// a moved image, a new text; under a 3D view every frame is drawn.
TEST(WindowEndToEnd, AStillMenuIsCopiedAndEveryChangeShowsAtOnce) {
    testsupport::TestDisplay display;
    if (!display.ensure()) {
        STUNTRUN_NO_DISPLAY("no display and no Xvfb");
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    sdk::resetServices();
    engine::Engine engine;
    engine::Image* badge = nullptr;
    engine::Text* label = nullptr;
    engine.setScene(0, [&](engine::Engine& e) {
        auto& back = e.createObject("Backdrop").addComponent<engine::Image>();
        back.sprite = "background";
        back.rect = {0, 0, 1920, 1080};
        badge = &e.createObject("Badge").addComponent<engine::Image>();
        badge->rect = {100, 100, 300, 300};
        badge->color = {0.9f, 0.2f, 0.1f, 1.0f};
        label = &e.createObject("Label").addComponent<engine::Text>();
        label->rect = {600, 700, 900, 200};
        label->fontSize = 90;
        label->text = "READY";
    });
    engine.loadSceneNow(0);
    WindowOptions options;
    options.width = 480;
    options.height = 270;
    options.vsync = false;
    GameWindow window(engine, options);
    if (window.open() != kExitOk) {
        STUNTRUN_NO_DISPLAY("no usable display");
    }
    const auto png = std::filesystem::path(testing::TempDir()) /
                     ("stuntrun_still_menu_" + std::to_string(getpid()) + ".png");
    auto shot = [&] {
        window.captureNextFrame(png.string());
        window.frame(1.0 / 60.0);
        auto picture = testsupport::loadPng(png.string());
        std::filesystem::remove(png);
        return picture;
    };
    auto differing = [](const testsupport::Picture& a, const testsupport::Picture& b) {
        if (a.width != b.width || a.height != b.height)
            return a.width * a.height + 1;
        int n = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const auto p = a.at(x, y), q = b.at(x, y);
                n += p != q;
            }
        return n;
    };
    const auto first = shot();
    ASSERT_TRUE(first);
    const auto again = shot();  // nothing changed: drawn and kept
    ASSERT_TRUE(again);
    EXPECT_EQ(differing(*first, *again), 0);
    const auto copied = shot();  // still nothing changed: the copy
    ASSERT_TRUE(copied);
    EXPECT_EQ(differing(*first, *copied), 0);

    badge->rect.x = 1400;
    const auto moved = shot();
    ASSERT_TRUE(moved);
    EXPECT_GT(differing(*again, *moved), 1000);
    // The badge's old place shows the backdrop again.
    EXPECT_NE(moved->at(40, 40), again->at(40, 40));

    label->text = "GO";
    const auto relabelled = shot();
    ASSERT_TRUE(relabelled);
    EXPECT_GT(differing(*moved, *relabelled), 50);
    const auto still = shot();
    ASSERT_TRUE(still);
    EXPECT_EQ(differing(*relabelled, *still), 0);

    // With a 3D view under the same UI, each frame is drawn: a box that
    // moves shows it.
    engine::GameObject* backdrop = engine.findNamed("Backdrop");
    label->gameObject().setActive(false);
    backdrop->setActive(false);
    auto& camera = engine.createObject("Camera");
    camera.addComponent<engine::Camera>();
    auto& box = engine.createObject("Box");
    box.addComponent<engine::MeshRenderer>().size = {2, 2, 2};
    box.transform.setLocalPosition({0, 0, 10});
    const auto view = shot();
    box.transform.setLocalPosition({3, 0, 10});
    const auto viewMoved = shot();
    ASSERT_TRUE(view && viewMoved);
    EXPECT_GT(differing(*view, *viewMoved), 1000);

    // Back to the plain menu: the copy let go under the view is made
    // afresh, not an old one shown.
    camera.setActive(false);
    box.setActive(false);
    label->gameObject().setActive(true);
    backdrop->setActive(true);
    const auto menuAgain = shot();
    const auto menuStill = shot();
    ASSERT_TRUE(menuAgain && menuStill);
    EXPECT_EQ(differing(*still, *menuAgain), 0);
    EXPECT_EQ(differing(*menuAgain, *menuStill), 0);
    sdk::resetServices();
}

// A window over the small scene whose frames write saved data, on a
// private folder.
class WindowSaves : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!display_.ensure()) {
            STUNTRUN_NO_DISPLAY("no display and no Xvfb");
        }
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        sdk::resetServices();
        dir_ = std::filesystem::path(testing::TempDir()) /
               ("stuntrun_window_saves_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        engine_.setPrefs(engine::openSqlitePreferences((dir_ / "prefs.sqlite3").string()).store);
        engine_.setScene(0, [](engine::Engine& e) { buildDevScene(e, DevSceneOptions{}); });
        engine_.addFrameHook([this](engine::Engine& e) {
            e.prefs().setInt("totalCoins_Earned", ++coins_);
            if (coins_ == throwAt_)
                throw std::runtime_error("the track builder lost a piece");
        });
        engine_.loadSceneNow(0);
    }
    void TearDown() override {
        sdk::resetServices();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    testsupport::TestDisplay display_;
    testsupport::FaultyVfs vfs_;  // registered before the store opens
    engine::Engine engine_;
    std::filesystem::path dir_;
    int coins_ = 0;
    int throwAt_ = -1;
};

// A full disk during play: the player reads it in the window, the game
// carries on, and once there is room the next write saves everything.
TEST_F(WindowSaves, FailedSaveIsShownAndTheGameCarriesOn) {
    WindowOptions options;
    options.width = 640;
    options.height = 360;
    options.vsync = false;
    GameWindow window(engine_, options);
    ASSERT_EQ(window.open(), kExitOk);
    ASSERT_TRUE(window.frame(1.0 / 60));
    vfs_.failWrites(true);
    bool shown = false;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(window.frame(1.0 / 60));
        const auto& texts = window.drawnTexts();
        shown = shown ||
                std::find(texts.begin(), texts.end(), "Could not save: disk full") != texts.end();
    }
    EXPECT_TRUE(shown);
    vfs_.failWrites(false);
    ASSERT_TRUE(window.frame(1.0 / 60));
    EXPECT_EQ(engine_.prefs().saveProblem(), "");
    auto reopened = engine::openSqlitePreferences((dir_ / "prefs.sqlite3").string());
    EXPECT_EQ(reopened.store->getInt("totalCoins_Earned"), coins_);
}

// A throw inside a frame: one clear line, the window closes normally, and
// what earlier frames saved is kept.
TEST_F(WindowSaves, GameErrorClosesTheWindowCleanlyKeepingTheSaves) {
    throwAt_ = 5;
    WindowOptions options;
    options.width = 640;
    options.height = 360;
    options.vsync = false;
    options.frames = 50;
    testing::internal::CaptureStderr();
    const int rc = runWindowed(engine_, options);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(rc, kExitGameError) << err;
    EXPECT_NE(err.find("stuntrun: the game stopped on an error: the track builder lost a piece"),
              std::string::npos)
        << err;
    EXPECT_FALSE(engine_.inFrame());
    auto reopened = engine::openSqlitePreferences((dir_ / "prefs.sqlite3").string());
    EXPECT_EQ(reopened.store->getInt("totalCoins_Earned"), 5);
}

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(WindowWithoutDisplay, AnswersNoDisplay) {
    const ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    const ScopedEnv display("DISPLAY", ":65000");  // no server there
    engine::Engine engine;
    EXPECT_EQ(runWindowed(engine, WindowOptions{}), kExitNoDisplay);
    EXPECT_EQ(engine.frameCount(), 0u);
}

// The display started ahead of the window: the window opened after it takes
// it over and, closed, leaves nothing of SDL behind; with no window to follow
// it is let go of on its own, whichever steps were taken. A hold left over
// would keep the display connection and the driver for the rest of the
// process, or keep a later early start from starting anything.
TEST(WindowEarlyDisplay, TheWindowTakesItOverOrItIsLetGo) {
    testsupport::TestDisplay display;
    if (!display.ensure()) {
        STUNTRUN_NO_DISPLAY("no display and no Xvfb");
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    stopDisplayEarly();  // nothing was started
    loadOpenGlEarly();   // nor is anything without the video
    EXPECT_EQ(SDL_WasInit(0), 0u);

    startVideoEarly();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        STUNTRUN_NO_DISPLAY("SDL's video does not start on this display");
    }
    stopDisplayEarly();
    EXPECT_EQ(SDL_WasInit(0), 0u);
    startVideoEarly();
    loadOpenGlEarly();
    stopDisplayEarly();
    EXPECT_EQ(SDL_WasInit(0), 0u);

    sdk::resetServices();
    engine::Engine engine;
    engine.setScene(0, [](engine::Engine& e) { buildDevScene(e, DevSceneOptions{.crates = 4}); });
    engine.loadSceneNow(0);
    WindowOptions options;
    options.width = 320;
    options.height = 180;
    options.vsync = false;
    options.frames = 2;
    startVideoEarly();
    startVideoEarly();  // a second start holds nothing more
    loadOpenGlEarly();
    loadOpenGlEarly();
    ASSERT_EQ(runWindowed(engine, options), kExitOk);
    EXPECT_EQ(SDL_WasInit(0), 0u);
    stopDisplayEarly();  // the window took it over: nothing is left to let go
    EXPECT_EQ(SDL_WasInit(0), 0u);

    // Everything starts afresh: an early start, and a window after it.
    startVideoEarly();
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    loadOpenGlEarly();
    EXPECT_EQ(runWindowed(engine, options), kExitOk);
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_EQ(engine.frameCount(), 4u);
    sdk::resetServices();
}

// The video starts its input method without a compose table, but leaves the
// environment as it found it: programs the game starts (the link opener and
// the browser it may start) inherit it, and a player's own compose file
// still counts.
TEST(WindowEarlyDisplay, VideoLeavesTheComposeFileVariableAsItFoundIt) {
    testsupport::TestDisplay display;
    if (!display.ensure()) {
        STUNTRUN_NO_DISPLAY("no display and no Xvfb");
    }
    for (const char* named : {static_cast<const char*>(nullptr), "/tmp/players-compose"}) {
        SCOPED_TRACE(named ? named : "unset");
        std::optional<ScopedEnv> env;
        if (named)
            env.emplace("XCOMPOSEFILE", named);
        else
            unsetenv("XCOMPOSEFILE");
        startVideoEarly();
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
            STUNTRUN_NO_DISPLAY("SDL's video does not start on this display");
        }
        const char* after = std::getenv("XCOMPOSEFILE");
        if (named) {
            ASSERT_NE(after, nullptr);
            EXPECT_STREQ(after, named);
        } else {
            EXPECT_EQ(after, nullptr) << after;
        }
        stopDisplayEarly();
    }
}

}  // namespace
}  // namespace app
