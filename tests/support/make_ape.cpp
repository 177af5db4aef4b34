// Writes a tiny Monkey's Audio file with an APEv2 tag, for the test fixtures.
// Debian ships no APE encoder, so the file is assembled by hand: a 3.99
// descriptor and header, a one-entry seek table, and a single frame that the
// format marks as pure silence (so decoders need no entropy-coded data),
// followed by an APEv2 tag (header, items, footer).
//
//   make_ape <output.ape> [seconds]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {
using Bytes = std::vector<unsigned char>;

void le16(Bytes &b, uint32_t v)
{
    b.push_back(v & 0xff);
    b.push_back((v >> 8) & 0xff);
}

void le32(Bytes &b, uint32_t v)
{
    le16(b, v & 0xffff);
    le16(b, v >> 16);
}

void text(Bytes &b, const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }

constexpr uint32_t kSampleRate = 44100;
constexpr uint32_t kChannels = 2;
constexpr uint32_t kBitsPerSample = 16;
constexpr uint32_t kBlocksPerFrame = 73728 * 4;  // one frame holds the whole clip
constexpr uint32_t kDescriptorBytes = 52;
constexpr uint32_t kHeaderBytes = 24;
constexpr uint32_t kSeekTableBytes = 4;

// The frame: CRC word with the high bit set (frame flags follow), flags =
// silence on both channels, then padding the range decoder reads first.
Bytes silentFrame()
{
    Bytes f;
    le32(f, 0x80000000u);
    le32(f, 3u);
    for (int i = 0; i < 8; ++i)
        f.push_back(0);
    return f;
}

Bytes apeTag(const std::vector<std::pair<std::string, std::string>> &items)
{
    Bytes body;
    for (const auto &[key, value] : items) {
        le32(body, uint32_t(value.size()));
        le32(body, 0);  // UTF-8 text item
        text(body, key);
        body.push_back(0);
        text(body, value);
    }
    const uint32_t tagSize = uint32_t(body.size()) + 32;  // items + footer
    auto frame = [&](bool isHeader) {
        Bytes h;
        text(h, "APETAGEX");
        le32(h, 2000);
        le32(h, tagSize);
        le32(h, uint32_t(items.size()));
        le32(h, 0x80000000u | (isHeader ? 0x20000000u : 0u));  // has header; this is the header
        for (int i = 0; i < 8; ++i)
            h.push_back(0);
        return h;
    };
    Bytes out = frame(true);
    out.insert(out.end(), body.begin(), body.end());
    const Bytes footer = frame(false);
    out.insert(out.end(), footer.begin(), footer.end());
    return out;
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output.ape> [seconds]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
    const uint32_t totalBlocks = uint32_t(seconds * kSampleRate);
    if (totalBlocks == 0 || totalBlocks > kBlocksPerFrame) {
        std::fprintf(stderr, "make_ape: duration out of range\n");
        return 2;
    }

    const Bytes frameData = silentFrame();
    Bytes out;
    // Descriptor.
    text(out, "MAC ");
    le16(out, 3990);
    le16(out, 0);
    le32(out, kDescriptorBytes);
    le32(out, kHeaderBytes);
    le32(out, kSeekTableBytes);
    le32(out, 0);  // no stored WAV header (see the format flag below)
    le32(out, uint32_t(frameData.size()));
    le32(out, 0);
    le32(out, 0);  // no WAV trailer
    for (int i = 0; i < 16; ++i)
        out.push_back(0);  // MD5 left blank
    // Header.
    le16(out, 2000);  // compression level "normal"
    le16(out, 32);    // create the WAV header on decoding
    le32(out, kBlocksPerFrame);
    le32(out, totalBlocks);  // blocks in the final (only) frame
    le32(out, 1);            // total frames
    le16(out, kBitsPerSample);
    le16(out, kChannels);
    le32(out, kSampleRate);
    // Seek table: the one frame starts right after it.
    le32(out, uint32_t(out.size() + kSeekTableBytes));
    out.insert(out.end(), frameData.begin(), frameData.end());

    const Bytes tag = apeTag({{"Title", "Sample Title"},
                              {"Artist", "Sample Artist"},
                              {"Album", "Sample Album"},
                              {"Track", "3/12"},
                              {"Year", "2024"},
                              {"Genre", "Rock"},
                              {"Comment", "Sample Comment"}});
    out.insert(out.end(), tag.begin(), tag.end());

    FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
