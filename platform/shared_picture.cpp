#include "platform/shared_picture.h"

#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace platform {

struct SharedPicture::Entry {
    std::string bytes;
    std::optional<std::vector<FrameInfo>> layout;
    std::vector<std::pair<TransparentColour, std::weak_ptr<const Frames>>> decodings;
    std::weak_ptr<const QPixmap> pixmap;
};

namespace {

// Decodings kept after their last holder let go, most recent first, up to
// this many bytes of pixels: about two pages' backgrounds and pictures.
constexpr std::size_t kRecentBytes = 16u * 1024 * 1024;

struct Recent {
    std::shared_ptr<const void> decoding;
    std::size_t bytes = 0;
};

// Built once and never destroyed: pixmaps must not outlive the toolkit's
// application object at the program's end, so what is left is not freed.
struct Store {
    std::unordered_multimap<std::size_t, std::weak_ptr<SharedPicture::Entry>> entries;
    std::size_t sweep_at = 64;
    std::deque<Recent> recent;
    std::size_t recent_bytes = 0;
    std::vector<std::weak_ptr<const void>> decodings;
};

Store& store() {
    static Store* const instance = new Store;
    return *instance;
}

// Entries whose last handle is gone leave the table now and then, not each
// on its own, so the table costs nothing per handle.
void sweep_entries(Store& s) {
    for (auto it = s.entries.begin(); it != s.entries.end();) {
        it = it->second.expired() ? s.entries.erase(it) : std::next(it);
    }
    s.sweep_at = std::max<std::size_t>(64, s.entries.size() * 2);
}

void note_decoding(const std::shared_ptr<const void>& decoding) {
    auto& list = store().decodings;
    std::erase_if(list, [](const std::weak_ptr<const void>& d) { return d.expired(); });
    list.push_back(decoding);
}

// Puts the decoding first among the recently used, dropping the oldest
// beyond the budget.
void touch_recent(const std::shared_ptr<const void>& decoding, std::size_t bytes) {
    Store& s = store();
    if (!s.recent.empty() && s.recent.front().decoding == decoding) {
        return;
    }
    const auto it = std::find_if(s.recent.begin(), s.recent.end(),
                                 [&](const Recent& r) { return r.decoding == decoding; });
    if (it != s.recent.end()) {
        s.recent_bytes -= it->bytes;
        s.recent.erase(it);
    }
    s.recent.push_front({decoding, bytes});
    s.recent_bytes += bytes;
    while (s.recent.size() > 1 && s.recent_bytes > kRecentBytes) {
        s.recent_bytes -= s.recent.back().bytes;
        s.recent.pop_back();
    }
}

std::size_t pixel_bytes(const SharedPicture::Frames& frames) {
    std::size_t total = 0;
    for (const auto& frame : frames) {
        total += static_cast<std::size_t>(frame.image.sizeInBytes());
    }
    return total;
}

std::shared_ptr<const SharedPicture::Frames> keyed_frames(std::string_view bytes, TransparentColour key) {
    auto frames = std::make_shared<SharedPicture::Frames>(decode_picture(bytes));
    std::optional<std::uint32_t> colour;
    if (key.mode == TransparentColour::Mode::colour) {
        colour = key.colour;
    } else if (key.mode == TransparentColour::Mode::first_pixel && !frames->empty()) {
        colour = first_pixel_colour(frames->front().image);
    }
    if (colour) {
        for (auto& frame : *frames) {
            apply_colour_key(frame.image, *colour);
        }
    }
    return frames;
}

} // namespace

SharedPicture SharedPicture::of(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    Store& s = store();
    const std::size_t hash = std::hash<std::string_view>{}(bytes);
    const auto [first, last] = s.entries.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (auto entry = it->second.lock(); entry && entry->bytes == bytes) {
            return SharedPicture(std::move(entry));
        }
    }
    auto entry = std::make_shared<Entry>();
    entry->bytes.assign(bytes);
    s.entries.emplace(hash, entry);
    if (s.entries.size() >= s.sweep_at) {
        sweep_entries(s);
    }
    return SharedPicture(std::move(entry));
}

const std::vector<SharedPicture::FrameInfo>& SharedPicture::layout() const {
    static const std::vector<FrameInfo> none;
    if (!m_entry) {
        return none;
    }
    Entry& entry = *m_entry;
    if (!entry.layout) {
        if (const auto size = png_size(entry.bytes)) {
            entry.layout = std::vector<FrameInfo>{{*size, 0}};
        } else {
            // Not a PNG we can size from its header (or a broken one, which
            // says so while decoding): decode to learn the frames.
            frames(TransparentColour::none());
        }
    }
    return *entry.layout;
}

const SharedPicture::FrameInfo* SharedPicture::frame_info(int frame) const {
    const auto& frames = layout();
    return frame >= 0 && frame < static_cast<int>(frames.size()) ? &frames[static_cast<std::size_t>(frame)]
                                                                 : nullptr;
}

int SharedPicture::frame_count() const {
    return static_cast<int>(layout().size());
}

QSize SharedPicture::frame_size(int frame) const {
    const FrameInfo* info = frame_info(frame);
    return info ? info->size : QSize(0, 0);
}

int SharedPicture::frame_delay_ms(int frame) const {
    const FrameInfo* info = frame_info(frame);
    return info ? info->delay_ms : 0;
}

std::shared_ptr<const SharedPicture::Frames> SharedPicture::frames(TransparentColour key) const {
    if (!m_entry) {
        return std::make_shared<const Frames>();
    }
    Entry& entry = *m_entry;
    std::shared_ptr<const Frames> decoded;
    for (const auto& [their_key, weak] : entry.decodings) {
        if (their_key == key) {
            decoded = weak.lock();
            break;
        }
    }
    if (!decoded) {
        decoded = keyed_frames(entry.bytes, key);
        std::erase_if(entry.decodings, [&](const auto& d) { return d.first == key || d.second.expired(); });
        entry.decodings.emplace_back(key, decoded);
        note_decoding(decoded);
        // What the decoding found is the truth: a header that promised a
        // picture whose pixels are broken leaves an empty one.
        std::vector<FrameInfo> found;
        for (const auto& frame : *decoded) {
            found.push_back({frame.image.size(), frame.delay_ms});
        }
        entry.layout = std::move(found);
    }
    touch_recent(decoded, pixel_bytes(*decoded));
    return decoded;
}

std::shared_ptr<const QPixmap> SharedPicture::pixmap() const {
    if (!m_entry) {
        return std::make_shared<const QPixmap>();
    }
    Entry& entry = *m_entry;
    std::shared_ptr<const QPixmap> decoded = entry.pixmap.lock();
    if (!decoded) {
        decoded = std::make_shared<const QPixmap>(pixmap_from(entry.bytes));
        entry.pixmap = decoded;
        note_decoding(decoded);
    }
    const auto bytes = static_cast<std::size_t>(decoded->width()) *
                       static_cast<std::size_t>(decoded->height()) *
                       static_cast<std::size_t>(std::max(1, decoded->depth() / 8));
    touch_recent(decoded, bytes);
    return decoded;
}

std::size_t live_picture_decodings() {
    auto& list = store().decodings;
    std::erase_if(list, [](const std::weak_ptr<const void>& d) { return d.expired(); });
    return list.size();
}

void drop_recent_picture_decodings() {
    Store& s = store();
    s.recent.clear();
    s.recent_bytes = 0;
}

} // namespace platform
