// Readers of one 1Sat index item (one output holding an inscription or a token): origin,
// ordinal data, content type, art class and MAP name, identity records and certificates.
// Answers come from an outside service, so a member of the wrong JSON type reads as absent and
// no reader throws; one odd item never spoils the rest of an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Origin outpoint text: "origin" as text, or its object's "outpoint"; "" otherwise. Any thread.
std::string ov_kelvo_ord_origin(const nlohmann::json& item);
// True when the item's own data or its origin's data holds an object under insc, map, bsv20 or bsv21.
bool ov_kelvo_ord_has_data(const nlohmann::json& item);
// insc.file.type of the own data, else of the origin data; "".
std::string ov_kelvo_ord_content_type(const nlohmann::json& item);
// "Artwork", "Certificate" or "" from MAP ArtOwnership data (own data first); fills an empty
// name with the MAP name (trimmed, at most 48 bytes).
std::string ov_kelvo_ord_art_class(const nlohmann::json& item, std::string& name);
// True when the item carries a MAP record of the family identity app; fills an empty name.
bool ov_kelvo_ord_id_name(const nlohmann::json& item, std::string& name);
// True when the inscription's JSON is an OV-Identity id_issue certificate; copies it to cert.
bool ov_kelvo_ord_id_cert(const nlohmann::json& item, nlohmann::json& cert);

// The same tests on one data object (an item's "data" or its origin's "data").
bool ord_data_has_payload(const nlohmann::json& data);
std::string ord_data_file_type(const nlohmann::json& data);
std::string ord_data_art_class(const nlohmann::json& data, std::string& name);
bool ord_data_id_name(const nlohmann::json& data, std::string& name);
bool ord_data_id_cert(const nlohmann::json& data, nlohmann::json& cert);

// Display label of a certificate kind (exact match), or "".
std::string ov_kelvo_cert_kind_label(const std::string& kind);
// Display title of a certificate: its label, with the subject's handle unless the subject is
// the held identity key. Caller holds ov_kelvo_state_lock.
std::string ov_kelvo_cert_title(const nlohmann::json& cert);
// Title of inscription content that is a certificate (at most 200,000 bytes, starting "{"),
// else "". Caller holds ov_kelvo_state_lock.
std::string ov_kelvo_cert_title_from_content(const uint8_t* data, size_t len);
inline std::string ov_kelvo_cert_title_from_content(const std::vector<uint8_t>& content)
{
    return ov_kelvo_cert_title_from_content(content.data(), content.size());
}
