#include "wallet/json_io.h"

#include <algorithm>
#include <memory>
#include <new>

#include <openssl/crypto.h>

#include "base/secure.h"

using nlohmann::json;

namespace {

bool parse_with(const std::string& text, json& out, bool strict)
{
    nlohmann::detail::json_sax_dom_parser<json> sax(out, false);
    bool ok = false;
    try {
        ok = json::sax_parse(text, &sax, json::input_format_t::json, strict) && !sax.is_errored();
    } catch (...) {
        ok = false;
    }
    if (!ok) ov_json_wipe(out);
    return ok;
}

// Output sink that grows its text by hand so that a smaller buffer holding part of a secret
// is overwritten before it is released.
class WipingSink : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit WipingSink(std::string& out) : out_(out) {}
    void write_character(char c) override
    {
        make_room(1);
        out_.push_back(c);
    }
    void write_characters(const char* s, std::size_t n) override
    {
        make_room(n);
        out_.append(s, n);
    }

private:
    void make_room(std::size_t extra)
    {
        if (out_.size() + extra <= out_.capacity()) return;
        std::string bigger;
        bigger.reserve(std::max(out_.capacity() * 2, out_.size() + extra));
        bigger.append(out_);
        ov_wipe(out_);
        out_.swap(bigger);
    }
    std::string& out_;
};

} // namespace

bool ov_json_parse_first(const std::string& text, json& out)
{
    return parse_with(text, out, false);
}

bool ov_json_parse_whole(const std::string& text, json& out)
{
    return parse_with(text, out, true);
}

std::string ov_json_dump(const json& j, int indent)
{
    return j.dump(indent, ' ', false, json::error_handler_t::replace);
}

// Reaches into nlohmann's detail namespace; checked against nlohmann/json 3.11.2 (Debian's
// package, and the Windows build's), whose serializer escapes into a buffer of its own and
// writes only to the output adapter. tests/heap/json_dump_secret_test.cpp fails if a version
// copies the text anywhere else on the heap.
std::string ov_json_dump_secret(const json& j, int indent)
{
    using Serializer = nlohmann::detail::serializer<json>;
    std::string out;
    out.reserve(1024);
    // The serializer keeps an escape buffer of its own; it lives in storage we can cleanse.
    alignas(Serializer) unsigned char storage[sizeof(Serializer)];
    auto* s = new (storage) Serializer(std::make_shared<WipingSink>(out), ' ', json::error_handler_t::replace);
    try {
        s->dump(j, indent >= 0, false, static_cast<unsigned int>(std::max(indent, 0)));
    } catch (...) {
        ov_wipe(out);
    }
    s->~Serializer();
    OPENSSL_cleanse(storage, sizeof storage);
    return out;
}

std::string ov_json_crlf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void ov_json_wipe(json& j)
{
    if (j.is_string()) {
        ov_wipe(*j.get_ptr<std::string*>());
    } else if (j.is_array() || j.is_object()) {
        for (json& v : j) ov_json_wipe(v);
    }
    j = nullptr;
}

void ov_json_set_wiped(json& obj, const std::string& key, json value)
{
    auto it = obj.find(key);
    if (it != obj.end()) ov_json_wipe(*it);
    obj[key] = std::move(value);
}

void ov_json_erase_wiped(json& obj, const std::string& key)
{
    auto it = obj.find(key);
    if (it == obj.end()) return;
    ov_json_wipe(*it);
    obj.erase(it);
}

bool ov_json_text_member(const nlohmann::json& obj, const char* key, std::string& out)
{
    out.clear();
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}
