/*
 * Draws the game's UI through Dear ImGui draw lists: widgets, driving controls, overlays and the
 * text they share. A frame runs begin(), the draw calls, then end(): begin() fits the canvas,
 * clears the records and readies the font atlas, and end() renders the lists or copies a kept
 * picture of an identical frame. Widgets and driving controls go to the background list and
 * overlays to the foreground one, so overlays end up on top whatever the order of the calls. Text
 * and buttons are also logged as they are drawn, for the drawn...() getters.
 */
#include "app/ui_draw.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/drive_controls.h"
#include "app/overlays.h"
#include "app/render_target.h"
#include "app/ui_gl.h"
#include "app/ui_input.h"
#include "engine/engine.h"
#include "kit/mobile_controls.h"
#include "sdk/services.h"

namespace app {

namespace {

// Debian's DejaVu fonts; without them ImGui's built-in font is scaled.
constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
};

// Channels are floats in 0..1, clamped and packed into ImGui's 32-bit colour; 0.5 becomes 128.
ImU32 rgba(float r, float g, float b, float a) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, a));
}
ImU32 toU32(const engine::Color& c, float alphaScale = 1.0f) {
    return rgba(c.r, c.g, c.b, c.a * alphaScale);
}
ImVec2 v2(glm::vec2 p) {
    return {p.x, p.y};
}

// Only the name is lower-cased, so `word` has to be in lower case already: "Coin_Icon" contains
// "coin", but no name contains "Coin". An empty word matches every name.
bool hasWord(std::string_view name, std::string_view word) {
    if (word.size() > name.size())
        return false;
    for (std::size_t i = 0; i + word.size() <= name.size(); ++i) {
        bool ok = true;
        for (std::size_t k = 0; k < word.size() && ok; ++k)
            ok = std::tolower(static_cast<unsigned char>(name[i + k])) == word[k];
        if (ok)
            return true;
    }
    return false;
}

enum class SpriteLook {
    // No word matched. image() replaces this with Panel or Fill before anything is drawn.
    Unknown,
    Fill,
    Background,
    Splash,
    Loading,
    Panel,
    Overlay,
    SpeedLines,
    Glow,
    BarBack,
    Bar,
    Badge,
    Swatch,
    Coin,
    StarOn,
    StarOff,
    Lock,
    Nitro,
    Pause,
    Play,
    Left,
    Right,
    Medal,
};

// By case-insensitive part of the sprite name; the first match wins.
SpriteLook spriteLookFor(std::string_view sprite) {
    if (sprite.empty())
        return SpriteLook::Fill;  // an image without a sprite is a plain rectangle
    // The order matters where one word lies inside another: "bar_back" must come before "bar" and
    // "back", "background" before "back", and "star_off" before "star". With "back" first,
    // "menu_background" would be drawn as a left arrow.
    static constexpr std::pair<std::string_view, SpriteLook> kLooks[] = {
        {"medal", SpriteLook::Medal},
        {"speed_line", SpriteLook::SpeedLines},
        {"loading", SpriteLook::Loading},
        {"splash", SpriteLook::Splash},
        {"background", SpriteLook::Background},
        {"overlay", SpriteLook::Overlay},
        {"tutorial", SpriteLook::Overlay},
        {"glow", SpriteLook::Glow},
        {"bar_back", SpriteLook::BarBack},
        {"bar", SpriteLook::Bar},
        {"fill", SpriteLook::Bar},
        {"swatch", SpriteLook::Swatch},
        {"badge", SpriteLook::Badge},
        {"panel", SpriteLook::Panel},
        {"dialog", SpriteLook::Panel},
        {"popup", SpriteLook::Panel},
        {"coin", SpriteLook::Coin},
        {"star_off", SpriteLook::StarOff},
        {"star", SpriteLook::StarOn},
        {"lock", SpriteLook::Lock},
        {"nitro", SpriteLook::Nitro},
        {"boost", SpriteLook::Nitro},
        {"pause", SpriteLook::Pause},
        {"play", SpriteLook::Play},
        {"left", SpriteLook::Left},
        {"prev", SpriteLook::Left},
        {"back", SpriteLook::Left},
        {"right", SpriteLook::Right},
        {"next", SpriteLook::Right},
    };
    for (const auto& [word, look] : kLooks)
        if (hasWord(sprite, word))
            return look;
    return SpriteLook::Unknown;
}

}  // namespace

// ---- fonts ---------------------------------------------------------------------------

struct UiFonts {
    ImFont* small = nullptr;  // body text
    ImFont* large = nullptr;  // titles and big labels
    // The canvas scale the atlas was baked for. begin() asks for at least 0.25, so -1 matches
    // nothing and the first frame builds the fonts.
    float builtScale = -1.0f;
    // Counts atlas builds. It is part of the frame description, so a picture kept from before a
    // rebuild is not taken for the new frame.
    unsigned fontGeneration = 0;
    UiGl gl;
    bool textureLive = false;  // an atlas has been uploaded
    bool initialised = false;
    // Empty when none of kFontFiles exists; buildFonts() then takes ImGui's built-in font.
    std::string fontFile;
    // The texts drawn since the frame began, so tests and tools can tell
    // what the player saw without reading pixels.
    mutable std::vector<std::string> drawn;

    void buildFonts(float scale);
    // Text more than 1.4 times the small font's size uses the large one, so glyphs are not
    // stretched far beyond what was baked. With small at 34, 47 px still uses small and 48 px uses
    // large.
    ImFont* fontFor(float pixels) const { return pixels > small->FontSize * 1.4f ? large : small; }

    // These records are mutable because the painters hold a const UiFonts and still have to log
    // what they draw. begin() empties them.
    mutable std::vector<DrawnText> drawnLines;
    mutable std::vector<DrawnButton> drawnButtons;

    // Text centred in a box, wrapped between words at the box width and
    // shrunk until it fits.
    void text(ImDrawList* dl, std::string_view s, ImVec2 min, ImVec2 max, float pixels, ImU32 col,
              bool shadow = true) const;
    // Greedy lines of whole words at `size`; the widest line and word.
    void layout(std::string_view s, float boxW, float size, ImFont* font,
                std::vector<std::string>& lines, float& widestLine, float& widestWord) const;
};

// Refills the atlas with both sizes. Clear() destroys the old ImFont objects, so small and large
// are set again straight away. It has to run outside an ImGui frame, as it does from begin(),
// because ImGui locks the atlas between NewFrame() and Render().
void UiFonts::buildFonts(float scale) {
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    auto add = [&](float px) -> ImFont* {
        ImFontConfig cfg;
        cfg.OversampleH = 1;  // sizes are baked for the window, no subpixel need
        cfg.OversampleV = 1;
        cfg.PixelSnapH = true;
        cfg.SizePixels = px;
        if (!fontFile.empty())
            return io.Fonts->AddFontFromFileTTF(fontFile.c_str(), px, &cfg);
        return io.Fonts->AddFontDefault(&cfg);
    };
    // Scale 0.5 bakes 17 and 40 px. The limits matter at the ends: scale 0.25 gives 8.5, rounded
    // to 9 and then raised to 11, while a huge window cannot grow the atlas without bound.
    small = add(std::clamp(std::round(34.0f * scale), 11.0f, 96.0f));
    large = add(std::clamp(std::round(80.0f * scale), 16.0f, 200.0f));
    io.Fonts->Build();
    // The glyphs are baked: the font files' copies are not needed again (a
    // rebuild at another scale reads the file anew).
    io.Fonts->ClearInputData();
    builtScale = scale;
    ++fontGeneration;
    // On the very first build nothing has been uploaded yet and begin() does it; later builds must
    // replace the live texture here, or text would be drawn with new glyph coordinates on the old
    // picture.
    if (textureLive)
        gl.uploadFonts();
}

namespace {

// The words of a text, and where a line must end (a newline in the text).
struct Word {
    // Both pointers lead into the text given to wordsOf(), so a Word is good only as long as that
    // text is.
    const char* begin;
    const char* end;
    bool breakBefore;
};

// Splits at spaces and newlines only. Runs of spaces vanish, and several newlines in a row count
// as one break, so no blank lines come out: "a\n\nb" gives two words, the second with breakBefore
// set.
std::vector<Word> wordsOf(std::string_view s) {
    std::vector<Word> words;
    bool hardBreak = false;
    const char* p = s.data();
    const char* end = s.data() + s.size();
    while (p < end) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        if (*p == '\n') {
            // Remembered until the next word turns up; a newline at the end of the text therefore
            // has no effect.
            hardBreak = true;
            ++p;
            continue;
        }
        const char* e = p;
        while (e < end && *e != ' ' && *e != '\n')
            ++e;
        words.push_back({p, e, hardBreak});
        hardBreak = false;
        p = e;
    }
    return words;
}

}  // namespace

// Measures at `size` without drawing, so text() can call it again for each size it tries. A word
// wider than the box gets a line to itself and shows up in widestWord, which is how the caller
// learns that the size is too large.
void UiFonts::layout(std::string_view s, float boxW, float size, ImFont* font,
                     std::vector<std::string>& lines, float& widestLine, float& widestWord) const {
    lines.clear();
    widestLine = widestWord = 0.0f;
    // FLT_MAX and 0 switch ImGui's own limits and wrapping off; the wrapping is done below, word
    // by word.
    const float space = font->CalcTextSizeA(size, FLT_MAX, 0.0f, " ").x;
    float lineW = 0.0f;
    for (const Word& w : wordsOf(s)) {
        const float ww = font->CalcTextSizeA(size, FLT_MAX, 0.0f, w.begin, w.end).x;
        // The first word opens a line however wide it is. After that, with a box of 100, a line of
        // 60, a space of 5 and a word of 40, the sum of 105 is too much and the word starts a new
        // line.
        widestWord = std::max(widestWord, ww);
        // Lines end only between words: a word never breaks.
        if (lines.empty() || w.breakBefore || lineW + space + ww > boxW) {
            lines.emplace_back(w.begin, w.end);
            lineW = ww;
        } else {
            lines.back().append(" ").append(w.begin, w.end);
            lineW += space + ww;
        }
        widestLine = std::max(widestLine, lineW);
    }
}

// Tries sizes from `pixels` downwards until the layout fits, then draws the lines centred in both
// directions. All UI text goes through here, which keeps the records complete.
void UiFonts::text(ImDrawList* dl, std::string_view s, ImVec2 min, ImVec2 max, float pixels,
                   ImU32 col, bool shadow) const {
    if (s.empty() || pixels <= 0.5f)
        return;
    // Logged before the fitting, as the whole text with its own newlines; the wrapped lines go
    // into drawnLines at the end.
    drawn.emplace_back(s);
    // At least one pixel, so an empty or inverted box cannot bring a zero or negative size into
    // the fitting.
    const float boxW = std::max(1.0f, max.x - min.x);
    const float boxH = std::max(1.0f, max.y - min.y);
    // Shrink until the longest word fits the width and the lines the
    // height; words are never broken. Below kMinTextPixels the text would be
    // unreadable: it stays at that size and the label must be shorter.
    float size = pixels;
    ImFont* font = fontFor(size);
    std::vector<std::string> lines;
    float widestLine = 0.0f, widestWord = 0.0f;
    for (int i = 0; i < 24; ++i) {
        // The font is chosen again for each size, since shrinking can cross from the large font to
        // the small one, and widths have to be measured with the font that draws.
        font = fontFor(size);
        layout(s, boxW, size, font, lines, widestLine, widestWord);
        // Lines are 1.1 times the size apart, and a height 5% over the box is let through: one
        // line at 20 px needs 22 and still fits a box 21 high, as 21 * 1.05 is 22.05.
        const float height = size * 1.1f * static_cast<float>(lines.size());
        const bool fitsWide = widestWord <= boxW;
        const bool fitsHigh = height <= boxH * 1.05f;
        if ((fitsWide && fitsHigh) || size <= kMinTextPixels)
            break;
        // Too wide: jump close to the size that fits, since width grows with size. A word of 125
        // in a box of 100 gives 0.784; one of 300 would give 0.33 but is held to 0.5 a step. Too
        // high: the wrapping changes with the size, so the step is a cautious 0.9.
        const float k = fitsWide ? 0.9f : std::clamp(boxW / widestWord * 0.98f, 0.5f, 0.98f);
        size = std::max(kMinTextPixels, size * k);
    }
    DrawnText record{std::string(s), lines, {}, boxW, size};
    const float lineH = size * 1.1f;
    // Negative room is allowed: lines higher than the box stick out equally at its top and bottom.
    float y = min.y + (boxH - lineH * static_cast<float>(lines.size())) * 0.5f;
    const float shadowOffset = std::max(1.0f, size * 0.06f);
    // The shadow takes 55% of the text's own alpha, so the two fade together: alpha 255 gives 140.
    const ImU32 shadowCol =
        IM_COL32(0, 0, 0, static_cast<int>(((col >> IM_COL32_A_SHIFT) & 0xFF) * 0.55f));
    for (const std::string& line : lines) {
        const char* b = line.data();
        const char* e = line.data() + line.size();
        const ImVec2 w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, b, e);
        record.lineWidths.push_back(w.x);
        // Each line is centred by its own width; half of the spare 0.1 line height goes above the
        // glyphs.
        const ImVec2 at(min.x + (boxW - w.x) * 0.5f, y + (lineH - size) * 0.5f);
        if (shadow)
            dl->AddText(font, size, ImVec2(at.x + shadowOffset, at.y + shadowOffset), shadowCol, b,
                        e);
        dl->AddText(font, size, at, col, b, e);
        y += lineH;
    }
    drawnLines.push_back(std::move(record));
}

// The UI over a plain background, kept in a texture once it stands still,
// so a frame that repeats the last one is a copy.
struct UiFrameCache {
    RenderTarget target;
    // Cleared by release(), so a stale description in `last` cannot lead to a copy from a released
    // texture.
    bool valid = false;                     // the texture holds the frame `last` describes
    std::vector<unsigned char> last, next;  // the draw data, byte for byte

    // UiRenderer::shutdown() has released the cache by the time this runs, so releasing twice must
    // stay harmless.
    ~UiFrameCache() { release(); }
    void release() {
        target.release();
        valid = false;
    }
    // Copies the colour of a w x h area between framebuffers, 0 being the window, without scaling.
    // Framebuffer 0 is left bound for both reading and drawing.
    static void copy(GLuint from, GLuint to, int w, int h) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};

// Copies the objects' raw memory, so T must be a plain type without padding: padding bytes may
// differ between equal values, and the frames would then compare as different.
template <typename T>
void appendBytes(std::vector<unsigned char>& out, const T* data, std::size_t count) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    out.insert(out.end(), p, p + count * sizeof(T));
}

// Everything the backend draws from: two equal descriptions draw the same pixels.
void describe(const ImDrawData& dd, std::uint64_t below, unsigned fontGeneration,
              std::vector<unsigned char>& out) {
    // Clearing keeps the capacity, so after a few frames the description is written without new
    // allocations.
    out.clear();
    appendBytes(out, &below, 1);
    // An atlas rebuilt at another scale may keep its texture id, and this number still tells the
    // two apart.
    appendBytes(out, &fontGeneration, 1);
    appendBytes(out, &dd.DisplayPos, 1);
    appendBytes(out, &dd.DisplaySize, 1);
    appendBytes(out, &dd.FramebufferScale, 1);
    for (int n = 0; n < dd.CmdListsCount; ++n) {
        const ImDrawList& list = *dd.CmdLists[n];
        appendBytes(out, list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size));
        appendBytes(out, list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size));
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            // Field by field rather than the whole ImDrawCmd, so padding in the struct stays out
            // of the comparison.
            appendBytes(out, &cmd.ClipRect, 1);
            appendBytes(out, &cmd.TextureId, 1);
            appendBytes(out, &cmd.VtxOffset, 1);
            appendBytes(out, &cmd.IdxOffset, 1);
            appendBytes(out, &cmd.ElemCount, 1);
            appendBytes(out, &cmd.UserCallback, 1);
        }
    }
}

// Inherits UiFonts so that *impl_ can be handed to the painters as the fonts.
struct UiRenderer::Impl : UiFonts {
    UiFrameCache cache;
};

UiRenderer::UiRenderer() : impl_(std::make_unique<Impl>()) {}
UiRenderer::~UiRenderer() {
    shutdown();
}

// On failure the ImGui context is destroyed again and `initialised` stays false, so a later
// shutdown() does nothing. `error` may be null.
bool UiRenderer::init(SDL_Window* window, void* glContext, ProgramCache& programs,
                      std::string* error) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini beside the game
    io.LogFilename = nullptr;
    // The first file that exists wins. The error_code form of exists() reports an unreadable path
    // as not found instead of throwing.
    for (const char* f : kFontFiles) {
        std::error_code ec;
        if (std::filesystem::exists(f, ec)) {
            impl_->fontFile = f;
            break;
        }
    }
    std::string why;
    if (!ImGui_ImplSDL2_InitForOpenGL(window, glContext) || !impl_->gl.init(programs, &why)) {
        if (error)
            *error = "Dear ImGui could not start on this OpenGL context" +
                     (why.empty() ? std::string() : ": " + why);
        ImGui::DestroyContext();
        return false;
    }
    impl_->initialised = true;
    return true;
}

// The flag makes a second call do nothing, which the destructor relies on after an explicit
// shutdown. Textures and GL objects go first, while the context they belong to must still be
// current, then the SDL backend, and the ImGui context last because the backend keeps its state in
// it.
void UiRenderer::shutdown() {
    if (!impl_->initialised)
        return;
    impl_->cache.release();
    impl_->gl.shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    impl_->initialised = false;
}

// Must come before any drawing of the frame: the painters use the mapping and the fonts made ready
// here. `reservedBottom` is passed on to the canvas fit.
void UiRenderer::begin(int width, int height, float reservedBottom) {
    width_ = width;
    height_ = height;
    mapping_ = CanvasMapping::fit(width, height, reservedBottom);
    // The getters return references to these vectors, so what they showed of the last frame is
    // gone from here on.
    impl_->drawn.clear();
    impl_->drawnLines.clear();
    impl_->drawnButtons.clear();
    // Rebuild the atlas in steps of 1/8 of the canvas scale, not on every pixel of a resize.
    const float bucket = std::max(0.25f, std::round(mapping_.scale() * 8.0f) / 8.0f);
    if (bucket != impl_->builtScale)
        impl_->buildFonts(bucket);
    // The upload has to come before ClearTexData() below, which throws away the pixels it reads.
    if (!impl_->gl.fontsUploaded())
        impl_->gl.uploadFonts();
    impl_->textureLive = true;
    // Once the atlas is a texture its pixels are not needed on this side; a
    // rebuild at another scale makes them again.
    ImGui::GetIO().Fonts->ClearTexData();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

const std::vector<std::string>& UiRenderer::drawnTexts() const {
    return impl_->drawn;
}

const std::vector<DrawnText>& UiRenderer::drawnLines() const {
    return impl_->drawnLines;
}

const std::vector<DrawnButton>& UiRenderer::drawnButtons() const {
    return impl_->drawnButtons;
}

// Gives the texture's memory back early; end() makes it again once a frame repeats.
void UiRenderer::releaseFrameCopy() {
    impl_->cache.release();
}

// `plainBelow` identifies the plain background under the UI, and 0 means there is none to rely on.
// For a still screen the first frame is drawn and described, the second is found equal, drawn and
// copied into the texture, and from the third on only the copy runs. Anything animated, such as
// the loading spinner, changes the vertices and so keeps the frames from repeating.
void UiRenderer::end(std::uint64_t plainBelow) {
    ImGui::Render();
    ImDrawData* dd = ImGui::GetDrawData();
    UiFrameCache& cache = impl_->cache;
    // In framebuffer pixels, which differ from the display size on high-density screens: 800 wide
    // at a scale of 2 is 1600.
    const int w = static_cast<int>(dd->DisplaySize.x * dd->FramebufferScale.x);
    const int h = static_cast<int>(dd->DisplaySize.y * dd->FramebufferScale.y);
    if (plainBelow == 0 || w <= 0 || h <= 0) {
        cache.release();  // over a 3D view it is no use; its memory goes back
        impl_->gl.render(*dd);
        return;
    }
    describe(*dd, plainBelow, impl_->fontGeneration, cache.next);
    // Compares the bytes themselves, not a hash, so two different frames cannot be mistaken for
    // each other.
    const bool repeated = cache.next == cache.last;
    // `last` stays as it is on this path, since it equals `next`.
    if (repeated && cache.valid && cache.target.width == w && cache.target.height == h) {
        UiFrameCache::copy(cache.target.fbo, 0, w, h);
        return;
    }
    impl_->gl.render(*dd);
    // A frame is kept only once it repeats the last one: while the UI moves
    // no copy would be used, and the first frame does not wait for one (on
    // a software rasteriser the copy's first use builds its shader, tens of
    // milliseconds).
    cache.valid = repeated && cache.target.ensure(w, h, false);
    if (cache.valid)
        UiFrameCache::copy(0, cache.target.fbo, w, h);
    // After the swap `last` describes the frame just drawn, and the older buffer is reused for the
    // next one.
    std::swap(cache.last, cache.next);
}

// ---- widgets -------------------------------------------------------------------------

namespace {

// Paints one frame's widgets into a single draw list. It holds references and a raw pointer only,
// so it must not outlive the call that made it. Widget rectangles are in canvas units, and pmin()
// and pmax() turn their corners into window pixels.
struct WidgetPainter {
    ImDrawList* dl;
    const CanvasMapping& map;
    const UiFonts& fonts;
    const WidgetPointer& pointer;
    const WidgetLook& look;
    int layer = 0;  // 0 the scene, then one per open dialog

    ImVec2 pmin(const engine::RectLayout& r) const { return v2(map.toWindow(glm::vec2{r.x, r.y})); }
    ImVec2 pmax(const engine::RectLayout& r) const {
        return v2(map.toWindow(glm::vec2{r.x + r.width, r.y + r.height}));
    }

    // ---- images: sprites have no pictures here, so each kind of sprite
    // name gets a drawn look; the image colour tints it as it would a sprite.

    void star(ImVec2 c, float r, ImU32 col) const {
        // Ten points 36 degrees (0.6283) apart, starting straight up, as y grows downwards. Even
        // ones lie on the outer radius and odd ones at 0.45 of it. The shape is not convex, so it
        // is filled as triangles around the centre.
        ImVec2 pts[10];
        for (int i = 0; i < 10; ++i) {
            const float ang = -1.5708f + static_cast<float>(i) * 0.6283f;
            const float rr = i % 2 ? r * 0.45f : r;
            pts[i] = ImVec2(c.x + std::cos(ang) * rr, c.y + std::sin(ang) * rr);
        }
        for (int i = 0; i < 10; ++i)
            dl->AddTriangleFilled(c, pts[i], pts[(i + 1) % 10], col);
    }

    // Paints `look` into the window rectangle a..b. Most parts multiply their own colour by the
    // image's tint; highlights in plain white or black take over its alpha only, so a fading image
    // fades as a whole.
    void drawLook(SpriteLook look, const engine::Image& img, ImVec2 a, ImVec2 b) const {
        const engine::Color& t = img.color;
        auto tint = [&t](float r, float g, float bl, float al) {
            return rgba(r * t.r, g * t.g, bl * t.b, al * t.a);
        };
        const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        const float w = b.x - a.x, h = b.y - a.y;
        const float r = std::min(w, h) * 0.5f;
        const float time = static_cast<float>(ImGui::GetTime());
        switch (look) {
            case SpriteLook::Background:
            case SpriteLook::Splash:
            case SpriteLook::Loading: {
                const bool warm = look == SpriteLook::Splash;
                const ImU32 top = warm ? tint(0.98f, 0.55f, 0.12f, 1) : tint(0.12f, 0.2f, 0.42f, 1);
                const ImU32 bottom =
                    warm ? tint(0.6f, 0.1f, 0.18f, 1) : tint(0.03f, 0.05f, 0.13f, 1);
                dl->AddRectFilledMultiColor(a, b, top, top, bottom, bottom);
                // Faint diagonal bands, so a flat backdrop still reads as a surface.
                for (float x = a.x - h; x < b.x; x += w * 0.08f)
                    dl->AddLine(ImVec2(x, b.y), ImVec2(x + h, a.y), rgba(1, 1, 1, 0.018f * t.a),
                                w * 0.015f);
                if (look == SpriteLook::Loading) {
                    const ImVec2 spin(c.x, a.y + h * 0.72f);
                    const float sr = std::min(w, h) * 0.05f;
                    // Twelve dots 30 degrees apart turn clockwise at 5 radians a second. The last
                    // dot is the brightest and leads, with the others fading out behind it from
                    // 11/12 down to 1/12.
                    for (int i = 0; i < 12; ++i) {
                        const float ang = static_cast<float>(i) * 0.5236f + time * 5.0f;
                        const float fade = static_cast<float>(i + 1) / 12.0f;
                        dl->AddCircleFilled(
                            ImVec2(spin.x + std::cos(ang) * sr, spin.y + std::sin(ang) * sr),
                            sr * 0.16f, rgba(1, 1, 1, fade * t.a), 12);
                    }
                }
                break;
            }
            case SpriteLook::Panel: {
                const float round = std::min(w, h) * 0.06f;
                dl->AddRectFilled(ImVec2(a.x + 6, a.y + 8), ImVec2(b.x + 6, b.y + 8),
                                  rgba(0, 0, 0, 0.3f * t.a), round);
                dl->AddRectFilled(a, b, tint(0.1f, 0.12f, 0.2f, 0.94f), round);
                dl->AddRect(a, b, rgba(1, 1, 1, 0.28f * t.a), round, 0,
                            std::max(1.5f, 3.0f * map.scale()));
                break;
            }
            case SpriteLook::Overlay:
                dl->AddRectFilled(a, b, tint(0, 0, 0, 0.55f));
                break;
            case SpriteLook::SpeedLines:
                // 48 rays 7.5 degrees apart make a full turn, each trembling by up to 0.02
                // radians. (i * 7) % 5 scatters the inner ends between 0.45 and 0.57 of the way
                // out, so they form no clean ring; the outer ends pass the box's edge at 1.2.
                for (int i = 0; i < 48; ++i) {
                    const float ang = static_cast<float>(i) * 0.1309f +
                                      std::sin(time * 3.0f + static_cast<float>(i)) * 0.02f;
                    const float inner = 0.45f + 0.15f * static_cast<float>((i * 7) % 5) / 5.0f;
                    const ImVec2 d(std::cos(ang) * w * 0.5f, std::sin(ang) * h * 0.5f);
                    dl->AddLine(ImVec2(c.x + d.x * inner, c.y + d.y * inner),
                                ImVec2(c.x + d.x * 1.2f, c.y + d.y * 1.2f), tint(1, 1, 1, 0.16f),
                                std::max(1.5f, 4.0f * map.scale()));
                }
                break;
            case SpriteLook::Glow:
                // Six layers shrinking towards the centre, each at 9% alpha. They add up where
                // they overlap: the edge gets one layer and the middle all six, 1 - 0.91^6, or
                // about 43%.
                for (int i = 6; i >= 1; --i) {
                    const float k = static_cast<float>(i) / 6.0f;
                    const ImVec2 in(w * 0.5f * (1 - k), h * 0.5f * (1 - k));
                    dl->AddRectFilled(ImVec2(a.x + in.x, a.y + in.y),
                                      ImVec2(b.x - in.x, b.y - in.y),
                                      tint(1.0f, 0.85f, 0.3f, 0.09f), std::min(w, h) * 0.5f * k);
                }
                break;
            case SpriteLook::BarBack:
                dl->AddRectFilled(a, b, tint(0, 0, 0, 0.5f), h * 0.5f);
                break;
            case SpriteLook::Bar:
                dl->AddRectFilled(a, b, tint(1, 1, 1, 1), h * 0.5f);
                break;
            case SpriteLook::Badge:
                dl->AddRectFilled(a, b, tint(0.98f, 0.62f, 0.12f, 1), std::min(w, h) * 0.2f);
                dl->AddRect(a, b, rgba(1, 1, 1, 0.5f * t.a), std::min(w, h) * 0.2f, 0, 2.0f);
                break;
            case SpriteLook::Swatch:
                // The image's colour is the content here, so it is shown as it is, and the border
                // ignores the tint to stay visible around a dark or translucent swatch.
                dl->AddRectFilled(a, b, toU32(t), std::min(w, h) * 0.15f);
                dl->AddRect(a, b, rgba(1, 1, 1, 0.9f), std::min(w, h) * 0.15f, 0,
                            std::max(2.0f, 3.0f * map.scale()));
                break;
            case SpriteLook::Coin:
                dl->AddCircleFilled(c, r, tint(1.0f, 0.78f, 0.15f, 1), 32);
                dl->AddCircle(c, r * 0.72f, tint(0.8f, 0.55f, 0.05f, 1), 32,
                              std::max(1.0f, r * 0.12f));
                break;
            case SpriteLook::StarOn:
                star(c, r, tint(1.0f, 0.8f, 0.15f, 1));
                break;
            case SpriteLook::StarOff:
                star(c, r, tint(0.45f, 0.45f, 0.5f, 0.8f));
                break;
            case SpriteLook::Lock: {
                const ImU32 col = tint(0.92f, 0.92f, 0.95f, 1);
                const float lw = r * 1.2f, lh = r * 0.9f;
                dl->AddRectFilled(ImVec2(c.x - lw * 0.5f, c.y - lh * 0.2f),
                                  ImVec2(c.x + lw * 0.5f, c.y + lh * 0.8f), col, r * 0.12f);
                // A whole ring centred on the top edge of the body; its lower half merges into the
                // body, which has the same colour, and the upper half is left as the shackle.
                dl->AddCircle(ImVec2(c.x, c.y - lh * 0.2f), lw * 0.32f, col, 24,
                              std::max(1.5f, r * 0.14f));
                break;
            }
            case SpriteLook::Nitro:
                dl->AddCircleFilled(c, r, tint(0.15f, 0.45f, 1.0f, 0.9f), 32);
                dl->AddTriangleFilled(
                    ImVec2(c.x, c.y - r * 0.65f), ImVec2(c.x + r * 0.4f, c.y + r * 0.45f),
                    ImVec2(c.x - r * 0.4f, c.y + r * 0.45f), rgba(1, 0.85f, 0.3f, t.a));
                break;
            case SpriteLook::Pause: {
                const ImU32 col = tint(1, 1, 1, 1);
                const float bw = r * 0.28f, bh = r * 1.2f;
                // Bars one bw wide, from 0.6 to 1.6 bw either side of the centre. With r = 50 each
                // is 14 px wide and 60 high, with a gap of 16.8 between them.
                dl->AddRectFilled(ImVec2(c.x - bw * 1.6f, c.y - bh * 0.5f),
                                  ImVec2(c.x - bw * 0.6f, c.y + bh * 0.5f), col);
                dl->AddRectFilled(ImVec2(c.x + bw * 0.6f, c.y - bh * 0.5f),
                                  ImVec2(c.x + bw * 1.6f, c.y + bh * 0.5f), col);
                break;
            }
            case SpriteLook::Play:
            case SpriteLook::Right:
            case SpriteLook::Left: {
                // One triangle serves both ways: dir mirrors it about the centre, with the tip at
                // 0.6 r and the base at 0.5 r on the other side.
                const float dir = look == SpriteLook::Left ? -1.0f : 1.0f;
                dl->AddTriangleFilled(
                    ImVec2(c.x - dir * r * 0.5f, c.y - r * 0.7f), ImVec2(c.x + dir * r * 0.6f, c.y),
                    ImVec2(c.x - dir * r * 0.5f, c.y + r * 0.7f), tint(1, 1, 1, 1));
                break;
            }
            case SpriteLook::Medal: {
                // A disc in the image's colour on a two-tailed ribbon.
                const float rr = r * 0.62f;
                const ImVec2 disc(c.x, b.y - rr - r * 0.08f);
                // The ribbon goes first, so that the disc covers the points where its tails meet.
                dl->AddTriangleFilled(ImVec2(c.x - r * 0.55f, a.y), ImVec2(c.x - r * 0.05f, a.y),
                                      ImVec2(c.x + r * 0.1f, disc.y),
                                      rgba(0.2f, 0.35f, 0.85f, t.a));
                dl->AddTriangleFilled(ImVec2(c.x + r * 0.05f, a.y), ImVec2(c.x + r * 0.55f, a.y),
                                      ImVec2(c.x - r * 0.1f, disc.y),
                                      rgba(0.85f, 0.2f, 0.25f, t.a));
                dl->AddCircleFilled(disc, rr, toU32(t), 32);
                dl->AddCircle(disc, rr * 0.72f, tint(0.75f, 0.75f, 0.75f, 1), 32,
                              std::max(1.0f, rr * 0.12f));
                break;
            }
            case SpriteLook::Fill:
            default:
                dl->AddRectFilled(a, b, toU32(t));
                break;
        }
    }

    // Settles what to paint for one image: skips what could not be seen, picks a look from the
    // sprite name, and cuts a partly filled image to its share.
    void image(const engine::Image& img) const {
        const ImVec2 a = pmin(img.rect), b = pmax(img.rect);
        if (b.x - a.x < 0.5f || b.y - a.y < 0.5f || img.color.a <= 0.0f)
            return;
        SpriteLook look = spriteLookFor(img.sprite);
        // A sprite we have no look for: a plain panel when untinted, else its colour.
        if (look == SpriteLook::Unknown)
            look = img.color == engine::Color{} ? SpriteLook::Panel : SpriteLook::Fill;
        // A value outside 0..1 counts as the nearer end, so 1.5 is drawn as full.
        const float fill = std::clamp(img.fillAmount, 0.0f, 1.0f);
        if (fill >= 1.0f) {
            drawLook(look, img, a, b);
            return;
        }
        // Filled images show the filled part from the left.
        if (fill <= 0.0f)
            return;
        // The look is drawn at full size and clipped, so a quarter-full bar of 200 px shows its
        // left 50 px with its rounded end unsquashed. `true` intersects with the clip already in
        // force, and every push needs its pop.
        dl->PushClipRect(a, ImVec2(a.x + (b.x - a.x) * fill, b.y), true);
        drawLook(look, img, a, b);
        dl->PopClipRect();
    }

    void slider(const engine::Slider& s) const {
        const ImVec2 a = pmin(s.rect), b = pmax(s.rect);
        const float h = b.y - a.y;
        const float range = s.maxValue - s.minValue;
        // Equal limits would divide by zero, so the knob rests at the left. Reversed limits work,
        // since both signs cancel: from 10 to 0, the value 4 gives -6 / -10 = 0.6.
        const float t =
            range != 0.0f ? std::clamp((s.value() - s.minValue) / range, 0.0f, 1.0f) : 0.0f;
        const float midY = (a.y + b.y) * 0.5f;
        const float trackH = std::max(4.0f, h * 0.28f);
        const ImVec2 ta(a.x, midY - trackH * 0.5f), tb(b.x, midY + trackH * 0.5f);
        dl->AddRectFilled(ta, tb, rgba(0.1f, 0.1f, 0.12f, 0.75f), trackH * 0.5f);
        const float x = a.x + (b.x - a.x) * t;
        dl->AddRectFilled(ta, ImVec2(x, tb.y), rgba(1.0f, 0.62f, 0.1f, 1.0f), trackH * 0.5f);
        // Held is decided by the slider's address, so `pointer` must refer to the same live
        // objects that are being drawn.
        const bool held = pointer.draggedSlider() == &s;
        const float knob = std::max(8.0f, h * (held ? 0.5f : 0.44f));
        dl->AddCircleFilled(ImVec2(x, midY), knob, rgba(1, 1, 1, 1), 32);
        dl->AddCircle(ImVec2(x, midY), knob, rgba(0.2f, 0.2f, 0.2f, 0.6f), 32, 2.0f);
    }

    // With an image the button has no face of its own and only shades the picture when pressed or
    // disabled; without one it paints a shadow, a face and a rim. Either way it is logged, even
    // without a label.
    void button(const engine::Button& btn, bool hasImage) const {
        const ImVec2 a = pmin(btn.rect), b = pmax(btn.rect);
        if (b.x - a.x < 0.5f || b.y - a.y < 0.5f)
            return;
        // A button that was disabled while held down no longer looks pressed.
        const bool pressed = pointer.pressedButton() == &btn && btn.interactable;
        const float rounding = std::min(b.x - a.x, b.y - a.y) * 0.18f;
        if (!hasImage) {
            const ImU32 fill = !btn.interactable ? rgba(0.45f, 0.45f, 0.48f, 0.8f)
                               : pressed         ? rgba(0.78f, 0.45f, 0.05f, 1.0f)
                                                 : rgba(0.98f, 0.62f, 0.12f, 1.0f);
            dl->AddRectFilled(ImVec2(a.x, a.y + 4), ImVec2(b.x, b.y + 4), rgba(0, 0, 0, 0.3f),
                              rounding);
            dl->AddRectFilled(a, b, fill, rounding);
            dl->AddRect(a, b, rgba(1, 1, 1, 0.35f), rounding, 0, 2.0f);
        } else if (pressed) {
            dl->AddRectFilled(a, b, rgba(0, 0, 0, 0.25f), rounding);
        } else if (!btn.interactable) {
            dl->AddRectFilled(a, b, rgba(0.3f, 0.3f, 0.3f, 0.45f), rounding);
        }
        if (look.focused == &btn) {
            // The ring lies outside the button by `grow`, and its corner radius grows by as much,
            // so the gap stays even round the corners.
            const float grow = std::max(2.0f, 6.0f * map.scale());
            dl->AddRect(ImVec2(a.x - grow, a.y - grow), ImVec2(b.x + grow, b.y + grow),
                        rgba(1, 1, 1, 0.95f), rounding + grow, 0,
                        std::max(2.0f, 5.0f * map.scale()));
        }
        // In window pixels and in painting order, with the layer to tell a dialog's buttons from
        // those beneath it.
        fonts.drawnButtons.push_back(
            {btn.gameObject().name, btn.label, PixelRect{a.x, a.y, b.x - a.x, b.y - a.y}, layer});
        if (!btn.label.empty()) {
            // Short buttons (the key rows of the controls page) give their
            // label more of their height, so it stays readable in a small window.
            const float h = btn.rect.height;
            // In canvas units before fontPixels(): a height of 100 gives 42, one of 40 gives 24
            // rather than 16.8, and one of 200 is held to 60.
            const float px =
                map.fontPixels(std::min(std::max(h * 0.42f, std::min(h * 0.6f, 26.0f)), 60.0f));
            const float pad = (b.x - a.x) * 0.06f;
            fonts.text(dl, btn.label, ImVec2(a.x + pad, a.y), ImVec2(b.x - pad, b.y), px,
                       btn.interactable ? rgba(1, 1, 1, 1) : rgba(0.85f, 0.85f, 0.85f, 0.8f));
        }
    }

    void text(const engine::Text& t) const {
        // The keyboard wording stands in only when there is one; otherwise the normal text serves
        // for both.
        const std::string& words =
            look.keyboardDriving && !t.keyboardText.empty() ? t.keyboardText : t.text;
        if (words.empty() || t.color.a <= 0.0f)
            return;
        fonts.text(dl, words, pmin(t.rect), pmax(t.rect),
                   map.fontPixels(static_cast<float>(t.fontSize)), toU32(t.color));
    }

    // Images first, then sliders, buttons and texts, so a button's label
    // sits above its own background whatever the component order. Open
    // dialogs below `o` are layers of their own, drawn later.
    void object(const engine::GameObject& o, bool layerRoot = true) const {
        // Returning here leaves out the children as well, so switching off a parent hides its
        // whole branch.
        if (!o.activeSelf() || o.pendingDestroy())
            return;
        // The root of a layer may be a dialog itself, which is why drawWidgets() leaves layerRoot
        // at true and the recursion passes false.
        if (!layerRoot && o.getComponent<engine::Dialog>())
            return;
        bool hasImage = false;
        for (const auto& c : o.components())
            if (auto* img = dynamic_cast<const engine::Image*>(c.get()); img && img->enabled()) {
                image(*img);
                // Set even when image() drew nothing, so a fully transparent image gives a button
                // with no visible face.
                hasImage = true;
            }
        for (const auto& c : o.components())
            if (auto* s = dynamic_cast<const engine::Slider*>(c.get()); s && s->enabled())
                slider(*s);
        for (const auto& c : o.components())
            if (auto* btn = dynamic_cast<const engine::Button*>(c.get()); btn && btn->enabled())
                button(*btn, hasImage);
        for (const auto& c : o.components())
            if (auto* t = dynamic_cast<const engine::Text*>(c.get()); t && t->enabled())
                text(*t);
        // Children come after all the components of their parent and therefore cover them; among
        // siblings the later one is on top.
        for (const engine::GameObject* child : o.children())
            object(*child, false);
    }
};

}  // namespace

// Paints the scene's roots first, then whatever `underDialogs` draws, then each open dialog in
// turn. All of it has to go into the same background list to keep that order. `underDialogs` may
// be empty.
void UiRenderer::drawWidgets(const engine::Engine& engine, const WidgetPointer& pointer,
                             const WidgetLook& look, const std::function<void()>& underDialogs) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    WidgetPainter p{dl, mapping_, *impl_, pointer, look};
    for (const engine::GameObject* o : uiRootsInDrawOrder(engine))
        if (!o->getComponent<engine::Dialog>())
            p.object(*o);
    if (underDialogs)
        underDialogs();
    // Each open dialog dims everything drawn before it.
    for (const engine::GameObject* dialog : openDialogs(engine)) {
        // The dimming adds up: under two dialogs the scene keeps 0.45 * 0.45, about a fifth of its
        // brightness, and the first dialog 0.45.
        dl->AddRectFilled(ImVec2(0, 0),
                          ImVec2(static_cast<float>(width_), static_cast<float>(height_)),
                          rgba(0.0f, 0.0f, 0.03f, 0.55f));
        // Raised before painting, so the first dialog's buttons are logged as layer 1 and the
        // scene's stay at 0.
        ++p.layer;
        p.object(*dialog);
    }
}

// ---- driving controls ----------------------------------------------------------------

void UiRenderer::drawDriveControls(const DriveControls& controls,
                                   const kit::MobileControls& mobile) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const DriveLayout& l = controls.layout();
    const CanvasMapping& m = mapping_;
    auto rectOf = [&](DriveButton b, ImVec2& a, ImVec2& c) {
        const engine::RectLayout& r = l.button(b);
        a = v2(m.toWindow(glm::vec2{r.x, r.y}));
        c = v2(m.toWindow(glm::vec2{r.x + r.width, r.y + r.height}));
    };
    // The "drive:" prefix keeps these entries apart from widgets with the same label; they count
    // as part of the scene's layer.
    auto report = [&](const char* name, ImVec2 a, ImVec2 c) {
        impl_->drawnButtons.push_back(
            {std::string("drive:") + name, name, PixelRect{a.x, a.y, c.x - a.x, c.y - a.y}, 0});
    };
    auto pad = [&](DriveButton b, const char* label, ImU32 tint) {
        ImVec2 a, c;
        rectOf(b, a, c);
        report(label, a, c);
        const bool on = controls.pressed(b);
        const float round = (c.x - a.x) * 0.22f;
        dl->AddRectFilled(a, c, on ? tint : rgba(0.08f, 0.08f, 0.1f, 0.45f), round);
        dl->AddRect(a, c, rgba(1, 1, 1, on ? 0.9f : 0.55f), round, 0,
                    std::max(2.0f, 4.0f * m.scale()));
        impl_->text(dl, label, a, c, m.fontPixels(44.0f), rgba(1, 1, 1, 0.95f));
    };
    // `dir` is -1 for left and 1 for right; it turns the triangle and also picks the reported
    // name.
    auto arrow = [&](DriveButton b, float dir) {
        ImVec2 a, c;
        rectOf(b, a, c);
        report(dir < 0 ? "LEFT" : "RIGHT", a, c);
        const bool on = controls.pressed(b);
        const float round = (c.x - a.x) * 0.22f;
        dl->AddRectFilled(a, c, on ? rgba(0.2f, 0.6f, 1.0f, 0.7f) : rgba(0.08f, 0.08f, 0.1f, 0.45f),
                          round);
        dl->AddRect(a, c, rgba(1, 1, 1, on ? 0.9f : 0.55f), round, 0,
                    std::max(2.0f, 4.0f * m.scale()));
        const ImVec2 mid((a.x + c.x) * 0.5f, (a.y + c.y) * 0.5f);
        const float r = (c.x - a.x) * 0.28f;
        dl->AddTriangleFilled(ImVec2(mid.x + dir * r, mid.y),
                              ImVec2(mid.x - dir * r * 0.7f, mid.y - r),
                              ImVec2(mid.x - dir * r * 0.7f, mid.y + r), rgba(1, 1, 1, 0.95f));
    };

    if (l.hasArrows) {
        arrow(DriveButton::Left, -1.0f);
        arrow(DriveButton::Right, 1.0f);
    }
    if (l.hasWheel) {
        const ImVec2 c = v2(m.toWindow(l.wheelCentre));
        const float r = l.wheelRadius * m.scale();
        const float thick = r * 0.16f;
        dl->AddCircleFilled(c, r, rgba(0.08f, 0.08f, 0.1f, 0.35f), 64);
        // A stroke is centred on its radius, so taking off half the thickness puts the rim's outer
        // edge exactly at r.
        dl->AddCircle(c, r - thick * 0.5f, rgba(0.9f, 0.9f, 0.95f, 0.85f), 64, thick);
        const float ang = glm::radians(controls.wheelAngleDegrees());
        // Spokes to 3, 9 and 6 o'clock of the wheel; the mark at its top.
        for (float spoke : {0.0f, 3.14159f, 1.5708f}) {
            const float a = spoke + ang;
            const ImVec2 tip(c.x + std::cos(a) * (r - thick), c.y + std::sin(a) * (r - thick));
            dl->AddLine(c, tip, rgba(0.9f, 0.9f, 0.95f, 0.85f), thick * 0.7f);
        }
        const ImVec2 mark(c.x + std::cos(ang - 1.5708f) * (r - thick * 0.5f),
                          c.y + std::sin(ang - 1.5708f) * (r - thick * 0.5f));
        dl->AddCircleFilled(mark, thick * 0.6f, rgba(1.0f, 0.4f, 0.1f, 1.0f), 16);
        dl->AddCircleFilled(c, thick * 0.9f, rgba(0.9f, 0.9f, 0.95f, 0.9f), 24);
    }
    if (l.hasTiltBar) {
        const engine::RectLayout& r = l.tiltBar;
        const ImVec2 a = v2(m.toWindow(glm::vec2{r.x, r.y}));
        const ImVec2 c = v2(m.toWindow(glm::vec2{r.x + r.width, r.y + r.height}));
        dl->AddRectFilled(a, c, rgba(0.08f, 0.08f, 0.1f, 0.45f), (c.y - a.y) * 0.5f);
        const float midX = (a.x + c.x) * 0.5f;
        dl->AddLine(ImVec2(midX, a.y + 6), ImVec2(midX, c.y - 6), rgba(1, 1, 1, 0.5f), 2.0f);
        // Full tilt reaches 0.45 of the width from the middle, which keeps the dot near the bar's
        // ends. On a bar 400 px wide, a tilt of 0.5 moves it 90 px and anything past 1 stops at
        // 180.
        const float x = midX + std::clamp(mobile.tilt, -1.0f, 1.0f) * (c.x - a.x) * 0.45f;
        dl->AddCircleFilled(ImVec2(x, (a.y + c.y) * 0.5f), (c.y - a.y) * 0.38f,
                            rgba(0.2f, 0.6f, 1.0f, 0.95f), 32);
        impl_->text(dl, "TILT", ImVec2(a.x, a.y - (c.y - a.y) * 0.6f), ImVec2(c.x, a.y),
                    m.fontPixels(34.0f), rgba(1, 1, 1, 0.8f));
    }
    pad(DriveButton::Brake, "BRAKE", rgba(0.9f, 0.2f, 0.2f, 0.75f));
    pad(DriveButton::Gas, "GAS", rgba(0.2f, 0.8f, 0.3f, 0.75f));
    pad(DriveButton::Nitro, "NITRO", rgba(0.3f, 0.5f, 1.0f, 0.8f));
}

// ---- overlays ------------------------------------------------------------------------

void UiRenderer::drawOverlays(const sdk::Services& services, const ToastQueue& toasts, float dpi,
                              double now) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const CanvasMapping& m = mapping_;
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    char buf[128];

    // Banner: an opaque strip along the bottom of the window (the 3D view
    // leaves the rows under it undrawn).
    if (services.mediation.bannerShowing()) {
        // The same function gives the height in the toast code below, so the toast sits clear of
        // the strip at any window size.
        const float h = bannerStripHeight(width_, height_);
        dl->AddRectFilled(ImVec2(0, H - h), ImVec2(W, H), rgba(0.12f, 0.13f, 0.16f, 1.0f));
        dl->AddRectFilled(ImVec2(0, H - h), ImVec2(W, H - h + 3), rgba(1.0f, 0.75f, 0.2f, 1.0f));
        std::snprintf(buf, sizeof buf, "AD  \xC2\xB7  Banner (placement %d)",
                      services.mediation.bannerPlacement());
        impl_->text(dl, buf, ImVec2(0, H - h), ImVec2(W, H), h * 0.42f, rgba(1, 1, 1, 0.9f), false);
    }
    // The big banner at the geometry it was asked for, in density-independent units.
    if (services.largeBanner.showing()) {
        // One unit is one pixel at 160 dpi, so 320 dpi doubles the size. An unknown dpi of 0
        // counts as 160 and gives a factor of 1.
        const float px = (dpi > 0.0f ? dpi : 160.0f) / 160.0f;
        const auto& b = services.largeBanner;
        const ImVec2 a(b.posX() * px, b.posY() * px);
        const ImVec2 c(a.x + b.width() * px, a.y + b.height() * px);
        dl->AddRectFilled(a, c, rgba(0.95f, 0.95f, 0.97f, 0.97f), 8.0f);
        dl->AddRect(a, c, rgba(0.3f, 0.3f, 0.35f, 1.0f), 8.0f, 0, 3.0f);
        impl_->text(dl, "Sponsored\nLarge banner", a, c, m.fontPixels(44.0f),
                    rgba(0.15f, 0.15f, 0.2f, 1.0f), false);
    }

    const bool interstitial = services.mediation.interstitialShowing();
    const bool rewarded = services.mediation.rewardedShowing();
    if (interstitial || rewarded) {
        dl->AddRectFilled(ImVec2(0, 0), ImVec2(W, H), rgba(0.05f, 0.06f, 0.09f, 0.97f));
        const PixelRect area = m.canvasArea();
        const ImVec2 a(area.x, area.y), c(area.x + area.width, area.y + area.height);
        // If both kinds should be showing, the interstitial is the one drawn.
        if (interstitial) {
            impl_->text(dl, "ADVERTISEMENT", ImVec2(a.x, a.y + area.height * 0.25f),
                        ImVec2(c.x, a.y + area.height * 0.45f), m.fontPixels(110.0f),
                        rgba(1, 1, 1, 1));
            std::snprintf(buf, sizeof buf,
                          "Interstitial (placement %d)  \xC2\xB7  closes in %.0f s",
                          services.mediation.interstitialPlacement(),
                          std::ceil(std::max(0.0, services.mediation.interstitialRemaining())));
            impl_->text(dl, buf, ImVec2(a.x, a.y + area.height * 0.5f),
                        ImVec2(c.x, a.y + area.height * 0.62f), m.fontPixels(48.0f),
                        rgba(0.8f, 0.85f, 0.95f, 1));
        } else {
            const double remaining = std::max(0.0, services.mediation.rewardedRemaining());
            // The floor keeps the division for the bar from being one by zero when the watch time
            // is 0.
            const double total = std::max(0.001, services.mediation.watchSeconds());
            impl_->text(dl, "REWARDED VIDEO", ImVec2(a.x, a.y + area.height * 0.22f),
                        ImVec2(c.x, a.y + area.height * 0.42f), m.fontPixels(110.0f),
                        rgba(1, 0.85f, 0.3f, 1));
            std::snprintf(buf, sizeof buf, "Reward in %.0f s", std::ceil(remaining));
            impl_->text(dl, buf, ImVec2(a.x, a.y + area.height * 0.46f),
                        ImVec2(c.x, a.y + area.height * 0.58f), m.fontPixels(56.0f),
                        rgba(1, 1, 1, 1));
            const float barW = area.width * 0.5f, barH = 36.0f * m.scale();
            const ImVec2 ba(a.x + (area.width - barW) * 0.5f, a.y + area.height * 0.65f);
            // With 3 of 15 seconds left the bar is 0.8 full.
            const float done = static_cast<float>(std::clamp(1.0 - remaining / total, 0.0, 1.0));
            dl->AddRectFilled(ba, ImVec2(ba.x + barW, ba.y + barH), rgba(1, 1, 1, 0.15f),
                              barH * 0.5f);
            dl->AddRectFilled(ba, ImVec2(ba.x + barW * done, ba.y + barH), rgba(1, 0.75f, 0.2f, 1),
                              barH * 0.5f);
        }
    }

    // The exit ad: a sponsored card with a close button, over whatever
    // the game shows (its own exit question among it).
    if (services.android.exitDialogShowing()) {
        const ExitAdLayout l;
        // Used twice on the same two corners, first for the panel and then for the close button;
        // everything placed relative to the panel must be drawn before the second call.
        auto box = [&](const engine::RectLayout& r, ImVec2& a, ImVec2& c) {
            a = v2(m.toWindow(glm::vec2{r.x, r.y}));
            c = v2(m.toWindow(glm::vec2{r.x + r.width, r.y + r.height}));
        };
        dl->AddRectFilled(ImVec2(0, 0), ImVec2(W, H), rgba(0, 0, 0, 0.6f));
        ImVec2 a, c;
        box(l.panel, a, c);
        const float round = 24.0f * m.scale();
        dl->AddRectFilledMultiColor(a, c, rgba(0.16f, 0.42f, 0.85f, 1), rgba(0.42f, 0.2f, 0.8f, 1),
                                    rgba(0.9f, 0.35f, 0.45f, 1), rgba(0.95f, 0.6f, 0.2f, 1));
        dl->AddRect(a, c, rgba(1, 1, 1, 0.6f), round, 0, std::max(2.0f, 4.0f * m.scale()));
        const float h = c.y - a.y;
        impl_->text(dl, "AD", ImVec2(a.x + 20 * m.scale(), a.y + 20 * m.scale()),
                    ImVec2(a.x + 120 * m.scale(), a.y + 90 * m.scale()), m.fontPixels(40.0f),
                    rgba(1, 1, 1, 0.85f), false);
        impl_->text(dl, "ADVERTISEMENT", ImVec2(a.x, a.y + h * 0.22f), ImVec2(c.x, a.y + h * 0.42f),
                    m.fontPixels(96.0f), rgba(1, 1, 1, 1));
        impl_->text(dl, "Sponsored  \xC2\xB7  more games you may like", ImVec2(a.x, a.y + h * 0.5f),
                    ImVec2(c.x, a.y + h * 0.62f), m.fontPixels(48.0f), rgba(1, 1, 1, 0.9f));
        box(l.close, a, c);
        dl->AddRectFilled(a, c, rgba(0.05f, 0.05f, 0.08f, 0.75f), 18.0f * m.scale());
        impl_->text(dl, "CLOSE", a, c, m.fontPixels(44.0f), rgba(1, 1, 1, 1));
        // Layer 1000 puts this button above the dialogs' layers, which count up from 1.
        impl_->drawnButtons.push_back(
            {"exitAd:CLOSE", "CLOSE", PixelRect{a.x, a.y, c.x - a.x, c.y - a.y}, 1000});
    }

    // Drawn last, so a message stays readable even over an ad.
    if (const std::string* t = toasts.current()) {
        const float alpha = toasts.opacity(now);
        const float px = m.fontPixels(40.0f);
        ImFont* font = impl_->fontFor(px);
        // Measured with wrapping at 70% of the window width, and the box is this size plus the
        // padding. One line at 40 px gives a box 80 high, enough for the 44 that text() needs, so
        // the text keeps its size.
        const ImVec2 sz = font->CalcTextSizeA(px, FLT_MAX, W * 0.7f, t->c_str());
        const float padX = px * 0.9f, padY = px * 0.5f;
        const float bottom =
            H - (services.mediation.bannerShowing() ? bannerStripHeight(width_, height_) : 0.0f) -
            60.0f * m.scale();
        const ImVec2 a((W - sz.x) * 0.5f - padX, bottom - sz.y - 2 * padY);
        const ImVec2 c((W + sz.x) * 0.5f + padX, bottom);
        dl->AddRectFilled(a, c, rgba(0.15f, 0.15f, 0.15f, 0.9f * alpha), (c.y - a.y) * 0.5f);
        // No shadow here: the text lies on its own dark box, and both fade by the same alpha.
        impl_->text(dl, *t, a, c, px, rgba(1, 1, 1, alpha), false);
    }
}

}  // namespace app
