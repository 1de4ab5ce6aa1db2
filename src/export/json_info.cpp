// SPDX-License-Identifier: MIT
#include "json_info.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace zarvin::exporter {

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when there is
// none; then `bad` is the length of the longest start of a sequence found there (at
// least 1), which becomes one replacement character.
std::size_t Utf8Sequence(std::string_view text, std::size_t& bad) {
    const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        bad = 1;  // a continuation byte, or a byte that never starts a sequence
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const bool fits = i < text.size() && byte(i) >= (i == 1 ? low : 0x80) &&
                          byte(i) <= (i == 1 ? high : 0xBF);
        if (!fits) {
            bad = i;
            return 0;
        }
    }
    return length;
}

// A delay or duration in milliseconds of a movie whose speed is `speed` per frame:
// an FLC's milliseconds as a whole number, an FLI's 1/70 s exactly to three decimals
// (rounded half away from zero).
std::string Milliseconds(bool fli, std::int64_t frames, std::int32_t speed) {
    const std::int64_t product = frames * speed;
    char text[48];
    if (!fli) {
        std::snprintf(text, sizeof text, "%" PRId64, product);
        return text;
    }
    // product * 1000 / 70 ms = product * 1000000 / 70 thousandths, split so that no
    // step leaves 64 bits (|product| < 2^48).
    const std::uint64_t magnitude = static_cast<std::uint64_t>(product < 0 ? -product : product);
    constexpr std::uint64_t kTicks = kFliTicksPerSecond;
    const std::uint64_t thousandths =
        magnitude / kTicks * 1000000 + ((magnitude % kTicks) * 1000000 * 2 + kTicks) / (2 * kTicks);
    std::snprintf(text, sizeof text, "%s%" PRIu64 ".%03" PRIu64, product < 0 ? "-" : "",
                  thousandths / 1000, thousandths % 1000);
    return text;
}

const char* RingFrameName(RingFrame ring) {
    switch (ring) {
        case RingFrame::Present:
            break;
        case RingFrame::Missing:
            return "missing";
        case RingFrame::CutShort:
            return "cut_short";
    }
    return "present";
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            std::size_t bad = 0;
            const std::size_t length = Utf8Sequence(text.substr(at), bad);
            if (length == 0) {
                json += "\\ufffd";
                at += bad;
            } else {
                json.append(text, at, length);
                at += length;
            }
            continue;
        }
        ++at;
        switch (c) {
            case '"':
                json += "\\\"";
                break;
            case '\\':
                json += "\\\\";
                break;
            case '\b':
                json += "\\b";
                break;
            case '\f':
                json += "\\f";
                break;
            case '\n':
                json += "\\n";
                break;
            case '\r':
                json += "\\r";
                break;
            case '\t':
                json += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    json += escape;
                } else {
                    json += static_cast<char>(c);
                }
        }
    }
    return json + "\"";
}

std::string InfoJsonLine(const std::string& file, const MovieInfo& info, const std::string& error) {
    std::string line = "{\"file\":" + JsonString(file);
    const auto field = [&line](const char* name, const std::string& value) {
        line += ",\"";
        line += name;
        line += "\":";
        line += value;
    };
    if (info.headerRead) {
        const FlicHeader& h = info.header;
        const bool fli = h.magic == kFliMagic;
        field("variant", fli ? "\"FLI\"" : "\"FLC\"");
        field("width", std::to_string(h.width));
        field("height", std::to_string(h.height));
        field("frames", std::to_string(h.frames));
        field("delay_ms", Milliseconds(fli, 1, info.fileSpeed));
        field("duration_ms", Milliseconds(fli, h.frames, info.fileSpeed));
    }
    if (info.recordsStarted) {
        if (info.RingFrameKnown())
            field("ring_frame", std::string("\"") + RingFrameName(info.ringFrame) + "\"");
        std::string chunks = "{";
        for (std::size_t type = 0; type < info.chunkCounts.size(); ++type) {
            if (info.chunkCounts[type] == 0) continue;
            const char* name = ChunkTypeName(static_cast<std::uint16_t>(type));
            if (chunks.size() > 1) chunks += ",";
            // Appended piece by piece: GCC 12 at -O3 takes `"x" + std::string` for an
            // overlapping copy (-Wrestrict).
            if (name != nullptr) {
                chunks += JsonString(name);
            } else {
                chunks += "\"unknown_";
                chunks += std::to_string(type);
                chunks += '"';
            }
            chunks += ':';
            chunks += std::to_string(info.chunkCounts[type]);
        }
        field("chunks", chunks + "}");
        if (!error.empty()) field("records_read", std::to_string(info.recordsRead));
    }
    if (!error.empty()) field("error", JsonString(error));
    return line + "}\n";
}

}  // namespace zarvin::exporter
