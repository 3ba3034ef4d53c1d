#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include <vorbis/vorbisenc.h>

// Small Ogg Vorbis streams made in the test itself with libvorbisenc, and the page surgery that
// turns one into a damaged or lying file.
namespace vezu::test {

// `frames` of a sine at `hz` (amplitude 0.5; the second channel an octave up), interleaved.
inline std::vector<float> sine(int channels, int rate, std::size_t frames, double hz = 440.0) {
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = static_cast<float>(
                0.5 * std::sin(2.0 * std::numbers::pi * hz * (c + 1) * static_cast<double>(i) / rate));
    return out;
}

// An Ogg Vorbis stream of the interleaved `samples`. Every audio packet gets a page of its own,
// so that even a short stream has pages to damage.
inline std::vector<unsigned char> encode_ogg(int channels, int rate, const std::vector<float>& samples,
                                             int serial = 1) {
    std::vector<unsigned char> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.1f) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_page page;
    auto append = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet id, comment, books;
    vorbis_analysis_headerout(&vd, &vc, &id, &comment, &books);
    ogg_stream_packetin(&os, &id);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &books);
    while (ogg_stream_flush(&os, &page) != 0)
        append();

    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    constexpr std::size_t kChunk = 1024;
    auto write_packets = [&] {
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_flush(&os, &page) != 0)
                    append();
            }
        }
    };
    for (std::size_t at = 0; at < frames; at += kChunk) {
        const std::size_t n = std::min(kChunk, frames - at);
        float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] =
                    samples[(at + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        write_packets();
    }
    vorbis_analysis_wrote(&vd, 0);  // the end of the stream
    write_packets();
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// Where each page of a stream starts.
inline std::vector<std::size_t> ogg_pages(const std::vector<unsigned char>& ogg) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + 27 <= ogg.size();) {
        const std::size_t header = 27 + ogg[at + 26];
        if (at + header > ogg.size()) break;
        std::size_t body = 0;
        for (std::size_t k = 0; k < ogg[at + 26]; ++k)
            body += ogg[at + 27 + k];
        starts.push_back(at);
        at += header + body;
    }
    return starts;
}

// Makes a page's checksum right again after its bytes were changed: the stream then lies only in
// what was changed, and is otherwise whole.
inline void fix_checksum(std::vector<unsigned char>& ogg, std::size_t page_start) {
    ogg_page page;
    page.header = ogg.data() + page_start;
    page.header_len = 27 + ogg[page_start + 26];
    page.body = page.header + page.header_len;
    page.body_len = 0;
    for (long k = 0; k < ogg[page_start + 26]; ++k)
        page.body_len += ogg[page_start + 27 + static_cast<std::size_t>(k)];
    ogg_page_checksum_set(&page);
}

// Gives a page a new sample position (the last page's is the stream's length).
inline void set_granule(std::vector<unsigned char>& ogg, std::size_t page_start, std::int64_t granule) {
    for (int i = 0; i < 8; ++i)
        ogg[page_start + 6 + static_cast<std::size_t>(i)] =
            static_cast<unsigned char>(static_cast<std::uint64_t>(granule) >> (8 * i));
    fix_checksum(ogg, page_start);
}

}  // namespace vezu::test
