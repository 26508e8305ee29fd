// The listings' thumbnails. Each row's content key is in exactly one state for the run:
// decoded (an image index), failed (blank for good), waiting for the worker, or with the
// worker; a key in none of them has not been looked at yet. The worker reads the content
// cache (or the network) and decodes, so a refill per keystroke touches neither the disk, the
// network nor the decoder; the window thread only adds finished bitmaps, a bounded batch per
// message, so a book full of pictures never holds it long.
#include "ui/main_window.h"

#include "inventory/content_loader.h"
#include "ui/image_decode.h"
#include "ui/model/thumbnail.h"
#include "ui/model/worker_queue.h"

#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr int kThumbSide = 48;
constexpr size_t kAnswersPerMessage = 24;  // images added per message; the rest come by the next
constexpr size_t kDecodesPerPost = 16;     // the worker hands over this many at a time

std::unordered_map<std::string, int> decoded;   // key -> image index
std::unordered_set<std::string> failed;         // no content, no icon, not an image, refused
std::unordered_set<std::string> missing;        // not in the cache, no fetch started yet
std::unordered_set<std::string> fetching;       // handed to the running worker
bool worker_running = false;

// The worker's answers, key and decoded bitmap (null: no picture), taken by the window thread.
std::mutex answers_mutex;
std::vector<std::pair<std::string, HBITMAP>> answers;

std::string as_text(const OvBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The content the thumbnail shows: the key's own, or the icon a JSON document names.
// what_failed: the content is there and will never give a picture.
bool load_picture(const std::string& key, bool network, OvBytes& picture, bool& what_failed)
{
    what_failed = false;
    std::string type;
    OvBytes bytes;
    if (!ov_kelvo_load_content(key, type, bytes, network) || bytes.empty()) return false;
    const std::string text = as_text(bytes);
    if (!ui_content_is_json(type, text)) {
        picture = std::move(bytes);
        return true;
    }
    std::string icon;
    if (!ui_json_icon_key(text, icon) || icon.empty()) {
        what_failed = true;
        return false;
    }
    return ov_kelvo_load_content(icon, type, picture, network) && !picture.empty();
}

void hand_over(std::vector<std::pair<std::string, HBITMAP>>& found)
{
    if (found.empty()) return;
    {
        std::lock_guard<std::mutex> lock(answers_mutex);
        for (auto& a : found) answers.push_back(std::move(a));
    }
    found.clear();
    ui_queue_post_values(ui_msg_thumbs_ready, 0, 0);
}

HBITMAP load_thumbnail(const std::string& key)
{
    OvBytes picture;
    bool hopeless = false;
    if (!load_picture(key, true, picture, hopeless)) return nullptr;
    return decode_png_square(picture.data(), picture.size(), kThumbSide);
}

// The imaging component wants COM on every thread that decodes; this one has its own.
void fetch_worker(const std::vector<std::string>& keys)
{
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    std::vector<std::pair<std::string, HBITMAP>> found;
    for (const std::string& key : keys) {
        found.emplace_back(key, load_thumbnail(key));
        if (found.size() >= kDecodesPerPost) hand_over(found);
    }
    hand_over(found);
    if (com) CoUninitialize();
}

void add_blank(HIMAGELIST images)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = kThumbSide;
    bi.bmiHeader.biHeight = -kThumbSide;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP blank = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!blank) return;
    ImageList_Add(images, blank, nullptr);
    DeleteObject(blank);
}

}  // namespace

HIMAGELIST ui_make_thumbnail_list()
{
    HIMAGELIST images = ImageList_Create(kThumbSide, kThumbSide, ILC_COLOR32, 8, 8);
    if (images) add_blank(images);
    return images;
}

int ui_listing_thumbnail(const TovaniListingRow& row)
{
    const std::string key = ui_thumbnail_key(row);
    if (key.empty()) return 0;
    const auto hit = decoded.find(key);
    if (hit != decoded.end()) return hit->second;
    if (!failed.count(key) && !fetching.count(key)) missing.insert(key);
    return 0;
}

void ui_start_thumbnail_fetch()
{
    if (worker_running || missing.empty()) return;
    std::vector<std::string> keys(missing.begin(), missing.end());
    if (!ui_start_worker([keys] { fetch_worker(keys); })) return;  // the next refill tries again
    worker_running = true;
    fetching.insert(keys.begin(), keys.end());
    missing.clear();
}

void ui_on_thumbnails_ready()
{
    std::vector<std::pair<std::string, HBITMAP>> taken;
    bool more = false;
    {
        std::lock_guard<std::mutex> lock(answers_mutex);
        const size_t n = std::min(answers.size(), kAnswersPerMessage);
        taken.assign(std::make_move_iterator(answers.begin()), std::make_move_iterator(answers.begin() + n));
        answers.erase(answers.begin(), answers.begin() + static_cast<std::ptrdiff_t>(n));
        more = !answers.empty();
    }
    if (taken.empty()) return;  // a forged or repeated message, or one whose answers a batch took
    for (const auto& [key, bitmap] : taken) {
        fetching.erase(key);
        const int index = bitmap && ui_main.images ? ImageList_Add(ui_main.images, bitmap, nullptr) : -1;
        if (bitmap) DeleteObject(bitmap);
        if (index > 0) decoded[key] = index;
        else failed.insert(key);
    }
    if (more) ui_queue_post_values(ui_msg_thumbs_ready, 0, 0);
    worker_running = !fetching.empty();
    // The list asks each shown row for its image when it paints.
    if (HWND list = ui_main_control(ui_ctl_listings)) InvalidateRect(list, nullptr, FALSE);
    ui_start_thumbnail_fetch();
}
