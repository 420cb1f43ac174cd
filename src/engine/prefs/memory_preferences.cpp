/*
 * Keeps typed preferences in an ordered map that lasts as long as the object. The setters turn
 * their argument into a variant and share one write path; the typed getters look the key up and
 * then check which type it holds. Each operation holds the one mutex while it touches the map, so
 * single calls are atomic but a read followed by a write is not.
 */
#include <mutex>
#include <utility>

#include "engine/prefs/prefs_internal.h"

namespace engine {

namespace prefs_detail {

// Takes the mutex itself, and std::mutex is not recursive, so never call this with the lock held.
void MemoryPreferencesStore::write(std::string_view key, PrefValue value) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
    } else {
        // Assignment may change the held type: after setInt then setFloat on one key, getInt
        // answers its fallback.
        it->second = std::move(value);
    }
}

int MemoryPreferencesStore::getInt(std::string_view key, int fallback) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end()) {
        // No conversion between types: a stored float 2.0 yields the fallback here, not 2.
        if (const int* v = std::get_if<int>(&it->second)) {
            return *v;
        }
    }
    return fallback;
}

float MemoryPreferencesStore::getFloat(std::string_view key, float fallback) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end()) {
        if (const float* v = std::get_if<float>(&it->second)) {
            return *v;
        }
    }
    return fallback;
}

std::string MemoryPreferencesStore::getString(std::string_view key,
                                              std::string_view fallback) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end()) {
        if (const std::string* v = std::get_if<std::string>(&it->second)) {
            return *v;
        }
    }
    return std::string(fallback);
}

bool MemoryPreferencesStore::hasKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

void MemoryPreferencesStore::setInt(std::string_view key, int value) {
    write(key, value);
}

void MemoryPreferencesStore::setFloat(std::string_view key, float value) {
    write(key, value);
}

void MemoryPreferencesStore::setString(std::string_view key, std::string_view value) {
    write(key, std::string(value));
}

void MemoryPreferencesStore::deleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end()) {
        // Erased by iterator, since map::erase takes a string_view key only from C++23.
        values_.erase(it);
    }
}

std::vector<PrefEntry> MemoryPreferencesStore::entries() const {
    std::lock_guard lock(mutex_);
    std::vector<PrefEntry> out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_) {
        // Copies, so the list stays valid after the lock is released; map order makes it sorted.
        out.push_back(PrefEntry{key, value});
    }
    return out;
}

}  // namespace prefs_detail

std::unique_ptr<PreferencesStore> makeMemoryPreferences() {
    return std::make_unique<prefs_detail::MemoryPreferencesStore>();
}

}  // namespace engine
