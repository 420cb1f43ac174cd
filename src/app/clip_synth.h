#pragma once
// Every sound of the game is made here from its clip's name and length; no
// audio files are shipped. Names are matched by case-insensitive substring
// ("mmSound" is menu music, "NOS_Blow2" a blow-off); unknown names get a
// plain tone. The same name, length and rate always give the same samples.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace app {

enum class ClipKind {
    MenuMusic,
    GameplayMusic,
    Click,
    Coin,
    Unlock,
    EngineStart,
    EngineHum,
    Nitro,
    BlowOff,
    Crowd,
    Train,
    Lift,
    Siren,
    LevelComplete,
    LevelFail,
    Countdown,
    Transition,
    TyreSqueal,
    Wind,
    Thump,
    Generic,
};

ClipKind classifyClip(std::string_view clipName);
std::string_view clipKindName(ClipKind kind);

// Continuous sounds (music, engine, nitro, crowd, train, lift, siren, tyres, wind) are made so
// that their last sample runs straight into their first: they loop without
// a click. One-shots fade to silence at their end.
bool isContinuous(ClipKind kind);

// Lengths outside this range are clamped: a clip of zero or negative length
// still sounds, and a bad length cannot ask for minutes of samples.
inline constexpr float kMinClipSeconds = 0.05f;
inline constexpr float kMaxClipSeconds = 180.0f;

// Mono samples in [-1, 1]: round(seconds * sampleRate) of them after the
// length is clamped.
std::vector<float> synthesizeClip(std::string_view clipName, float seconds, int sampleRate);
std::vector<float> synthesizeClip(ClipKind kind, std::string_view clipName, float seconds,
                                  int sampleRate);

// Music is played while it is made rather than held whole: minutes of
// samples would sit in memory for a clip heard a few seconds at a time.
bool isStreamed(ClipKind kind);

struct MusicPlan;

// A music clip made a piece (one beat) at a time. The pieces follow each
// other without gaps or overlap from sample 0 to size(), and each comes out
// exactly as that stretch of synthesizeClip's whole track. Cheap to make
// (its plan is a few numbers a beat, and its level is measured on its first
// bars); safe to read from several threads.
class MusicScore {
  public:
    MusicScore(ClipKind kind, std::string_view clipName, float seconds, int sampleRate);
    ClipKind kind() const { return kind_; }
    int sampleRate() const;
    std::size_t size() const;  // samples in the whole track
    std::size_t pieceCount() const;
    // The first sample of `piece`; pieceBegin(pieceCount()) is size().
    std::size_t pieceBegin(std::size_t piece) const;
    std::size_t pieceAt(std::size_t sample) const;  // the piece holding a sample < size()
    // Replaces `out` with the samples [pieceBegin(piece), pieceBegin(piece + 1)).
    void makePiece(std::size_t piece, std::vector<float>& out) const;

  private:
    void makeRawPiece(std::size_t piece, std::vector<float>& out) const;
    ClipKind kind_;
    std::shared_ptr<const MusicPlan> plan_;
    float gain_ = 1.0f;
};

// The peak each kind of clip is made at (its loudest sample).
float clipPeak(ClipKind kind);
// The loudest a kind of clip may be heard in the mix (its samples × its
// source's volume × the overall volume): the music carries the mix, the
// siren and the crowd sit under it and nothing reaches full scale.
float mixCeiling(ClipKind kind);

// The pitch factor of an engine hum at a vehicle speed in km/h for a
// vehicle of `topSpeedKmh`: idle at rest, then through five gears, each
// climbing from low revs to high and dropping at the shift, highest in top
// gear at top speed, held there past it.
inline constexpr int kEngineGears = 5;
float engineHumPitch(float speedKmh, float topSpeedKmh = 170.0f);
int engineGear(float speedKmh, float topSpeedKmh);  // 1..kEngineGears

}  // namespace app
