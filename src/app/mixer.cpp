#include "app/mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/clip_synth.h"
#include "engine/engine.h"
#include "kit/vehicle_controller.h"

namespace app {

// ---- ClipStream ----------------------------------------------------------------------

ClipStream::ClipStream(std::shared_ptr<const MusicScore> score, double startSeconds)
    : score_(std::move(score)), ring_(kRingSamples, 0.0f) {
    const double len = static_cast<double>(score_->size());
    start_ = std::fmod(std::max(0.0, startSeconds) * score_->sampleRate(), len);
    const auto first = static_cast<std::uint64_t>(start_);
    written_.store(first, std::memory_order_relaxed);
    read_.store(first, std::memory_order_relaxed);
}

std::size_t ClipStream::ahead() const {
    const std::uint64_t w = written_.load(std::memory_order_acquire);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    return w > r ? static_cast<std::size_t>(w - r) : 0;
}

void ClipStream::fill(std::size_t most) {
    const std::uint64_t size = score_->size();
    std::uint64_t w = written_.load(std::memory_order_relaxed);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    if (w < r)
        w = r;  // the voice ran past what was made: go on from where it is
    const std::uint64_t end = std::min<std::uint64_t>(r + kRingSamples, w + most);
    while (w < end) {
        const auto t = static_cast<std::size_t>(w % size);
        const std::size_t p = score_->pieceAt(t);
        if (p != pieceIndex_) {
            score_->makePiece(p, piece_);
            pieceIndex_ = p;
        }
        const std::size_t from = t - score_->pieceBegin(p);
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece_.size() - from, end - w));
        for (std::size_t i = 0; i < n; ++i)
            ring_[(w + i) & (kRingSamples - 1)] = piece_[from + i];
        w += n;
        written_.store(w, std::memory_order_release);
    }
}

// ---- StreamFeeder --------------------------------------------------------------------

StreamFeeder::StreamFeeder(bool ownThread) {
    if (ownThread)
        thread_ = std::thread([this] { run(); });
}

StreamFeeder::~StreamFeeder() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
}

void StreamFeeder::add(std::shared_ptr<ClipStream> stream) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        streams_.push_back(std::move(stream));
    }
    wake_.notify_all();
}

std::size_t StreamFeeder::streamCount() {
    std::lock_guard<std::mutex> hold(mutex_);
    return streams_.size();
}

void StreamFeeder::pump() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // A stream only the feeder holds has no voice left: it goes here,
        // off the audio thread.
        std::erase_if(streams_, [](const auto& s) { return s.use_count() == 1; });
        pumping_ = streams_;
    }
    // Filled outside the lock: add() never waits for synthesis.
    for (const auto& s : pumping_)
        s->fill();
    pumping_.clear();
}

void StreamFeeder::run() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (!quit_) {
        hold.unlock();
        pump();
        hold.lock();
        wake_.wait_for(hold, std::chrono::milliseconds(kPeriodMs), [this] { return quit_; });
    }
}

// ---- MixerCore -----------------------------------------------------------------------

MixerCore::Voice* MixerCore::find(Key key) {
    for (Voice& v : voices_)
        if (v.active && !v.releasing && v.key == key)
            return &v;
    return nullptr;
}

const MixerCore::Voice* MixerCore::find(Key key) const {
    for (const Voice& v : voices_)
        if (v.active && !v.releasing && v.key == key)
            return &v;
    return nullptr;
}

MixerCore::Voice* MixerCore::claim(Key key) {
    // What the key played fades out beside the new sound, as after a stop;
    // with no voice to spare it is cut off.
    if (Voice* playing = find(key)) {
        playing->releasing = true;
        playing->gain = 0.0f;
    }
    for (Voice& free : voices_)
        if (!free.active)
            return &free;
    for (Voice& fading : voices_)
        if (fading.releasing)
            return &fading;
    return nullptr;
}

// A claimed voice set going for `key`, what it plays still to be given
// (whatever it played before let go).
MixerCore::Voice* MixerCore::begin(Key key, float gain, float pitch, bool loop) {
    Voice* v = claim(key);
    if (!v)
        return nullptr;
    v->samples.reset();
    v->pcm.reset();
    v->stream.reset();
    v->active = true;
    v->releasing = false;
    v->key = key;
    v->gain = v->currentGain = std::max(0.0f, gain);
    v->pitch = std::max(0.01f, pitch);
    v->loop = loop;
    v->peak = 0.0f;
    return v;
}

bool MixerCore::place(Voice& v, std::size_t length, double offsetSeconds) {
    const double len = static_cast<double>(length);
    double pos = std::max(0.0, offsetSeconds) * sampleRate_;
    if (v.loop)
        pos = std::fmod(pos, len);
    v.position = pos;
    if (!v.loop && pos >= len) {
        v.active = false;
        v.samples.reset();
        v.pcm.reset();
        return false;
    }
    return true;
}

template <class Samples>
void MixerCore::startHeld(Key key, Samples samples, Samples Voice::*slot, float gain, float pitch,
                          bool loop, double offsetSeconds) {
    if (!samples || samples->empty())
        return;
    Voice* v = begin(key, gain, pitch, loop);
    if (!v)
        return;
    const std::size_t length = samples->size();
    (v->*slot) = std::move(samples);
    place(*v, length, offsetSeconds);
}

void MixerCore::start(Key key, ClipSamples samples, float gain, float pitch, bool loop,
                      double offsetSeconds) {
    startHeld(key, std::move(samples), &Voice::samples, gain, pitch, loop, offsetSeconds);
}

void MixerCore::start(Key key, ClipPcmSamples samples, float gain, float pitch, bool loop,
                      double offsetSeconds) {
    startHeld(key, std::move(samples), &Voice::pcm, gain, pitch, loop, offsetSeconds);
}

void MixerCore::start(Key key, std::shared_ptr<ClipStream> stream, float gain, float pitch,
                      bool loop) {
    if (!stream)
        return;
    Voice* v = begin(key, gain, pitch, loop);
    if (!v)
        return;
    v->position = stream->startPosition();
    v->passEnd = static_cast<double>(stream->score().size());
    v->stream = std::move(stream);
}

void MixerCore::stop(Key key) {
    if (Voice* v = find(key)) {
        v->releasing = true;
        v->gain = 0.0f;
    }
}

void MixerCore::stopAll() {
    for (Voice& v : voices_) {
        v.active = false;
        v.releasing = false;
        v.samples.reset();
        v.pcm.reset();
        v.stream.reset();
    }
}

void MixerCore::set(Key key, float gain, float pitch, bool loop) {
    if (Voice* v = find(key)) {
        v->gain = std::max(0.0f, gain);
        v->pitch = std::max(0.01f, pitch);
        v->loop = loop;
    }
}

bool MixerCore::playing(Key key) const {
    return find(key) != nullptr;
}

float MixerCore::gain(Key key) const {
    const Voice* v = find(key);
    return v ? v->gain : 0.0f;
}

float MixerCore::pitch(Key key) const {
    const Voice* v = find(key);
    return v ? v->pitch : 0.0f;
}

int MixerCore::voiceCount() const {
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(),
                                          [](const Voice& v) { return v.active && !v.releasing; }));
}

float MixerCore::takePeak(Key key) {
    // A key restarted while its stopped voice fades has two voices.
    float p = 0.0f;
    for (Voice& v : voices_)
        if (v.key == key && (v.active || v.peak > 0.0f)) {
            p = std::max(p, v.peak);
            v.peak = 0.0f;
        }
    return p;
}

namespace {

// One sample of a voice into both channels at gain `g`; `peak` keeps the
// loudest the voice has been heard at.
void mixSample(float* out, int i, float sample, float g, float& peak) {
    out[2 * i] += sample * g;
    out[2 * i + 1] += sample * g;
    peak = std::max(peak, std::abs(sample * g));
}

}  // namespace

template <class Samples>
void MixerCore::renderClip(Voice& v, const Samples& s, float* out, int frames) {
    const double len = static_cast<double>(s.size());
    const float g0 = v.currentGain;
    const float dg = frames > 0 ? (v.gain - g0) / static_cast<float>(frames) : 0.0f;
    float peak = v.peak;
    for (int i = 0; i < frames; ++i) {
        if (v.position >= len) {
            if (!v.loop) {
                v.active = false;
                break;
            }
            v.position = std::fmod(v.position, len);
        }
        const std::size_t a = static_cast<std::size_t>(v.position);
        const std::size_t b = a + 1 < s.size() ? a + 1 : (v.loop ? 0 : a);
        const float f = static_cast<float>(v.position - static_cast<double>(a));
        const float sa = s[a], sb = s[b];
        mixSample(out, i, sa + (sb - sa) * f, g0 + dg * static_cast<float>(i + 1), peak);
        v.position += v.pitch;
    }
    v.peak = peak;
    v.currentGain = v.gain;
    if (v.releasing)
        v.active = v.releasing = false;  // faded out
    if (!v.active) {
        v.samples.reset();
        v.pcm.reset();
    }
}

void MixerCore::render(float* out, int frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    for (Voice& v : voices_) {
        if (!v.active)
            continue;
        if (v.stream)
            renderStream(v, out, frames);
        else if (v.pcm)
            renderClip(v, *v.pcm, out, frames);
        else
            renderClip(v, *v.samples, out, frames);
    }
    constexpr float kRoom = 1.0f - kLimiterKnee;
    for (int i = 0; i < 2 * frames; ++i) {
        const float a = std::abs(out[i]);
        if (a > kLimiterKnee)
            out[i] = std::copysign(
                std::min(1.0f, kLimiterKnee + kRoom * std::tanh((a - kLimiterKnee) / kRoom)),
                out[i]);
    }
}

// A streamed voice reads the ring where the whole clip's voice reads the
// clip: the same interpolation, the same end of a one-shot and the same
// wrap of a loop, so the two sound alike sample for sample. What is not made
// yet is a gap, never a wait.
void MixerCore::renderStream(Voice& v, float* out, int frames) {
    ClipStream& stream = *v.stream;
    const double len = static_cast<double>(stream.score().size());
    const std::uint64_t made = stream.written();
    const float g0 = v.currentGain;
    const float dg = frames > 0 ? (v.gain - g0) / static_cast<float>(frames) : 0.0f;
    float peak = v.peak;
    bool dry = false;
    for (int i = 0; i < frames; ++i) {
        // Where the whole clip's voice wraps or ends, this one's pass ends.
        while (v.position >= v.passEnd) {
            if (!v.loop) {
                v.active = false;
                break;
            }
            v.passEnd += len;
        }
        if (!v.active)
            break;
        const auto a = static_cast<std::uint64_t>(v.position);
        const std::uint64_t b = !v.loop && static_cast<double>(a + 1) >= v.passEnd ? a : a + 1;
        float sample = 0.0f;
        if (b < made) {
            const float f = static_cast<float>(v.position - static_cast<double>(a));
            const float sa = stream.at(a);
            sample = sa + (stream.at(b) - sa) * f;
        } else {
            dry = true;
        }
        mixSample(out, i, sample, g0 + dg * static_cast<float>(i + 1), peak);
        v.position += v.pitch;
    }
    v.peak = peak;
    v.currentGain = v.gain;
    if (dry)
        underruns_.fetch_add(1, std::memory_order_relaxed);
    stream.readTo(static_cast<std::uint64_t>(v.position));
    if (v.releasing)
        v.active = v.releasing = false;  // faded out
    if (!v.active)
        v.stream.reset();  // the feeder still holds it: it is let go there
}

// ---- ClipBank ------------------------------------------------------------------------

ClipPcm::ClipPcm(const std::vector<float>& from) : samples(from.size()) {
    for (std::size_t i = 0; i < from.size(); ++i)
        samples[i] =
            static_cast<std::int16_t>(std::lround(std::clamp(from[i], -1.0f, 1.0f) * 32767.0f));
}

namespace {
MadeClip makeClip(const std::string& name, float length, int rate) {
    const ClipKind kind = classifyClip(name);
    if (isStreamed(kind))
        return {nullptr, std::make_shared<const MusicScore>(kind, name, length, rate)};
    return {std::make_shared<const ClipPcm>(synthesizeClip(kind, name, length, rate)), nullptr};
}
}  // namespace

MadeClip ClipBank::get(const engine::AudioClip& clip) {
    auto key = std::make_pair(clip.name, clip.length);
    auto it = clips_.find(key);
    if (it == clips_.end()) {
        Entry e;
        if (clip.length > kBackgroundSeconds) {
            e.making = std::async(std::launch::async, makeClip, clip.name, clip.length, sampleRate_)
                           .share();
            clips_.emplace(std::move(key), std::move(e));
            return {};  // never ready in the call that starts it, however quick
        }
        e.ready = makeClip(clip.name, clip.length, sampleRate_);
        it = clips_.emplace(std::move(key), std::move(e)).first;
    }
    Entry& e = it->second;
    // A short clip made ahead is waited for: it plays from its start, as
    // one made here would.
    if (!e.ready && e.making.valid() &&
        (clip.length <= kBackgroundSeconds ||
         e.making.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
        e.ready = e.making.get();
        e.making = {};
    }
    return e.ready;
}

void ClipBank::prepare(const engine::AudioClip& clip) {
    if (clip.length > kBackgroundSeconds)
        return;
    auto key = std::make_pair(clip.name, clip.length);
    if (clips_.contains(key))
        return;
    Entry e;
    e.making =
        std::async(std::launch::async, makeClip, clip.name, clip.length, sampleRate_).share();
    clips_.emplace(std::move(key), std::move(e));
}

void ClipBank::waitForPending() {
    for (auto& [key, e] : clips_)
        if (e.making.valid())
            e.making.wait();
}

void ClipBank::keepOnly(const std::vector<Name>& used) {
    // Those made ahead and not asked for yet count as made.
    for (auto& [key, e] : clips_)
        if (e.making.valid() &&
            e.making.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            e.ready = e.making.get();
            e.making = {};
        }
    std::erase_if(clips_, [&used](const auto& entry) {
        const Entry& e = entry.second;
        if (e.making.valid())
            return false;  // still being made: dropping it would wait here
        // A voice still plays it: kept, so that the audio thread is never
        // the one to free it. (A score may go: its streams hold it, and the
        // feeder is the last to let go of a stream.)
        if (e.ready.samples.use_count() > 1)
            return false;
        return std::find(used.begin(), used.end(), entry.first) == used.end();
    });
}

// ---- EngineMixer ---------------------------------------------------------------------

namespace {
MixerCore::Key keyOf(const engine::AudioSource& s) {
    return reinterpret_cast<MixerCore::Key>(&s);
}

bool audible(const engine::AudioSource& s) {
    return s.enabled() && s.gameObject().activeInHierarchy() && !s.gameObject().pendingDestroy();
}
}  // namespace

EngineMixer::EngineMixer(MixerCore& core, std::function<void()> lock, std::function<void()> unlock)
    : core_(core),
      bank_(core.sampleRate()),
      lock_(std::move(lock)),
      unlock_(std::move(unlock)),
      feeder_(static_cast<bool>(lock_)) {}

float EngineMixer::listenerGain(engine::Engine& engine) {
    // The listeners (on active objects or not) change only with the
    // structure; whether each one hears is read every frame.
    thread_local std::uint64_t listenersEpoch = 0;
    thread_local std::vector<const engine::AudioListener*> listeners;
    if (listenersEpoch != engine.structureEpoch()) {
        listenersEpoch = engine.structureEpoch();
        listeners.clear();
        for (engine::GameObject* o : engine.objects()) {
            if (o->pendingDestroy())
                continue;
            for (const auto& c : o->components())
                if (const auto* l = dynamic_cast<const engine::AudioListener*>(c.get()))
                    listeners.push_back(l);
        }
    }
    for (const engine::AudioListener* l : listeners)
        if (l->enabled() && l->gameObject().activeInHierarchy())
            return 1.0f;
    return listeners.empty() ? 1.0f : 0.0f;
}

float EngineMixer::sourceGain(const engine::AudioSource& s, float listenerVolume,
                              float listenerSwitch) {
    if (!audible(s))
        return 0.0f;
    return std::clamp(s.volume, 0.0f, 1.0f) * std::clamp(listenerVolume, 0.0f, 1.0f) *
           listenerSwitch;
}

float EngineMixer::sourcePitch(const engine::AudioSource& s) {
    float pitch = s.pitch;
    if (s.clip && classifyClip(s.clip->name) == ClipKind::EngineHum) {
        for (engine::GameObject* o = &s.gameObject(); o; o = o->parent())
            if (auto* v = o->getComponent<kit::VehicleController>()) {
                pitch *= engineHumPitch(v->speed, v->spec.topSpeed);
                break;
            }
    }
    return std::max(pitch, 0.01f);
}

void EngineMixer::startVoice(engine::AudioSource& source, double offsetSeconds) {
    if (!source.clip)
        return;
    const MadeClip made = bank_.get(*source.clip);
    const MixerCore::Key key = keyOf(source);
    std::shared_ptr<ClipStream> stream;
    if (made.score && (source.loop || offsetSeconds * made.score->sampleRate() <
                                          static_cast<double>(made.score->size()))) {
        stream = std::make_shared<ClipStream>(made.score, offsetSeconds);
        // Its first moments are made here, before the voice starts, so it is
        // never heard starting late; the feeder makes the rest as it plays.
        stream->fill(static_cast<std::size_t>(made.score->sampleRate() / 10));
        feeder_.add(stream);
    }
    lock();
    meterPlaying();  // what the key played before counts before it restarts
    if (made.samples)
        core_.start(key, made.samples, sourceGain(source, listenerVolume_, listenerSwitch_),
                    sourcePitch(source), source.loop, offsetSeconds);
    else if (stream)
        core_.start(key, std::move(stream), sourceGain(source, listenerVolume_, listenerSwitch_),
                    sourcePitch(source), source.loop);
    else
        core_.stop(key);  // whatever the source played before ends now
    unlock();
    std::erase_if(playing_, [key](const Playing& p) { return p.key == key; });
    playing_.push_back({engine::Ref<engine::AudioSource>(source), key, source.startedAt(), !made,
                        source.clip->name});
}

void EngineMixer::meterPlaying() {
    for (const Playing& p : playing_) {
        const float peak = core_.takePeak(p.key);
        if (peak > 0.0f) {
            float& heard = heardPeaks_[p.clip];
            heard = std::max(heard, peak);
        }
    }
}

void EngineMixer::played(engine::AudioSource& source) {
    listenerVolume_ = source.engine().audio().listenerVolume;
    listenerSwitch_ = listenerGain(source.engine());
    startVoice(source, 0.0);
}

void EngineMixer::stopped(engine::AudioSource& source) {
    const MixerCore::Key key = keyOf(source);
    lock();
    meterPlaying();
    core_.stop(key);
    unlock();
    std::erase_if(playing_, [key](const Playing& p) { return p.key == key; });
}

void EngineMixer::stopAll() {
    lock();
    core_.stopAll();
    unlock();
    playing_.clear();
}

// On a change of scene the clips that only the scene before used go; the
// few the new one shares with it stay.
void EngineMixer::prepare(const engine::AudioClip& clip) {
    bank_.prepare(clip);
    prepared_.emplace_back(clip.name, clip.length);
}

void EngineMixer::letGoOfUnusedClips(engine::Engine& engine) {
    // What the new scene asked for ahead stays too.
    std::vector<ClipBank::Name> used = std::move(prepared_);
    prepared_.clear();
    for (engine::GameObject* o : engine.objects())
        for (engine::AudioSource* s : o->getComponents<engine::AudioSource>())
            if (s->clip && !o->pendingDestroy())
                used.emplace_back(s->clip->name, s->clip->length);
    bank_.keepOnly(used);
}

void EngineMixer::sync(engine::Engine& engine) {
    listenerVolume_ = engine.audio().listenerVolume;
    listenerSwitch_ = listenerGain(engine);

    const double now = engine.time().realtime;
    // Sources whose clip has just been made start as far in as they would
    // have played. Collected first: starting one rewrites playing_.
    ready_.clear();
    for (const Playing& p : playing_) {
        engine::AudioSource* s = p.source.get();
        if (p.waiting && s && s->clip && s->isPlaying() && static_cast<bool>(bank_.get(*s->clip)))
            ready_.push_back(s);
    }
    for (engine::AudioSource* s : ready_)
        startVoice(*s, now - s->startedAt());

    lock();
    meterPlaying();
    for (auto it = playing_.begin(); it != playing_.end();) {
        engine::AudioSource* s = it->source.get();
        if (!s || !s->isPlaying()) {
            // Destroyed, stopped behind our back, or a one-shot the engine
            // counts as finished.
            core_.stop(it->key);
            it = playing_.erase(it);
            continue;
        }
        core_.set(it->key, sourceGain(*s, listenerVolume_, listenerSwitch_), sourcePitch(*s),
                  s->loop);
        ++it;
    }
    unlock();

    // Sources playing that no voice stands for: start them where they are.
    for (engine::AudioSource* s : sources_.of(engine)) {
        if (!s->isPlaying())
            continue;
        const MixerCore::Key key = keyOf(*s);
        const bool known = std::any_of(playing_.begin(), playing_.end(), [&](const Playing& p) {
            return p.key == key && p.startedAt == s->startedAt();
        });
        if (!known)
            startVoice(*s, now - s->startedAt());
    }
    if (!lock_)
        feeder_.pump();  // no feeder thread: the mix is made in step with the frames
    // One sync after the voices of the scene before were stopped: they have
    // faded out by then, and a clip no voice holds is not freed on the audio
    // thread.
    if (letGoNext_) {
        letGoNext_ = false;
        letGoOfUnusedClips(engine);
    }
    if (engine.activeSceneIndex() != scene_) {
        scene_ = engine.activeSceneIndex();
        letGoNext_ = true;
        // The clips the new scene's sources hold are made meanwhile, before
        // they are first played.
        for (engine::GameObject* o : engine.objects())
            for (engine::AudioSource* s : o->getComponents<engine::AudioSource>())
                if (s->clip && !o->pendingDestroy())
                    bank_.prepare(*s->clip);
    }
}

}  // namespace app
